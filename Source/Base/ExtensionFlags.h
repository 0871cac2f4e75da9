// The table behind each binding's extension flags: every flag with the name that sets it.
// The GL, GLU, GLX and EGL lists differ only in how a name is looked for in the string.
#pragma once

#include <span>
#include <string_view>

namespace WaterBasin {

struct TExtensionFlag {
  bool* flag;
  const char* name;
};

// For a list macro of (flag, name) pairs: {WB_GL_EXTENSION_FLAGS(WB_EXTENSION_FLAG_ENTRY)}.
#define WB_EXTENSION_FLAG_ENTRY(flag, name) {&flag, name},

// Sets every flag of `flags` to whether `has` finds its name in `extensions`.
inline void SetExtensionFlags(std::span<const TExtensionFlag> flags, std::string_view extensions,
                              bool (*has)(std::string_view extensions, std::string_view name)) {
  for (const TExtensionFlag& entry : flags) *entry.flag = has(extensions, entry.name);
}

}  // namespace WaterBasin
