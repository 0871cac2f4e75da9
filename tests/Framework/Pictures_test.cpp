// Pictures and bitmaps: pixel access through the canvas, stretching, filling, size and format
// changes, the picture's choice of decoder by file extension, its file errors (what is not a
// regular file, oversized and undecodable files named in the message), its Bitmap
// accessor, copies and change notices, and the demo's own image files.
#include "Framework/Pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <new>
#include <thread>

#include "Framework/Bitmaps.h"
#include "Framework/JpegImage.h"
#include "Framework/PngImage.h"
#include "PictureTestFiles.h"
#include "Framework/Streams.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using ::testing::HasSubstr;

// A bitmap whose pixels are given row by row from the top.
std::unique_ptr<TBitmap> MakeBitmap(int width, int height, std::initializer_list<TColor> colors,
                                    TPixelFormat format = pf24bit) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(format);
  bitmap->SetSize(width, height);
  int i = 0;
  for (TColor c : colors) {
    bitmap->Canvas()->SetPixels(i % width, i / width, c);
    ++i;
  }
  return bitmap;
}

std::vector<TColor> PixelsOf(TBitmap& bitmap) {
  std::vector<TColor> out;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) out.push_back(bitmap.Canvas()->Pixels(x, y));
  return out;
}

TBytes SmallJpeg() {
  TBytes rgb(8 * 4 * 3, 200);
  return EncodeJpeg(8, 4, 3, JCS_RGB, rgb);
}

TBytes SmallBmp() {
  const auto bitmap = MakeBitmap(2, 1, {clRed, clBlue});
  std::ostringstream out;
  bitmap->SaveToStream(out);
  const std::string s = out.str();
  return TBytes(s.begin(), s.end());
}

// ---- Bitmap and canvas ----

TEST(BitmapCanvas, PixelsInsideAndTheInvalidColourOutside) {
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    const auto bitmap = MakeBitmap(3, 2, {clRed, clLime, clBlue, clWhite, clBlack, RGB(1, 2, 3)}, format);
    EXPECT_THAT(PixelsOf(*bitmap), ::testing::ElementsAre(clRed, clLime, clBlue, clWhite, clBlack, RGB(1, 2, 3)));
    // Scan lines hold B, G, R (and A).
    const std::uint8_t* row = bitmap->ScanLine(1);
    const int bpp = bitmap->BytesPerPixel();
    EXPECT_EQ(row[2 * bpp + 0], 3);
    EXPECT_EQ(row[2 * bpp + 2], 1);
    if (format == pf32bit) {
      EXPECT_EQ(row[2 * bpp + 3], 255);
    }

    for (const TPoint p : {Point(-1, 0), Point(3, 0), Point(0, -1), Point(0, 2)}) {
      EXPECT_EQ(bitmap->Canvas()->Pixels(p.X, p.Y), CLR_INVALID);
      EXPECT_EQ(GetRValue(bitmap->Canvas()->Pixels(p.X, p.Y)), 255);
    }
    bitmap->Canvas()->SetPixels(3, 0, clBlack);  // outside: ignored
    bitmap->Canvas()->SetPixels(0, 0, clBtnFace);
    EXPECT_EQ(bitmap->Canvas()->Pixels(0, 0), ColorToRGB(clBtnFace));
  }
}

TEST(BitmapCanvas, StretchDrawDoublesATwoByTwoOntoFourByFour) {
  const auto source = MakeBitmap(2, 2, {clRed, clLime, clBlue, clWhite});
  TBitmap target;
  target.SetPixelFormat(pf32bit);
  target.SetSize(4, 4);
  target.Canvas()->StretchDraw(Rect(0, 0, 4, 4), source.get());
  EXPECT_THAT(PixelsOf(target), ::testing::ElementsAre(clRed, clRed, clLime, clLime,      //
                                                       clRed, clRed, clLime, clLime,      //
                                                       clBlue, clBlue, clWhite, clWhite,  //
                                                       clBlue, clBlue, clWhite, clWhite));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.ScanLine(y)[x * 4 + 3], 255);
}

