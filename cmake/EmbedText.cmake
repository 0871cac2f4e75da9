# Writes a C++ source that holds the bytes of a text file, so that a program carries the file
# inside itself. Run as a script at build time:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P EmbedText.cmake
# The source defines `std::string_view WaterBasin::<name>()`, the file's bytes (no
# terminating zero counted; one is stored after them all the same).
foreach(variable INPUT OUTPUT FUNCTION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "EmbedText.cmake: ${variable} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Sixteen bytes a line: "0x41, " for each byte.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f], ){16})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)

set(content "// Made at build time from ${name} by cmake/EmbedText.cmake: edit ${name}, not this file.
#include <string_view>

namespace WaterBasin {
namespace {
const unsigned char kBytes[${size} + 1] = {
    ${bytes}0x00};
}  // namespace

std::string_view ${FUNCTION}() { return {reinterpret_cast<const char*>(kBytes), ${size}}; }
}  // namespace WaterBasin
")
file(WRITE "${OUTPUT}" "${content}")
