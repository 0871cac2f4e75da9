// Builds a parsed description into a root component (see LoadDescription in SceneFile.h).
#pragma once

#include <string>

#include "ClassRegistry.h"
#include "DescriptionSyntax.h"

namespace WaterBasin {

void LoadDescriptionTree(const TClassRegistry& Registry, TComponent* Root, const TDescObject& Top,
                         const std::string& FileName, const TEventTable& Events);

}  // namespace WaterBasin
