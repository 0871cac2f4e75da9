// File streams for the framework's loaders and savers, with the errors the original
// platform raises for them: a file that cannot be opened or created names the file and
// says why ("Cannot open file "<name>". No such file or directory").
#pragma once

#include <fstream>
#include <string>

#include "SysUtils.h"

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
// "Cannot open file "<name>". <system message>" otherwise (a folder counts as an error).
std::ifstream OpenFileForReading(const std::string& fileName);

// Creates (or truncates) a file for binary writing; raises EFCreateError
// "Cannot create file "<name>". <system message>".
std::ofstream CreateFileForWriting(const std::string& fileName);

// Raises EWriteError when the stream has failed.
void CheckWritten(const std::ostream& stream);
