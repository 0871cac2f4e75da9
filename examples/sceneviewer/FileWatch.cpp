#include "FileWatch.h"

#include <utility>

namespace SceneViewer {

bool TFileWatch::TStamp::operator==(const TStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

TFileWatch::TFileWatch(std::string path) : path_(std::move(path)), taken_(Read()), previous_(taken_) {}

std::optional<TFileWatch::TStamp> TFileWatch::Read() const {
  struct stat status {};
  if (stat(path_.c_str(), &status) != 0) return std::nullopt;
  // The later of the content's and the inode's time of change: a rename or a rewrite of
  // the same size within the clock's tick still moves one of them.
  timespec changed = status.st_mtim;
  if (status.st_ctim.tv_sec > changed.tv_sec ||
      (status.st_ctim.tv_sec == changed.tv_sec && status.st_ctim.tv_nsec > changed.tv_nsec))
    changed = status.st_ctim;
  return TStamp{status.st_dev, status.st_ino, status.st_size, changed};
}

bool TFileWatch::Poll() {
  const std::optional<TStamp> now = Read();
  const bool settled = now == previous_;
  previous_ = now;
  if (!now || !settled || now == taken_) return false;
  taken_ = now;
  return true;
}

}  // namespace SceneViewer
