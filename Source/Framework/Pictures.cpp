// Graphics and pictures: loading by file extension, assignment and drawing.
#include "Pictures.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>

#include "Bitmaps.h"
#include "JpegImage.h"
#include "PngImage.h"
#include "Streams.h"

namespace WaterBasin {

// ---- TGraphic ----

void TGraphic::LoadFromFile(const std::string& fileName) {
  TFileReader file = OpenFileForReading(fileName);
  std::istream& stream = file.Stream();
  try {
    LoadFromStream(stream);
  } catch (Exception& e) {
    // Decoders see only a stream; the message says which file failed.
    e.SetMessage("Cannot load file \"" + fileName + "\". " + e.Message());
    throw;
  } catch (const std::bad_alloc&) {
    // Within the read and size limits, but more than the memory left (a process limit).
    throw EOutOfMemory("Cannot load file \"" + fileName + "\". Out of memory for its image");
  }
}

void TGraphic::SaveToFile(const std::string& fileName) const {
  std::ofstream stream = CreateFileForWriting(fileName);
  SaveToStream(stream);
  stream.flush();
  CheckWritten(stream);
}

void TGraphic::SetModified(bool value) {
  if (value)
    Changed();
  else
    modified_ = false;
}

void TGraphic::Changed() {
  modified_ = true;
  if (onChange_) onChange_(this);
}

// ---- TPicture ----

namespace {

std::string LowerExtension(const std::string& fileName) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// The graphic class that reads files with this extension, as a new empty graphic.
std::unique_ptr<TGraphic> GraphicForExtension(const std::string& fileName) {
  const std::string ext = LowerExtension(fileName);
  if (ext == ".bmp") return std::make_unique<TBitmap>();
  if (ext == ".jpg" || ext == ".jpeg") return std::make_unique<TJPEGImage>();
  if (ext == ".png") return std::make_unique<TPngImage>();
  const std::string bare = ext.empty() ? ext : ext.substr(1);
  throw EInvalidGraphic("Unknown picture file extension (." + bare + ")");
}

}  // namespace

TPicture::TPicture() = default;

TPicture::~TPicture() {
  // The graphic must not call back into a picture that is going away.
  if (graphic_) graphic_->SetOnChange(nullptr);
}

void TPicture::Adopt(std::unique_ptr<TGraphic> graphic) {
  if (graphic) graphic->SetOnChange([this](TObject*) { Changed(); });
  if (graphic_) graphic_->SetOnChange(nullptr);
  graphic_ = std::move(graphic);
  Changed();
}

void TPicture::SetGraphic(const TGraphic* value) {
  Adopt(value != nullptr ? value->Clone() : nullptr);
}

TBitmap* TPicture::Bitmap() {
  if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) return bitmap;
  Adopt(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::SetBitmap(const TBitmap* value) { SetGraphic(value); }

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }

int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

void TPicture::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TGraphic> graphic = GraphicForExtension(fileName);
  graphic->LoadFromFile(fileName);
  Adopt(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) const {
  if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent* Source) {
  if (Source == nullptr) {
    SetGraphic(nullptr);
  } else if (const auto* picture = dynamic_cast<const TPicture*>(Source)) {
    if (picture != this) SetGraphic(picture->Graphic());
  } else if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    SetGraphic(graphic);
  } else {
    TPersistent::Assign(Source);
  }
}

void TPicture::AssignTo(TPersistent* Dest) const {
  // A graphic assigned from a picture takes the picture's graphic.
  if (dynamic_cast<TGraphic*>(Dest) != nullptr && graphic_) {
    Dest->Assign(graphic_.get());
    return;
  }
  TPersistent::AssignTo(Dest);
}

void TPicture::Changed() {
  if (onChange_) onChange_(this);
}

}  // namespace WaterBasin
