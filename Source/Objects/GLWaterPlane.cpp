// The water plane object: rain, ripples, time steps, picking, mask and drawing.
#include "GLWaterPlane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <new>
#include <string>

#include "../Core/GLCrossPlatform.h"
#include "../Base/OpenGL1x.h"

namespace WaterBasin {

TGLWaterPlane::TGLWaterPlane(TComponent* AOwner)
    : TGLSceneObject(AOwner), mask_(std::make_unique<TPicture>()) {
  SetObjectStyle(ObjectStyle() + TGLObjectStyle{sfDirectDraw});
  mask_->SetOnChange([this](TObject*) { MaskChanged(); });
  SetResolution(64);
}

TGLWaterPlane::~TGLWaterPlane() { mask_->SetOnChange(nullptr); }

TGLBaseSceneObject* TGLWaterPlane::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLWaterPlane(AOwner);
}

void TGLWaterPlane::Assign(const TPersistent* Source) {
  if (const auto* water = dynamic_cast<const TGLWaterPlane*>(Source)) {
    active_ = water->active_;
    SetRainTimeInterval(water->rainTimeInterval_);
    SetRainForce(water->rainForce_);
    SetViscosity(water->viscosity_);
  }
  TGLSceneObject::Assign(Source);
}

void TGLWaterPlane::SetRainTimeInterval(int value) {
  if (value >= 0 && value <= 1000000) rainTimeInterval_ = value;
}

void TGLWaterPlane::SetRainForce(float value) {
  if (value >= 0.0f && value <= 1000000.0f) rainForce_ = value;
}

void TGLWaterPlane::SetViscosity(float value) {
  if (value >= 0.0f && value <= 1.0f) viscosity_ = value;
}

void TGLWaterPlane::SetResolution(int value) {
  if (value == resolution_) return;
  if (value < 16) value = 16;
  if (value > TGLWaterSimulation::kMaxResolution)
    throw Exception("Water plane resolution " + std::to_string(value) + " is above the largest, " +
                    std::to_string(TGLWaterSimulation::kMaxResolution));
  const int previous = resolution_;
  resolution_ = value;
  try {
    RebuildGrid();
  } catch (const std::bad_alloc&) {
    // The grid arrays are replaced all at once or not at all: the property follows
    // whichever grid is in place (normally the previous one).
    resolution_ = grid_.Resolution() > 0 ? grid_.Resolution() : previous;
    throw Exception("Not enough memory for a water grid of " + std::to_string(value) + " x " +
                    std::to_string(value) + " cells");
  }
}

void TGLWaterPlane::SetOptions(TGLWaterPlaneOptions value) {
  if (value == options_) return;
  options_ = value;
  MarkStructureChanged();
}

void TGLWaterPlane::SetSimulationFrequency(float value) {
  if (value == simulationFrequency_) return;
  // "Not at least 1" rather than "below 1", so that NaN becomes 1 as well instead of
  // stopping the simulation for good.
  simulationFrequency_ = value >= 1.0f ? value : 1.0f;
  stepCountdown_ = 0.0f;
}

void TGLWaterPlane::RippleAtCell(int col, int row) { grid_.RippleAtCell(col, row, rainForce_); }

void TGLWaterPlane::RippleAtWorldPoint(const TAffineVector& point) {
  const TVector4f local = WorldToLocal(TVector4f{point.X, point.Y, point.Z, 1.0f});
  const double res = resolution_;
  const std::int64_t col = RoundHalfEven((static_cast<double>(local.X) + 0.5) * res);
  const std::int64_t row = RoundHalfEven((static_cast<double>(local.Z) + 0.5) * res);
  // Far-off points round to values beyond int; they are outside the grid anyway.
  if (col < 0 || row < 0 || col >= resolution_ || row >= resolution_) return;
  RippleAtCell(static_cast<int>(col), static_cast<int>(row));
}

void TGLWaterPlane::RandomRaindrop() { grid_.RandomRaindrop(rainForce_); }

void TGLWaterPlane::RebuildGrid() {
  grid_.Resize(resolution_);
  ResetWaterState();
  SimulationStep();
  MarkStructureChanged();
}

void TGLWaterPlane::ResetWaterState() {
  grid_.ClearState();
  grid_.ReadMask(*mask_);
  grid_.RebuildStrips();
}

