// File streams: opening files for reading and writing, bounded reads, write checks.
#include "Streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace WaterBasin {

namespace {

[[noreturn]] void CannotOpen(const std::string& fileName, const std::string& reason) {
  throw EFOpenError("Cannot open file \"" + fileName + "\". " + reason);
}

}  // namespace

std::ifstream OpenFileForReading(const std::string& fileName) {
  // The kind of file is read from its inode (through links), without opening it. A file
  // swapped for another kind between this look and the open below is not guarded against.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(fileName, ec);
  if (ec) CannotOpen(fileName, ec.message());
  if (std::filesystem::is_directory(status)) CannotOpen(fileName, std::strerror(EISDIR));
  if (!std::filesystem::is_regular_file(status)) CannotOpen(fileName, "Not a regular file");
  errno = 0;
  std::ifstream stream(fileName, std::ios::binary);
  if (!stream.is_open()) CannotOpen(fileName, std::strerror(errno != 0 ? errno : ENOENT));
  return stream;
}

std::optional<std::vector<std::uint8_t>> ReadRestUpTo(std::istream& stream, std::size_t limit) {
  std::vector<std::uint8_t> bytes;
  const std::istream::pos_type start = stream.tellg();
  if (start != std::istream::pos_type(-1) && stream.seekg(0, std::ios::end)) {
    const std::istream::pos_type end = stream.tellg();
    stream.seekg(start);
    if (end != std::istream::pos_type(-1) && end >= start) {
      const auto length = static_cast<std::uintmax_t>(end - start);
      if (length > limit) return std::nullopt;
      bytes.reserve(static_cast<std::size_t>(length));
    }
  }
  stream.clear(stream.rdstate() & std::ios::eofbit);
  // Also past a measured length, which a growing file may have outrun. Growth stops at the
  // limit, so that a stream without end costs no more than `limit` bytes of memory.
  std::vector<std::uint8_t> piece(std::size_t{1} << 16);
  while (stream) {
    stream.read(reinterpret_cast<char*>(piece.data()),
                static_cast<std::streamsize>(std::min(piece.size(), limit + 1 - bytes.size())));
    const auto count = static_cast<std::size_t>(stream.gcount());
    if (count == 0) break;
    if (bytes.size() + count > bytes.capacity()) {
      const std::size_t doubled = std::max(2 * bytes.capacity(), bytes.size() + count);
      bytes.reserve(doubled >= limit ? limit + 1 : doubled);
    }
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
    if (bytes.size() > limit) return std::nullopt;
  }
  return bytes;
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

}  // namespace WaterBasin
