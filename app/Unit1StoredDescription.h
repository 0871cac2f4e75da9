// The demo form's description (Unit1.scene), built into the program.
#pragma once

#include <string_view>

namespace WaterBasin {

// The bytes of Unit1.scene as they were when the program was built.
std::string_view Unit1StoredDescription();

}  // namespace WaterBasin
