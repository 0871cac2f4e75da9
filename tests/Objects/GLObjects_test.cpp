// The dummy cube (extents, centre of its children, amalgamation into one display list,
// visibility callback, camera invariance) and the direct OpenGL object (every frame or
// compiled once into its display list), drawn through a real scene buffer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Objects/GLObjects.h"
#include "Runtime/GLSceneBuffer.h"
#include "Base/OpenGL1x.h"
#include "SceneBufferTestKit.h"
#include "SceneGraph.h"
#include "SceneTestKit.h"
#include "Base/XOpenGL.h"
#include "ValuePrinters.h"
#include "TestDisplay.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// kRed is what FillViewport(1, 0, 0) leaves at the centre; kBlue is the clear colour set in
// DrawnObjectsTest::SetUp, so reading it means that nothing covered that pixel.
const TVector4f kRed{1.0f, 0.0f, 0.0f, 1.0f};
const TVector4f kBlue{0.0f, 0.0f, 1.0f, 1.0f};

// Compares component by component, so a failure names the one that is off. The tolerance is
// absolute and leaves room for float rounding.
void ExpectVectorNear(const TVector4f& a, const TVector4f& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.X, b.X, eps);
  EXPECT_NEAR(a.Y, b.Y, eps);
  EXPECT_NEAR(a.Z, b.Z, eps);
  EXPECT_NEAR(a.W, b.W, eps);
}

// Objects without drawing: properties and queries.
class DummyCubeTest : public ::testing::Test {
protected:
  // The scene gets owner_ as its owner and the cube hangs in the scene's tree, so both are held as
  // raw pointers and not deleted here.
  void SetUp() override {
    owner_ = std::make_unique<TComponent>(nullptr);
    scene_ = new TGLScene(owner_.get());
    cube_ = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
  }
  std::unique_ptr<TComponent> owner_;
  TGLScene* scene_ = nullptr;
  TGLDummyCube* cube_ = nullptr;
};

TEST_F(DummyCubeTest, Defaults) {
  EXPECT_EQ(cube_->CubeSize(), 1.0f);
  ExpectVectorNear(cube_->EdgeColor().ColorVector(), {1.0f, 1.0f, 1.0f, 1.0f});
  EXPECT_FALSE(cube_->VisibleAtRunTime());
  EXPECT_FALSE(cube_->Amalgamate());
  EXPECT_EQ(cube_->CamInvarianceMode(), cimNone);
  EXPECT_EQ(cube_->ObjectStyle(), TGLObjectStyle{sfDirectDraw});
  // The ray starts at (0, 0, 5) and runs down -Z straight through the cube at the origin, yet no
  // hit may be reported.
  EXPECT_FALSE(cube_->RayHit({0, 0, 5, 1}, {0, 0, -1, 0}));

  TGLDirectOpenGL direct(owner_.get());
  EXPECT_FALSE(direct.UseBuildList());
  // Unlike the cube, which gains sfResetStatesAfter through amalgamation, the direct object has it
  // from the start.
  EXPECT_EQ(direct.ObjectStyle(), (TGLObjectStyle{sfDirectDraw, sfResetStatesAfter}));
}

TEST_F(DummyCubeTest, HalfExtentsFollowTheAbsoluteCubeSize) {
  // The extent is |-3| / 2 = 1.5 on each axis, and W is 0 because it is a vector, not a point.
  cube_->SetCubeSize(-3.0f);
  ExpectVectorNear(cube_->HalfExtents(), {1.5f, 1.5f, 1.5f, 0.0f});
}

TEST_F(DummyCubeTest, CentreIsItsPositionOrTheMeanOfItsChildrensCentres) {
  cube_->Position()->SetPoint(5.0f, 6.0f, 7.0f);
  ExpectVectorNear(cube_->CenterWorldPosition(), {5.0f, 6.0f, 7.0f, 1.0f});

  auto* a = cube_->NewChild<TGLBaseSceneObject>();
  auto* b = cube_->NewChild<TGLDummyCube>();
  a->Position()->SetPoint(1.0f, 0.0f, 0.0f);
  b->Position()->SetPoint(3.0f, 2.0f, 0.0f);
  // b itself sits at (8, 8, 7). If its own position were used instead of its child's centre, the
  // mean Z would be 7 and not (7 + 11) / 2 = 9.
  auto* grandChild = b->NewChild<TGLBaseSceneObject>();
  grandChild->Position()->SetPoint(0.0f, 0.0f, 4.0f);
  // a is at (6, 6, 7); b's centre is its only child's, (8, 8, 11).
  ExpectVectorNear(cube_->CenterWorldPosition(), {7.0f, 7.0f, 9.0f, 1.0f});
}

