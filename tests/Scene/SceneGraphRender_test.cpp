// The render traversal and the progress walk of the scene-object tree, on a real OpenGL
// context: draw order under every sorting mode, matrices on the OpenGL stack, culling,
// display-list caching, the material loop, depth-buffer and state-cache handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "Scene/GLCamera.h"
#include "Core/GLContext.h"
#include "Scene/GLScene.h"
#include "Scene/GLSceneRootObject.h"
#include "SceneTestKit.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using TLog = std::vector<std::string>;

// Fixture tests share one pattern: build a small tree of recording objects under the scene root,
// render a frame through the test buffer, then compare what was recorded. Drawing order ends up in
// one shared log, while matrices, emit counts and OpenGL state are checked on the objects or read
// back from the context. SetUp creates the scene, so trees can be built only after it has run, and
// a camera, where a test needs one, goes in before rendering. The two parameterised suites run the
// same fixture over a table of cases. The progress test needs no OpenGL context and builds its own
// scene. The deleter here lets a unique_ptr release a scene through TComponent::Free.
struct TFreeComponent {
  void operator()(TComponent* c) const { TComponent::Free(c); }
};

// Uses non-fatal expectations, so one bad matrix reports each differing element with its position.
// The tolerance is absolute, not relative to the size of the element.
void ExpectMatrixNear(const TMatrix& actual, const TMatrix& expected, float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << "row " << r << " column " << c;
}

class TraversalTest : public ::testing::Test {
protected:
  void SetUp() override {
    WB_REQUIRE_GL(gl);
    // glGetError hands back one recorded error per call, so the loop runs until none is left.
    // Without it an error from before this test would be blamed on it in TearDown.
    while (glGetError() != GL_NO_ERROR) {
    }
    scene.reset(new TGLScene(nullptr));
    // With list order as the starting mode, the log follows the order of the Add calls unless a
    // test picks another mode.
    scene->SetObjectsSorting(osNone);
  }
  // GoogleTest calls TearDown even when SetUp stopped early, so the context is checked before
  // OpenGL is asked for errors. This makes an OpenGL error in a fixture test a failure even if the
  // test itself never looks for one.
  void TearDown() override {
    if (gl.Valid()) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }

  // Creates the object without an owner and hands it to the parent. By default it draws directly,
  // so its geometry is emitted on each draw and reaches the log each frame; display-list tests
  // pass false, because a replayed list does not call the emit code again. The position is
  // relative to the parent.
  TRecordingObject* Add(TGLBaseSceneObject* parent, const std::string& name,
                        TVector4f position = {0.0f, 0.0f, 0.0f, 1.0f}, bool direct = true) {
    auto* obj = new TRecordingObject(nullptr);
    obj->SetName(name);
    obj->log = &log;
    // The flag is added to the existing style, so the flags an object starts with stay in force.
    if (direct) obj->SetObjectStyle(obj->ObjectStyle() + TGLObjectStyle{sfDirectDraw});
    parent->AddChild(obj);
    obj->Position()->SetPoint(position.X, position.Y, position.Z);
    return obj;
  }
  TGLBaseSceneObject* Root() const { return scene->ObjectRoot(); }

  // A camera at `position` looking down -Z, used by the buffer.
  TGLCamera* AddCamera(TVector4f position) {
    // The camera hangs under the camera root, not the object root, so clearing the object tree
    // between cases leaves it in place.
    auto* camera = new TGLCamera(nullptr);
    scene->CameraRoot()->AddChild(camera);
    camera->Position()->SetPoint(position.X, position.Y, position.Z);
    buffer.UseCamera(camera);
    return camera;
  }

  void Render(TDrawState state = dsRendering) { buffer.Frame(*scene, state); }

  // Declaration order matters: gl is built from buffer, and members are destroyed in reverse
  // order, so the scene is freed while both still exist.
  TTestBuffer buffer;
  TBufferGL gl{buffer};
  std::unique_ptr<TGLScene, TFreeComponent> scene;
  TLog log;
};

// ---------------------------------------------------------------------------------------
// Depth-first order and matrices