TEST(BitmapCanvas, StretchSamplesTheTopLeftCornerAndClips) {
  // 4 x 1 onto 3 pixels: columns 0, 4/3 and 8/3 of the source, i.e. 0, 1 and 2.
  const auto wide = MakeBitmap(4, 1, {clRed, clLime, clBlue, clWhite});
  TBitmap narrow;
  narrow.SetSize(3, 1);
  narrow.Canvas()->StretchDraw(Rect(0, 0, 3, 1), wide.get());
  EXPECT_THAT(PixelsOf(narrow), ::testing::ElementsAre(clRed, clLime, clBlue));

  // A rectangle hanging over the top-left corner: only the part inside is drawn.
  TBitmap target;
  target.SetSize(3, 3);
  target.Canvas()->Brush()->SetColor(clBlack);
  target.Canvas()->FillRect(Rect(0, 0, 3, 3));
  const auto quad = MakeBitmap(2, 2, {clRed, clLime, clBlue, clWhite});
  target.Canvas()->StretchDraw(Rect(-2, -2, 2, 2), quad.get());
  EXPECT_THAT(PixelsOf(target), ::testing::ElementsAre(clWhite, clWhite, clBlack,  //
                                                       clWhite, clWhite, clBlack,  //
                                                       clBlack, clBlack, clBlack));

  // Drawing a bitmap onto itself reads the pixels as they were before.
  const auto self = MakeBitmap(2, 1, {clRed, clBlue});
  self->Canvas()->StretchDraw(Rect(0, 0, 4, 1), self.get());
  EXPECT_THAT(PixelsOf(*self), ::testing::ElementsAre(clRed, clRed));

  // Empty or inverted rectangles and empty graphics draw nothing.
  TBitmap empty;
  target.Canvas()->StretchDraw(Rect(0, 0, 3, 3), &empty);
  target.Canvas()->StretchDraw(Rect(2, 0, 0, 3), quad.get());
  target.Canvas()->Draw(1, 1, nullptr);
  EXPECT_EQ(target.Canvas()->Pixels(2, 2), clBlack);
  target.Canvas()->Draw(1, 1, quad.get());
  EXPECT_THAT(PixelsOf(target), ::testing::ElementsAre(clWhite, clWhite, clBlack,  //
                                                       clWhite, clRed, clLime,     //
                                                       clBlack, clBlue, clWhite));
}

TEST(BitmapCanvas, FillFrameAndRectangleAreClippedToTheBitmap) {
  TBitmap bitmap;
  bitmap.SetSize(4, 3);
  TBitmapCanvas& canvas = *bitmap.Canvas();
  canvas.Brush()->SetColor(clBlue);
  canvas.FillRect(Rect(-5, -5, 100, 100));
  canvas.Brush()->SetColor(clRed);
  canvas.FrameRect(Rect(1, 0, 4, 3));
  EXPECT_THAT(PixelsOf(bitmap), ::testing::ElementsAre(clBlue, clRed, clRed, clRed,   //
                                                       clBlue, clRed, clBlue, clRed,  //
                                                       clBlue, clRed, clRed, clRed));
  canvas.Brush()->SetColor(clWhite);
  canvas.Pen()->SetColor(clBlack);
  canvas.Rectangle(Rect(0, 0, 3, 3));
  EXPECT_THAT(PixelsOf(bitmap), ::testing::ElementsAre(clBlack, clBlack, clBlack, clRed,  //
                                                       clBlack, clWhite, clBlack, clRed,  //
                                                       clBlack, clBlack, clBlack, clRed));
}

TEST(Bitmap, ResizeKeepsTheSharedPartAndFillsWhite) {
  const auto bitmap = MakeBitmap(2, 2, {clRed, clLime, clBlue, clBlack});
  bitmap->SetSize(3, 1);
  EXPECT_THAT(PixelsOf(*bitmap), ::testing::ElementsAre(clRed, clLime, clWhite));
  bitmap->SetHeight(2);
  EXPECT_THAT(PixelsOf(*bitmap), ::testing::ElementsAre(clRed, clLime, clWhite, clWhite, clWhite, clWhite));
  bitmap->SetWidth(0);
  EXPECT_TRUE(bitmap->Empty());

  TBitmap other;
  EXPECT_THROW(other.SetSize(-1, 4), EInvalidGraphic);
  EXPECT_THROW(other.SetSize(MaxBitmapSide + 1, 1), EInvalidGraphic);
  EXPECT_THROW(other.SetSize(MaxBitmapSide, MaxBitmapSide), EInvalidGraphic);
  EXPECT_TRUE(other.Empty());
}

