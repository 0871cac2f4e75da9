// Texture images: blank, persistent, picture-file and cube-map images and their class registry.
#include "GLTextureImages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include "../Framework/Bitmaps.h"
#include "../Framework/BmpFormat.h"
#include "GLTexture.h"
#include "../Framework/Pictures.h"
#include "../Framework/Streams.h"

namespace WaterBasin {

namespace {

// An existing file that is not a folder.
bool FileExists(const std::string& name) {
  // The error_code overload reports failure through ec instead of throwing, so a path that cannot
  // be examined simply counts as no file.
  std::error_code ec;
  const auto status = std::filesystem::status(name, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// Nothing at all under this name (a dangling link counts as nothing). A name that exists but
// cannot be read (a folder, no permission, a loop of links) is not missing: reading it says
// why it fails.
bool FileIsMissing(const std::string& name) {
  std::error_code ec;
  const auto status = std::filesystem::status(name, ec);
  // The type is tested and not ec, because a missing path has its own type, not_found, while other
  // failures come back as a different type and must not pass for a missing file.
  return status.type() == std::filesystem::file_type::not_found;
}

// Size in bytes of an existing file, 0 for a missing one.
std::uintmax_t FileSizeOrZero(const std::string& name) {
  // A folder or an unreadable path gives 0 as well, so a caller cannot tell these from an empty
  // file by the size alone.
  if (!FileExists(name)) return 0;
  std::error_code ec;
  const auto size = std::filesystem::file_size(name, ec);
  return ec ? 0 : size;
}

std::string ReadWholeFile(const std::string& name) {
  TFileReader file = OpenFileForReading(name);
  std::istream& stream = file.Stream();
  // The stream buffer iterators copy characters unformatted. Whitespace and NUL characters
  // therefore survive, which TGLPicFileImage::LoadFromFile relies on when it looks for a NUL.
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& name, const std::string& content) {
  std::ofstream stream = CreateFileForWriting(name);
  stream.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Buffered data may fail only when it is pushed out, so the flush has to come before the state
  // of the stream is checked.
  stream.flush();
  CheckWritten(stream);
}

[[noreturn]] void RaiseCouldNotOpen(const std::string& fileName, TSourceLocation where = TSourceLocation::Current()) {
  RaiseAssertion("Could not open file: " + fileName, where);
}

int StrToInt(const std::string& text) {
  std::string_view s = text;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  // from_chars accepts a leading minus but neither a plus nor leading whitespace, so these are
  // stripped first: " +12 " is read as 12.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be consumed. "12px" stops after two characters and raises, as do an empty
  // text and a number too large for int.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size())
    throw EConvertError("'" + text + "' is not a valid integer value");
  return value;
}

// A picture whose changes reach the image's PictureChanged.
std::unique_ptr<TPicture> MakeImagePicture(const std::function<void()>& changed) {
  auto picture = std::make_unique<TPicture>();
  // The callback reaches back into the image that made the picture, so that image must clear it
  // before it is destroyed; the destructors do this with SetOnChange({}).
  picture->SetOnChange([changed](TObject*) { changed(); });
  return picture;
}

std::vector<TGLTextureImageClass>& Registry() {
  // The table is built on the first call, so code that registers a class during static
  // initialisation finds it ready. It stores only addresses of the ClassInfo objects, which are
  // valid before those objects are initialised.
  static std::vector<TGLTextureImageClass> registry{
      &TGLBlankImage::ClassInfo, &TGLPersistentImage::ClassInfo, &TGLPicFileImage::ClassInfo,
      &TGLCubeMapImage::ClassInfo};
  return registry;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Registry

void RegisterTextureImageClass(TGLTextureImageClass imageClass) {
  // Null is dropped here because FindTextureImageClass dereferences every entry without a check.
  // Duplicates are not filtered.
  if (imageClass != nullptr) Registry().push_back(imageClass);
}

TGLTextureImageClass FindTextureImageClass(std::string_view className) {
  // The search runs in registration order, so a class added later under the name "TGLBlankImage"
  // is not found by name; the built-in entry wins.
  for (TGLTextureImageClass c : Registry())
    if (c->ClassName == className) return c;
  return nullptr;
}

// The lambda captures nothing, which is what lets it convert to the plain function pointer in
// Create. The string views refer to literals and so stay valid for the whole run.
const TGLTextureImageClassInfo TGLBlankImage::ClassInfo{
    "TGLBlankImage", "Blank Image", "Blank Image (Width x Height)", GL_TEXTURE_2D,
    [](TGLTexture* owner) -> std::unique_ptr<TGLTextureImage> { return std::make_unique<TGLBlankImage>(owner); }};

const TGLTextureImageClassInfo TGLPersistentImage::ClassInfo{
    "TGLPersistentImage", "Persistent Image",
    "Image data is stored in its original format with other form resources,ie. in the form "
    "file at design-time, and embedded in the EXE at run-time.",
    GL_TEXTURE_2D,
    [](TGLTexture* owner) -> std::unique_ptr<TGLTextureImage> { return std::make_unique<TGLPersistentImage>(owner); }};

const TGLTextureImageClassInfo TGLPicFileImage::ClassInfo{
    "TGLPicFileImage", "PicFile Image", "Image data is retrieved from a file.", GL_TEXTURE_2D,
    [](TGLTexture* owner) -> std::unique_ptr<TGLTextureImage> { return std::make_unique<TGLPicFileImage>(owner); }};

const TGLTextureImageClassInfo TGLCubeMapImage::ClassInfo{
    "TGLCubeMapImage", "CubeMap Image", "CubeMap Image", GL_TEXTURE_CUBE_MAP_ARB,
    [](TGLTexture* owner) -> std::unique_ptr<TGLTextureImage> { return std::make_unique<TGLCubeMapImage>(owner); }};

// ---------------------------------------------------------------------------------------
// TGLTextureImage

TGLTextureImage::TGLTextureImage(TGLTexture* AOwner) : TGLUpdateAbleObject(AOwner), ownerTexture_(AOwner) {}

TGLTextureImage::~TGLTextureImage() = default;

void TGLTextureImage::SignalChange(TObject* Sender) {
  (void)Sender;
  if (ownerTexture_ != nullptr) ownerTexture_->NotifyImageChange();
}

void TGLTextureImage::ReleaseBitmap32() {}

void TGLTextureImage::LoadFromFile(const std::string& fileName) {
  // The hook works on a local copy, so a name it substitutes ends here. Overrides that want to
  // open the substituted name run DoFileNeeded themselves.
  std::string name = fileName;
  DoFileNeeded(name);
}

void TGLTextureImage::Invalidate() {
  // The pixels go first, so that whatever the signal sets off cannot pick up the outdated bitmap.
  ReleaseBitmap32();
  SignalChange(this);
}

void TGLTextureImage::DoFileNeeded(std::string& fileName) {
  if (onFileNeeded_) onFileNeeded_(this, fileName);
}

void TGLTextureImage::PictureChanged() {
  // A counter instead of a flag lets mute scopes nest; notices pass again only when the outermost
  // scope has ended. Invalidate is virtual, so a picture-file image also empties its picture here.
  if (picturesMuted_ == 0) Invalidate();
}

// ---------------------------------------------------------------------------------------
// TGLBlankImage

TGLBlankImage::TGLBlankImage(TGLTexture* AOwner) : TGLTextureImage(AOwner) {}

TGLBlankImage::~TGLBlankImage() = default;

void TGLBlankImage::SetWidth(int value) {
  if (value == width_) return;
  // Zero and negative sizes become 1: a value of -5 is stored as 1.
  width_ = value <= 0 ? 1 : value;
  Invalidate();
}

void TGLBlankImage::SetHeight(int value) {
  if (value == height_) return;
  height_ = value <= 0 ? 1 : value;
  Invalidate();
}

TGLBitmap32* TGLBlankImage::AcquireBitmap32(GLenum target) {
  (void)target;
  if (!bitmap_) {
    auto bitmap = std::make_unique<TGLBitmap32>();
    bitmap->SetWidth(width_);
    bitmap->SetHeight(height_);
    // The bitmap is stored only once it has its size. If sizing throws, bitmap_ stays null and the
    // next call starts afresh instead of returning a half-made bitmap.
    bitmap_ = std::move(bitmap);
  }
  return bitmap_.get();
}

void TGLBlankImage::ReleaseBitmap32() { bitmap_.reset(); }

void TGLBlankImage::SaveToFile(const std::string& fileName) {
  WriteWholeFile(fileName, "[BlankImage]\r\nWidth=" + std::to_string(width_) +
                               "\r\nHeight=" + std::to_string(height_));
}

void TGLBlankImage::LoadFromFile(const std::string& fileName) {
  std::string name = fileName;
  DoFileNeeded(name);
  if (FileIsMissing(name)) RaiseCouldNotOpen(fileName);
  // name=value lines; names compare without regard to case.
  std::map<std::string, std::string> values;
  std::istringstream lines(ReadWholeFile(name));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    // This passes over the "[BlankImage]" heading and blank lines. The heading is not checked, so
    // a file without it loads too.
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    // try_emplace keeps the first value of a repeated key: "Width=64" followed by "width=32" gives
    // 64.
    values.try_emplace(key, line.substr(eq + 1));
  }
  // A missing key yields an empty string, which StrToInt rejects with EConvertError, so both sizes
  // must be present.
  const int width = StrToInt(values["width"]);
  const int height = StrToInt(values["height"]);
  // A size of 0 or less reads as it is; a larger one must make a bitmap within the limits.
  if ((width > 0 || height > 0) && !LoadableImageSize(std::max(width, 1), std::max(height, 1)))
    throw ETexture("Blank image size " + std::to_string(width) + " x " + std::to_string(height) + " in \"" +
                   name + "\" is out of range");
  // Both numbers have been parsed and checked by now, so a file that fails leaves the previous
  // size untouched.
  width_ = width;
  height_ = height;
}

void TGLBlankImage::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TGLBlankImage*>(Source)) {
    width_ = other->width_;
    height_ = other->height_;
    Invalidate();
    return;
  }
  TGLTextureImage::Assign(Source);
}

// ---------------------------------------------------------------------------------------
// TGLPictureImage

TGLPictureImage::TGLPictureImage(TGLTexture* AOwner) : TGLTextureImage(AOwner) {}

TGLPictureImage::~TGLPictureImage() {
  bitmap_.reset();
  // The callback holds this image's address. Detaching it keeps a late notice from calling into an
  // image that is already being torn down.
  if (picture_) picture_->SetOnChange({});
}

TPicture* TGLPictureImage::Picture() {
  if (!picture_) picture_ = MakeImagePicture([this] { PictureChanged(); });
  return picture_.get();
}

// Asking for the size does not create the picture; an image without one reports 0.
int TGLPictureImage::Width() const { return picture_ ? picture_->Width() : 0; }
int TGLPictureImage::Height() const { return picture_ ? picture_->Height() : 0; }

TGLBitmap32* TGLPictureImage::AcquireBitmap32(GLenum target) {
  (void)target;
  return ConvertPicture();
}

TGLBitmap32* TGLPictureImage::ConvertPicture() {
  if (!bitmap_) {
    // Picture() creates an empty picture if there is none yet, so the conversion has an object to
    // ask for its graphic.
    TPicture* picture = Picture();
    const TMutePictures mute(*this);
    auto bitmap = std::make_unique<TGLBitmap32>();
    bitmap->Assign(picture->Graphic());
    bitmap_ = std::move(bitmap);
  }
  return bitmap_.get();
}

void TGLPictureImage::ReleaseBitmap32() { bitmap_.reset(); }

void TGLPictureImage::ClearPictureQuietly() {
  if (!picture_) return;
  // Without the mute, emptying the picture would call Invalidate, which in TGLPicFileImage calls
  // this method again.
  const TMutePictures mute(*this);
  picture_->SetGraphic(nullptr);
}

void TGLPictureImage::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TGLPersistentImage*>(Source)) {
    if (other == this) return;
    // The source's member is read directly because Picture() is not const, so a null pointer is
    // passed on when the source has no picture yet. The change notice of this picture takes care
    // of invalidating.
    Picture()->Assign(other->picture_.get());
    return;
  }
  if (dynamic_cast<const TGraphic*>(Source) != nullptr || dynamic_cast<const TPicture*>(Source) != nullptr) {
    Picture()->Assign(Source);
    return;
  }
  if (const auto* bitmap32 = dynamic_cast<const TGLBitmap32*>(Source)) {
    const std::unique_ptr<TBitmap> bitmap = bitmap32->To32BitBitmap();
    Picture()->SetGraphic(bitmap.get());
    return;
  }
  TGLTextureImage::Assign(Source);
}