TEST_F(TraversalTest, DrawsDepthFirstInsideEachParentsMatrix) {
  AddCamera({1.0f, 2.0f, 10.0f, 1.0f});
  TRecordingObject* a = Add(Root(), "a", {1.0f, 0.0f, 0.0f, 1.0f});
  TRecordingObject* b = Add(a, "b", {0.0f, 2.0f, 0.0f, 1.0f});
  b->Scale()->SetVector(2.0f, 2.0f, 2.0f);
  // The scale of b also stretches the offset of c: c sits at world (1, 2, -2), not (1, 2, -1).
  // Seen from the camera at (1, 2, 10), its origin lands at (0, 0, -12). A matrix missing from the
  // chain, or multiplied in the wrong order, would give another result.
  TRecordingObject* c = Add(b, "c", {0.0f, 0.0f, -1.0f, 1.0f});
  c->SetTurnAngle(90.0f);
  TRecordingObject* d = Add(Root(), "d", {-3.0f, 0.0f, 0.0f, 1.0f});

  Render();

  EXPECT_EQ(log, (TLog{"a", "b", "c", "d"}));
  // Each object was emitted under its world matrix followed by the camera's view.
  for (TRecordingObject* obj : {a, b, c, d}) {
    SCOPED_TRACE(obj->Name());
    ExpectMatrixNear(obj->modelViewAtEmit, MatMultiply(obj->WorldMatrix(), buffer.ModelViewMatrix()));
  }
  // Every push was popped.
  ExpectMatrixNear(CurrentModelView(), buffer.ModelViewMatrix());
}

TEST_F(TraversalTest, InvisibleObjectHidesItsWholeSubtree) {
  Add(Root(), "a");
  TRecordingObject* hidden = Add(Root(), "hidden");
  Add(hidden, "child of hidden");
  Add(Root(), "b");
  hidden->SetVisible(false);
  for (TGLObjectsSorting sorting : {osNone, osRenderFarthestFirst, osRenderBlendedLast}) {
    // The log grows across frames, so it is emptied before each mode.
    log.clear();
    scene->SetObjectsSorting(sorting);
    Render();
    // Only the number of entries is checked, because "a" and "b" stand at the same point and a
    // distance sort has no reason to prefer one of them.
    EXPECT_EQ(log.size(), 2u) << "sorting " << int(sorting);
    EXPECT_EQ(std::count(log.begin(), log.end(), "child of hidden"), 0);
  }
}

// ---------------------------------------------------------------------------------------
// Sorting