TEST_F(DummyCubeTest, SettersSignalOnlyChanges) {
  // The request count at the last check. Starting at 0 also demands that attaching the buffer
  // requests nothing.
  int changes = 0;
  TTestBuffer buffer;
  scene_->AttachBuffer(&buffer);
  const auto count = [&] { return buffer.changeRequests; };
  // These four calls repeat the values checked in Defaults, so none of them may reach the buffer.
  cube_->SetCubeSize(1.0f);
  cube_->SetVisibleAtRunTime(false);
  cube_->SetAmalgamate(false);
  cube_->SetCamInvarianceMode(cimNone);
  EXPECT_EQ(count(), changes);
  cube_->SetCubeSize(2.0f);
  // Growth is enough here: a setter may raise more than one request for a single change.
  EXPECT_GT(count(), changes);
  changes = count();
  cube_->SetCamInvarianceMode(cimOrientation);
  EXPECT_GT(count(), changes);
  // The buffer is a local and dies before the fixture frees the scene, so it has to be detached
  // first.
  scene_->DetachBuffer(&buffer);
}

TEST_F(DummyCubeTest, AmalgamateSwitchesTheResetFlag) {
  cube_->SetAmalgamate(true);
  EXPECT_TRUE(cube_->ObjectStyle().Contains(sfResetStatesAfter));
  // The reset flag is added to the style rather than put in place of sfDirectDraw.
  EXPECT_TRUE(cube_->ObjectStyle().Contains(sfDirectDraw));
  cube_->SetAmalgamate(false);
  EXPECT_FALSE(cube_->ObjectStyle().Contains(sfResetStatesAfter));
}

TEST_F(DummyCubeTest, AssignCopiesTheCubeAndTheDirectObjectCopiesItsCallback) {
  cube_->SetCubeSize(4.0f);
  // Four different components, so a copy that drops or swaps one is noticed.
  cube_->EdgeColor().SetColorVector({0.1f, 0.2f, 0.3f, 0.4f});
  cube_->SetVisibleAtRunTime(true);
  cube_->SetCamInvarianceMode(cimPosition);
  TGLDummyCube copy(owner_.get());
  copy.Assign(cube_);
  EXPECT_EQ(copy.CubeSize(), 4.0f);
  ExpectVectorNear(copy.EdgeColor().ColorVector(), {0.1f, 0.2f, 0.3f, 0.4f});
  EXPECT_TRUE(copy.VisibleAtRunTime());
  EXPECT_EQ(copy.CamInvarianceMode(), cimPosition);

  TGLDirectOpenGL source(owner_.get());
  int calls = 0;
  source.SetUseBuildList(true);
  source.SetOnRender([&](TObject*, TRenderContextInfo&) { ++calls; });
  TGLDirectOpenGL target(owner_.get());
  target.Assign(&source);
  EXPECT_TRUE(target.UseBuildList());
  // The style follows the build list flag, so Assign has to bring over both the flag and its
  // effect on the style.
  EXPECT_FALSE(target.ObjectStyle().Contains(sfDirectDraw));
  ASSERT_TRUE(static_cast<bool>(target.OnRender()));
  // EmitGeometry is called directly with an empty context, which needs no display because the
  // callback ignores its arguments. The count shows that target runs the callback given to source.
  TRenderContextInfo rci{};
  target.EmitGeometry(rci);
  EXPECT_EQ(calls, 1);
}

// ---------------------------------------------------------------------------------------
// Drawn through a scene buffer on a real context.

class DrawnObjectsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure leaves SetUp at once and GoogleTest then skips the test body, so no test
    // works with a null buffer. TearDown still runs.
    if (display_ == nullptr) GTEST_FAIL() << "no X display";
    owner_ = std::make_unique<TComponent>(nullptr);
    scene_ = new TGLScene(owner_.get());
    camera_ = new TGLCamera(owner_.get());
    scene_->CameraRoot()->AddChild(camera_);
    // A small view has a long near plane (about 11.8 here): the camera stands well back.
    camera_->Position()->SetPoint(0.0f, 0.0f, 50.0f);
    buffer_ = std::make_unique<TGLSceneBuffer>(owner_.get());
    // The finished frame stays in the back buffer, which is where the wireframe test reads it with
    // GL_BACK.
    buffer_->SetContextOptions({roDoubleBuffer, roNoSwapBuffers});
    buffer_->SetBackgroundColor(RGB(0, 0, 255));
    // The 32 x 32 size is repeated in Centre and in the wireframe test's pixel array; change them
    // together.
    gl_ = std::make_unique<TBufferGL>(*buffer_, 32, 32, TBufferGL::NotCurrent);
    ASSERT_TRUE(gl_->Valid()) << gl_->Error();
    buffer_->SetCamera(camera_);
  }
  void TearDown() override {
    // The order matters: gl_ refers to *buffer_, and buffer_ was created with owner_ as its owner,
    // so each goes before what it depends on. After a failed SetUp some pointers are null and
    // reset does nothing.
    gl_.reset();  // the buffer's context and its window
    buffer_.reset();
    owner_.reset();
  }

  // The middle of the view. FillViewport reaches it, so one pixel tells a drawn frame from a
  // cleared one.
  TVector4f Centre() { return ReadBackPixel(*buffer_, 16, 16); }

  // Set when the fixture is constructed, before SetUp checks it. The display is shared, so
  // TearDown leaves it open.
  Display* const display_ = SharedTestDisplay();
  std::unique_ptr<TComponent> owner_;
  TGLScene* scene_ = nullptr;
  TGLCamera* camera_ = nullptr;
  std::unique_ptr<TGLSceneBuffer> buffer_;
  std::unique_ptr<TBufferGL> gl_;
};