void TGLWaterPlane::SimulationStep() {
  if (!Visible()) return;
  // The counter's frequency is read once per process and kept as its reciprocal.
  static const double cSecondsPerTick = 1.0 / static_cast<double>(QueryPerformanceFrequency());
  const std::int64_t start = QueryPerformanceCounter();
  grid_.Step(elastic_, viscosity_);
  const std::int64_t stop = QueryPerformanceCounter();
  lastStepDuration_ = static_cast<float>(static_cast<double>(stop - start) * cSecondsPerTick);
}

void TGLWaterPlane::Advance(const TProgressStep& Times) {
  TGLSceneObject::Advance(Times);
  if (!active_ || !Visible()) return;
  if (rainTimeInterval_ > 0) {
    rainCountdown_ = static_cast<float>(static_cast<double>(rainCountdown_) - Times.DeltaTime);
    const double rainPeriod = rainTimeInterval_ * 0.001;
    RunCatchup(rainCountdown_, rainPeriod,
               CatchupBudget(maximumCatchupIterations_, catchupTime_, Times.DeltaTime, rainPeriod),
               [this] { RandomRaindrop(); });
  }
  stepCountdown_ = static_cast<float>(static_cast<double>(stepCountdown_) - Times.DeltaTime);
  if (stepCountdown_ > 0.0f) return;
  const double stepPeriod = 1.0 / static_cast<double>(simulationFrequency_);
  RunCatchup(stepCountdown_, stepPeriod,
             CatchupBudget(maximumCatchupIterations_, catchupTime_, Times.DeltaTime, stepPeriod),
             [this] { SimulationStep(); });
  // A directly drawn object signals on every call, so the viewer repaints.
  MarkStructureChanged();
}

void TGLWaterPlane::SetMeshMode(TGLWaterMeshMode value) {
  if (value == meshMode_) return;
  meshMode_ = value;
  MarkStructureChanged();
}

void TGLWaterPlane::SetMeshResolution(int value) {
  value = std::max(value, TGLWaterMesh::kMinSide);
  if (value == meshResolution_) return;
  meshResolution_ = value;
  if (meshMode_ == wmmFixed) MarkStructureChanged();
}

void TGLWaterPlane::SetMeshPixelsPerQuad(float value) {
  value = value >= 1.0f ? value : 1.0f;  // NaN becomes 1 as well
  if (value == meshPixelsPerQuad_) return;
  meshPixelsPerQuad_ = value;
  if (meshMode_ == wmmAutomatic) MarkStructureChanged();
}

int TGLWaterPlane::ChooseMeshResolution(int automatic) const {
  switch (meshMode_) {
    case wmmFixed:
      return std::min(meshResolution_, resolution_);
    case wmmAutomatic:
      return std::clamp(automatic, std::min(16, resolution_), resolution_);
    case wmmGrid:
      break;
  }
  return resolution_;
}

namespace {

// The plane's local square clipped to the view volume: points in local X and Z with their
// clip coordinates. Clipping a square against six planes leaves at most ten corners.
struct TViewPolygon {
  struct TPoint {
    double u;
    double v;
    double clip[4];
  };
  std::array<TPoint, 10> points{};
  int count = 0;
};

TViewPolygon ClipToView(const TMatrix& localToClip) {
  TViewPolygon polygon;
  for (const auto& [u, v] : {std::pair{-0.5, -0.5}, std::pair{0.5, -0.5}, std::pair{0.5, 0.5}, std::pair{-0.5, 0.5}}) {
    const TVector4f c = Vec4Transform(TVector4f{static_cast<float>(u), 0.0f, static_cast<float>(v), 1.0f}, localToClip);
    polygon.points[static_cast<size_t>(polygon.count++)] = {u, v, {c.X, c.Y, c.Z, c.W}};
  }
  // The six planes w + x, w - x, w + y, w - y, w + z, w - z >= 0, one after the other.
  for (int plane = 0; plane < 6; ++plane) {
    const int axis = plane / 2;
    const double sign = plane % 2 == 0 ? 1.0 : -1.0;
    const auto distance = [&](const TViewPolygon::TPoint& p) { return p.clip[3] + sign * p.clip[axis]; };
    TViewPolygon clipped;
    for (int i = 0; i < polygon.count; ++i) {
      const TViewPolygon::TPoint& a = polygon.points[static_cast<size_t>(i)];
      const TViewPolygon::TPoint& b = polygon.points[static_cast<size_t>((i + 1) % polygon.count)];
      const double da = distance(a);
      const double db = distance(b);
      if (da >= 0.0) clipped.points[static_cast<size_t>(clipped.count++)] = a;
      if ((da >= 0.0) != (db >= 0.0)) {
        const double t = da / (da - db);
        TViewPolygon::TPoint p{a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t, {}};
        for (int k = 0; k < 4; ++k) p.clip[k] = a.clip[k] + (b.clip[k] - a.clip[k]) * t;
        clipped.points[static_cast<size_t>(clipped.count++)] = p;
      }
    }
    polygon = clipped;
    if (polygon.count == 0) break;
  }
  return polygon;
}

}  // namespace

