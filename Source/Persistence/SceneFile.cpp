// The entry points of scene description files: the size check, the reader, the loader, the
// saver and the writer, with a class table made for each call.
#include "SceneFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ClassRegistry.h"
#include "DescriptionLoader.h"
#include "DescriptionSaver.h"
#include "DescriptionSyntax.h"

namespace WaterBasin {

ESceneFile::ESceneFile(std::string FileName, int Line, int Column, const std::string& Message)
    : Exception(FileName + ":" + std::to_string(Line) + ":" + std::to_string(Column) + ": " + Message),
      fileName_(std::move(FileName)),
      line_(Line),
      column_(Column) {}

namespace {

// The classes descriptions can name, registered once: the table never changes after it is made.
const TClassRegistry& Classes() {
  static const TClassRegistry registry;
  return registry;
}

}  // namespace

void LoadDescription(TComponent* Root, std::string_view Text, const std::string& FileName,
                     const TEventTable& Events) {
  if (Root == nullptr) throw ESceneFile(FileName, 0, 0, "expected a root component to load into");
  const TDescObject top = ParseDescription(Text, FileName);
  LoadDescriptionTree(Classes(), Root, top, FileName, Events);
}

namespace {

// The whole file, refused when it is not a regular file or is over the size limit.
std::string ReadDescriptionFile(const std::string& Path) {
  const auto fail = [&Path](const std::string& message) { throw ESceneFile(Path, 0, 0, message); };
  const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(std::string("expected a readable file: ") + std::strerror(errno));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat info {};
  if (fstat(fd, &info) != 0) fail(std::string("expected a readable file: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) fail("expected a regular file");
  if (static_cast<unsigned long long>(info.st_size) > kMaxDescriptionSize)
    fail("expected at most " + std::to_string(kMaxDescriptionSize) + " bytes, found " + std::to_string(info.st_size));
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(std::string("expected a readable file: ") + std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxDescriptionSize)
      fail("expected at most " + std::to_string(kMaxDescriptionSize) + " bytes, found more");
  }
  return text;
}

}  // namespace

void LoadDescriptionFile(TComponent* Root, const std::string& Path, const TEventTable& Events) {
  LoadDescription(Root, ReadDescriptionFile(Path), Path, Events);
}

std::string SaveDescription(const TComponent* Root) {
  if (Root == nullptr) return {};
  return WriteDescription(SaveDescriptionTree(Classes(), Root));
}

}  // namespace WaterBasin
