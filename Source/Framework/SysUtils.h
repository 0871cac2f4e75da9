// Exceptions and assertion support shared by the framework and the engine.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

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

// Raises EAssertionFailed "<message> (<unit>, line <n>)" when the condition is false.
// `unit` is the source unit path such as "Source/SceneGraph".
[[noreturn]] void RaiseAssertion(const char* message, const char* unit, int line);

#define WB_ASSERT(condition, message, unit)                       \
  do {                                                            \
    if (!(condition)) RaiseAssertion((message), (unit), __LINE__); \
  } while (false)
