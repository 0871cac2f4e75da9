// Texture images: the class registry and class switching by name, the blank image's size
// rules and file, the persistent image's file loading and its error, the picture-file
// image's file-name rules and its once-per-name warning, and the cube map's faces and file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "BitmapTestKit.h"
#include "Materials/GLTexture.h"
#include "PictureTestFiles.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using ::testing::HasSubstr;
using ::testing::EndsWith;
using ::testing::StartsWith;

// Counts the change signals that reach the texture's owner.
class TRecordingOwner : public TGLUpdateAbleObject {
public:
  // The texture's parent link needs an object of this base class, so the recorder has none of its
  // own and passes nullptr up.
  TRecordingOwner() : TGLUpdateAbleObject(nullptr) {}
  void SignalChange(TObject*) override { ++signals; }
  int signals = 0;
};

// Binary mode keeps "\r\n" and NUL bytes exactly as given. The stream is a temporary that closes
// at the end of the statement, so the file is complete on disk when the function returns, and a
// file already there is replaced.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Builds the string from the byte range, not from a C string, so NUL bytes and carriage returns
// survive and tests can compare the file's exact content.
std::string ReadText(const std::string& path) {
  const TBytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A BMP file of width x height pixels of PositionColor.
void WriteBmp(const std::string& path, int width, int height) {
  MakeBitmap(width, height, pf24bit, PositionColor)->SaveToFile(path);
}

// Looks each name up in the registry and checks the class record that comes back, then has that
// record create an image to show that it builds its own class and not a neighbour's.
TEST(GLTextureImageRegistryTest, FindsTheFourClassesByExactName) {
  struct Case {
    const char* name;
    const char* kind;
    GLenum target;
  };
  const Case cases[] = {
      {"TGLBlankImage", "Blank Image", GL_TEXTURE_2D},
      {"TGLPersistentImage", "Persistent Image", GL_TEXTURE_2D},
      {"TGLPicFileImage", "PicFile Image", GL_TEXTURE_2D},
      {"TGLCubeMapImage", "CubeMap Image", GL_TEXTURE_CUBE_MAP_ARB},
  };
  // ASSERT_NE stops the test on a null record, because the lines after it dereference the pointer.
  for (const Case& c : cases) {
    const TGLTextureImageClass found = FindTextureImageClass(c.name);
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->ClassName, c.name);
    EXPECT_EQ(found->ImageKindName, c.kind);
    EXPECT_EQ(found->TextureTarget, c.target);
    // The class makes images of itself.
    TGLTexture texture(nullptr);
    EXPECT_EQ(found->Create(&texture)->ClassName(), c.name);
  }
  // The lookup is case-sensitive: the lower-case form of a registered name finds nothing and gives
  // nullptr, not an exception.
  EXPECT_EQ(FindTextureImageClass("tglcubemapimage"), nullptr);
  EXPECT_EQ(FindTextureImageClass("TGLPictureImage"), nullptr);  // not registered
}

