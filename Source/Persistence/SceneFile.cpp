// The entry points of scene description files: the size check, the reader, the loader, the
// saver and the writer, over the one class table of the process.
#include "SceneFile.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "../Framework/Streams.h"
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

// The whole file, refused when it cannot be opened, is not a regular file or is over the size
// limit; the stream helpers' message says which.
std::string ReadDescriptionFile(const std::string& Path) {
  std::optional<std::vector<std::uint8_t>> bytes;
  try {
    TFileReader reader = OpenFileForReading(Path);
    bytes = ReadRestUpTo(reader.Stream(), kMaxDescriptionSize);
  } catch (const EStreamError& error) {
    throw ESceneFile(Path, 0, 0, std::string("expected a readable file: ") + error.what());
  }
  if (!bytes)
    throw ESceneFile(Path, 0, 0, "expected at most " + std::to_string(kMaxDescriptionSize) + " bytes");
  return std::string(bytes->begin(), bytes->end());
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
