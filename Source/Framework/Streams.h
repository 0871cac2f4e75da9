// File streams for the framework's loaders and savers, with the errors the original
// platform raises for them: a file that cannot be opened or created names the file and
// says why ("Cannot open file "<name>". No such file or directory").
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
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

// Reading from a file failed ("Stream read error: <system message>"), which is not the
// same as reaching its end.
class EInOutError : public EStreamError {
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

// A regular file open for binary reading, on a descriptor of its own, read through Stream().
// A failed read raises EInOutError with the system's reason (the stream's badbit is an
// exception), so that an unreadable file is not taken for an empty or truncated one.
class TFileReader {
public:
  // Takes the descriptor, which must be open for reading.
  explicit TFileReader(int descriptor);
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  std::istream& Stream() { return stream_; }

private:
  std::unique_ptr<std::streambuf> buffer_;
  std::istream stream_;
};

// Opens an existing regular file for binary reading; raises EFOpenError
// "Cannot open file "<name>". <reason>" otherwise. The file is opened without waiting (a
// pipe does not wait for a writer), and its kind is then read from the opened descriptor, so
// that no file swapped in after a look can be read instead: a folder ("Is a directory"), a
// pipe, socket or device ("Not a regular file") is refused.
TFileReader OpenFileForReading(const std::string& fileName);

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
