// Raises a flag for the length of a scope and lowers it on every exit. The engine's re-entry
// guards (a frame in progress, a change being passed on, a scene being advanced) are such
// flags; one left raised by an error would make every later call return without doing
// anything.
#pragma once

namespace WaterBasin {

class TFlagScope {
public:
  explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& flag_;
};

}  // namespace WaterBasin