struct TSortingCase {
  const char* title;
  // The scene's mode applies where the parent's mode is osInherited; any other parent mode
  // replaces it for the parent's children.
  TGLObjectsSorting sceneSorting;
  TGLObjectsSorting parentSorting;
  TLog expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the title in place of the
// raw bytes of the struct.
void PrintTo(const TSortingCase& c, std::ostream* os) { *os << c.title; }

class SortingTest : public TraversalTest, public ::testing::WithParamInterface<TSortingCase> {};

// Children at squared distances 1, 9 and 4 from the camera position (the origin); "near"
// and "far" are blended, "middle" is opaque.
TEST_P(SortingTest, DrawsChildrenInTheOrderOfTheModeInForce) {
  const TSortingCase& c = GetParam();
  scene->SetObjectsSorting(c.sceneSorting);
  // The parent is a plain scene object without a log, so the expected lists name the three
  // children alone.
  auto* parent = new TGLSceneObject(nullptr);
  Root()->AddChild(parent);
  parent->SetObjectsSorting(c.parentSorting);
  Add(parent, "near", {1.0f, 0.0f, 0.0f, 1.0f})->blended = true;
  Add(parent, "far", {3.0f, 0.0f, 0.0f, 1.0f})->blended = true;
  Add(parent, "middle", {2.0f, 0.0f, 0.0f, 1.0f});

  Render();

  EXPECT_EQ(log, c.expected) << c.title;
}

// The list order near, far, middle differs from both distance orders and from the blended-last
// order, so no two modes can be mistaken for each other. For blended last, the opaque "middle"
// comes first, then "far" at squared distance 9 before "near" at 1.
INSTANTIATE_TEST_SUITE_P(
    Modes, SortingTest,
    ::testing::Values(
        TSortingCase{"list order", osNone, osInherited, {"near", "far", "middle"}},
        TSortingCase{"farthest first", osNone, osRenderFarthestFirst, {"far", "middle", "near"}},
        TSortingCase{"opaque in order, then blended back to front", osNone, osRenderBlendedLast,
                     {"middle", "far", "near"}},
        TSortingCase{"nearest first", osNone, osRenderNearestFirst, {"near", "middle", "far"}},
        TSortingCase{"inherited from the scene", osRenderFarthestFirst, osInherited,
                     {"far", "middle", "near"}},
        TSortingCase{"own mode wins over the scene's", osRenderFarthestFirst, osNone,
                     {"near", "far", "middle"}}),
    PrintedCaseName());

TEST_F(TraversalTest, SubtreeSortingIsRestoredForTheNextSibling) {
  scene->SetObjectsSorting(osNone);
  auto* sorted = new TGLSceneObject(nullptr);
  auto* plain = new TGLSceneObject(nullptr);
  Root()->AddChild(sorted);
  Root()->AddChild(plain);
  // Only the first group sorts. If its mode leaked to the next sibling, "p2" at squared distance 4
  // would be drawn before "p1" at 1.
  sorted->SetObjectsSorting(osRenderFarthestFirst);
  Add(sorted, "s1", {1.0f, 0.0f, 0.0f, 1.0f});
  Add(sorted, "s2", {2.0f, 0.0f, 0.0f, 1.0f});
  Add(plain, "p1", {1.0f, 0.0f, 0.0f, 1.0f});
  Add(plain, "p2", {2.0f, 0.0f, 0.0f, 1.0f});

  Render();

  EXPECT_EQ(log, (TLog{"s2", "s1", "p1", "p2"}));
}

TEST_F(TraversalTest, SortingGroupsNestAndEachChildIsDrawnOnce) {
  // Sorted groups inside sorted groups share the scene's collection array.
  scene->SetObjectsSorting(osRenderFarthestFirst);
  // Names are built by appending: GCC 12 at -O3 reports a false -Wrestrict overlap in the
  // inlined insert of "g" + std::to_string(g).
  for (int g = 0; g < 3; ++g) {
    const std::string groupName = std::string("g").append(std::to_string(g));
    // Groups stand at x = 1, 2 and 3, and child i is moved i units along Y, so child 3 of group 2
    // has squared distance 9 + 9 = 18 and child 0 has 9. Children are sorted while the walk over
    // the sorted groups is still under way, so an inner sort that overwrote the outer entries
    // would lose or repeat groups.
    TRecordingObject* group = Add(Root(), groupName, {float(g + 1), 0.0f, 0.0f, 1.0f});
    for (int i = 0; i < 4; ++i)
      Add(group, groupName + "c" + std::to_string(i), {0.0f, float(i), 0.0f, 1.0f});
  }
  Render();
  Render();  // the second frame reuses the array

  // A frame logs 3 groups of 1 + 4 objects, 15 names, so group g2 fills indices 0 to 4 and g0
  // fills 10 to 14. The check is fatal because the iterators below need all 30 entries.
  ASSERT_EQ(log.size(), 2u * 15u);
  const TLog frame(log.begin() + 15, log.end());
  EXPECT_EQ(TLog(log.begin(), log.begin() + 15), frame);
  // Farthest group first, and inside it its farthest child first.
  EXPECT_EQ(frame[0], "g2");
  EXPECT_EQ(frame[1], "g2c3");
  EXPECT_EQ(frame[4], "g2c0");
  EXPECT_EQ(frame[10], "g0");
  EXPECT_EQ(frame[14], "g0c0");
}

TEST_F(TraversalTest, UnknownSortingOrCullingIsAnAssertion) {
  Add(Root(), "a");
  Add(Root(), "b");
  scene->SetObjectsSorting(static_cast<TGLObjectsSorting>(17));
  EXPECT_THROW(Render(), EAssertionFailed);
  // A valid sorting mode is put back first, so that the next assertion can come only from the
  // culling mode.
  scene->SetObjectsSorting(osNone);
  scene->SetVisibilityCulling(static_cast<TGLVisibilityCulling>(9));
  // EXPECT_THROW checks just the type; catching by hand also allows the message to be checked.
  try {
    Render();
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Unknown visibility culling option"), std::string::npos);
  }
  scene->SetVisibilityCulling(vcNone);
  // Nothing was left behind: the model-view stack and the next frame are sound.
  ExpectMatrixNear(CurrentModelView(), buffer.ModelViewMatrix());
  // Whatever the failed frames logged is dropped, so the comparison sees one complete frame.
  log.clear();
  Render();
  EXPECT_EQ(log, (TLog{"a", "b"}));
}

// ---------------------------------------------------------------------------------------
// Culling (a camera at z = 10 looking down -Z sees less than one unit to each side of
// the origin)

TEST_F(TraversalTest, ObjectBasedCullingTestsEachObjectOnItsOwn) {
  AddCamera({0.0f, 0.0f, 10.0f, 1.0f});
  scene->SetVisibilityCulling(vcObjectBased);
  Add(Root(), "in view");
  Add(Root(), "out of view", {20.0f, 0.0f, 0.0f, 1.0f});
  // The parent at x = 20 is culled, but its child at local x = -20 comes back to world x = 0 and
  // is drawn. Culling one object must not end the walk into its children.
  TRecordingObject* outsideParent = Add(Root(), "outside parent", {20.0f, 0.0f, 0.0f, 1.0f});
  Add(outsideParent, "child in view", {-20.0f, 0.0f, 0.0f, 1.0f});
  // This child stands at world x = 21, well outside the view, and is drawn only because of its
  // style flag.
  TRecordingObject* exempt = Add(outsideParent, "exempt child", {1.0f, 0.0f, 0.0f, 1.0f});
  exempt->SetObjectStyle(exempt->ObjectStyle() + TGLObjectStyle{sfNoVisibilityCulling});

  Render();

  EXPECT_EQ(log, (TLog{"in view", "child in view", "exempt child"}));
}

TEST_F(TraversalTest, HierarchicalCullingSkipsSubtreesOutsideTheView) {
  AddCamera({0.0f, 0.0f, 10.0f, 1.0f});
  scene->SetVisibilityCulling(vcHierarchical);
  Add(Root(), "in view");
  // The box of this subtree covers x = 20 to 21 and misses the view, so the walk never gets as far
  // as the child. Its exemption from culling therefore has no effect here, unlike in object-based
  // culling, where the same child is drawn.
  TRecordingObject* outsideParent = Add(Root(), "outside parent", {20.0f, 0.0f, 0.0f, 1.0f});
  TRecordingObject* exempt = Add(outsideParent, "exempt child", {1.0f, 0.0f, 0.0f, 1.0f});
  exempt->SetObjectStyle(exempt->ObjectStyle() + TGLObjectStyle{sfNoVisibilityCulling});
  // A parent outside whose child is in view: the subtree's box reaches into the view.
  TRecordingObject* reaching = Add(Root(), "reaching parent", {20.0f, 0.0f, 0.0f, 1.0f});
  // World x = 0 for the child stretches the parent's subtree box from 20 back into the view, so
  // the parent is drawn too although it lies outside itself.
  Add(reaching, "child in view", {-20.0f, 0.0f, 0.0f, 1.0f});

  Render();

  EXPECT_EQ(log, (TLog{"in view", "reaching parent", "child in view"}));
}

TEST_F(TraversalTest, HierarchicalCullingTestsTheBoxWhereTheObjectIsInTheWorld) {
  // Seen from x = 50, an object at x = 50 is in view although its box around its own
  // origin, taken at the world's origin, would not be.
  AddCamera({50.0f, 0.0f, 10.0f, 1.0f});
  scene->SetVisibilityCulling(vcHierarchical);
  Add(Root(), "far from the origin", {50.0f, 0.0f, 0.0f, 1.0f});
  // This is the opposite case: it is 50 units to the side of the camera and must be culled. Boxes
  // tested without their world position would make both objects look alike.
  Add(Root(), "at the origin");

  Render();

  EXPECT_EQ(log, (TLog{"far from the origin"}));
}

TEST_F(TraversalTest, ObjectCullingModeAppliesToItsChildrenOnly) {
  AddCamera({0.0f, 0.0f, 10.0f, 1.0f});
  scene->SetVisibilityCulling(vcNone);
  auto* culled = new TGLSceneObject(nullptr);
  Root()->AddChild(culled);
  culled->SetVisibilityCulling(vcObjectBased);
  Add(culled, "culled out", {20.0f, 0.0f, 0.0f, 1.0f});
  // It stands at the same x = 20 as the culled object, so the differing result comes from the
  // parent's mode alone. It also shows that the mode does not carry over to the next sibling.
  Add(Root(), "not culled", {20.0f, 0.0f, 0.0f, 1.0f});

  Render();

  EXPECT_EQ(log, (TLog{"not culled"}));
}

// ---------------------------------------------------------------------------------------
// Display lists

TEST_F(TraversalTest, DisplayListIsCompiledOnFirstUseAndAfterStructureChangesOnly) {
  TRecordingObject* obj = Add(Root(), "listed", {0.0f, 0.0f, 0.0f, 1.0f}, /*direct=*/false);
  // The list draws something, so that replaying it is visible to OpenGL too.
  obj->onEmit = [](TRecordingObject&, TRenderContextInfo&) { glColor3f(0.25f, 0.5f, 0.75f); };

  Render();
  EXPECT_EQ(obj->emitCount, 1);
  // Fatal, because the next line dereferences the pointer.
  ASSERT_NE(obj->DisplayList(), nullptr);
  const unsigned list = obj->DisplayList()->Handle();
  EXPECT_TRUE(glIsList(list));

  Render();
  obj->Position()->SetPoint(0.5f, 0.0f, 0.0f);
  Render();
  EXPECT_EQ(obj->emitCount, 1) << "a transformation change must not recompile";

  // A changed structure makes the list stale, so the next frame emits the geometry once more into
  // the same handle.
  obj->MarkStructureChanged();
  Render();
  EXPECT_EQ(obj->emitCount, 2);
  EXPECT_EQ(obj->DisplayList()->Handle(), list) << "the same list is compiled again";

  // Freeing the handles deletes the list in OpenGL, so the following frame has nothing to replay
  // and must emit a third time.
  obj->FreeHandles();
  EXPECT_FALSE(glIsList(list));
  Render();
  EXPECT_EQ(obj->emitCount, 3);
}

TEST_F(TraversalTest, ListIsClosedWhenGeometryThrowsAndCompiledAgainNextTime) {
  TRecordingObject* obj = Add(Root(), "thrower", {0.0f, 0.0f, 0.0f, 1.0f}, /*direct=*/false);
  bool fail = true;
  // The flag is captured by reference, so clearing it later repairs the same object without
  // replacing its callback.
  obj->onEmit = [&fail](TRecordingObject&, TRenderContextInfo&) {
    if (fail) throw std::runtime_error("geometry failed");
  };

  EXPECT_THROW(Render(), std::runtime_error);
  // Starting from -1 keeps an unanswered query from passing as 0, the value OpenGL reports when no
  // list is being compiled. A list left open would go on recording later commands.
  GLint compiling = -1;
  glGetIntegerv(GL_LIST_INDEX, &compiling);
  EXPECT_EQ(compiling, 0) << "the list was left open";
  ExpectMatrixNear(CurrentModelView(), buffer.ModelViewMatrix());

  fail = false;
  Render();
  // The attempt that threw already counts as the first emit, so 2 means one failed and one
  // complete compilation. The frame after that replays the list and leaves the count alone.
  EXPECT_EQ(obj->emitCount, 2) << "an incomplete list must be compiled again";
  Render();
  EXPECT_EQ(obj->emitCount, 2);
}

TEST_F(TraversalTest, DirectDrawAndAmalgamatingEmitEveryTime) {
  TRecordingObject* direct = Add(Root(), "direct");
  Render();
  Render();
  EXPECT_EQ(direct->emitCount, 2);
  EXPECT_EQ(direct->DisplayList(), nullptr);

  TRecordingObject* listed = Add(Root(), "listed", {0.0f, 0.0f, 0.0f, 1.0f}, false);
  TRenderContextInfo rci{};
  rci.Scene = scene.get();
  rci.States = &buffer.StateCache();
  // The object is set up for a display list, yet while amalgamating it must emit on each call and
  // create no list. Draw is called directly, outside a frame, so the context needs its scene and
  // state cache filled in by hand.
  rci.Amalgamating = true;
  listed->Draw(rci);
  listed->Draw(rci);
  EXPECT_EQ(listed->emitCount, 2);
  EXPECT_EQ(listed->DisplayList(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Materials

TEST_F(TraversalTest, MultiPassMaterialDrawsTheGeometryAgainWithOneApply) {
  TPassCountingMaterial material(2);
  // Material and object write to the same log, which makes the interleaving of passes and draws
  // visible.
  material.log = &log;
  TRecordingObject* obj = Add(Root(), "geometry");
  obj->material = &material;

  Render();

  // Two passes mean two draws, each closed by an unapply, but a single apply at the start.
  EXPECT_EQ(log, (TLog{"apply", "geometry", "unapply", "geometry", "unapply"}));
  EXPECT_EQ(scene->CurrentObject(), obj);

  // Without materials (a picking pass): one plain draw.
  log.clear();
  Render(dsPicking);
  EXPECT_EQ(log, (TLog{"geometry"}));
}

// An immaterial object that carries a (counting) material all the same.
class TImmaterialObject : public TGLImmaterialSceneObject {
public:
  using TGLImmaterialSceneObject::TGLImmaterialSceneObject;
  // Offers the material as an ordinary object would, so a draw that consulted it would show up in
  // the material's count of applies.
  TGLMaterialProtocol* RenderMaterial() const override { return material; }
  void EmitGeometry(TRenderContextInfo&) override { ++emitCount; }
  TGLMaterialProtocol* material = nullptr;
  int emitCount = 0;
};

TEST_F(TraversalTest, ImmaterialObjectsDrawWithoutTheirMaterial) {
  // With three passes, running the material loop would emit the geometry three times, so a single
  // emit also proves that the loop was left out.
  TPassCountingMaterial material(3);
  auto* obj = new TImmaterialObject(nullptr);
  obj->material = &material;
  // This replaces the whole style set instead of adding to it. Direct drawing makes the emit count
  // equal the number of draws.
  obj->SetObjectStyle({sfDirectDraw});
  Root()->AddChild(obj);
  Render();
  EXPECT_EQ(obj->emitCount, 1);
  EXPECT_EQ(material.applies, 0);
}

TEST_F(TraversalTest, DefaultMaterialSendsTheDefaultColoursAndLeavesBlendingOff) {
  TRecordingObject* obj = Add(Root(), "lit");
  TVector4f ambient, diffuse, back;
  // The colours are read while the geometry is being emitted, which is when they matter for
  // drawing.
  obj->onEmit = [&](TRecordingObject&, TRenderContextInfo&) {
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient.Data());
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse.Data());
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, back.Data());
  };
  // Blending is turned on in OpenGL and in the state cache alike. If the cache still held it as
  // off, it could skip the call that disables it.
  glEnable(GL_BLEND);
  buffer.StateCache().EnableState(gsBlend);
  // Red gives the back face a diffuse X of 1.0, so reading 0.8 later proves that the back colour
  // was really sent.
  glMaterialfv(GL_BACK, GL_DIFFUSE, TVector4f{1.0f, 0.0f, 0.0f, 1.0f}.Data());
  buffer.SetFaceCulling(false);

  Render();

  EXPECT_NEAR(ambient.X, 0.2f, 1e-6f);
  EXPECT_NEAR(diffuse.Y, 0.8f, 1e-6f);
  // Back faces stay visible without culling, so they got the back colours.
  EXPECT_NEAR(back.X, 0.8f, 1e-6f);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

// ---------------------------------------------------------------------------------------
// Depth buffer and state cache

struct TDepthCase {
  bool bufferDepthTest;
  bool selfCulled;
};
void PrintTo(const TDepthCase& c, std::ostream* os) {
  *os << (c.bufferDepthTest ? "DepthOn" : "DepthOff") << (c.selfCulled ? " SelfCulled" : " SelfDrawn");
}

class IgnoreDepthTest : public TraversalTest, public ::testing::WithParamInterface<TDepthCase> {};

// When the overlay is culled itself, its child at local x = -20 still lands at world x = 0 and is
// drawn. Depth testing has to be off for that child as well, so the switch must not depend on the
// overlay being drawn.
TEST_P(IgnoreDepthTest, DrawsWithDepthTestOffAndRestoresTheBuffersSetting) {
  const TDepthCase c = GetParam();
  AddCamera({0.0f, 0.0f, 10.0f, 1.0f});
  buffer.SetDepthTest(c.bufferDepthTest);
  scene->SetVisibilityCulling(vcObjectBased);
  // The object itself is culled when it lies outside the view; its child is in view.
  TRecordingObject* obj = Add(Root(), "overlay", {c.selfCulled ? 20.0f : 0.0f, 0.0f, 0.0f, 1.0f});
  obj->SetObjectStyle(obj->ObjectStyle() + TGLObjectStyle{sfIgnoreDepthBuffer});
  TRecordingObject* child = Add(obj, "child", {c.selfCulled ? -20.0f : 0.0f, 0.0f, 0.0f, 1.0f});
  // Both flags start at the value opposite to the one that matters: if the child's callback never
  // ran, the expectation of false would fail.
  GLboolean depthInChild = GL_TRUE;
  child->onEmit = [&](TRecordingObject&, TRenderContextInfo&) {
    depthInChild = glIsEnabled(GL_DEPTH_TEST);
  };
  // A following sibling sees the setting as it stands during the same frame, not just after the
  // frame has ended.
  TRecordingObject* after = Add(Root(), "after");
  GLboolean depthAfter = GL_FALSE;
  after->onEmit = [&](TRecordingObject&, TRenderContextInfo&) {
    depthAfter = glIsEnabled(GL_DEPTH_TEST);
  };

  Render();

  EXPECT_EQ(child->emitCount, 1);
  EXPECT_FALSE(depthInChild);
  EXPECT_EQ(bool(depthAfter), c.bufferDepthTest);
  EXPECT_EQ(buffer.StateCache().States().Contains(gsDepthTest), c.bufferDepthTest);
}

// The four entries cover each combination of the two flags.
INSTANTIATE_TEST_SUITE_P(Cases, IgnoreDepthTest,
                         ::testing::Values(TDepthCase{true, false}, TDepthCase{false, false},
                                           TDepthCase{true, true}, TDepthCase{false, true}),
                         PrintedCaseName());

// A subtree drawn without depth testing that fails half-way leaves depth testing as the
// buffer set it, in OpenGL and in the state cache alike.
TEST_F(TraversalTest, ASubtreeThatFailsWithoutDepthTestingPutsDepthTestingBack) {
  struct Case {
    const char* name;
    bool bufferDepthTest;
    bool selfCulled;
    // Here the overlay is entered with depth testing already off, so the buffer's setting has to
    // come back as the exception passes through both levels.
    bool nested;  // inside a parent that ignores the depth buffer too
  };
  const Case cases[] = {
      {"drawn", true, false, false},
      {"culled, its child drawn", true, true, false},
      {"drawn inside a depth-ignoring parent", true, false, true},
      {"drawn by a buffer without depth testing", false, false, false},
  };
  AddCamera({0.0f, 0.0f, 10.0f, 1.0f});
  scene->SetVisibilityCulling(vcObjectBased);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Objects of the previous case are removed, so its throwing child cannot end this frame early.
    Root()->DeleteChildren();
    buffer.SetDepthTest(c.bufferDepthTest);
    TGLBaseSceneObject* parent = Root();
    if (c.nested) {
      parent = Add(Root(), "parent");
      parent->SetObjectStyle(parent->ObjectStyle() + TGLObjectStyle{sfIgnoreDepthBuffer});
    }
    const float x = c.selfCulled ? 20.0f : 0.0f;
    TRecordingObject* obj = Add(parent, "overlay", {x, 0.0f, 0.0f, 1.0f});
    obj->SetObjectStyle(obj->ObjectStyle() + TGLObjectStyle{sfIgnoreDepthBuffer});
    // Axes change line attributes such as stippling, so they show whether pushed attributes are
    // popped when a child throws afterwards.
    obj->SetShowAxes(true);
    Add(obj, "child", {-x, 0.0f, 0.0f, 1.0f})->onEmit = [](TRecordingObject&, TRenderContextInfo&) {
      throw std::runtime_error("child failed");
    };

    EXPECT_THROW(Render(), std::runtime_error);

    EXPECT_EQ(bool(glIsEnabled(GL_DEPTH_TEST)), c.bufferDepthTest);
    EXPECT_EQ(buffer.StateCache().States().Contains(gsDepthTest), c.bufferDepthTest);
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE)) << "the axes' attributes stay pushed";
  }
}