TEST(Bitmap, PixelFormatConversionKeepsColours) {
  const auto bitmap = MakeBitmap(2, 1, {RGB(10, 20, 30), RGB(40, 50, 60)});
  bitmap->SetPixelFormat(pf32bit);
  EXPECT_EQ(bitmap->BytesPerPixel(), 4);
  EXPECT_THAT(PixelsOf(*bitmap), ::testing::ElementsAre(RGB(10, 20, 30), RGB(40, 50, 60)));
  EXPECT_EQ(bitmap->ScanLine(0)[7], 255);
  bitmap->SetPixelFormat(pf24bit);
  EXPECT_THAT(PixelsOf(*bitmap), ::testing::ElementsAre(RGB(10, 20, 30), RGB(40, 50, 60)));
}

TEST(Bitmap, ScanLineOutsideRaises) {
  const auto bitmap = MakeBitmap(2, 2, {});
  EXPECT_NO_THROW(bitmap->ScanLine(1));
  for (int row : {-1, 2}) {
    try {
      bitmap->ScanLine(row);
      ADD_FAILURE() << "row " << row;
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(e.Message(), "Scan line index out of range");
    }
  }
}

TEST(Bitmap, ChangesThroughCanvasAndSettersNotify) {
  TBitmap bitmap;
  int changes = 0;
  bitmap.SetOnChange([&](TObject* sender) {
    EXPECT_EQ(sender, &bitmap);
    ++changes;
  });
  bitmap.SetSize(2, 2);
  bitmap.SetSize(2, 2);  // unchanged: no notice
  EXPECT_EQ(changes, 1);
  bitmap.SetPixelFormat(pf32bit);
  bitmap.Canvas()->SetPixels(0, 0, clRed);
  bitmap.Canvas()->FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(changes, 4);
  bitmap.ScanLine(0)[0] = 1;  // silent; announced with Modified
  EXPECT_EQ(changes, 4);
  bitmap.SetModified(true);
  EXPECT_EQ(changes, 5);
  EXPECT_TRUE(bitmap.Modified());
}

// ---- Picture ----

class PictureFiles : public ::testing::Test {
protected:
  TScratchFolder folder_;
};

TEST_F(PictureFiles, LoadChoosesTheDecoderByExtension) {
  WriteBytes(folder_.File("a.bmp"), SmallBmp());
  WriteBytes(folder_.File("b.jpg"), SmallJpeg());
  WriteBytes(folder_.File("c.JPEG"), SmallJpeg());
  WriteBytes(folder_.File("d.Bmp"), SmallBmp());
  WriteBytes(folder_.File("e.PNG"), EncodePng({.width = 3, .height = 2, .colorType = 0, .samples = TBytes(6, 0x80)}));

  TPicture picture;
  picture.LoadFromFile(folder_.File("a.bmp"));
  EXPECT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 2);
  EXPECT_EQ(picture.Height(), 1);
  picture.LoadFromFile(folder_.File("b.jpg"));
  EXPECT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 8);
  EXPECT_EQ(picture.Height(), 4);
  picture.LoadFromFile(folder_.File("c.JPEG"));
  EXPECT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr);
  picture.LoadFromFile(folder_.File("d.Bmp"));
  EXPECT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
  picture.LoadFromFile(folder_.File("e.PNG"));
  EXPECT_NE(dynamic_cast<TPngImage*>(picture.Graphic()), nullptr);
  EXPECT_EQ(picture.Width(), 3);
  EXPECT_EQ(picture.Height(), 2);
}

