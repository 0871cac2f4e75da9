// A water surface on a square grid of cells in the object's local XZ plane.
//
// Rain drops and ripples disturb single cells; a damped wave rule spreads the
// disturbance at a fixed simulation frequency driven by the scene's progress
// steps. A mask picture freezes parts of the grid so that the water takes the
// shape of a basin. The mesh changes with every step, so the object is drawn
// directly every frame (sfDirectDraw) from client vertex arrays.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "../Framework/Pictures.h"
#include "GLWaterMesh.h"
#include "GLWaterSimulation.h"
#include "../SceneGraph.h"

namespace WaterBasin {

enum TGLWaterPlaneOption { wpoTextured };
using TGLWaterPlaneOptions = TSet<TGLWaterPlaneOption>;

// A rectangle of the plane's local square, in local X (u) and Z (v).
struct TWaterLocalRect {
  float u0;
  float v0;
  float u1;
  float v1;
};

// What the water plane draws: the simulation grid itself, a mesh of MeshResolution
// vertices per side, or a mesh over the visible part of the plane whose resolution follows
// that part's size on screen.
enum TGLWaterMeshMode { wmmGrid, wmmFixed, wmmAutomatic };

class TGLWaterPlane : public TGLSceneObject {
public:
  explicit TGLWaterPlane(TComponent* AOwner);
  ~TGLWaterPlane() override;

  TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const override;
  // From another water plane: Active and, through their setters, RainTimeInterval,
  // RainForce and Viscosity; then the scene object's own assignment.
  void Assign(const TPersistent* Source) override;

  // --- Published properties ------------------------------------------------------------

  // False freezes rain and simulation.
  bool Active() const { return active_; }
  void SetActive(bool value) { active_ = value; }
  // Milliseconds between drops; 0 switches rain off. Values outside 0 .. 1000000 are ignored.
  int RainTimeInterval() const { return rainTimeInterval_; }
  void SetRainTimeInterval(int value);
  // Velocity a drop or ripple gives its cell. Values outside 0 .. 1000000 are ignored.
  float RainForce() const { return rainForce_; }
  void SetRainForce(float value);
  // Velocity damping factor per step. Values outside 0 .. 1 are ignored.
  float Viscosity() const { return viscosity_; }
  void SetViscosity(float value);
  // Stiffness of the coupling between neighbouring cells; any value.
  float Elastic() const { return elastic_; }
  void SetElastic(float value) { elastic_ = value; }
  // Cells per side. A new value (at least 16) rebuilds the grid. Raises Exception when
  // the grid would exceed TGLWaterSimulation::kMaxResolution or the memory available;
  // the previous grid then stays.
  int Resolution() const { return resolution_; }
  void SetResolution(int value);
  TGLWaterPlaneOptions Options() const { return options_; }
  void SetOptions(TGLWaterPlaneOptions value);
  // The owned mask picture: dark pixels (green below 128) freeze the water. Any change of
  // it resets the water state against the new mask. SetMask copies the given picture
  // (nullptr empties it).
  TPicture* Mask() { return mask_.get(); }
  const TPicture* Mask() const { return mask_.get(); }
  void SetMask(const TPersistent* value) { mask_->Assign(value); }
  // Steps per second; a new value below 1 becomes 1 and the next tick steps at once.
  float SimulationFrequency() const { return simulationFrequency_; }
  void SetSimulationFrequency(float value);
  // Extra steps (and drops) one tick may run to catch up; no check.
  int MaximumCatchupIterations() const { return maximumCatchupIterations_; }
  void SetMaximumCatchupIterations(int value) { maximumCatchupIterations_ = value; }
  // Seconds of its own length a tick may catch up on beyond MaximumCatchupIterations; 0 (the
  // default) keeps the plain budget. With a positive value a tick of DeltaTime seconds may run
  // up to ceil(min(DeltaTime, CatchupTime) * SimulationFrequency) + 1 steps (and as many drops,
  // counted in rain periods), never fewer than the plain budget allows: at 30 frames per
  // second and 100 Hz that is 5, enough to keep 100 steps a second where the plain budget
  // allows 60. A stall longer than CatchupTime still drops its backlog. Values below 0 and NaN
  // become 0.
  float CatchupTime() const { return catchupTime_; }
  void SetCatchupTime(float value) { catchupTime_ = value > 0.0f ? value : 0.0f; }

