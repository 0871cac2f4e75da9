// Exceptions, the OS error text and assertion failures with their source location.
#include "SysUtils.h"

#include <cstring>
#include <string_view>

namespace WaterBasin {

EOSError EOSError::FromErrno(int errorNumber) { return EOSError(std::strerror(errorNumber)); }

namespace {

// "../Source/Base/XOpenGL.cpp" or "/home/x/engine/Source/Base/XOpenGL.cpp" give
// "Source/Base/XOpenGL"; "../tests/support/SceneTestKit.cpp" gives "tests/support/SceneTestKit".
// A header keeps its extension ("Source/Base/VectorLists.h"), which tells it from the unit's
// source file.
std::string UnitOf(std::string_view file) {
  if (const auto root = file.rfind("/Source/"); root != std::string_view::npos) file.remove_prefix(root + 1);
  while (file.starts_with("../") || file.starts_with("./")) file.remove_prefix(file.find('/') + 1);
  if (file.ends_with(".cpp")) file.remove_suffix(4);
  return std::string(file);
}

}  // namespace

void RaiseAssertion(const std::string& message, TSourceLocation where) {
  const std::string text = message.empty() ? "Assertion failed" : message;
  throw EAssertionFailed(text + " (" + UnitOf(where.file) + ", line " + std::to_string(where.line) + ")");
}

}  // namespace WaterBasin
