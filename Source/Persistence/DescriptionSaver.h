// Writes a root component and what it owns as a syntax tree (see SaveDescription in
// SceneFile.h).
#pragma once

#include "ClassRegistry.h"
#include "DescriptionSyntax.h"

namespace WaterBasin {

TDescObject SaveDescriptionTree(const TClassRegistry& Registry, const TComponent* Root);

}  // namespace WaterBasin
