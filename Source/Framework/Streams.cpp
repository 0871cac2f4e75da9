#include "Streams.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

std::ifstream OpenFileForReading(const std::string& fileName) {
  // A folder opens as a stream on Linux and only fails on the first read; say so up front.
  std::error_code ec;
  if (std::filesystem::is_directory(fileName, ec))
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(EISDIR));
  errno = 0;
  std::ifstream stream(fileName, std::ios::binary);
  if (!stream.is_open()) {
    const int error = errno != 0 ? errno : ENOENT;
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(error));
  }
  return stream;
}

std::ofstream CreateFileForWriting(const std::string& fileName) {
  errno = 0;
  std::ofstream stream(fileName, std::ios::binary | std::ios::trunc);
  if (!stream.is_open()) {
    const int error = errno != 0 ? errno : EACCES;
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(error));
  }
  return stream;
}

void CheckWritten(const std::ostream& stream) {
  if (!stream) throw EWriteError("Stream write error");
}