// ---------------------------------------------------------------------------------------
// TGLPersistentImage

void TGLPersistentImage::SetPicture(const TPicture* value) { Picture()->Assign(value); }

void TGLPersistentImage::LoadFromFile(const std::string& fileName) {
  std::string name = fileName;
  DoFileNeeded(name);
  if (!FileIsMissing(name)) {
    // Raises with the reason when the file cannot be read or decoded.
    Picture()->LoadFromFile(name);  // its change notification invalidates the image
    return;
  }
  // The old picture is emptied before the error is raised, so a failed load does not leave earlier
  // pixels behind. The message gives the requested name, not the one the hook may have put in its
  // place.
  Picture()->SetGraphic(nullptr);
  throw ETexture("Could not open file: " + fileName);
}

void TGLPersistentImage::SaveToFile(const std::string& fileName) { Picture()->SaveToFile(fileName); }

// ---------------------------------------------------------------------------------------
// TGLPicFileImage

void TGLPicFileImage::SetPictureFileName(const std::string& value) {
  if (value == pictureFileName_) return;
  pictureFileName_ = value;
  // The name and the re-armed warning are in place before Invalidate signals, so anything that
  // reacts by asking for pixels already works with the new file.
  alreadyWarned_ = false;
  Invalidate();
}

TGLBitmap32* TGLPicFileImage::AcquireBitmap32(GLenum target) {
  TPicture* picture = Picture();
  // A picture that already has a width is converted as it stands, and without a file name there is
  // nothing to read. In both cases the file and the hook are left alone.
  if (picture->Width() > 0 || pictureFileName_.empty()) return TGLPictureImage::AcquireBitmap32(target);
  {
    // Loading changes the picture. Unmuted, that notice would reach Invalidate, which empties the
    // very picture just loaded.
    const TMutePictures mute(*this);
    std::string name = pictureFileName_;
    DoFileNeeded(name);
    if (FileExists(name)) {
      picture->LoadFromFile(name);
    } else {
      picture->SetGraphic(nullptr);
      if (!alreadyWarned_) {
        // The flag is set before raising because the raise leaves the method. The next request for
        // the same missing file skips this and converts the emptied picture; the mute is undone on
        // either way out.
        alreadyWarned_ = true;
        RaiseCouldNotOpen(pictureFileName_);
      }
    }
  }
  TGLBitmap32* bitmap = ConvertPicture();
  // The file is read again whenever the pixels are needed; the picture does not keep it.
  ClearPictureQuietly();
  // The emptying above is muted, so it does not reach Invalidate, which would free the bitmap
  // returned here.
  return bitmap;
}

