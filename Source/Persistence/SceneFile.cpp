// The entry points of scene description files.
#include "SceneFile.h"

namespace WaterBasin {

ESceneFile::ESceneFile(std::string FileName, int Line, int Column, const std::string& Message)
    : Exception(FileName + ":" + std::to_string(Line) + ":" + std::to_string(Column) + ": " + Message),
      fileName_(std::move(FileName)),
      line_(Line),
      column_(Column) {}

}  // namespace WaterBasin
