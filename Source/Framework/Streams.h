// File streams for the framework's loaders and savers, with the errors the original
// platform raises for them: a file that cannot be opened or created names the file and
// says why ("Cannot open file "<name>". No such file or directory").
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "SysUtils.h"

namespace WaterBasin {

class EStreamError : public Exception {
public:
  using Exception::Exception;
};

// A file could not be opened for reading.
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// A file could not be created for writing.
class EFCreateError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// Writing to a stream failed ("Stream write error").
class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// Opens an existing regular file for binary reading; raises EFOpenError
// "Cannot open file "<name>". <reason>" otherwise. The file's kind is looked at before it is
// opened: a folder ("Is a directory"), a pipe, socket or device ("Not a regular file") is
// refused without being opened, since opening a pipe waits for a writer and a device may
// never end.
std::ifstream OpenFileForReading(const std::string& fileName);

// Reads the rest of the stream, at most `limit` bytes; answers nullopt when the stream holds
// more. A stream that can seek is measured first, and a longer one is not read at all;
// another is read in pieces until it ends or passes the limit.
std::optional<std::vector<std::uint8_t>> ReadRestUpTo(std::istream& stream, std::size_t limit);

// Creates (or truncates) a file for binary writing; raises EFCreateError
// "Cannot create file "<name>". <system message>".
std::ofstream CreateFileForWriting(const std::string& fileName);

// Raises EWriteError when the stream has failed.
void CheckWritten(const std::ostream& stream);

}  // namespace WaterBasin
