// The water plane object: rain, ripples, time steps, picking, mask and drawing.
#include "GLWaterPlane.h"

#include <algorithm>
#include <cmath>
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

int TGLWaterPlane::AutomaticMeshResolution(const TMatrix& localToClip, int width, int height,
                                           float pixelsPerQuad) {
  constexpr int kLargest = 1 << 20;  // beyond any grid: the caller's limit applies
  const TVector4f corners[4] = {{-0.5f, 0.0f, -0.5f, 1.0f}, {0.5f, 0.0f, -0.5f, 1.0f},
                                {0.5f, 0.0f, 0.5f, 1.0f}, {-0.5f, 0.0f, 0.5f, 1.0f}};
  double px[4];
  double py[4];
  for (int i = 0; i < 4; ++i) {
    const TVector4f c = Vec4Transform(corners[i], localToClip);
    // A corner behind the eye has no place on screen: the plane may fill the view.
    if (!(c.W > 1e-6f)) return kLargest;
    px[i] = (static_cast<double>(c.X) / c.W + 1.0) * 0.5 * width;
    py[i] = (static_cast<double>(c.Y) / c.W + 1.0) * 0.5 * height;
  }
  double longest = 0.0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    longest = std::max(longest, std::hypot(px[j] - px[i], py[j] - py[i]));
  }
  // Clamp before converting: a plane seen edge-on from very close spans absurd widths.
  const double quads = std::min(longest / static_cast<double>(pixelsPerQuad), static_cast<double>(kLargest));
  const int side = static_cast<int>(std::ceil(quads)) + 1;
  return (side + 15) / 16 * 16;
}

void TGLWaterPlane::UpdateMesh(int side) {
  if (side != mesh_.Side() || meshGrid_ != resolution_ || meshShapes_ != grid_.ShapeCount()) {
    mesh_.Rebuild(grid_, side);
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
  if (meshMode_ == wmmAutomatic && rci.ModelViewMatrix != nullptr) {
    // The projection is the one query the automatic mesh needs; the grid and fixed meshes
    // make none.
    TMatrix projection;
    glGetFloatv(GL_PROJECTION_MATRIX, projection.Data());
    const TMatrix localToClip = MatMultiply(MatMultiply(WorldMatrix(), *rci.ModelViewMatrix), projection);
    side = ChooseMeshResolution(
        AutomaticMeshResolution(localToClip, rci.ViewportWidth, rci.ViewportHeight, meshPixelsPerQuad_));
  } else {
    side = ChooseMeshResolution(resolution_);
  }
  const bool sampled = side < resolution_;
  if (sampled) UpdateMesh(side);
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
