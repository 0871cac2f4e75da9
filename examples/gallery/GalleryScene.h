// The gallery's scene: one station for each facility of the engine, laid out on a 3 x 3
// square of the floor, and a camera that either overlooks them all or stands in front of
// one of them. The stations:
//   plane      a tiled, subdivided, textured plane
//   cube       a cube with one face left out, and a room-like cube seen from inside
//   sprite     camera-facing sprites of several sizes and rotations
//   points     a spiral of round coloured points and a row of square ones
//   lines      straight segments and the smooth curve through the same nodes
//   grid       a grid along three axes above the floor grid
//   fog        a row of pillars receding into fog
//   behaviour  a cube spun by an inertia behaviour
//   proxies    nine proxies of one hidden master (a cube carrying a sphere), some without
//              the master's children
// Time comes from the program: Advance moves the scene (the spinning cube's inertia).
#pragma once

#include <array>
#include <string_view>

#include <WaterBasin/Objects/GLCube.h>
#include <WaterBasin/Objects/GLObjects.h>
#include <WaterBasin/Runtime/GLSceneBuffer.h>
#include <WaterBasin/SceneGraph.h>

namespace Gallery {

inline constexpr std::array<std::string_view, 9> kFeatures{
    "plane", "cube", "sprite", "points", "lines", "grid", "fog", "behaviour", "proxies"};
inline constexpr int kNoFeature = -1;

class TGalleryScene {
public:
  // The scene, its camera and its objects are owned by `owner`.
  explicit TGalleryScene(WaterBasin::TComponent* owner);

  WaterBasin::TGLScene& Scene() const { return *scene_; }
  WaterBasin::TGLCamera& Camera() const { return *camera_; }

  // Points the camera at one station (an index of kFeatures), or over all of them with
  // kNoFeature. Fog is on for the fog station's view and for the overview. The buffer is the
  // one that shows the scene: its fog settings are made here.
  void ShowFeature(int feature, WaterBasin::TGLSceneBuffer& buffer);
  // `steps` steps of kStep seconds of the scene's time (the behaviours move), as the
  // headless pictures take them before they are drawn.
  void RunSteps(int steps);
  static constexpr double kStep = 1.0 / 25.0;
  static constexpr int kStepsBeforePictures = 20;

  // Objects the tests reach for to break the scene on purpose.
  WaterBasin::TGLBaseSceneObject& Station(int feature) const { return *stations_[feature]; }
  WaterBasin::TGLCube& SpinningCube() const { return *spinning_; }
  WaterBasin::TGLCube& ProxyMaster() const { return *master_; }

  // The background colour, R, G and B.
  static constexpr unsigned char kBackground[3] = {28, 36, 60};

private:
  WaterBasin::TGLScene* scene_ = nullptr;
  WaterBasin::TGLCamera* camera_ = nullptr;
  WaterBasin::TGLDummyCube* target_ = nullptr;
  std::array<WaterBasin::TGLDummyCube*, kFeatures.size()> stations_{};
  WaterBasin::TGLCube* spinning_ = nullptr;
  WaterBasin::TGLCube* master_ = nullptr;
  double time_ = 0.0;
};

}  // namespace Gallery
