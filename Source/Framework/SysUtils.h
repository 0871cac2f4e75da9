// Exceptions and assertion support shared by the framework and the engine.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace WaterBasin {

// Base of every error this system raises; carries the message text shown to the user. A
// handler may reword the message (adding what it knows, such as a file name) and raise the
// same exception on with `throw;`, which keeps its class.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
  const char* what() const noexcept override { return message_.c_str(); }
  std::string Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }

private:
  std::string message_;
};

// An operating-system or X error: "OS Error : " followed by the system's own text.
class EOSError : public Exception {
public:
  explicit EOSError(const std::string& systemMessage)
      : Exception("OS Error : " + systemMessage) {}
  // From an errno value (strerror text).
  static EOSError FromErrno(int errorNumber);
};

// A value outside the range its type allows.
class ERangeError : public Exception {
public:
  using Exception::Exception;
};

// An internal consistency check failed; the message ends with the unit and line.
class EAssertionFailed : public Exception {
public:
  using Exception::Exception;
};

// A place in the source: file and line. As a defaulted parameter, TSourceLocation::Current()
// gives the place of the call (the compiler builtins behind it are evaluated at the call
// site). It stands in for std::source_location, which not every compiler we build with has.
struct TSourceLocation {
  const char* file;
  int line;

  static constexpr TSourceLocation Current(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return {file, line};
  }
};

// Raises EAssertionFailed "<message> (<unit>, line <n>)". The unit and line are those of the
// call, taken from the compiler: the unit is the source file's path from its Source folder
// without the .cpp extension ("Source/GLScene", "Source/Base/XOpenGL"; a check in a header
// names the header, "Source/Base/VectorLists.h"); a file outside Source keeps the path it
// was compiled under. Helpers that raise on their caller's behalf
// take a TSourceLocation parameter defaulted the same way and pass it on.
[[noreturn]] void RaiseAssertion(const std::string& message, TSourceLocation where = TSourceLocation::Current());

#define WB_ASSERT(condition, message)              \
  do {                                             \
    if (!(condition)) ::WaterBasin::RaiseAssertion((message)); \
  } while (false)

}  // namespace WaterBasin