TEST_F(PictureFiles, ErrorsNameTheProblemAndKeepTheOldGraphic) {
  WriteBytes(folder_.File("good.bmp"), SmallBmp());
  WriteBytes(folder_.File("image.gif"), SmallBmp());
  WriteBytes(folder_.File("bmp.png"), SmallBmp());
  WriteBytes(folder_.File("noext"), SmallBmp());
  WriteBytes(folder_.File("jpeg.bmp"), SmallJpeg());  // the extension decides, not the content
  WriteBytes(folder_.File("broken.jpg"), TBytes{0xFF, 0xD8, 0xFF});

  TPicture picture;
  picture.LoadFromFile(folder_.File("good.bmp"));
  const TGraphic* graphic = picture.Graphic();
  int changes = 0;
  picture.SetOnChange([&](TObject*) { ++changes; });

  const std::string missing = folder_.File("missing.bmp");
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {folder_.File("image.gif"), "Unknown picture file extension (.gif)"},
      {folder_.File("bmp.png"), "Cannot load file \"" + folder_.File("bmp.png") + "\". PNG error: Not a PNG file"},
      {folder_.File("noext"), "Unknown picture file extension (.)"},
      {missing, "Cannot open file \"" + missing + "\". No such file or directory"},
      {folder_.File("jpeg.bmp"), "Bitmap image is not valid"},
      {folder_.File("broken.jpg"), "JPEG error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      picture.LoadFromFile(c.file);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_THAT(e.Message(), HasSubstr(c.message));
    }
    EXPECT_EQ(picture.Graphic(), graphic);
  }
  EXPECT_THROW(picture.LoadFromFile(missing), EFOpenError);
  EXPECT_THROW(picture.LoadFromFile(folder_.File("image.gif")), EInvalidGraphic);
  EXPECT_THROW(picture.LoadFromFile(folder_.File("bmp.png")), EPNG);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(picture.Width(), 2);
}

