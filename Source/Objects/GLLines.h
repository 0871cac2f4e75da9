// Lines: a list of nodes in the object's frame joined by straight segments or by a smooth
// curve that passes through every node (a Catmull-Rom spline, the end nodes repeated so
// that the curve starts and ends on them), drawn unlit in one colour and width.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "../SceneGraph.h"

namespace WaterBasin {

enum TGLLinesMode : std::uint8_t {
  lmStraight,  // segments from node to node
  lmSmooth,    // a curve through the nodes, Divisions segments between two nodes
};

class TGLLines : public TGLSceneObject {
public:
  explicit TGLLines(TComponent* AOwner);

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From other lines: nodes and every property below; then the scene object's assignment.
  void Assign(const TPersistent* Source) override;

  // Every change below stores the value and marks the structure changed; setting the
  // current value does nothing. A node with a coordinate that is not finite raises
  // ERangeError and changes nothing.

  int NodeCount() const { return static_cast<int>(nodes_.size()); }
  // EListError outside 0 .. NodeCount - 1.
  const TAffineVector& Node(int index) const;
  void SetNode(int index, const TAffineVector& value);
  void AddNode(const TAffineVector& value);
  void SetNodes(std::span<const TAffineVector> nodes);
  void Clear();

  TGLLinesMode Mode() const { return mode_; }
  void SetMode(TGLLinesMode value);
  // Curve segments between two nodes in lmSmooth; values of 0 or less are stored as 1;
  // 16 by default.
  int Divisions() const { return divisions_; }
  void SetDivisions(int value);
  // Pixels, above zero (ERangeError otherwise); 1 by default.
  float LineWidth() const { return lineWidth_; }
  void SetLineWidth(float value);
  // Opaque white by default.
  const TVector4f& LineColor() const { return lineColor_; }
  void SetLineColor(const TVector4f& value);

  // The point of the drawn path at `t` in 0 .. NodeCount - 1: node i at t = i, the curve
  // (or the segment) between nodes i and i + 1 in between. EListError without nodes.
  TAffineVector PathPoint(float t) const;

  // One line strip with lighting off, the line attributes and the current colour restored
  // afterwards; nothing with fewer than two nodes.
  void EmitGeometry(TRenderContextInfo& rci) override;
  // The largest distance of the nodes from the origin along each axis (a smooth curve may
  // swing a little beyond it).
  TVector4f HalfExtents() const override;

private:
  std::vector<TAffineVector> nodes_;
  TGLLinesMode mode_ = lmStraight;
  int divisions_ = 16;
  float lineWidth_ = 1.0f;
  TVector4f lineColor_{1.0f, 1.0f, 1.0f, 1.0f};
};

}  // namespace WaterBasin