std::optional<TWaterLocalRect> TGLWaterPlane::VisibleLocalRect(const TMatrix& localToClip) {
  const TViewPolygon polygon = ClipToView(localToClip);
  if (polygon.count == 0) return std::nullopt;
  double u0 = 0.5, v0 = 0.5, u1 = -0.5, v1 = -0.5;
  for (int i = 0; i < polygon.count; ++i) {
    const TViewPolygon::TPoint& p = polygon.points[static_cast<size_t>(i)];
    u0 = std::min(u0, p.u);
    u1 = std::max(u1, p.u);
    v0 = std::min(v0, p.v);
    v1 = std::max(v1, p.v);
  }
  return TWaterLocalRect{static_cast<float>(u0), static_cast<float>(v0), static_cast<float>(u1),
                         static_cast<float>(v1)};
}

int TGLWaterPlane::AutomaticMeshResolution(const TMatrix& localToClip, int width, int height,
                                           float pixelsPerQuad) {
  constexpr int kLargest = 1 << 20;  // beyond any grid: the caller's limit applies
  const TViewPolygon polygon = ClipToView(localToClip);
  if (polygon.count == 0) return TGLWaterMesh::kMinSide;
  double u0 = 0.5, v0 = 0.5, u1 = -0.5, v1 = -0.5;
  for (int i = 0; i < polygon.count; ++i) {
    u0 = std::min(u0, polygon.points[static_cast<size_t>(i)].u);
    u1 = std::max(u1, polygon.points[static_cast<size_t>(i)].u);
    v0 = std::min(v0, polygon.points[static_cast<size_t>(i)].v);
    v1 = std::max(v1, polygon.points[static_cast<size_t>(i)].v);
  }
  // The mesh spreads its quads evenly over the visible rectangle along each axis. An edge
  // of the visible part crossing du and dv of it crosses at least (side - 1) times the
  // larger of du / width and dv / height quads, and needs one per pixelsPerQuad pixels.
  const double extentU = std::max(u1 - u0, 1e-9);
  const double extentV = std::max(v1 - v0, 1e-9);
  double quads = 0.0;
  for (int i = 0; i < polygon.count; ++i) {
    const TViewPolygon::TPoint& a = polygon.points[static_cast<size_t>(i)];
    const TViewPolygon::TPoint& b = polygon.points[static_cast<size_t>((i + 1) % polygon.count)];
    const double share = std::max(std::abs(b.u - a.u) / extentU, std::abs(b.v - a.v) / extentV);
    // Clipping leaves no point on the eye's plane but in a degenerate view.
    if (share <= 1e-9 || !(a.clip[3] > 1e-9) || !(b.clip[3] > 1e-9)) continue;
    const double dx = (b.clip[0] / b.clip[3] - a.clip[0] / a.clip[3]) * 0.5 * width;
    const double dy = (b.clip[1] / b.clip[3] - a.clip[1] / a.clip[3]) * 0.5 * height;
    quads = std::max(quads, std::hypot(dx, dy) / static_cast<double>(pixelsPerQuad) / share);
  }
  // Clamp before converting: a plane seen edge-on from very close spans absurd widths.
  quads = std::min(quads, static_cast<double>(kLargest));
  const int side = static_cast<int>(std::ceil(quads)) + 1;
  return (side + 15) / 16 * 16;
}