void TGLPicFileImage::Invalidate() {
  // With the picture emptied, its width no longer satisfies the shortcut in AcquireBitmap32, so
  // the next request reads the file again.
  ClearPictureQuietly();
  TGLPictureImage::Invalidate();
}

// No line end is added, because LoadFromFile takes the entire content, line ends included, as the
// name.
void TGLPicFileImage::SaveToFile(const std::string& fileName) { WriteWholeFile(fileName, pictureFileName_); }

void TGLPicFileImage::LoadFromFile(const std::string& fileName) {
  TGLTextureImage::LoadFromFile(fileName);
  // A file of 511 bytes is still examined as a possible name, one of 512 bytes is taken as the
  // picture itself.
  if (FileSizeOrZero(fileName) < 512) {
    // A small file without NUL bytes names the picture file; a missing one reads as empty.
    const std::string content = FileExists(fileName) ? ReadWholeFile(fileName) : std::string();
    SetPictureFileName(content.find('\0') == std::string::npos ? content : fileName);
  } else {
    SetPictureFileName(fileName);
  }
}

void TGLPicFileImage::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TGLPicFileImage*>(Source)) {
    pictureFileName_ = other->pictureFileName_;
    return;
  }
  TGLPictureImage::Assign(Source);
}

// ---------------------------------------------------------------------------------------
// TGLCubeMapImage