// Walks one texture through the same class, a new class and an unknown one. The signal count is
// compared with a baseline, so only the effect of the class switch is measured.
TEST(GLTextureImageClassNameTest, SwitchingReplacesTheImageOnlyForANewRegisteredName) {
  TRecordingOwner owner;
  TGLTexture texture(&owner);
  EXPECT_EQ(texture.ImageClassName(), "TGLPersistentImage");
  // The cast is valid because a new texture starts with a persistent image, as the line before
  // checks.
  auto* persistent = static_cast<TGLPersistentImage*>(texture.Image());
  persistent->Picture()->SetGraphic(MakeBitmap(4, 4, pf24bit, PositionColor).get());
  // Taken after the picture is set, since that change may already have signalled the owner.
  const int signals = owner.signals;

  texture.SetImageClassName("TGLPersistentImage");
  EXPECT_EQ(texture.Image(), persistent) << "the same class keeps the image and its pixels";
  EXPECT_EQ(owner.signals, signals);

  // From here on the texture holds another image object, so the pointer `persistent` must not be
  // used again.
  texture.SetImageClassName("TGLCubeMapImage");
  ASSERT_NE(dynamic_cast<TGLCubeMapImage*>(texture.Image()), nullptr);
  EXPECT_EQ(texture.ImageClassName(), "TGLCubeMapImage");
  EXPECT_EQ(texture.Image()->Width(), 0) << "the new image is empty";
  EXPECT_EQ(owner.signals, signals + 1);
  EXPECT_EQ(texture.Image()->OwnerTexture(), &texture);

  TGLTextureImage* cube = texture.Image();
  // The name is looked up before the current image is given up, so the failed switch leaves the
  // same object in place.
  EXPECT_THROW(texture.SetImageClassName("TGLNoSuchImage"), ETexture);
  EXPECT_EQ(texture.Image(), cube) << "an unknown name keeps the image";
  texture.SetImageClassName("");
  EXPECT_EQ(texture.Image(), cube);
}

// Copying through SetImage changes the class of the target's image as well as its content. The
// target starts with a persistent image, so a blank image afterwards can only come from the
// source.
TEST(GLTextureImageClassNameTest, ImageSetterTakesTheClassOfTheValue) {
  TGLTexture source(nullptr);
  source.SetImageClassName("TGLBlankImage");
  // 32 differs from the blank image's default width of 256, so finding 32 in the copy shows that
  // the value travelled too.
  static_cast<TGLBlankImage*>(source.Image())->SetWidth(32);

  TGLTexture texture(nullptr);
  texture.SetImage(source.Image());
  auto* blank = dynamic_cast<TGLBlankImage*>(texture.Image());
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->Width(), 32);

  // A null source does not leave the texture without an image: it goes back to the default class.
  texture.SetImage(nullptr);
  EXPECT_EQ(texture.ImageClassName(), "TGLPersistentImage");
}

TEST(GLTextureImagesTest, FileNeededHookGoesThroughTheTexture) {
  TScratchFolder folder;
  WriteBmp(folder.File("real.bmp"), 4, 2);
  TGLTexture texture(nullptr);
  std::string asked;
  // The hook gets the name by reference and may replace it before the file is opened. The sender
  // it sees is the image, although the hook is set on the texture.
  texture.SetOnFileNeeded([&](TObject* Sender, std::string& name) {
    EXPECT_EQ(Sender, texture.Image());
    asked = name;
    name = folder.File("real.bmp");
  });
  // No "alias.bmp" is written by this test, so the load succeeds through the replaced name, and
  // the width of 4 comes from real.bmp.
  texture.Image()->LoadFromFile("alias.bmp");
  EXPECT_EQ(asked, "alias.bmp");
  EXPECT_EQ(texture.Image()->Width(), 4);
}

// --- Blank image ------------------------------------------------------------------------

TEST(GLTextureImagesTest, BlankImageSizeAndBitmap) {
  TGLTexture texture(nullptr);
  TGLBlankImage image(&texture);
  EXPECT_EQ(image.Width(), 256);
  EXPECT_EQ(image.Height(), 256);
  // The setters raise anything below 1 to 1, so 0 and -5 both end as 1.
  image.SetWidth(0);
  EXPECT_EQ(image.Width(), 1);
  image.SetHeight(-5);
  EXPECT_EQ(image.Height(), 1);
  TGLBitmap32* bitmap = image.AcquireBitmap32(GL_TEXTURE_2D);
  ASSERT_NE(bitmap, nullptr);
  // The bitmap's width is rounded up to a multiple of 4 while the image still reports 1. The
  // height is not rounded, so a 1 x 1 image gives a 4 x 1 bitmap.
  EXPECT_EQ(bitmap->Width(), 4);
  EXPECT_EQ(bitmap->Height(), 1);
  EXPECT_EQ(image.AcquireBitmap32(GL_TEXTURE_2D), bitmap) << "kept until released";
}

