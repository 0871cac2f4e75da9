// File streams: opening files for reading and writing, bounded reads, write checks.
#include "Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace WaterBasin {

namespace {

[[noreturn]] void CannotOpen(const std::string& fileName, const std::string& reason) {
  throw EFOpenError("Cannot open file \"" + fileName + "\". " + reason);
}

// Reads a descriptor through a buffer of its own. read() errors raise EInOutError, which the
// stream passes on (its badbit is an exception); seeking is lseek, so a file is measured and
// skipped without being read.
class TDescriptorBuffer : public std::streambuf {
public:
  explicit TDescriptorBuffer(int descriptor) : descriptor_(descriptor), buffer_(std::size_t{1} << 16) {}
  ~TDescriptorBuffer() override { ::close(descriptor_); }
  TDescriptorBuffer(const TDescriptorBuffer&) = delete;
  TDescriptorBuffer& operator=(const TDescriptorBuffer&) = delete;

protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      const ssize_t count = ::read(descriptor_, buffer_.data(), buffer_.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) throw EInOutError(std::string("Stream read error: ") + std::strerror(errno));
      if (count == 0) return traits_type::eof();
      setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
      return traits_type::to_int_type(*gptr());
    }
  }

  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override {
    const pos_type failed(off_type(-1));
    const off_t position = ::lseek(descriptor_, 0, SEEK_CUR);
    if (position < 0) return failed;
    // What the buffer holds unread was read from the file already.
    const off_type current = position - (egptr() - gptr());
    if (direction == std::ios_base::cur && offset == 0) return pos_type(current);
    off_t target = 0;
    if (direction == std::ios_base::beg) {
      target = offset;
    } else if (direction == std::ios_base::cur) {
      target = current + offset;
    } else {
      const off_t end = ::lseek(descriptor_, 0, SEEK_END);
      if (end < 0) {
        ::lseek(descriptor_, position, SEEK_SET);
        return failed;
      }
      target = end + offset;
    }
    if (target < 0 || ::lseek(descriptor_, target, SEEK_SET) < 0) {
      ::lseek(descriptor_, position, SEEK_SET);
      return failed;
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data());
    return pos_type(target);
  }

  pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
    return seekoff(off_type(position), std::ios_base::beg, mode);
  }

private:
  int descriptor_;
  std::vector<char> buffer_;
};

// Closes a descriptor unless it was handed on.
struct TDescriptorGuard {
  int descriptor;
  ~TDescriptorGuard() {
    if (descriptor >= 0) ::close(descriptor);
  }
  int Release() { return std::exchange(descriptor, -1); }
};

}  // namespace

TFileReader::TFileReader(int descriptor)
    : buffer_(std::make_unique<TDescriptorBuffer>(descriptor)), stream_(buffer_.get()) {
  stream_.exceptions(std::ios::badbit);
}

TFileReader::~TFileReader() = default;

TFileReader OpenFileForReading(const std::string& fileName) {
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  TDescriptorGuard guard{::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (guard.descriptor < 0) CannotOpen(fileName, std::strerror(errno));
  struct stat status {};
  if (::fstat(guard.descriptor, &status) != 0) CannotOpen(fileName, std::strerror(errno));
  if (S_ISDIR(status.st_mode)) CannotOpen(fileName, std::strerror(EISDIR));
  if (!S_ISREG(status.st_mode)) CannotOpen(fileName, "Not a regular file");
  // Reads of the regular file block as usual.
  const int flags = ::fcntl(guard.descriptor, F_GETFL);
  if (flags < 0 || ::fcntl(guard.descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0)
    CannotOpen(fileName, std::strerror(errno));
  return TFileReader(guard.Release());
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