TEST_F(TraversalTest, ResetStatesAfterMakesTheNextObjectSendItsColoursAgain) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "with reset" : "without reset");
    Root()->DeleteChildren();
    // The first object changes the material behind the cache's back, as a user callback
    // may; with the reset the next object's material sends its colours again.
    TRecordingObject* first = Add(Root(), "first");
    if (reset) first->SetObjectStyle(first->ObjectStyle() + TGLObjectStyle{sfResetStatesAfter});
    first->onEmit = [](TRecordingObject&, TRenderContextInfo&) {
      glMaterialfv(GL_FRONT, GL_AMBIENT, TVector4f{1.0f, 0.0f, 0.0f, 1.0f}.Data());
    };
    TVector4f seen;
    Add(Root(), "second")->onEmit = [&seen](TRecordingObject&, TRenderContextInfo&) {
      glGetMaterialfv(GL_FRONT, GL_AMBIENT, seen.Data());
    };
    Render();
    // Without the reset, the cache still takes the default ambient colour as sent, skips it for
    // the second object, and the red 1.0 stays. With the reset the default 0.2 is sent again.
    // Testing both proves that the cache does skip repeated colours.
    EXPECT_NEAR(seen.X, reset ? 0.2f : 1.0f, 1e-6f);
  }
}