TEST_F(DrawnObjectsTest, AmalgamatedCubeCompilesItsSubtreeOnceAndReplaysIt) {
  auto* cube = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
  cube->SetAmalgamate(true);
  auto* painter = cube->NewChild<TRecordingObject>();
  auto* other = cube->NewChild<TRecordingObject>();
  // The fill leaves a visible trace. emitCount stays at 1 whether the list is replayed or skipped,
  // and the red centre pixel tells the two apart.
  painter->onEmit = [](TRecordingObject&, TRenderContextInfo& rci) {
    EXPECT_TRUE(rci.Amalgamating);
    FillViewport(1.0f, 0.0f, 0.0f);
  };

  buffer_->Render();
  EXPECT_EQ(painter->emitCount, 1);
  EXPECT_EQ(other->emitCount, 1);
  // A handle other than 0 means that the list exists; the checks below use 0 as the sign that it
  // was dropped.
  EXPECT_NE(cube->GroupList().Handle(), 0u);
  ExpectVectorNear(Centre(), kRed);

  buffer_->Render();  // the group list is replayed: nothing is emitted, the fill is drawn
  EXPECT_EQ(painter->emitCount, 1);
  EXPECT_EQ(other->emitCount, 1);
  ExpectVectorNear(Centre(), kRed);

  // A change inside the subtree is not seen by the group list...
  other->MarkStructureChanged();
  buffer_->Render();
  EXPECT_EQ(other->emitCount, 1);
  // ...until the cube's own structure changes.
  cube->SetCubeSize(2.0f);
  // The setter itself drops the list, before the next frame. That frame then compiles both
  // children again, which takes each count from 1 to 2.
  EXPECT_EQ(cube->GroupList().Handle(), 0u);
  buffer_->Render();
  EXPECT_EQ(painter->emitCount, 2);
  EXPECT_EQ(other->emitCount, 2);

  // Without amalgamation the list is freed and the children draw as usual.
  cube->SetAmalgamate(false);
  EXPECT_EQ(cube->GroupList().Handle(), 0u);
  // The callback has to be replaced, since the first one expects Amalgamating to be true and would
  // fail from here on.
  painter->onEmit = [](TRecordingObject&, TRenderContextInfo& rci) { EXPECT_FALSE(rci.Amalgamating); };
  buffer_->Render();
  EXPECT_EQ(cube->GroupList().Handle(), 0u);
}

TEST_F(DrawnObjectsTest, VisibilityCallbackHidesTheCubeAndItsChildren) {
  auto* cube = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
  auto* child = cube->NewChild<TRecordingObject>();
  // Captured by reference, so the one callback answers false for the first frame and true for the
  // second.
  bool visible = false;
  cube->SetOnVisibilityDetermination([&](TObject* sender, TRenderContextInfo&) {
    EXPECT_EQ(sender, cube);
    return visible;
  });
  buffer_->Render();
  // The child has no callback of its own: the cube's answer covers its whole subtree.
  EXPECT_EQ(child->emitCount, 0);
  visible = true;
  buffer_->Render();
  EXPECT_EQ(child->emitCount, 1);
}

TEST_F(DrawnObjectsTest, WireframeIsDrawnOnlyWhenVisibleAtRunTime) {
  auto* cube = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
  cube->SetCubeSize(2.0f);
  cube->EdgeColor().SetColorVector({1.0f, 1.0f, 0.0f, 1.0f});
  // Counts the pixels whose red, green or blue differs from the clear colour (0, 0, 255); alpha is
  // ignored.
  const auto countNonBackground = [&] {
    // Four bytes a pixel make rows of 128 bytes, a multiple of OpenGL's default pack alignment of
    // 4, so glReadPixels adds no padding.
    std::vector<GLubyte> pixels(32 * 32 * 4);
    WithBufferContext(*buffer_, [&] {
      glReadBuffer(GL_BACK);
      glReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    });
    int count = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
      if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 255) ++count;
    return count;
  };
  buffer_->Render();
  EXPECT_EQ(countNonBackground(), 0);
  cube->SetVisibleAtRunTime(true);
  buffer_->Render();
  EXPECT_GT(countNonBackground(), 0);
  // The wire cube restores what it changed: lighting is on again for the next objects.
  WithBufferContext(*buffer_, [] { EXPECT_TRUE(glIsEnabled(GL_LIGHTING)); });
}

