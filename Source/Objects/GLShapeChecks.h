// Checks shared by the shapes' setters: a bad value raises ERangeError naming the property
// and the value, and the shape keeps the value it had.
#pragma once

#include <cmath>
#include <string>

#include "../Base/VectorTypes.h"
#include "../Framework/SysUtils.h"

namespace WaterBasin::ShapeChecks {

// A size of zero or more (zero draws a degenerate shape).
inline float Size(float value, const char* name) {
  if (!std::isfinite(value) || value < 0.0f)
    throw ERangeError(std::string(name) + " must be finite and not negative, not " +
                      std::to_string(value));
  return value;
}

// A width or size above zero, as OpenGL requires of point sizes and line widths.
inline float Positive(float value, const char* name) {
  if (!std::isfinite(value) || value <= 0.0f)
    throw ERangeError(std::string(name) + " must be finite and above zero, not " +
                      std::to_string(value));
  return value;
}

// Any finite value.
inline float Finite(float value, const char* name) {
  if (!std::isfinite(value))
    throw ERangeError(std::string(name) + " must be finite, not " + std::to_string(value));
  return value;
}

// A point with finite coordinates.
inline const TAffineVector& Point(const TAffineVector& value, const char* name) {
  if (!std::isfinite(value.X) || !std::isfinite(value.Y) || !std::isfinite(value.Z))
    throw ERangeError(std::string(name) + " must have finite coordinates");
  return value;
}

}  // namespace WaterBasin::ShapeChecks
