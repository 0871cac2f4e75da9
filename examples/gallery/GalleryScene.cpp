// The gallery's stations and the camera views of them.
#include "GalleryScene.h"

#include <cmath>
#include <cstdint>

#include <WaterBasin/Framework/Bitmaps.h>
#include <WaterBasin/Materials/GLMaterial.h>
#include <WaterBasin/Materials/GLTexture.h>
#include <WaterBasin/Materials/GLTextureImages.h>
#include <WaterBasin/Objects/GLGrid.h>
#include <WaterBasin/Objects/GLLines.h>
#include <WaterBasin/Objects/GLPlane.h>
#include <WaterBasin/Objects/GLPoints.h>
#include <WaterBasin/Objects/GLSphere.h>
#include <WaterBasin/Objects/GLSprite.h>

using namespace WaterBasin;

namespace Gallery {

namespace {

// Distance between neighbouring stations along both X and Z, so their centres lie at -12, 0 and
// 12. The floor's range of 18 leaves half a spacing beyond the outer ones.
constexpr float kSpacing = 12.0f;
constexpr float kPi = 3.14159265f;

// These values index stations_ and must keep the order of kFeatures: the constructor names the
// stations from that array but fills them by these values.
enum TFeature { fPlane, fCube, fSprite, fPoints, fLines, fGrid, fFog, fBehaviour, fProxies };

void SetColour(TGLCustomSceneObject& object, float r, float g, float b, float a = 1.0f) {
  object.Material()->FrontProperties()->Diffuse()->SetColorVector({r, g, b, a});
}

// A blue and white checkerboard of 4 x 4 squares.
void PaintChecks(TBitmap& bitmap) {
  constexpr int kSize = 64;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    std::uint8_t* bgr = bitmap.ScanLine(y);
    for (int x = 0; x < kSize; ++x, bgr += 3) {
      // Squares are 16 pixels wide and the parity of column plus row picks the colour: x = 20, y =
      // 5 gives 1 + 0, dark; x = 20, y = 20 gives 1 + 1, light.
      const bool dark = (x / 16 + y / 16) % 2 != 0;
      // Bytes go in as blue, green, red, so the dark square is R 40, G 90, B 200.
      bgr[0] = dark ? 200 : 250;
      bgr[1] = dark ? 90 : 245;
      bgr[2] = dark ? 40 : 240;
    }
  }
}

void BuildPlane(TGLBaseSceneObject& station) {
  auto* plane = station.NewChild<TGLPlane>();
  plane->SetWidth(5.0f);
  plane->SetHeight(3.5f);
  plane->SetXSubdivisions(8);
  plane->SetYSubdivisions(6);
  // With 3 x 2 repeats of the 4 x 4 board the plane shows 12 x 8 checks, each about 0.42 by 0.44
  // units and so nearly square.
  plane->SetXTiles(3.0f);
  plane->SetYTiles(2.0f);
  plane->SetTurnAngle(25.0f);  // towards the light
  plane->Position()->SetY(1.8f);
  TBitmap checks;
  PaintChecks(checks);
  TGLTexture* texture = plane->Material()->Texture();
  texture->Image()->Assign(&checks);
  texture->SetTextureMode(tmModulate);
  texture->SetDisabled(false);
}

void BuildCube(TGLBaseSceneObject& station) {
  auto* cube = station.NewChild<TGLCube>();
  cube->SetCubeWidth(2.0f);
  cube->SetCubeHeight(1.5f);
  cube->SetCubeDepth(1.0f);
  cube->SetParts({cpBottom, cpBack, cpLeft, cpRight, cpFront});  // open at the top
  cube->Position()->SetPoint(-1.3f, 1.0f, 0.0f);
  cube->SetTurnAngle(35.0f);
  cube->SetPitchAngle(25.0f);
  SetColour(*cube, 0.9f, 0.5f, 0.2f);
  // The open top shows the inner sides of the walls, which are back faces; culling would leave
  // them out.
  cube->Material()->SetFaceCulling(fcNoCull);
  auto* room = station.NewChild<TGLCube>();
  room->SetNormalDirection(ndInside);
  // Front and top are left out so that the camera, which stands on the +Z side and higher, can
  // look in.
  room->SetParts({cpBottom, cpBack, cpLeft, cpRight});
  room->Position()->SetPoint(1.6f, 0.8f, 0.0f);
  room->SetTurnAngle(-20.0f);
  SetColour(*room, 0.4f, 0.8f, 0.5f);
}

void BuildSprites(TGLBaseSceneObject& station) {
  const float colours[3][3] = {{1.0f, 0.3f, 0.3f}, {0.3f, 1.0f, 0.4f}, {0.4f, 0.5f, 1.0f}};
  for (int i = 0; i < 3; ++i) {
    auto* sprite = station.NewChild<TGLSprite>();
    sprite->SetWidth(1.0f + 0.6f * static_cast<float>(i));
    sprite->SetHeight(0.8f + 0.2f * static_cast<float>(i));
    sprite->SetRotation(30.0f * static_cast<float>(i));
    sprite->Position()->SetPoint(-2.0f + 2.0f * static_cast<float>(i), 1.0f + 0.4f * static_cast<float>(i),
                                 -0.5f * static_cast<float>(i));
    sprite->SetTurnAngle(70.0f);  // turned away: the sprite faces the camera all the same
    SetColour(*sprite, colours[i][0], colours[i][1], colours[i][2]);
    // Without lighting each sprite keeps its flat colour wherever the light stands.
    sprite->Material()->SetMaterialOptions({moNoLighting});
  }
}

void BuildPoints(TGLBaseSceneObject& station) {
  auto* spiral = station.NewChild<TGLPoints>();
  spiral->SetStyle(psRound);
  spiral->SetSize(7.0f);
  for (int i = 0; i < 120; ++i) {
    // t runs from 0 to just under 1 and drives angle, radius, height and colour together over
    // three turns. At i = 60, t is 0.5 and the angle 3 pi, which puts the point at about (-1.3,
    // 1.55, 0).
    const float t = static_cast<float>(i) / 120.0f;
    const float a = t * 6.0f * kPi;
    spiral->Add({(0.3f + 2.0f * t) * std::cos(a), 0.3f + 2.5f * t, (0.3f + 2.0f * t) * std::sin(a)},
                {t, 0.4f + 0.6f * (1.0f - t), 1.0f - 0.7f * t, 1.0f});
  }
  auto* row = station.NewChild<TGLPoints>();
  row->SetSize(5.0f);
  row->SetColor({1.0f, 1.0f, 0.3f, 1.0f});
  for (int i = 0; i < 9; ++i) row->Add({-2.0f + 0.5f * static_cast<float>(i), 0.1f, 1.5f});
}

void BuildLines(TGLBaseSceneObject& station) {
  const TAffineVector nodes[] = {{-2.5f, 0.3f, 0.0f}, {-1.2f, 2.4f, 0.0f}, {0.0f, 0.6f, 0.0f},
                                 {1.2f, 2.6f, 0.0f},  {2.5f, 0.8f, 0.0f}};
  auto* straight = station.NewChild<TGLLines>();
  straight->SetNodes(nodes);
  straight->SetLineWidth(2.0f);
  straight->SetLineColor({1.0f, 0.35f, 0.3f, 1.0f});
  auto* smooth = station.NewChild<TGLLines>();
  smooth->SetNodes(nodes);
  smooth->SetMode(lmSmooth);
  smooth->SetLineWidth(4.0f);
  smooth->SetLineColor({1.0f, 0.9f, 0.3f, 1.0f});
}

void BuildGrid(TGLBaseSceneObject& station) {
  auto* lattice = station.NewChild<TGLGrid>();
  // Each range gives four positions (-1.5 to 1.5, or 0 to 3, in steps of 1), so every direction
  // has 4 x 4 lines, 48 in all.
  lattice->SetLinesAlong({gaX, gaY, gaZ});
  lattice->SetRange(gaX, {-1.5f, 1.5f, 1.0f});
  lattice->SetRange(gaY, {0.0f, 3.0f, 1.0f});
  lattice->SetRange(gaZ, {-1.5f, 1.5f, 1.0f});
  lattice->SetLineColor({0.3f, 0.9f, 1.0f, 1.0f});
  lattice->SetLineWidth(2.0f);
  lattice->SetTurnAngle(30.0f);
}

void BuildFog(TGLBaseSceneObject& station) {
  // Pillars from the station backwards, every 3 units.
  for (int i = 0; i < 8; ++i) {
    for (const float side : {-1.5f, 1.5f}) {
      auto* pillar = station.NewChild<TGLCube>();
      pillar->SetCubeWidth(0.6f);
      pillar->SetCubeDepth(0.6f);
      pillar->SetCubeHeight(3.0f);
      // The last pillar stands 20 units behind the station. This station is in the back row, so
      // the pillars run into empty space; in another row they would cross the stations behind.
      pillar->Position()->SetPoint(side, 1.5f, 1.0f - 3.0f * static_cast<float>(i));
      SetColour(*pillar, 0.95f, 0.85f, 0.6f);
    }
  }
}

TGLCube* BuildBehaviour(TGLBaseSceneObject& station) {
  auto* cube = station.NewChild<TGLCube>();
  cube->SetCubeWidth(1.6f);
  cube->SetCubeHeight(1.6f);
  cube->SetCubeDepth(1.6f);
  cube->Position()->SetY(1.5f);
  SetColour(*cube, 0.8f, 0.3f, 0.9f);
  auto& inertia = cube->Behaviours().Add<TGLInertia>();
  inertia.SetAngularVelocity({40.0f, 90.0f, 0.0f});  // pitch and turn, degrees per second
  return cube;
}

TGLCube* BuildProxies(TGLBaseSceneObject& station) {
  auto* master = station.NewChild<TGLCube>();
  master->SetCubeWidth(0.7f);
  master->SetCubeHeight(0.7f);
  master->SetCubeDepth(0.7f);
  master->SetVisible(false);  // shown only through its proxies
  SetColour(*master, 0.3f, 0.7f, 1.0f);
  // The ball is a child of the master, so a proxy shows it only if its options include the
  // master's children.
  auto* ball = master->NewChild<TGLSphere>();
  ball->SetRadius(0.3f);
  ball->Position()->SetY(0.65f);
  SetColour(*ball, 1.0f, 0.6f, 0.2f);
  for (int i = 0; i < 9; ++i) {
    auto* proxy = station.NewChild<TGLProxyObject>();
    proxy->SetMasterObject(master);
    // Column is i % 3 and row is i / 3, higher rows standing further back: i = 5 gives column 2,
    // row 1, at (1.6, 1.4, -0.5).
    proxy->Position()->SetPoint(-1.6f + 1.6f * static_cast<float>(i % 3), 0.5f + 0.9f * static_cast<float>(i / 3),
                                -0.5f * static_cast<float>(i / 3));
    proxy->SetTurnAngle(20.0f * static_cast<float>(i));
    if (i % 2 == 1) proxy->SetProxyOptions({pooObjects});  // without the ball
  }
  return master;
}

}  // namespace