TEST(GLTextureImagesTest, BlankImageFile) {
  TScratchFolder folder;
  const std::string path = folder.File("blank.txt");
  TGLTexture texture(nullptr);
  TGLBlankImage image(&texture);
  // Width and height differ from each other and from the default 256, so swapped or unread values
  // would show.
  image.SetWidth(64);
  image.SetHeight(16);
  image.SaveToFile(path);
  // The comparison is byte for byte: CRLF between the lines and no line break after the last one.
  EXPECT_EQ(ReadText(path), "[BlankImage]\r\nWidth=64\r\nHeight=16");

  TGLBlankImage loaded(&texture);
  loaded.LoadFromFile(path);
  EXPECT_EQ(loaded.Width(), 64);
  EXPECT_EQ(loaded.Height(), 16);

  // A blank image reports a missing file with EAssertionFailed, whereas a persistent image uses
  // ETexture. Callers that catch one type do not catch the other.
  const std::string missing = folder.File("missing.txt");
  try {
    loaded.LoadFromFile(missing);
    FAIL() << "no error";
  } catch (const EAssertionFailed& e) {
    EXPECT_THAT(e.Message(), StartsWith("Could not open file: " + missing));
  }
  // The height here is valid but the width is not a number. The conversion error must come before
  // either value is stored, so the old width of 64 remains.
  WriteText(path, "[BlankImage]\r\nWidth=abc\r\nHeight=4");
  EXPECT_THROW(loaded.LoadFromFile(path), EConvertError);
  EXPECT_EQ(loaded.Width(), 64) << "a bad file changes nothing";
}