TEST_F(DrawnObjectsTest, CameraInvarianceReplacesTheParentsTransformation) {
  auto* parent = scene_->ObjectRoot()->NewChild<TGLBaseSceneObject>();
  parent->Position()->SetPoint(100.0f, 100.0f, 100.0f);  // ignored by invariant objects
  auto* cube = parent->NewChild<TGLDummyCube>();
  cube->Position()->SetPoint(1.0f, 2.0f, 3.0f);
  auto* child = cube->NewChild<TRecordingObject>();
  child->SetObjectStyle({sfDirectDraw});  // emitted every frame, so each mode is seen
  TMatrix pushed;
  // Takes the matrix from the render context, to be compared below with the one that child records
  // in modelViewAtEmit.
  child->onEmit = [&](TRecordingObject&, TRenderContextInfo& rci) { pushed = *rci.ModelViewMatrix; };

  cube->SetCamInvarianceMode(cimOrientation);
  buffer_->Render();
  // Eye space: the model matrix, then the flip of Y and Z.
  ExpectVectorNear(child->modelViewAtEmit[0], {1.0f, 0.0f, 0.0f, 0.0f});
  ExpectVectorNear(child->modelViewAtEmit[1], {0.0f, -1.0f, 0.0f, 0.0f});
  ExpectVectorNear(child->modelViewAtEmit[2], {0.0f, 0.0f, -1.0f, 0.0f});
  // The cube's offset (1, 2, 3) with Y and Z negated. Neither the parent's 100 nor the camera's 50
  // enters.
  ExpectVectorNear(child->modelViewAtEmit[3], {1.0f, -2.0f, -3.0f, 1.0f});
  for (int i = 0; i < 4; ++i) ExpectVectorNear(pushed[i], child->modelViewAtEmit[i]);

  cube->SetCamInvarianceMode(cimPosition);
  buffer_->Render();
  // The camera at (0, 0, 50) looks down -Z: the view is a translation by (0, 0, -50), and
  // the object sits at the camera position plus its own offset: eye (1, 2, 3).
  ExpectVectorNear(child->modelViewAtEmit[3], {1.0f, 2.0f, 3.0f, 1.0f});
  // The X axis is unturned, as this camera's view is a pure translation.
  ExpectVectorNear(child->modelViewAtEmit[0], {1.0f, 0.0f, 0.0f, 0.0f});

  cube->SetCamInvarianceMode(cimNone);
  buffer_->Render();
  // Parent, cube and view add up again: 100 + 1, 100 + 2 and 100 + 3 - 50.
  ExpectVectorNear(child->modelViewAtEmit[3], {101.0f, 102.0f, 53.0f, 1.0f});
}

TEST_F(DrawnObjectsTest, DirectOpenGLRunsEveryFrameOrOnceIntoItsList) {
  auto* direct = scene_->ObjectRoot()->NewChild<TGLDirectOpenGL>();
  int calls = 0;
  direct->SetOnRender([&](TObject* sender, TRenderContextInfo&) {
    EXPECT_EQ(sender, direct);
    // Checked on every call, so it has to hold both when drawing directly and while the list is
    // compiled.
    EXPECT_EQ(CurrentMapTexCoordMode(), mtcmMain);
    ++calls;
    FillViewport(1.0f, 0.0f, 0.0f);
  });
  buffer_->Render();
  buffer_->Render();
  EXPECT_EQ(calls, 2);

  direct->SetUseBuildList(true);
  EXPECT_FALSE(direct->ObjectStyle().Contains(sfDirectDraw));
  buffer_->Render();
  buffer_->Render();
  // Two calls came from the direct frames and one from compiling. The second of these frames adds
  // none, so its red centre comes from the list.
  EXPECT_EQ(calls, 3) << "compiled once, then replayed";
  ExpectVectorNear(Centre(), kRed);

  // Marking the object's own structure is enough to have its list compiled again, unlike a mark on
  // a child inside an amalgamated cube.
  direct->MarkStructureChanged();
  buffer_->Render();
  EXPECT_EQ(calls, 4);

  direct->SetUseBuildList(false);
  EXPECT_TRUE(direct->ObjectStyle().Contains(sfDirectDraw));
  direct->SetOnRender(nullptr);  // without a callback nothing is drawn
  buffer_->Render();
  // The blue background also shows that the list compiled earlier is not replayed once the object
  // draws directly again.
  ExpectVectorNear(Centre(), kBlue);
}

}  // namespace
