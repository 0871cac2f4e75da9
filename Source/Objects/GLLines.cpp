// Lines: nodes, straight or smooth paths, width and colour.
#include "GLLines.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "../Base/OpenGL1x.h"
#include "GLShapeChecks.h"

namespace WaterBasin {

namespace {

// The Catmull-Rom curve between p1 (t = 0) and p2 (t = 1), p0 and p3 its outer neighbours.
TAffineVector CatmullRom(const TAffineVector& p0, const TAffineVector& p1, const TAffineVector& p2,
                         const TAffineVector& p3, float t) {
  // The weights sum so that both ends are exact: at t = 0 only 2 * p1 is left, and at t = 1 the
  // p0, p1 and p3 terms cancel. Halfway, p1 and p2 weigh 9/16 each and the outer neighbours -1/16
  // each, so the curve can bulge past its nodes.
  const float t2 = t * t;
  const float t3 = t2 * t;
  TAffineVector r;
  for (int i = 0; i < 3; ++i)
    r[i] = 0.5f * (2.0f * p1[i] + (p2[i] - p0[i]) * t +
                   (2.0f * p0[i] - 5.0f * p1[i] + 4.0f * p2[i] - p3[i]) * t2 +
                   (3.0f * p1[i] - p0[i] - 3.0f * p2[i] + p3[i]) * t3);
  return r;
}

bool SameVector(const TVector4f& a, const TVector4f& b) {
  // The comparison is exact, with no tolerance, so the smallest difference counts as a change.
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.W == b.W;
}

}  // namespace

TGLLines::TGLLines(TComponent* AOwner) : TGLSceneObject(AOwner) {}

TGLBaseSceneObject* TGLLines::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLLines(AOwner);
}

void TGLLines::Assign(const TPersistent* Source) {
  // A source of another class skips this block and goes only through the inherited assignment. The
  // fields are copied without checks, since the setters of the source have already applied them.
  if (const auto* lines = dynamic_cast<const TGLLines*>(Source)) {
    nodes_ = lines->nodes_;
    mode_ = lines->mode_;
    divisions_ = lines->divisions_;
    lineWidth_ = lines->lineWidth_;
    lineColor_ = lines->lineColor_;
    MarkStructureChanged();
  }
  TGLSceneObject::Assign(Source);
}

const TAffineVector& TGLLines::Node(int index) const {
  if (index < 0 || index >= NodeCount())
    throw EListError("Node index " + std::to_string(index) + " is out of bounds (count " +
                     std::to_string(NodeCount()) + ")");
  return nodes_[static_cast<std::size_t>(index)];
}

void TGLLines::SetNode(int index, const TAffineVector& value) {
  // Node() does the bounds check, so a bad index raises before the value is looked at.
  const TAffineVector& current = Node(index);
  ShapeChecks::Point(value, "A node");
  if (current.X == value.X && current.Y == value.Y && current.Z == value.Z) return;
  nodes_[static_cast<std::size_t>(index)] = value;
  MarkStructureChanged();
}

void TGLLines::AddNode(const TAffineVector& value) {
  // The check runs before push_back, so a rejected node leaves the list untouched.
  nodes_.push_back(ShapeChecks::Point(value, "A node"));
  MarkStructureChanged();
}

void TGLLines::SetNodes(std::span<const TAffineVector> nodes) {
  // All nodes are checked before the first is stored; one bad node therefore leaves the old list
  // whole instead of half replaced.
  for (const TAffineVector& p : nodes) ShapeChecks::Point(p, "A node");
  nodes_.assign(nodes.begin(), nodes.end());
  MarkStructureChanged();
}

void TGLLines::Clear() {
  if (nodes_.empty()) return;
  nodes_.clear();
  MarkStructureChanged();
}

void TGLLines::SetMode(TGLLinesMode value) {
  if (value == mode_) return;
  mode_ = value;
  MarkStructureChanged();
}

void TGLLines::SetDivisions(int value) {
  // Raising to 1 comes before the comparison, so passing -3 while 1 is stored changes nothing.
  // EmitGeometry divides by this value and relies on it being at least 1.
  if (value <= 0) value = 1;
  if (value == divisions_) return;
  divisions_ = value;
  MarkStructureChanged();
}