  // The render mesh. wmmGrid (the default) draws the grid's own vertices. wmmFixed draws a
  // mesh of MeshResolution vertices per side sampled from the grid, wmmAutomatic one over
  // the visible part of the plane only (snapped to a lattice of 1/32 of the grid), of about
  // one quad per MeshPixelsPerQuad pixels along that part's edges on screen (a multiple of
  // 16, at most the grid). A sampled mesh at least as fine as the grid draws
  // the grid. Rain, ripples, picking and steps always act on the full grid.
  TGLWaterMeshMode MeshMode() const { return meshMode_; }
  void SetMeshMode(TGLWaterMeshMode value);
  // Vertices per side of the fixed mesh; values below 2 become 2.
  int MeshResolution() const { return meshResolution_; }
  void SetMeshResolution(int value);
  // Pixels per quad edge the automatic mesh aims at; values below 1 become 1.
  float MeshPixelsPerQuad() const { return meshPixelsPerQuad_; }
  void SetMeshPixelsPerQuad(float value);
  // Vertices per side of what the last frame drew (the grid's resolution when it drew the
  // grid).
  int DrawnMeshResolution() const { return drawnMeshResolution_; }
  // The mesh a frame with the given automatic choice would draw, for the current settings:
  // the grid's resolution when the grid is drawn.
  int ChooseMeshResolution(int automatic) const;
  // The mesh of the last sampled frame (empty while the grid is drawn).
  const TGLWaterMesh& RenderMesh() const { return mesh_; }
  // The bounding rectangle, in local X and Z, of the part of the plane's local square
  // (-0.5 .. 0.5 at Y 0) inside the view volume of `localToClip` (local to clip
  // coordinates, row vectors); none when no part of it is inside.
  static std::optional<TWaterLocalRect> VisibleLocalRect(const TMatrix& localToClip);
  // The automatic mesh resolution over the visible rectangle: enough vertices per side
  // that no edge of the visible part, in a viewport of width x height pixels, gets fewer
  // than one quad per pixelsPerQuad pixels. The smallest when nothing is visible.
  static int AutomaticMeshResolution(const TMatrix& localToClip, int width, int height,
                                     float pixelsPerQuad);
  // The grid vertices under a visible rectangle, widened to a lattice of `step` cells with
  // one step to spare (the waves rise above the plane), clamped to a grid of `res`.
  static TWaterMeshRegion SnappedRegion(const TWaterLocalRect& rect, int res, int step);

  // Wall-clock seconds the most recent SimulationStep took.
  float LastStepDuration() const { return lastStepDuration_; }

  // --- Operations ----------------------------------------------------------------------

  // Gives an interior cell the velocity RainForce; border and outside cells are ignored.
  void RippleAtCell(int col, int row);
  // Maps a world point through the inverse world matrix to a cell and ripples there.
  // Points outside the grid's interior are ignored.
  void RippleAtWorldPoint(const TAffineVector& point);
  // One drop at a random cell of rows and columns 2 .. Resolution - 2.
  void RandomRaindrop();
  // Reallocates and refills everything for the current Resolution, resets the state,
  // runs one step and marks the structure changed.
  void RebuildGrid();
  // Zeroes the state, re-reads the mask, rebuilds the strips.
  void ResetWaterState();
  // One timed step of the wave rule; nothing when the object is not Visible.
  void SimulationStep();
  // Interior normals from the raw heights (part of every step).
  void ComputeWaterNormals() { grid_.ComputeWaterNormals(); }

  // Rain and simulation steps for one progress step, after the inherited progress.
  void Advance(const TProgressStep& Times) override;
  // Draws the strips from client vertex arrays; the render context is not used.
  void EmitGeometry(TRenderContextInfo& rci) override;

  // --- State -------------------------------------------------------------------------

  // Heights, velocities, frozen cells, mesh lists and StripIndexLists.
  const TGLWaterSimulation& Grid() const { return grid_; }
  const std::vector<std::unique_ptr<TIntegerList>>& StripIndexLists() const {
    return grid_.StripIndexLists();
  }
  // Seconds left until the next step / the next drop.
  float StepCountdown() const { return stepCountdown_; }
  float RainCountdown() const { return rainCountdown_; }

private:
  // The automatic mesh's region snaps to a lattice of Resolution / kRegionLattice cells.
  static constexpr int kRegionLattice = 32;
  void MaskChanged();
  // Brings the sampled mesh up to date with the grid for a mesh of `side` vertices per side.
  void UpdateMesh(int side, const TWaterMeshRegion& region);

  bool active_ = true;
  int rainTimeInterval_ = 500;
  float rainForce_ = 5000.0f;
  float viscosity_ = 0.99f;
  float elastic_ = 10.0f;
  int resolution_ = 0;
  TGLWaterPlaneOptions options_{wpoTextured};
  std::unique_ptr<TPicture> mask_;
  float simulationFrequency_ = 100.0f;
  int maximumCatchupIterations_ = 1;
  float catchupTime_ = 0.0f;
  float lastStepDuration_ = 0.0f;
  float stepCountdown_ = 0.0f;
  float rainCountdown_ = 0.0f;
  TGLWaterSimulation grid_;
  TGLWaterMeshMode meshMode_ = wmmGrid;
  int meshResolution_ = 64;
  float meshPixelsPerQuad_ = 6.0f;
  int drawnMeshResolution_ = 0;
  TGLWaterMesh mesh_;
  std::uint64_t meshSteps_ = 0;
  std::uint64_t meshShapes_ = 0;
  int meshGrid_ = 0;
};

}  // namespace WaterBasin