// A size read from a file must make a bitmap within the limits of images read from files;
// a refused file changes nothing. Sizes of 0 and below read as they are.
TEST(GLTextureImagesTest, BlankImageFileWithAnAbsurdSizeIsRefused) {
  TScratchFolder folder;
  const std::string path = folder.File("blank.txt");
  // 23168 x 23168 pixels at 4 bytes are 2147024896 bytes, just below the largest 32-bit signed
  // value, so that row is refused by the size limit and not by an overflow. 8192 x 8192 is
  // 67108864 pixels and passes; a width of 8193 becomes 8196, which gives 67141632 and fails.
  const struct {
    const char* text;
    int width, height;  // 0, 0: refused
  } cases[] = {
      {"Width=2147483647\r\nHeight=256", 0, 0},
      {"Width=256\r\nHeight=2147483647", 0, 0},
      {"Width=23168\r\nHeight=23168", 0, 0},
      {"Width=8193\r\nHeight=8192", 0, 0},  // too many pixels once rounded to 8196
      {"Width=8192\r\nHeight=8192", 8192, 8192},
      {"Width=0\r\nHeight=-5", 0, -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TGLTexture texture(nullptr);
    TGLBlankImage image(&texture);
    // Known values that no row expects to load, so a refused file can be seen to have left the
    // image alone.
    image.SetWidth(64);
    image.SetHeight(16);
    WriteText(path, std::string("[BlankImage]\r\n") + c.text);
    // A pair of zeros marks a refused row, so an accepted size of 0 x 0 cannot be written in this
    // table. The last row avoids that with a height of -5, and shows that reading a file does not
    // raise small values to 1 as the setters do.
    if (c.width == 0 && c.height == 0) {
      try {
        image.LoadFromFile(path);
        // ADD_FAILURE lets the remaining rows run, where FAIL would leave the test function.
        ADD_FAILURE() << "no error";
      } catch (const ETexture& e) {
        EXPECT_THAT(e.Message(), StartsWith("Blank image size "));
        EXPECT_THAT(e.Message(), EndsWith(" in \"" + path + "\" is out of range"));
      }
      EXPECT_EQ(image.Width(), 64);
      EXPECT_EQ(image.Height(), 16);
    } else {
      image.LoadFromFile(path);
      EXPECT_EQ(image.Width(), c.width);
      EXPECT_EQ(image.Height(), c.height);
    }
  }
}

// --- Persistent image -------------------------------------------------------------------

TEST(GLTextureImagesTest, PersistentImageLoadsAPictureAndInvalidates) {
  TScratchFolder folder;
  WriteBmp(folder.File("pic.bmp"), 8, 4);
  TRecordingOwner owner;
  TGLTexture texture(&owner);
  auto* image = static_cast<TGLPersistentImage*>(texture.Image());

  // Acquiring before the load makes the image keep an empty bitmap. The load has to drop it, or
  // the second acquire would return the empty one again. `before` is not valid to use after the
  // load.
  TGLBitmap32* before = image->AcquireBitmap32(GL_TEXTURE_2D);
  EXPECT_TRUE(before->IsEmpty()) << "an empty picture gives an empty bitmap";
  image->LoadFromFile(folder.File("pic.bmp"));
  EXPECT_EQ(image->Width(), 8);
  EXPECT_EQ(image->Height(), 4);
  // A lower bound, because the number of signals that one load sends is not part of the contract.
  EXPECT_GE(owner.signals, 1) << "the picture's change reaches the texture's owner";

  TGLBitmap32* bitmap = image->AcquireBitmap32(GL_TEXTURE_2D);
  // ASSERT guards the pixel read below. With a height of 4, bitmap row 0 is picture row 3.
  ASSERT_EQ(bitmap->Width(), 8);
  // Bottom row first.
  EXPECT_EQ(bitmap->Pixel(5, 0).G, PositionColor(5, 3).G);
  // Unlike the picture-file image, this one owns its picture, so the pixels can be converted again
  // later.
  EXPECT_EQ(image->Picture()->Width(), 8) << "converting keeps the picture";
}

TEST(GLTextureImagesTest, PngFilesBecomeTexturesWithTheirAlpha) {
  // 4 x 2 RGBA, rows from the top: red 10 * x, green 100 * y, alpha 60 * x + y.
  TBytes rgba;
  // Rows are the outer loop because PNG samples run row by row from the top. The pixel at x = 3, y
  // = 1 gets red 30, green 100 and alpha 181.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(100 * y), 7,
                               static_cast<std::uint8_t>(60 * x + y)});
  TScratchFolder folder;
  // Colour type 6 is RGB with alpha, so the alpha comes from the file and is not filled in.
  WriteBytes(folder.File("leaf.png"), EncodePng({.width = 4, .height = 2, .colorType = 6, .samples = rgba}));

  TGLTexture texture(nullptr);
  auto* persistent = static_cast<TGLPersistentImage*>(texture.Image());
  persistent->LoadFromFile(folder.File("leaf.png"));
  TGLPicFileImage picFile(&texture);
  picFile.SetPictureFileName(folder.File("leaf.png"));
  // Both loading paths must give the same pixels. Memory row 0 is the picture's row y = 1: at x =
  // 2 it has red 20, green 100 and alpha 121, and the row above it has alpha 120.
  for (TGLBitmap32* bitmap : {persistent->AcquireBitmap32(GL_TEXTURE_2D), picFile.AcquireBitmap32(GL_TEXTURE_2D)}) {
    ASSERT_EQ(bitmap->Width(), 4);
    ASSERT_EQ(bitmap->Height(), 2);
    for (int x = 0; x < 4; ++x) {  // bottom row first
      EXPECT_EQ(bitmap->Pixel(x, 0).R, 10 * x);
      EXPECT_EQ(bitmap->Pixel(x, 0).G, 100);
      EXPECT_EQ(bitmap->Pixel(x, 0).A, 60 * x + 1);
      EXPECT_EQ(bitmap->Pixel(x, 1).A, 60 * x);
    }
  }
}

