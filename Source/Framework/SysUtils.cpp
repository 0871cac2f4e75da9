#include "SysUtils.h"

#include <cstring>

EOSError EOSError::FromErrno(int errorNumber) { return EOSError(std::strerror(errorNumber)); }

void RaiseAssertion(const char* message, const char* unit, int line) {
  std::string text = (message && *message) ? message : "Assertion failed";
  text += " (" + std::string(unit) + ", line " + std::to_string(line) + ")";
  throw EAssertionFailed(text);
}