TGLCubeMapImage::TGLCubeMapImage(TGLTexture* AOwner) : TGLTextureImage(AOwner) {
  // All six pictures exist from construction on, so the size methods and the face loops use them
  // without null checks.
  for (auto& picture : pictures_) picture = MakeImagePicture([this] { PictureChanged(); });
}

TGLCubeMapImage::~TGLCubeMapImage() {
  bitmap_.reset();
  for (auto& picture : pictures_) picture->SetOnChange({});
}

int TGLCubeMapImage::Width() const { return pictures_[0]->Width(); }
int TGLCubeMapImage::Height() const { return pictures_[0]->Height(); }

// A face outside 0 to 5 raises std::out_of_range from the array's at(); a negative one becomes a
// huge index and is caught the same way.
void TGLCubeMapImage::SetPictures(int face, const TPicture* value) { Pictures(face)->Assign(value); }

int TGLCubeMapImage::FaceOfTarget(GLenum target) {
  switch (target) {
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_X_ARB: return 1;
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Y_ARB: return 2;
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y_ARB: return 3;
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Z_ARB: return 4;
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z_ARB: return 5;
    // The positive X target has no case of its own and gets face 0 here.
    default: return 0;
  }
}

TGLBitmap32* TGLCubeMapImage::AcquireBitmap32(GLenum target) {
  // One bitmap serves all six faces, so it is rebuilt on each call. The pointer returned for one
  // face is dead once the next is requested; finish with a face before asking for another.
  bitmap_.reset();
  TPicture& picture = *Pictures(FaceOfTarget(target));
  const TMutePictures mute(*this);
  auto bitmap = std::make_unique<TGLBitmap32>();
  // Cube faces are looked up top row first.
  bitmap->SetVerticalReverseOnAssign(true);
  bitmap->Assign(picture.Graphic());
  bitmap_ = std::move(bitmap);
  return bitmap_.get();
}

