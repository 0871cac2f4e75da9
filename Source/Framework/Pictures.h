// Graphics that hold an image (TGraphic and its kinds: TBitmap in Bitmaps.h, TJPEGImage in
// JpegImage.h, TPngImage in PngImage.h) and the picture that holds one graphic of any kind and loads files by their
// extension (TPicture).
//
// A graphic draws itself, stretched, onto a rectangle of a bitmap's canvas; that is how a
// picture of any kind becomes pixels (TBitmap::Assign, TBitmapCanvas::StretchDraw).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

#include "Classes.h"
#include "Types.h"

namespace WaterBasin {

class TBitmap;
class TBitmapCanvas;

// The most a picture load reads from a file or stream: far above any real image (the largest
// bitmap the framework makes holds 256 MB at 32 bits), so that a file that does not end, or
// a huge one, fails without being read whole.
constexpr std::size_t MaxPictureFileBytes = std::size_t{256} << 20;

// An image that cannot be read or used: a corrupt or unsupported file, a bad size, an
// unknown file extension.
class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};

// Memory ran out while an image was read or decoded.
class EOutOfMemory : public Exception {
public:
  using Exception::Exception;
};

class TGraphic : public TPersistent {
public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // No pixels: width or height 0.
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }

  // Reads the graphic from the stream's current position. On error the graphic keeps
  // what it had before and EInvalidGraphic (or a stream error) is raised.
  virtual void LoadFromStream(std::istream& stream) = 0;
  virtual void SaveToStream(std::ostream& stream) const = 0;
  // The same on a whole file. A file that cannot be opened, or is not a regular file, raises
  // EFOpenError (EFCreateError when saving) naming the file; an error while reading is raised
  // as it is, with "Cannot load file "<name>". " before its message; memory running out
  // raises EOutOfMemory naming the file.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  // Draws the whole graphic scaled onto `rect` of the canvas's bitmap (nearest pixel, see
  // TBitmap::Draw). Parts of the rectangle outside the bitmap are clipped.
  virtual void Draw(TBitmapCanvas& canvas, const TRect& rect) const = 0;

  // A new graphic of the same class holding a copy of this one.
  virtual std::unique_ptr<TGraphic> Clone() const = 0;

  // Fired after every change of the image (load, assign, size, drawing on a bitmap's canvas).
  const TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(TNotifyEvent value) { onChange_ = std::move(value); }

  // Set by every change; setting it to true also fires OnChange (for changes made through
  // scan lines, which do not notify by themselves).
  bool Modified() const { return modified_; }
  void SetModified(bool value);

protected:
  void Changed();

private:
  TNotifyEvent onChange_;
  bool modified_ = false;
};

// Holds at most one graphic, owned. Loading chooses the graphic's class by the file
// extension (case-insensitive): ".bmp" a TBitmap, ".jpg" and ".jpeg" a TJPEGImage, ".png" a
// TPngImage.
class TPicture : public TPersistent {
public:
  TPicture();
  ~TPicture() override;

  // The held graphic, or nullptr for an empty picture.
  TGraphic* Graphic() const { return graphic_.get(); }
  // Holds a copy of `value` (a graphic of the same class); nullptr empties the picture.
  void SetGraphic(const TGraphic* value);

  // The graphic as a bitmap. A picture that holds no graphic or a graphic of another kind
  // first has it replaced by a new, empty bitmap (and fires OnChange).
  TBitmap* Bitmap();
  void SetBitmap(const TBitmap* value);

  // Size of the graphic; 0 for an empty picture.
  int Width() const;
  int Height() const;

  // Loads a file into a new graphic of the class for its extension, which then replaces the
  // held one. Unknown extension: EInvalidGraphic "Unknown picture file extension (.<ext>)";
  // a missing or unreadable file or a decoding error raises and keeps the old graphic.
  void LoadFromFile(const std::string& fileName);
  // Saves the graphic in its own format; an empty picture writes nothing.
  void SaveToFile(const std::string& fileName) const;

  // From a picture or a graphic: holds a copy of its graphic; nullptr empties the picture.
  void Assign(const TPersistent* Source) override;

  // Fired after every change of the picture or of the graphic it holds.
  const TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(TNotifyEvent value) { onChange_ = std::move(value); }

protected:
  void AssignTo(TPersistent* Dest) const override;

private:
  void Adopt(std::unique_ptr<TGraphic> graphic);
  void Changed();

  std::unique_ptr<TGraphic> graphic_;
  TNotifyEvent onChange_;
};

}  // namespace WaterBasin