// The pointers kept here do not own their objects, so `owner` must outlive every use of this one.
// The stations are created before the Build functions, which only add children to them.
TGalleryScene::TGalleryScene(TComponent* owner) {
  scene_ = new TGLScene(owner);
  auto* light = scene_->ObjectRoot()->NewChild<TGLLightSource>();
  light->Position()->SetPoint(10.0f, 25.0f, 20.0f);

  auto* floor = scene_->ObjectRoot()->NewChild<TGLGrid>();
  floor->SetRange(gaX, {-18.0f, 18.0f, 1.0f});
  floor->SetRange(gaZ, {-18.0f, 18.0f, 1.0f});
  floor->SetLineColor({0.35f, 0.4f, 0.5f, 1.0f});

  for (std::size_t i = 0; i < kFeatures.size(); ++i) {
    auto* station = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
    station->SetName(std::string(kFeatures[i]));
    // The casts to int come before the subtractions because i is unsigned, and 0 - 1 would wrap to
    // a huge number. Index 0 lands at (-12, 12), front left; index 5 at (12, 0).
    station->Position()->SetPoint(kSpacing * static_cast<float>(static_cast<int>(i % 3) - 1), 0.0f,
                                  kSpacing * static_cast<float>(1 - static_cast<int>(i / 3)));
    stations_[i] = station;
  }
  BuildPlane(*stations_[fPlane]);
  BuildCube(*stations_[fCube]);
  BuildSprites(*stations_[fSprite]);
  BuildPoints(*stations_[fPoints]);
  BuildLines(*stations_[fLines]);
  BuildGrid(*stations_[fGrid]);
  BuildFog(*stations_[fFog]);
  spinning_ = BuildBehaviour(*stations_[fBehaviour]);
  master_ = BuildProxies(*stations_[fProxies]);

  // The camera keeps aiming at this dummy, so ShowFeature turns the view by moving it.
  target_ = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
  camera_ = new TGLCamera(owner);
  scene_->CameraRoot()->AddChild(camera_);
  camera_->SetDepthOfView(200.0f);
  camera_->SetTargetObject(target_);
}

