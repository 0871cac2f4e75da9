/*
 * Tests a four-component colour that reports its changes, and the conversion of platform colour
 * values to float vectors. A test builds a colour with or without an owner, changes it through a
 * setter, Assign or ReadData, and counts the calls of a handler it captured. A change is passed to
 * the owner first and to the colour's own handler second; without an owner the handler stays
 * silent. When the owner is a scene object, the change travels on through the tree to a scene that
 * counts signals.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Materials/GLColor.h"
#include "SceneGraph.h"

using namespace WaterBasin;

namespace {

// Counts the scene-level signals of the objects in its tree.
class CountingScene : public TGLSceneHost {
public:
  CountingScene() : TGLSceneHost(nullptr) {}
  void RegisterLightsOf(TGLBaseSceneObject*) override {}
  void UnregisterLightsOf(TGLBaseSceneObject*) override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void SignalChange(TObject*) override { ++signals; }
  int signals = 0;
};

// The tolerance absorbs float rounding in values such as 128/255.
void ExpectColor(const TVector4f& actual, const TVector4f& expected) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "component " << i;
}

TEST(GLColor, DefaultsToOpaqueBlackAndTakesAnInitialValue) {
  TGLColor black(nullptr);
  ExpectColor(black.ColorVector(), {0, 0, 0, 1});
  int calls = 0;
  TGLUpdateAbleObject owner(nullptr);
  // The colour needs an owner here: without one the setter below would not reach the handler, and
  // the count would stay 0.
  TGLColor red(&owner, {1, 0, 0, 0.5f}, [&](TObject*) { ++calls; });
  ExpectColor(red.ColorVector(), {1, 0, 0, 0.5f});
  EXPECT_EQ(calls, 0);  // construction does not signal
  red.SetGreen(0.25f);
  EXPECT_EQ(calls, 1);  // the handler became OnChanged
  EXPECT_EQ(red.Green(), 0.25f);
}

TEST(GLColor, WithoutOwnerChangesSilently) {
  int calls = 0;
  TGLColor color(nullptr, {0, 0, 0, 1}, [&](TObject*) { ++calls; });
  color.SetRed(1);
  color.SetColorVector({0.5f, 0.5f, 0.5f, 0.5f});
  TGLColor other(nullptr, {0.1f, 0.2f, 0.3f, 0.4f});
  color.Assign(&other);
  EXPECT_EQ(calls, 0);
  ExpectColor(color.ColorVector(), {0.1f, 0.2f, 0.3f, 0.4f});
}

TEST(GLColor, ComponentSettersSignalOnlyChangesWholeColorAlways) {
  TGLUpdateAbleObject owner(nullptr);
  std::vector<TObject*> senders;
  TGLColor color(&owner, {0.2f, 0.4f, 0.6f, 1.0f});
  color.SetOnChanged([&](TObject* sender) { senders.push_back(sender); });
  // These four calls repeat the constructor's literals, so each compares exactly equal to the
  // stored float and counts as no change.
  color.SetAlpha(1.0f);
  color.SetRed(0.2f);
  color.SetGreen(0.4f);
  color.SetBlue(0.6f);
  EXPECT_TRUE(senders.empty());
  color.SetAlpha(0.5f);
  color.SetBlue(0.7f);
  EXPECT_EQ(senders.size(), 2u);
  color.SetColorVector(color.ColorVector());  // the same value still signals
  EXPECT_EQ(senders.size(), 3u);
  EXPECT_EQ(senders.front(), &color);
  ExpectColor(color.ColorVector(), {0.2f, 0.4f, 0.7f, 0.5f});
}

TEST(GLColor, OwnerIsToldBeforeTheColorsOwnHandler) {
  // Colour -> face properties -> material, as a material's colours are chained.
  std::vector<std::string> log;
  TGLUpdateAbleObject material(nullptr);
  TGLUpdateAbleObject faceProperties(&material);
  // The sender is the owner itself, not the colour: the owner passes the change on under its own
  // name.
  faceProperties.SetOnChanged([&](TObject* sender) {
    EXPECT_EQ(sender, &faceProperties);
    log.push_back("owner");
  });
  TGLColor color(&faceProperties, {0, 0, 0, 1}, [&](TObject*) { log.push_back("color"); });
  color.SetRed(1);
  EXPECT_EQ(log, (std::vector<std::string>{"owner", "color"}));
}

TEST(GLColor, ColorOfASceneObjectMarksItsStructureChanged) {
  CountingScene scene;
  auto* root = new TGLSceneRootObject(&scene);
  auto* obj = new TGLSceneObject(nullptr);
  root->AddChild(obj);
  // Flag and counter start cleared, so whatever is seen afterwards comes from the colour and not
  // from building the tree.
  obj->ClearStructureFlag();
  scene.signals = 0;
  int handler = 0;
  TGLColor color(obj, {1, 1, 1, 1}, [&](TObject*) {
    // The flag is already set when the handler runs, because the owner is told first.
    EXPECT_TRUE(obj->PendingChanges().Contains(ckStructure));
    ++handler;
  });
  color.SetBlue(0);
  EXPECT_TRUE(obj->PendingChanges().Contains(ckStructure));
  EXPECT_EQ(handler, 1);
  // The structure change and the ordinary notification both reach the scene.
  EXPECT_EQ(scene.signals, 2);
}

TEST(GLColor, AssignCopiesAndSignalsOrRejectsOtherClasses) {
  TGLUpdateAbleObject owner(nullptr);
  int calls = 0;
  TGLColor target(&owner, {0, 0, 0, 1}, [&](TObject*) { ++calls; });
  const TGLColor source(nullptr, {0.25f, 0.5f, 0.75f, 0.125f});
  target.Assign(&source);
  ExpectColor(target.ColorVector(), source.ColorVector());
  // One signal for the whole assignment, not one for each of the four components.
  EXPECT_EQ(calls, 1);
  // Refusal goes by class: coordinates also hold four components, yet are not accepted.
  TGLCoordinates notAColor(nullptr);
  EXPECT_THROW(target.Assign(&notAColor), EConvertError);
}

TEST(GLColor, StoredFormRoundTripsAndRejectsWrongSizes) {
  TGLUpdateAbleObject owner(nullptr);
  int calls = 0;
  TGLColor color(&owner, {0.1f, 0.2f, 0.3f, 0.4f}, [&](TObject*) { ++calls; });
  const auto data = color.WriteData();
  // Red 0.1 as a little-endian single: CD CC CC 3D.
  EXPECT_EQ(data[0], 0xCD);
  EXPECT_EQ(data[3], 0x3D);
  // Starts as opaque black, so a match after ReadData can only come from the stored bytes.
  TGLColor copy(&owner);
  copy.SetOnChanged([&](TObject*) { ++calls; });
  copy.ReadData(data);
  ExpectColor(copy.ColorVector(), color.ColorVector());
  // Eight bytes hold only two of the four singles.
  const std::uint8_t shortData[8] = {};
  EXPECT_THROW(copy.ReadData(shortData), EReadError);
  // The counter is shared by both colours: writing, reading and a refused read all leave it at 0,
  // although each colour has an owner and a handler.
  EXPECT_EQ(calls, 0);
}

TEST(WinColorToVector, PlainAndSystemColors) {
  struct Case {
    const char* name;
    TColor color;
    float alpha;
    TVector4f expected;
  };
  // The low byte is red: 0x00FF8000 splits into red 00, green 80 (128) and blue FF, giving 0,
  // 128/255, 1. Alpha comes from the separate argument, and system colours resolve to fixed RGB
  // values.
  const Case cases[] = {
      {"pure red", 0x000000FF, 1.0f, {1, 0, 0, 1}},
      {"channels in BGR order", 0x00FF8000, 0.25f, {0, 128 / 255.0f, 1, 0.25f}},
      {"black transparent", 0x00000000, 0.0f, {0, 0, 0, 0}},
      {"system button face", clBtnFace, 1.0f, {212 / 255.0f, 208 / 255.0f, 200 / 255.0f, 1}},
      {"system menu highlight", clMenuHighlight, 0.5f, {51 / 255.0f, 153 / 255.0f, 1, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectColor(WinColorToVector(c.color, c.alpha), c.expected);
  }
}

}  // namespace