TEST(GLTextureImagesTest, PersistentImageMissingFileEmptiesThePictureAndNamesTheFile) {
  TScratchFolder folder;
  WriteBmp(folder.File("pic.bmp"), 8, 4);
  TGLTexture texture(nullptr);
  auto* image = static_cast<TGLPersistentImage*>(texture.Image());
  // A successful load first, so that a width of 0 afterwards shows the old picture was emptied.
  image->LoadFromFile(folder.File("pic.bmp"));
  // The hook changes the name; the message names the file that was asked for.
  texture.SetOnFileNeeded([&](TObject*, std::string& name) { name = folder.File("other.jpg"); });
  try {
    // The hook turns this into other.jpg in the scratch folder, which does not exist either. The
    // error still quotes clover.jpg, the name the caller knows.
    image->LoadFromFile("clover.jpg");
    FAIL() << "no error";
  } catch (const ETexture& e) {
    EXPECT_EQ(e.Message(), "Could not open file: clover.jpg");
  }
  // A failed load is not neutral here: the previous picture is gone, while blank and cube-map
  // images keep what they had.
  EXPECT_EQ(image->Width(), 0);
  EXPECT_TRUE(image->AcquireBitmap32(GL_TEXTURE_2D)->IsEmpty());
}

// A name that exists but cannot be read keeps the reason in its error; only a missing file
// gives "Could not open file".
TEST(GLTextureImagesTest, PersistentImageUnreadableFileSaysWhy) {
  TScratchFolder folder;
  const std::string directory = folder.File("clover.jpg");
  // A directory with a picture's name exists, so it must not be reported as a missing file.
  std::filesystem::create_directory(directory);
  const std::string loop = folder.File("loop.jpg");
  // A link to itself exists as a directory entry but can never be resolved. The expected texts are
  // Linux's own error messages.
  std::filesystem::create_symlink(loop, loop);
  const std::string corrupt = folder.File("corrupt.jpg");
  WriteText(corrupt, "not a JPEG file");
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {directory, "Cannot open file \"" + directory + "\". Is a directory"},
      {loop, "Cannot open file \"" + loop + "\". Too many levels of symbolic links"},
      {corrupt, "Cannot load file \"" + corrupt + "\". JPEG error: Not a JPEG file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TGLTexture texture(nullptr);
    auto* image = static_cast<TGLPersistentImage*>(texture.Image());
    // The base class Exception is caught because this test fixes the message and leaves the
    // concrete exception type open.
    try {
      image->LoadFromFile(c.file);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_THAT(e.Message(), StartsWith(c.message));
    }
  }
}

TEST(GLTextureImagesTest, PictureImageAssignments) {
  TGLTexture texture(nullptr);
  TGLPersistentImage image(&texture);
  const auto bitmap = MakeBitmap(4, 2, pf32bit, PositionColor);
  // Three sources are accepted in turn: a bitmap, another picture image and a 32-bit bitmap.
  image.Assign(bitmap.get());
  EXPECT_EQ(image.Width(), 4);

  TGLPersistentImage copy(&texture);
  copy.Assign(&image);
  EXPECT_EQ(copy.Height(), 2);

  // From a 32-bit bitmap: the same pixels come back out.
  TGLBitmap32 pixels;
  pixels.Assign(bitmap.get());
  TGLPersistentImage fromPixels(&texture);
  fromPixels.Assign(&pixels);
  const TGLBitmap32* back = fromPixels.AcquireBitmap32(GL_TEXTURE_2D);
  // The sizes must match before memcmp, which would otherwise read past the shorter buffer.
  ASSERT_EQ(back->DataSize(), pixels.DataSize());
  // Comparing the whole buffer also covers the row order: pixels turned into a picture and back
  // must end in the same rows.
  EXPECT_EQ(0, std::memcmp(back->Data(), pixels.Data(), static_cast<std::size_t>(pixels.DataSize())));

  TGLBlankImage blank(&texture);
  // A blank image has a size but no picture to copy, so the assignment is refused with a
  // conversion error.
  EXPECT_THROW(image.Assign(&blank), EConvertError);
}

