// The engine's version, for programs that check what they are built against. The build takes
// the package version (CMake's find_package(WaterBasin 1.0), pkg-config's --modversion, the
// shared libraries' version) from the three numbers below: change them here only.
#pragma once

#define WB_VERSION_MAJOR 1
#define WB_VERSION_MINOR 0
#define WB_VERSION_PATCH 0

// One number that grows with every release, for comparisons in #if: 10203 is 1.2.3.
#define WB_VERSION (WB_VERSION_MAJOR * 10000 + WB_VERSION_MINOR * 100 + WB_VERSION_PATCH)

// "MAJOR.MINOR.PATCH", a string literal.
#define WB_VERSION_STRINGIZE_(major, minor, patch) #major "." #minor "." #patch
#define WB_VERSION_STRINGIZE(major, minor, patch) WB_VERSION_STRINGIZE_(major, minor, patch)
#define WB_VERSION_STRING WB_VERSION_STRINGIZE(WB_VERSION_MAJOR, WB_VERSION_MINOR, WB_VERSION_PATCH)