// Only regular files are read: a pipe would block the program until a writer comes, a device
// may never end. The file is opened without waiting and refused by what was opened.
TEST_F(PictureFiles, AnythingButARegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = folder_.File("pipe.jpg");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = folder_.File("device.jpg");
  std::filesystem::create_symlink("/dev/null", device);
  const std::string folder = folder_.File("folder.bmp");
  std::filesystem::create_directory(folder);

  const struct {
    std::string file;
    const char* reason;
  } cases[] = {{device, "Not a regular file"}, {folder, "Is a directory"}, {fifo, "Not a regular file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TPicture picture;
    try {
      picture.LoadFromFile(c.file);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(dynamic_cast<const EFOpenError*>(&e), nullptr) << "raised as another error";
      EXPECT_EQ(e.Message(), "Cannot open file \"" + c.file + "\". " + c.reason);
    }
    EXPECT_EQ(picture.Graphic(), nullptr);
  }
}

// A graphic whose decoder runs out of memory, as one does under a process memory limit.
class TGreedyGraphic : public TBitmap {
public:
  void LoadFromStream(std::istream&) override { throw std::bad_alloc(); }
};

TEST_F(PictureFiles, MemoryRunningOutNamesTheFile) {
  const std::string file = folder_.File("large.bmp");
  WriteBytes(file, SmallBmp());
  TGreedyGraphic graphic;
  try {
    graphic.LoadFromFile(file);
    ADD_FAILURE() << "no error";
  } catch (const EOutOfMemory& e) {
    EXPECT_EQ(e.Message(), "Cannot load file \"" + file + "\". Out of memory for its image");
  }
}

// The name is switched between a regular file and a pipe while pictures are loaded from it:
// whatever each load meets, it neither waits for a writer nor reads a file other than the one
// it judged. A load caught in a pipe is released at the deadline, and the test fails.
TEST_F(PictureFiles, AFileSwappedForAPipeNeverBlocksALoad) {
  const std::string name = folder_.File("swapped.bmp");
  const std::string pipe = folder_.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string file = folder_.File("file.bmp");
  WriteBytes(file, SmallBmp());
  std::filesystem::create_symlink(file, name);

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string next = folder_.File("next");
    for (int i = 0; !stop; ++i) {
      std::filesystem::remove(next);
      std::filesystem::create_symlink(i % 2 == 0 ? pipe : file, next);
      std::filesystem::rename(next, name);  // replaces the name in one step
    }
  });
  constexpr int Loads = 20000;
  std::atomic<int> loaded{0}, refused{0};
  std::promise<void> finished;
  std::thread loader([&] {
    for (int i = 0; i < Loads; ++i) {
      TPicture picture;
      try {
        picture.LoadFromFile(name);
        if (picture.Width() == 2) ++loaded;
      } catch (const EFOpenError& e) {
        if (e.Message() == "Cannot open file \"" + name + "\". Not a regular file") ++refused;
      } catch (const Exception&) {
        // A pipe read as a file: counted as neither.
      }
    }
    finished.set_value();
  });
  const bool done = finished.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  stop = true;
  swapper.join();
  if (!done) {
    // A writer releases the load waiting in the pipe.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  loader.join();
  EXPECT_TRUE(done) << "a load waited for a writer";
  EXPECT_EQ(loaded + refused, Loads);
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

// A decoding error names the file. A picture is accepted only when the copy padded to a width
// that is a multiple of 4 (which textures are made from) fits the bitmap limits, so that such an
// image fails here, with its name and real size, instead of at its first use.
TEST_F(PictureFiles, DecodingErrorsNameTheFileAndPaddedSizesAreCheckedAtLoad) {
  const std::string tall = folder_.File("tall.jpg");
  WriteBytes(tall, EncodeFlatJpeg(2049, 32752));
  const std::string huge = folder_.File("huge.jpg");
  WriteBytes(huge, SmallJpeg());
  std::filesystem::resize_file(huge, MaxPictureFileBytes + 1);  // sparse: nothing to read but zeros
  const std::string broken = folder_.File("broken.jpg");
  WriteBytes(broken, TBytes{0xFF, 0xD8, 0xFF});

  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {tall, "JPEG error: image size 2049 x 32752 is out of range"},
      {huge, "JPEG error: the file is larger than " + std::to_string(MaxPictureFileBytes) + " bytes"},
      {broken, "JPEG error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TPicture picture;
    try {
      picture.LoadFromFile(c.file);
      ADD_FAILURE() << "loaded as " << picture.Width() << " x " << picture.Height();
    } catch (const Exception& e) {
      EXPECT_NE(dynamic_cast<const EJPEG*>(&e), nullptr) << "raised as another error";
      EXPECT_THAT(e.Message(), ::testing::StartsWith("Cannot load file \"" + c.file + "\". " + c.message));
    }
    EXPECT_EQ(picture.Graphic(), nullptr);
  }
}

TEST_F(PictureFiles, SaveWritesTheGraphicInItsOwnFormat) {
  const TBytes jpeg = SmallJpeg();
  WriteBytes(folder_.File("in.jpg"), jpeg);
  TPicture picture;
  picture.SaveToFile(folder_.File("nothing.bmp"));  // empty picture: no file
  EXPECT_FALSE(std::filesystem::exists(folder_.File("nothing.bmp")));

  picture.LoadFromFile(folder_.File("in.jpg"));
  picture.SaveToFile(folder_.File("out.jpg"));
  EXPECT_EQ(ReadBytes(folder_.File("out.jpg")), jpeg);

  picture.Bitmap()->SetSize(3, 2);
  picture.SaveToFile(folder_.File("out.bmp"));
  TPicture again;
  again.LoadFromFile(folder_.File("out.bmp"));
  EXPECT_EQ(again.Width(), 3);
  EXPECT_EQ(again.Height(), 2);

  EXPECT_THROW(picture.SaveToFile(folder_.File("no/such/folder.bmp")), EFCreateError);
}

TEST_F(PictureFiles, OnChangeFiresOnLoadAssignAndGraphicChanges) {
  WriteBytes(folder_.File("a.bmp"), SmallBmp());
  TPicture picture;
  std::vector<TObject*> senders;
  picture.SetOnChange([&](TObject* sender) { senders.push_back(sender); });
  picture.LoadFromFile(folder_.File("a.bmp"));
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0], &picture);

  // A change made to the held graphic is the picture's change too.
  picture.Bitmap()->Canvas()->SetPixels(0, 0, clWhite);
  EXPECT_EQ(senders.size(), 2u);

  TPicture other;
  other.Assign(&picture);
  picture.Assign(nullptr);
  EXPECT_EQ(senders.size(), 3u);
  EXPECT_EQ(picture.Graphic(), nullptr);
  EXPECT_EQ(picture.Width(), 0);
}