void TGLCubeMapImage::ReleaseBitmap32() { bitmap_.reset(); }

void TGLCubeMapImage::SaveToFile(const std::string& fileName) {
  std::ofstream stream = CreateFileForWriting(fileName);
  const char version[2] = {0x00, 0x01};  // 256, little-endian
  stream.write(version, 2);
  for (const auto& picture : pictures_) {
    // Going through a temporary TBitmap writes each face in bitmap form, whatever kind of graphic
    // its picture holds.
    TBitmap bitmap;
    bitmap.Assign(picture->Graphic());
    bitmap.SaveToStream(stream);
  }
  stream.flush();
  CheckWritten(stream);
}

void TGLCubeMapImage::LoadFromFile(const std::string& fileName) {
  TFileReader file = OpenFileForReading(fileName);
  std::istream& stream = file.Stream();
  unsigned char version[2] = {0, 0};
  stream.read(reinterpret_cast<char*>(version), 2);
  const bool versionRead = stream.gcount() == 2;
  // The low byte comes first: 0x00 | (0x01 << 8) is 256. A file shorter than two bytes fails
  // through versionRead.
  WB_ASSERT(versionRead && (version[0] | (version[1] << 8)) == 256, "Assertion failure");
  // Every face is read before any is replaced, so a broken file leaves the faces as they were.
  std::array<TBitmap, cFaceCount> faces;
  // The faces follow one another without lengths or separators, so they must be read in the order
  // SaveToFile wrote them, each read starting where the last one stopped.
  for (auto& face : faces) face.LoadFromStream(stream);
  for (int i = 0; i < cFaceCount; ++i) Pictures(i)->SetGraphic(&faces[static_cast<std::size_t>(i)]);
}

void TGLCubeMapImage::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TGLCubeMapImage*>(Source)) {
    if (other == this) return;
    for (int i = 0; i < cFaceCount; ++i) Pictures(i)->Assign(other->Pictures(i));
    Invalidate();
    return;
  }
  TGLTextureImage::Assign(Source);
}

}  // namespace WaterBasin