// time_ carries on from call to call and is raised first, since AdvanceTime takes the step
// together with the time at its end. The 20 steps before the pictures make 0.8 s, a turn of 72
// degrees at 90 degrees per second.
void TGalleryScene::RunSteps(int steps) {
  for (int i = 0; i < steps; ++i) {
    time_ += kStep;
    scene_->AdvanceTime(kStep, time_);
  }
}

// Each view sets target, camera, focal length and the fog switch, so views can follow one another
// in any order. Besides kNoFeature, `feature` must be a valid index of stations_.
void TGalleryScene::ShowFeature(int feature, TGLSceneBuffer& buffer) {
  TGLFogEnvironment& fog = buffer.FogEnvironment();
  // The fog takes the background's colour, scaled from bytes to 0..1, so distant objects fade into
  // the background instead of standing out against it.
  TGLColor background(nullptr, TVector4f{kBackground[0] / 255.0f, kBackground[1] / 255.0f,
                                         kBackground[2] / 255.0f, 1.0f});
  fog.SetFogColor(background);
  fog.SetFogMode(fmLinear);
  buffer.SetBackgroundColor(RGB(kBackground[0], kBackground[1], kBackground[2]));
  if (feature == kNoFeature) {
    target_->Position()->SetPoint(0.0f, 0.0f, -1.0f);
    camera_->Position()->SetPoint(0.0f, 22.0f, 34.0f);
    camera_->SetFocalLength(40.0f);
    // Seen from here the front row is about 30 units deep and stays clear, while the back row at
    // about 51 is nearly a third fogged: (51 - 40) / 35.
    fog.SetFogStart(40.0f);
    fog.SetFogEnd(75.0f);
    buffer.SetFogEnable(true);
    return;
  }
  // Stations and target are both direct children of the root, so a station's position can be used
  // for the target unchanged.
  const TVector4f at = stations_[static_cast<std::size_t>(feature)]->Position()->AsVector();
  target_->Position()->SetPoint(at.X, 1.2f, at.Z);
  if (feature == fFog) {
    // Low, along the row of pillars.
    camera_->Position()->SetPoint(at.X, 1.6f, at.Z + 5.0f);
    camera_->SetFocalLength(35.0f);
    // The nearest pillars are about 4 units away and barely fogged; the last two pairs, at about
    // 22 and 25, lie past the fog's end and vanish.
    fog.SetFogStart(2.0f);
    fog.SetFogEnd(20.0f);
    buffer.SetFogEnable(true);
    return;
  }
  // 12 units equals kSpacing, so for the middle and back rows the camera hangs over the station in
  // front. The height of 4.5 clears what stands there, such as the plane with its top edge at
  // 3.55.
  camera_->Position()->SetPoint(at.X, 4.5f, at.Z + 12.0f);
  camera_->SetFocalLength(50.0f);
  buffer.SetFogEnable(false);
}

}  // namespace Gallery