TEST(Picture, BitmapOfAJpegPictureIsANewEmptyBitmap) {
  TPicture picture;
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->LoadFromBytes(SmallJpeg());
  picture.SetGraphic(jpeg.get());
  ASSERT_EQ(picture.Width(), 8);
  int changes = 0;
  picture.SetOnChange([&](TObject*) { ++changes; });

  TBitmap* bitmap = picture.Bitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(picture.Graphic(), bitmap);
  EXPECT_TRUE(bitmap->Empty());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(changes, 1);
  // Reading it again returns the same bitmap without a change.
  EXPECT_EQ(picture.Bitmap(), bitmap);
  EXPECT_EQ(changes, 1);
  // Reading a pixel of the empty bitmap answers the invalid colour.
  EXPECT_EQ(GetRValue(picture.Bitmap()->Canvas()->Pixels(1, 1)), 255);
}

TEST(Picture, AssignAndSetGraphicCopy) {
  const auto source = MakeBitmap(2, 1, {clRed, clBlue});
  TPicture picture;
  picture.SetGraphic(source.get());
  source->Canvas()->SetPixels(0, 0, clLime);
  EXPECT_NE(picture.Graphic(), source.get());
  EXPECT_EQ(picture.Bitmap()->Canvas()->Pixels(0, 0), clRed);

  TPicture copy;
  copy.Assign(&picture);
  picture.Bitmap()->Canvas()->SetPixels(1, 0, clWhite);
  EXPECT_EQ(copy.Bitmap()->Canvas()->Pixels(1, 0), clBlue);

  // A bitmap assigned from a picture takes the picture's graphic.
  TBitmap bitmap;
  bitmap.Assign(&copy);
  EXPECT_THAT(PixelsOf(bitmap), ::testing::ElementsAre(clRed, clBlue));

  TFont font;
  EXPECT_THROW(picture.Assign(&font), EConvertError);
}

// What the water plane does with its mask: a 32-bit bitmap of its resolution with the mask
// stretched over it, read through scan lines.
TEST(Picture, MaskStretchedOntoA32BitGrid) {
  TPicture mask;
  mask.SetGraphic(MakeBitmap(2, 2, {clBlack, clWhite, RGB(0, 127, 0), RGB(0, 128, 0)}).get());
  TBitmap grid;
  grid.SetPixelFormat(pf32bit);
  grid.SetSize(4, 4);
  grid.Canvas()->StretchDraw(Rect(0, 0, 4, 4), mask.Graphic());
  const int greens[4][4] = {{0, 0, 255, 255}, {0, 0, 255, 255}, {127, 127, 128, 128}, {127, 127, 128, 128}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(grid.ScanLine(y)[x * 4 + 1], greens[y][x]) << x << ", " << y;
}

// The demo's own images, made at build time next to the executable.
TEST(Picture, DemoImagesLoad) {
  const std::filesystem::path folder = std::filesystem::path(WB_APP_PATH).parent_path();
  if (!std::filesystem::exists(folder / "basinMask.bmp"))
    GTEST_FAIL() << "demo images not generated in " << folder << " (build target demo_assets)";
  TPicture mask;
  mask.LoadFromFile((folder / "basinMask.bmp").string());
  EXPECT_EQ(mask.Width(), 128);
  EXPECT_EQ(mask.Height(), 128);
  // Black rim, white water.
  EXPECT_EQ(mask.Bitmap()->Canvas()->Pixels(0, 0), clBlack);
  EXPECT_GT(GetGValue(mask.Bitmap()->Canvas()->Pixels(30, 64)), 128);
  for (const char* name : {"clover.jpg", "cm_left.jpg", "cm_right.jpg", "cm_top.jpg", "cm_bottom.jpg",
                           "cm_back.jpg", "cm_front.jpg"}) {
    TPicture picture;
    picture.LoadFromFile((folder / name).string());
    EXPECT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr) << name;
    EXPECT_EQ(picture.Width(), 256) << name;
    EXPECT_EQ(picture.Height(), 256) << name;
  }
}

}  // namespace