void TGLLines::SetLineWidth(float value) {
  if (ShapeChecks::Positive(value, "LineWidth") == lineWidth_) return;
  lineWidth_ = value;
  MarkStructureChanged();
}

void TGLLines::SetLineColor(const TVector4f& value) {
  if (SameVector(value, lineColor_)) return;
  lineColor_ = value;
  MarkStructureChanged();
}

TAffineVector TGLLines::PathPoint(float t) const {
  if (nodes_.empty()) throw EListError("Lines without nodes have no path");
  const int last = NodeCount() - 1;
  // Written as !(t > 0) so that a NaN also ends at the first node and never reaches the conversion
  // to an index.
  if (last == 0 || !(t > 0.0f)) return nodes_.front();
  if (t >= static_cast<float>(last)) return nodes_.back();
  // The checks above leave 0 < t < last, so i + 1 is a valid index. With four nodes and t = 2.25,
  // i is 2 and f is 0.25: the point lies a quarter of the way from node 2 to node 3.
  const int i = static_cast<int>(std::floor(t));
  const float f = t - static_cast<float>(i);
  const TAffineVector& p1 = nodes_[static_cast<std::size_t>(i)];
  const TAffineVector& p2 = nodes_[static_cast<std::size_t>(i + 1)];
  if (mode_ == lmStraight) return Vec3Blend(p1, p2, 1.0f - f, f);
  // At either end the missing outer neighbour is replaced by the end node itself. In the four-node
  // example p3 would be node 4, so it is clamped to node 3.
  const TAffineVector& p0 = nodes_[static_cast<std::size_t>(std::max(i - 1, 0))];
  const TAffineVector& p3 = nodes_[static_cast<std::size_t>(std::min(i + 2, last))];
  return CatmullRom(p0, p1, p2, p3, f);
}

void TGLLines::EmitGeometry(TRenderContextInfo& rci) {
  (void)rci;
  if (nodes_.size() < 2) return;
  // The three groups cover what is changed below: the lighting switch, the line width and the
  // current colour.
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glLineWidth(lineWidth_);
  glColor4fv(lineColor_.Data());
  glBegin(GL_LINE_STRIP);
  if (mode_ == lmStraight) {
    for (const TAffineVector& p : nodes_) glVertex3fv(p.Data());
  } else {
    const int last = NodeCount() - 1;
    for (int i = 0; i < last; ++i) {
      // The neighbours are chosen as in PathPoint; the two must stay alike, or PathPoint would
      // leave the drawn curve.
      const TAffineVector& p0 = nodes_[static_cast<std::size_t>(std::max(i - 1, 0))];
      const TAffineVector& p1 = nodes_[static_cast<std::size_t>(i)];
      const TAffineVector& p2 = nodes_[static_cast<std::size_t>(i + 1)];
      const TAffineVector& p3 = nodes_[static_cast<std::size_t>(std::min(i + 2, last))];
      // k stops short of divisions_ because the end of one span is the start of the next. Only the
      // last node is then missing, and it is added after the loop: 3 nodes with 16 divisions give
      // 2 * 16 + 1 = 33 vertices.
      for (int k = 0; k < divisions_; ++k) {
        const TAffineVector p =
            CatmullRom(p0, p1, p2, p3, static_cast<float>(k) / static_cast<float>(divisions_));
        glVertex3fv(p.Data());
      }
    }
    glVertex3fv(nodes_.back().Data());
  }
  glEnd();
  glPopAttrib();
}

TVector4f TGLLines::HalfExtents() const {
  TVector4f e{};
  for (const TAffineVector& p : nodes_) {
    // Absolute values make a box symmetric about the origin: nodes (-3, 1, 0) and (2, -4, 0) give
    // (3, 4, 0). Without nodes the result is zero.
    e.X = std::max(e.X, std::fabs(p.X));
    e.Y = std::max(e.Y, std::fabs(p.Y));
    e.Z = std::max(e.Z, std::fabs(p.Z));
  }
  return e;
}

}  // namespace WaterBasin
