// Captures what a piece of drawing code sends to OpenGL, through feedback mode: nothing is
// rasterised, and every triangle comes back with its vertices' positions, colours and
// texture coordinates. Positions are mapped back to the coordinates in which they were
// drawn (an orthographic view of the cube [-h, h]³ with identity modelview).
//
// Feedback does not report normals; in the normals capture the texture coordinates are
// generated from the eye-space normals (normal-map generation on a 1x1 texture), so
// TexCoord X, Y, Z hold the normal as OpenGL saw it (divided by any scale in force).
//
// Strips and fans come back as separate triangles, strip triangle i as vertices (i, i+1,
// i+2) for even i and (i+1, i, i+2) for odd i, fan triangle i as (0, i+1, i+2);
// StripVertices and FanVertices rebuild the vertex sequences.
//
// Mesa specifics worth knowing: replaying a display list, it joins consecutive strips with
// degenerate triangles, and its feedback of a list that mixes fans and strips returns only
// the first kind. Its feedback path keeps some driver allocations until exit: use it with a
// context on the shared test display (GLTestKit.h), which stays open, so that the driver
// stays loaded and the leak checker's suppressions for it apply.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "Base/VectorTypes.h"

namespace WaterBasin::Testing {

struct TFeedbackVertex {
  TAffineVector Position;
  TVector4f Color;
  TVector4f TexCoord;
};
using TFeedbackTriangle = std::array<TFeedbackVertex, 3>;

enum class TCaptureKind {
  TexCoords,  // texture coordinates as sent
  Normals,    // texture coordinates := eye-space normals
};

class TFeedbackCapture {
public:
  // `halfSize`: the drawing must lie strictly inside [-halfSize, halfSize]³.
  TFeedbackCapture(float halfSize, int viewportWidth, int viewportHeight);

  // Runs `draw` in feedback mode and returns the triangles it produced. Any primitive
  // other than a triangle, or a feedback buffer overflow, fails the current test.
  std::vector<TFeedbackTriangle> Capture(const std::function<void()>& draw,
                                         TCaptureKind kind = TCaptureKind::TexCoords) const;

private:
  float halfSize_;
  int width_;
  int height_;
};

// The vertex sequence of a strip made of `count` (at least 1) consecutive triangles
// starting at `first`.
std::vector<TFeedbackVertex> StripVertices(const std::vector<TFeedbackTriangle>& triangles,
                                           std::size_t first, std::size_t count);
// The vertex sequence of a fan (centre first) made of `count` triangles starting at `first`.
std::vector<TFeedbackVertex> FanVertices(const std::vector<TFeedbackTriangle>& triangles,
                                         std::size_t first, std::size_t count);

}  // namespace WaterBasin::Testing