// ---------------------------------------------------------------------------------------
// Axes

TEST_F(TraversalTest, AxesAreDrawnInTheObjectsFrameAndLeaveNoStateBehind) {
  AddCamera({0.0f, 0.0f, 10.0f, 1.0f});
  TRecordingObject* obj = Add(Root(), "with axes");
  obj->SetShowAxes(true);
  // Without lighting the line colour reaches the pixels directly, so the thresholds below can tell
  // full red from the darker half.
  buffer.SetLighting(false);

  Render();

  // The positive X half runs from the centre to the right in full red.
  const int w = gl.Width();
  const int h = gl.Height();
  // The axis lies on the boundary of the two middle rows; either may hold it.
  std::vector<unsigned char> rows(static_cast<size_t>(w) * 2 * 4);
  glReadBuffer(GL_BACK);
  // Reads rows h / 2 - 1 and h / 2; with a height of 64 these are rows 31 and 32. Two rows of w
  // pixels at four bytes each fill the vector exactly.
  glReadPixels(0, h / 2 - 1, w, 2, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  int redRight = 0;
  int redLeftFull = 0;
  for (int i = 0; i < 2 * w; ++i) {
    // Folds both rows onto the same column numbers: with w = 100, pixel 150 is column 50 of the
    // second row.
    const int x = i % w;
    const unsigned char* p = &rows[static_cast<size_t>(i) * 4];
    // Two columns on either side of the centre are left out, where the halves of the axis meet.
    if (x > w / 2 + 2 && p[0] > 200 && p[1] < 50 && p[2] < 50) ++redRight;
    if (x < w / 2 - 2 && p[0] > 200) ++redLeftFull;
  }
  EXPECT_GT(redRight, 5) << "no full red X axis";
  EXPECT_EQ(redLeftFull, 0) << "the negative half is the darker colour";
  EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
}

// ---------------------------------------------------------------------------------------
// Progress walk

TEST(ProgressWalk, ReachesEveryObjectChildrenLastToFirstThenCameras) {
  std::unique_ptr<TGLScene, TFreeComponent> scene(new TGLScene(nullptr));
  TLog log;
  double seenDelta = 0.0;
  double seenTime = 0.0;
  // Builds a plain object whose callback logs its name and keeps the last times received. The
  // captured variables must outlive the call to AdvanceTime.
  const auto make = [&](TGLBaseSceneObject* parent, const std::string& name) {
    auto* obj = new TGLSceneObject(nullptr);
    obj->SetName(name);
    obj->SetOnProgress([&log, &seenDelta, &seenTime](TObject* sender, double delta, double time) {
      // The cast holds because this callback is attached only to scene objects, which are
      // components.
      log.push_back(static_cast<TComponent*>(sender)->Name());
      seenDelta = delta;
      seenTime = time;
    });
    parent->AddChild(obj);
    return obj;
  };
  // The expected order follows from visiting children before their parent and siblings from last
  // to first: "b" comes first, then "a2" and "a1", and "a" after them.
  TGLSceneObject* a = make(scene->ObjectRoot(), "a");
  make(a, "a1");
  make(a, "a2");
  make(scene->ObjectRoot(), "b");
  auto* camera = new TGLCamera(nullptr);
  camera->SetName("camera");
  camera->SetOnProgress([&log](TObject*, double, double) { log.push_back("camera"); });
  scene->CameraRoot()->AddChild(camera);

  // The two values differ, so swapped arguments would be noticed, and both are exact in binary, so
  // they can be compared without a tolerance.
  scene->AdvanceTime(0.25, 3.5);

  EXPECT_EQ(log, (TLog{"b", "a2", "a1", "a", "camera"}));
  EXPECT_EQ(seenDelta, 0.25);
  EXPECT_EQ(seenTime, 3.5);
}

}  // namespace
