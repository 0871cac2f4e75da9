// Tells when a file has changed on disk, by its identity and size and time of change, read on
// each poll: a program calls Poll from a timer, so nothing runs between polls.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace SceneViewer {

class TFileWatch {
public:
  // Takes the file as it is now as seen: the first change is one made after this.
  explicit TFileWatch(std::string path);

  // True once for each change that has settled: the file differs from what was last taken,
  // and has stayed the same since the previous poll, so that a file still being written is
  // not read half done. A file that vanishes and comes back (an editor that saves through a
  // new file) counts as one change once it is back.
  bool Poll();

  const std::string& Path() const { return path_; }

private:
  struct TStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    bool operator==(const TStamp& other) const;
  };
  std::optional<TStamp> Read() const;

  std::string path_;
  std::optional<TStamp> taken_;    // the file as last reported (or at the start)
  std::optional<TStamp> previous_; // the file at the previous poll
};

}  // namespace SceneViewer