// --- Picture-file image -----------------------------------------------------------------

TEST(GLTextureImagesTest, PicFileImageFileNameRules) {
  TScratchFolder folder;
  TGLTexture texture(nullptr);
  TGLPicFileImage image(&texture);
  struct Case {
    const char* name;
    std::string content;  // empty with `missing`
    bool missing;
    bool nameIsFile;  // PictureFileName becomes the file's own name
  };
  // Content decides how the file is read: a short text without a NUL byte is a link holding the
  // picture's name, anything else is the picture itself. The NUL row gives its length of 5
  // explicitly, because a string built from the literal alone would stop after "ab".
  const Case cases[] = {
      {"small text names the picture", "textures/floor.bmp", false, false},
      {"missing file gives an empty name", "", true, false},
      {"a NUL byte makes it the picture", std::string("ab\0cd", 5), false, true},
      {"512 bytes or more is the picture", std::string(512, 'x'), false, true},
  };
  for (const Case& c : cases) {
    const std::string path = folder.File("link.txt");
    // The rows share one path, so the file of the row before is removed first; otherwise the
    // missing-file row would find it. Removing a file that is not there is no error.
    std::filesystem::remove(path);
    if (!c.missing) WriteText(path, c.content);
    // A name no row expects, so the check shows that the load itself set the name.
    image.SetPictureFileName("before");
    image.LoadFromFile(path);
    EXPECT_EQ(image.PictureFileName(), c.nameIsFile ? path : c.content) << c.name;
  }
  image.SetPictureFileName("saved/name.jpg");
  // Saving writes the bare name without a line break, which is the link form that LoadFromFile
  // reads back.
  image.SaveToFile(folder.File("out.txt"));
  EXPECT_EQ(ReadText(folder.File("out.txt")), "saved/name.jpg");
}

TEST(GLTextureImagesTest, PicFileImageReadsTheFileEachTimeAndWarnsOncePerName) {
  TScratchFolder folder;
  WriteBmp(folder.File("pic.bmp"), 8, 2);
  TGLTexture texture(nullptr);
  TGLPicFileImage image(&texture);
  image.SetPictureFileName(folder.File("pic.bmp"));
  TGLBitmap32* bitmap = image.AcquireBitmap32(GL_TEXTURE_2D);
  ASSERT_EQ(bitmap->Width(), 8);
  // The picture has two rows, so bitmap row 0 is picture row 1.
  EXPECT_EQ(bitmap->Pixel(1, 0).R, PositionColor(1, 1).R);
  EXPECT_EQ(image.Picture()->Width(), 0) << "the picture does not keep the file";
  // Drops the converted pixels; `bitmap` must not be used after this.
  image.ReleaseBitmap32();

  image.SetPictureFileName(folder.File("gone.bmp"));
  try {
    image.AcquireBitmap32(GL_TEXTURE_2D);
    FAIL() << "no error";
  } catch (const EAssertionFailed& e) {
    EXPECT_THAT(e.Message(), StartsWith("Could not open file: " + folder.File("gone.bmp")));
  }
  // The flag is what silences the next attempt. Without it a missing file would raise the same
  // error at every use of the texture.
  EXPECT_TRUE(image.AlreadyWarned());
  TGLBitmap32* none = nullptr;
  // The second attempt gives an empty bitmap, not nullptr, so callers can test IsEmpty without a
  // null check.
  EXPECT_NO_THROW(none = image.AcquireBitmap32(GL_TEXTURE_2D));
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->IsEmpty());
  image.SetPictureFileName(folder.File("gone2.bmp"));  // a new name warns again
  EXPECT_THROW(image.AcquireBitmap32(GL_TEXTURE_2D), EAssertionFailed);
}

// --- Cube-map image ---------------------------------------------------------------------

