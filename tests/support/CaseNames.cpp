/*
 * Reduces text to characters GoogleTest accepts in test names.
 */
#include "CaseNames.h"

#include <cctype>

namespace WaterBasin::Testing {

std::string CaseIdentifier(std::string_view text) {
  std::string name;
  for (const char ch : text) {
    if (ch == '"') continue;
    // isalnum is undefined for negative char values, hence the cast.
    name += std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
  }
  return name.empty() ? "Empty" : name;
}

}  // namespace WaterBasin::Testing