TWaterMeshRegion TGLWaterPlane::SnappedRegion(const TWaterLocalRect& rect, int res, int step) {
  step = std::max(step, 1);
  // Local u sits on grid vertex (u + 0.5) * res.
  const auto low = [&](float u) {
    const double g = (static_cast<double>(u) + 0.5) * res;
    return static_cast<int>(std::clamp((std::floor(g / step) - 1.0) * step, 0.0, static_cast<double>(res - 1)));
  };
  const auto high = [&](float u) {
    const double g = (static_cast<double>(u) + 0.5) * res;
    return static_cast<int>(std::clamp((std::ceil(g / step) + 1.0) * step, 0.0, static_cast<double>(res - 1)));
  };
  // At least one cell each way, as the mesh keeps it.
  TWaterMeshRegion region{std::min(low(rect.u0), res - 2), std::min(low(rect.v0), res - 2), 0, 0};
  region.col1 = std::max(high(rect.u1), region.col0 + 1);
  region.row1 = std::max(high(rect.v1), region.row0 + 1);
  return region;
}

void TGLWaterPlane::UpdateMesh(int side, const TWaterMeshRegion& region) {
  if (side != mesh_.Side() || region != mesh_.Region() || meshGrid_ != resolution_ ||
      meshShapes_ != grid_.ShapeCount()) {
    mesh_.Rebuild(grid_, side, region);
    meshGrid_ = resolution_;
    meshShapes_ = grid_.ShapeCount();
    meshSteps_ = grid_.StepCount();
  } else if (meshSteps_ != grid_.StepCount()) {
    mesh_.Sample(grid_);
    meshSteps_ = grid_.StepCount();
  }
}

void TGLWaterPlane::EmitGeometry(TRenderContextInfo& rci) {
  int side = resolution_;
  const TWaterMeshRegion whole = TGLWaterMesh::WholeGrid(resolution_);
  TWaterMeshRegion region = whole;
  if (meshMode_ == wmmAutomatic && rci.ModelViewMatrix != nullptr) {
    // The projection is the one query the automatic mesh needs; the grid and fixed meshes
    // make none.
    TMatrix projection;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.Data());
    const TMatrix localToClip = MatMultiply(MatMultiply(WorldMatrix(), *rci.ModelViewMatrix), projection);
    side = ChooseMeshResolution(
        AutomaticMeshResolution(localToClip, rci.ViewportWidth, rci.ViewportHeight, meshPixelsPerQuad_));
    // The mesh covers the visible part only, on a lattice coarse enough that small camera
    // moves keep the same rectangle (and strips); nothing visible keeps the whole square.
    if (const std::optional<TWaterLocalRect> rect = VisibleLocalRect(localToClip))
      region = SnappedRegion(*rect, resolution_, std::max(1, resolution_ / kRegionLattice));
    // No finer than the grid over the region's longer side.
    if (region != whole)
      side = std::min(side, std::max(region.col1 - region.col0, region.row1 - region.row0) + 1);
  } else {
    side = ChooseMeshResolution(resolution_);
  }
  const bool sampled = side < resolution_ || region != whole;
  if (sampled) UpdateMesh(side, region);
  drawnMeshResolution_ = side;

  const TAffineVectorList& vertices = sampled ? mesh_.Vertices() : grid_.Vertices();
  const TAffineVectorList& normals = sampled ? mesh_.Normals() : grid_.Normals();
  const TTexPointList& texPoints = sampled ? mesh_.TexPoints() : grid_.TexPoints();
  const auto& strips = sampled ? mesh_.StripIndexLists() : grid_.StripIndexLists();
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices.List());
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, normals.List());
  if (options_.Contains(wpoTextured)) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, texPoints.List());
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  // Locking lets the driver transform the shared vertices once for all strips.
  const bool lock = GL_EXT_compiled_vertex_array && OpenGL1x::glLockArraysEXT != nullptr &&
                    OpenGL1x::glUnlockArraysEXT != nullptr;
  if (lock) OpenGL1x::glLockArraysEXT(0, vertices.Count());
  for (const auto& strip : strips)
    glDrawElements(GL_QUAD_STRIP, strip->Count(), GL_UNSIGNED_INT, strip->List());
  if (lock) OpenGL1x::glUnlockArraysEXT();
  glPopClientAttrib();
}

void TGLWaterPlane::MaskChanged() {
  ResetWaterState();
  MarkStructureChanged();
}

}  // namespace WaterBasin