// Face i: 4 x 4, every pixel's blue channel = 10 * (i + 1), red and green from the position.
void LoadFaces(TGLCubeMapImage& cube) {
  for (int i = 0; i < TGLCubeMapImage::cFaceCount; ++i) {
    const auto face = MakeBitmap(4, 4, pf24bit, [i](int x, int y) {
      TRgba c = PositionColor(x, y);
      c.B = static_cast<std::uint8_t>(10 * (i + 1));
      return c;
    });
    // `face` is destroyed at the end of each pass, so the picture has to hold its own copy of the
    // pixels.
    cube.Pictures(i)->SetGraphic(face.get());
  }
}

TEST(GLTextureImagesTest, CubeMapFacesByTargetTopRowFirst) {
  TGLTexture texture(nullptr);
  TGLCubeMapImage cube(&texture);
  LoadFaces(cube);
  EXPECT_EQ(cube.Width(), 4);
  // The order is that of the face indices, so targets[i] must map to face i; blue values from 10
  // to 60 tell the faces apart.
  const GLenum targets[] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB,
                            GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB,
                            GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(TGLCubeMapImage::FaceOfTarget(targets[i]), i);
    const TGLBitmap32* b = cube.AcquireBitmap32(targets[i]);
    EXPECT_EQ(b->Pixel(0, 0).B, 10 * (i + 1)) << "face " << i;
    // Bitmap row 0 is picture row 0 here. The 2D images put the bottom row first, so the two kinds
    // must not share one conversion.
    EXPECT_EQ(b->Pixel(2, 0).G, PositionColor(2, 0).G) << "face " << i << ": top row first";
  }
  // A target that is no cube face falls back to face 0 and is not an error.
  EXPECT_EQ(TGLCubeMapImage::FaceOfTarget(GL_TEXTURE_2D), 0);
}

TEST(GLTextureImagesTest, CubeMapFileRoundTripAndVersion) {
  TScratchFolder folder;
  TGLTexture texture(nullptr);
  TGLCubeMapImage cube(&texture);
  LoadFaces(cube);
  cube.SaveToFile(folder.File("cube.bin"));
  const TBytes bytes = ReadBytes(folder.File("cube.bin"));
  // Ensures that the two version bytes exist before they are indexed.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x01);

  TGLCubeMapImage loaded(&texture);
  loaded.LoadFromFile(folder.File("cube.bin"));
  for (int i = 0; i < 6; ++i) {
    // OpenGL numbers the six face targets consecutively, so adding i to positive X gives face i.
    const TGLBitmap32* b = loaded.AcquireBitmap32(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + i);
    ASSERT_EQ(b->Width(), 4);
    EXPECT_EQ(b->Pixel(3, 1).B, 10 * (i + 1));
    EXPECT_EQ(b->Pixel(3, 1).R, PositionColor(3, 1).R);
  }

  // A copy of the valid file with one byte changed, so the refusal can only be due to the version.
  // It must come before any face is replaced, as the width check shows.
  TBytes wrong = bytes;
  wrong[1] = 0x02;
  WriteBytes(folder.File("wrong.bin"), wrong);
  EXPECT_THROW(loaded.LoadFromFile(folder.File("wrong.bin")), EAssertionFailed);
  EXPECT_EQ(loaded.Width(), 4) << "the faces are kept";
}

TEST(GLTextureImagesTest, CubeMapAssignCopiesEveryFace) {
  TGLTexture texture(nullptr);
  TGLCubeMapImage source(&texture);
  LoadFaces(source);
  TGLCubeMapImage copy(&texture);
  copy.Assign(&source);
  // Checks the six pictures one by one, because Width() alone would not show a face that was
  // skipped.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(copy.Pictures(i)->Width(), 4);
  TGLBlankImage blank(&texture);
  EXPECT_THROW(copy.Assign(&blank), EConvertError);
}

}  // namespace
