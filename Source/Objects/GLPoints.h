// Points: a list of positions in the object's frame drawn as points of one size, square or
// round, unlit. Each point takes its own colour when the colour list has an entry for it,
// the object's Color otherwise.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "../SceneGraph.h"

namespace WaterBasin {

enum TGLPointStyle : std::uint8_t {
  psSquare,  // squares of Size pixels
  psRound,   // discs of Size pixels, smoothed and blended at their rim
};

class TGLPoints : public TGLSceneObject {
public:
  explicit TGLPoints(TComponent* AOwner);

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From other points: positions, colours and every property below; then the scene
  // object's assignment.
  void Assign(const TPersistent* Source) override;

  // Every change below stores the value and marks the structure changed; setting the
  // current value does nothing. A position with a coordinate that is not finite raises
  // ERangeError and changes nothing.

  int Count() const { return static_cast<int>(positions_.size()); }
  // EListError outside 0 .. Count - 1.
  const TAffineVector& Position(int index) const;
  void SetPosition(int index, const TAffineVector& value);
  void Add(const TAffineVector& position);
  // A point with its own colour; the points before it that have none get the object's
  // Color as theirs.
  void Add(const TAffineVector& position, const TVector4f& color);
  // Replaces every position; the colours stay as they are.
  void SetPositions(std::span<const TAffineVector> positions);
  // Point i takes colors[i]; points beyond the list take Color.
  void SetColors(std::span<const TVector4f> colors);
  const std::vector<TVector4f>& Colors() const { return colors_; }
  // Removes every point and colour.
  void Clear();

  // The colour of points without one of their own; opaque white by default.
  const TVector4f& Color() const { return color_; }
  void SetColor(const TVector4f& value);
  // Pixels, above zero (ERangeError otherwise); 2 by default.
  float Size() const { return size_; }
  void SetSize(float value);
  TGLPointStyle Style() const { return style_; }
  void SetStyle(TGLPointStyle value);

  // One GL_POINTS batch with lighting off; the point attributes, blending and the current
  // colour are restored afterwards. Nothing for an empty list.
  void EmitGeometry(TRenderContextInfo& rci) override;
  // The largest distance of the points from the origin along each axis.
  TVector4f HalfExtents() const override;

private:
  std::vector<TAffineVector> positions_;
  std::vector<TVector4f> colors_;
  TVector4f color_{1.0f, 1.0f, 1.0f, 1.0f};
  float size_ = 2.0f;
  TGLPointStyle style_ = psSquare;
};

}  // namespace WaterBasin
