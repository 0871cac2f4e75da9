// gtest first: Xlib defines a None macro that clashes with gtest internals.
#include <gtest/gtest.h>

#include "Core/GLContext.h"
#include "Platform/GLGLXContext.h"
#include "Platform/GLPlatform.h"
#include "GLTestKit.h"
#include "Base/OpenGL1x.h"
#include "TestDisplay.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// Counts the native activations under the real GLX ones.
class TCountingContext : public TGLGLXContext {
public:
  // Raised before the base call, so it counts requests that reach the native layer. Nested
  // Activate calls handled by the depth count never get here, which is what lets the tests tell
  // the two apart.
  int activations = 0;
  int deactivations = 0;

protected:
  void DoActivate() override {
    ++activations;
    TGLGLXContext::DoActivate();
  }
  void DoDeactivate() override {
    ++deactivations;
    TGLGLXContext::DoDeactivate();
  }
};

// Contexts and handles are locals of each test body, so their destructors have run by the time
// TearDown checks that nothing is current. A test must therefore balance its activations or
// destroy the context that is still active.
class GLContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test uses a null display.
    // TearDown still runs.
    if (!display_) GTEST_FAIL() << "no X display";
  }
  void TearDown() override { EXPECT_EQ(CurrentContext(), nullptr) << "a test left a context"; }

  using TestContext = TGLXTestContext<TGLGLXContext>;
  std::unique_ptr<TestContext> Make() { return std::make_unique<TestContext>(); }

  Display* const display_ = SharedTestDisplay();
};

// A virtual handle that records which native context was current when it was destroyed.
struct TRecordingHandle {
  TGLVirtualHandle handle;
  // Holds the value from the latest destruction only. Null can mean that no destruction happened
  // or that nothing was current, so read it together with destroyCalls.
  GLXContext currentAtDestroy = nullptr;
  int destroyCalls = 0;
  TRecordingHandle() {
    // The name is a constant and no OpenGL object stands behind it. It must not be 0, because 0 is
    // how a handle says it has no name.
    handle.SetOnAllocate([](TGLVirtualHandle*, unsigned int& h) { h = 1; });
    // The callback captures this, so the struct has to stay at one address while the handle can
    // still call it. Do not copy or move it.
    handle.SetOnDestroy([this](TGLVirtualHandle*, unsigned int&) {
      ++destroyCalls;
      currentAtDestroy = glXGetCurrentContext();
    });
  }
};

// The depth goes 1, 2, 3 and back to 0. Only the steps 0 to 1 and 1 to 0 may reach the native
// layer.
TEST_F(GLContextTest, NestedActivationsActivateAndDeactivateOnce) {
  TGLXTestContext<TCountingContext> c;
  c->Activate();
  c->Activate();
  c->Activate();
  EXPECT_EQ(c->activations, 1);
  EXPECT_EQ(c->ActivationCount(), 3);
  EXPECT_EQ(CurrentContext(), c.context.get());
  EXPECT_EQ(glXGetCurrentContext(), c->RC());
  c->Deactivate();
  c->Deactivate();
  // Two of three levels are undone, so the depth is 1 and the native context has to stay current.
  EXPECT_EQ(c->deactivations, 0);
  EXPECT_TRUE(c->Active());
  c->Deactivate();
  EXPECT_EQ(c->deactivations, 1);
  EXPECT_FALSE(c->Active());
  EXPECT_EQ(CurrentContext(), nullptr);
  EXPECT_EQ(glXGetCurrentContext(), nullptr);

  // From depth 0, SetActive takes the same path as Activate and Deactivate, so each counter goes
  // from 1 to 2.
  c->SetActive(true);
  EXPECT_EQ(c->activations, 2);
  c->SetActive(false);
  EXPECT_EQ(c->deactivations, 2);
}

TEST_F(GLContextTest, MisuseRaisesTheDocumentedErrors) {
  TGLGLXContext notCreated;
  EXPECT_EQ(notCreated.ColorBits(), 32);
  EXPECT_EQ(notCreated.DepthBits(), 0);
  EXPECT_EQ(notCreated.AntiAliasing(), aaDefault);
  EXPECT_TRUE(notCreated.Options().Empty());
  // Turns the outcome into text, so that a missing exception shows up as a mismatch with "no
  // error" instead of passing unnoticed. Exceptions not derived from Exception still leave the
  // test.
  auto message = [](auto&& action) {
    try {
      action();
    } catch (const Exception& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { notCreated.Activate(); }), "Context not created");
  EXPECT_EQ(message([&] { notCreated.ShareLists(&notCreated); }), "Context not created");
  // The refused activation must not leave a level behind, or a later Deactivate would be out of
  // balance.
  EXPECT_EQ(notCreated.ActivationCount(), 0);

  auto a = Make();
  auto b = Make();
  EXPECT_EQ(message([&] { (*a)->CreateContext((*a)->OutputDevice()); }),
            "Context already created");
  (*a)->Activate();
  // The pixel format settings are locked while the depth is above 0. The same setter succeeds
  // below, once the context is inactive.
  EXPECT_EQ(message([&] { (*a)->SetDepthBits(24); }), "Cannot alter an active context");
  EXPECT_EQ(message([&] { (*a)->SetOptions({}); }), "Cannot alter an active context");
  (*a)->Deactivate();
  (*a)->SetDepthBits(24);  // allowed again
  EXPECT_EQ((*a)->DepthBits(), 24);
  EXPECT_THROW((*a)->Deactivate(), EAssertionFailed);  // not current

  // Activating another context makes it current; the first one is then active but not
  // current, and may neither nest nor be deactivated.
  (*a)->Activate();
  (*b)->Activate();
  EXPECT_EQ(CurrentContext(), b->context.get());
  EXPECT_THROW((*a)->Activate(), EAssertionFailed);
  EXPECT_THROW((*a)->Deactivate(), EAssertionFailed);
  (*b)->Deactivate();
  // Freeing `a` in this state still releases its native context (the sanitizer run checks).
}

TEST_F(GLContextTest, DestroyingASharedContextHandsItsNamesToTheHeir) {
  auto a = Make();
  auto b = Make();
  (*a)->ShareLists(b->context.get());
  // A context is listed in its own share group, so the pair gives 2 entries here and the survivor
  // alone gives 1 after the destruction.
  ASSERT_EQ((*b)->SharedContexts().size(), 2u);

  TGLListHandle list;
  TGLTextureHandle texture;
  (*a)->Activate();
  list.AllocateHandle();
  // GL_COMPILE only records commands, so the unpaired glEnd is stored in the list without being
  // executed and raises no error here.
  glNewList(list.Handle(), GL_COMPILE);
  glEnd();
  glEndList();
  texture.AllocateHandle();
  // A generated name becomes a texture object only when it is first bound. Without this bind,
  // glIsTexture would be false later even if the hand-over worked.
  glBindTexture(GL_TEXTURE_2D, texture.Handle());
  glBindTexture(GL_TEXTURE_2D, 0);
  (*a)->Deactivate();
  ASSERT_EQ((*a)->OwnedHandles().size(), 2u);

  // Kept apart from the handles, because DestroyHandle clears their names and the last checks
  // still have to ask OpenGL about them.
  const unsigned int listName = list.Handle();
  const unsigned int textureName = texture.Handle();
  (*a)->DestroyContext();
  EXPECT_FALSE((*a)->IsValid());
  EXPECT_EQ(CurrentContext(), nullptr);
  // Only the owner recorded in each handle changes. The names stay the same, since the share group
  // keeps the objects alive after the native context of one member is gone.
  EXPECT_EQ(list.RenderingContext(), b->context.get());
  EXPECT_EQ(texture.RenderingContext(), b->context.get());
  EXPECT_EQ(list.Handle(), listName);
  EXPECT_EQ((*b)->OwnedHandles().size(), 2u);
  EXPECT_TRUE((*a)->SharedContexts().empty());
  ASSERT_EQ((*b)->SharedContexts().size(), 1u);
  EXPECT_EQ((*b)->SharedContexts()[0], b->context.get());

  (*b)->Activate();
  // glIsList and glIsTexture ask the current context, so the heir has to be active for these
  // checks to mean anything.
  EXPECT_TRUE(glIsList(listName));
  EXPECT_TRUE(glIsTexture(textureName));
  list.DestroyHandle();
  texture.DestroyHandle();
  EXPECT_FALSE(glIsList(listName));
  EXPECT_FALSE(glIsTexture(textureName));
  (*b)->Deactivate();
  EXPECT_TRUE((*b)->OwnedHandles().empty());
}

TEST_F(GLContextTest, DestroyingAnUnsharedContextDeletesItsNamesWhileCurrent) {
  auto a = Make();
  auto other = Make();
  TRecordingHandle recorded;
  TGLListHandle list;
  (*a)->Activate();
  recorded.handle.AllocateHandle();
  list.AllocateHandle();
  // Read before the destruction, because it is compared with the recorded context after the native
  // context is gone.
  const GLXContext aNative = (*a)->RC();
  (*a)->Deactivate();

  // Another context is current, nested twice: it is current again afterwards, same depth.
  (*other)->Activate();
  (*other)->Activate();
  (*a)->DestroyContext();
  // With no heir in a share group, the name is deleted through its destroy event, and that has to
  // run while its own context is current, not the one the caller had active.
  EXPECT_EQ(recorded.destroyCalls, 1);
  EXPECT_EQ(recorded.currentAtDestroy, aNative);
  EXPECT_EQ(recorded.handle.Handle(), 0u);
  EXPECT_EQ(recorded.handle.RenderingContext(), nullptr);
  EXPECT_EQ(list.Handle(), 0u);
  EXPECT_EQ(CurrentContext(), other->context.get());
  EXPECT_EQ((*other)->ActivationCount(), 2);
  EXPECT_EQ(glXGetCurrentContext(), (*other)->RC());
  (*other)->Deactivate();
  (*other)->Deactivate();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A context whose window was destroyed behind its back is never made current on it again:
// activation fails at once, and destruction forgets its names (they went with the native
// context) instead of activating to delete them. The object can be created again.
TEST_F(GLContextTest, ALostOutputDeviceIsNeverActivatedAndItsNamesAreForgotten) {
  TGLXTestContext<TCountingContext> a;
  TRecordingHandle recorded;
  a->Activate();
  recorded.handle.AllocateHandle();
  a->Deactivate();
  // The baseline: the destruction below must leave the counter at this value, which proves that it
  // did not activate the context to delete names.
  const int activations = a->activations;

  // Only the notification is given. The test window itself still exists, which is why the context
  // can be created on it again further down.
  a->OutputDeviceLost();
  EXPECT_TRUE(a->IsOutputDeviceLost());
  EXPECT_THROW(a->Activate(), EGLContext);
  EXPECT_FALSE(a->Active());
  a->DestroyContext();
  EXPECT_EQ(a->activations, activations);
  EXPECT_EQ(recorded.destroyCalls, 0);
  EXPECT_EQ(recorded.handle.Handle(), 0u);
  EXPECT_EQ(recorded.handle.RenderingContext(), nullptr);
  EXPECT_FALSE(a->IsValid());
  // DestroyContext also clears the lost mark. If it stayed set, the activation after the new
  // creation would be refused.
  EXPECT_FALSE(a->IsOutputDeviceLost());

  a->CreateContext({display_, a.window->Get()});
  a->Activate();
  EXPECT_EQ(a->activations, activations + 1);
  a->Deactivate();
}

TEST_F(GLContextTest, DestroyingTheCurrentContextLeavesNoneCurrent) {
  auto a = Make();
  TRecordingHandle recorded;
  (*a)->Activate();
  (*a)->Activate();
  recorded.handle.AllocateHandle();
  (*a)->DestroyContext();
  // Only checked for being non-null, as the native context was not saved before it went. The
  // deletion ran while some context was current, although the depth was 2 when the destruction
  // began.
  EXPECT_EQ(recorded.currentAtDestroy != nullptr, true);
  EXPECT_EQ((*a)->ActivationCount(), 0);
  EXPECT_EQ(CurrentContext(), nullptr);
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
}

TEST_F(GLContextTest, DestroyHandleSwitchesContextsOnlyWhenItMust) {
  auto a = Make();
  auto unrelated = Make();
  TRecordingHandle recorded;
  (*a)->Activate();
  recorded.handle.AllocateHandle();
  (*a)->Deactivate();

  // An unrelated context is current (nested): the deletion happens in the handle's context.
  (*unrelated)->Activate();
  (*unrelated)->Activate();
  // The switch has to be undone completely: the unrelated context is current again at depth 2, not
  // 1, so that its own Deactivate calls still balance.
  recorded.handle.DestroyHandle();
  EXPECT_EQ(recorded.currentAtDestroy, (*a)->RC());
  EXPECT_EQ(CurrentContext(), unrelated->context.get());
  EXPECT_EQ((*unrelated)->ActivationCount(), 2);
  EXPECT_EQ(glXGetCurrentContext(), (*unrelated)->RC());
  EXPECT_TRUE((*a)->OwnedHandles().empty());
  (*unrelated)->SetActive(false);

  // A member of the same share group is current: no switch.
  auto b = Make();
  (*a)->ShareLists(b->context.get());
  (*a)->Activate();
  // The same handle is used again. DestroyHandle cleared its name, and a handle without a name may
  // be allocated anew.
  recorded.handle.AllocateHandle();
  (*a)->Deactivate();
  (*b)->Activate();
  recorded.handle.DestroyHandle();
  EXPECT_EQ(recorded.currentAtDestroy, (*b)->RC());
  (*b)->Deactivate();

  // Nothing current: activated for the deletion, nothing current afterwards.
  (*a)->Activate();
  recorded.handle.AllocateHandle();
  (*a)->Deactivate();
  recorded.handle.DestroyHandle();
  EXPECT_EQ(recorded.currentAtDestroy, (*a)->RC());
  EXPECT_EQ(CurrentContext(), nullptr);
  // One deletion for each of the three situations above, so no allocation was deleted twice or
  // skipped.
  EXPECT_EQ(recorded.destroyCalls, 3);
}

TEST_F(GLContextTest, AllocatingNeedsACurrentContextAndNoName) {
  TGLListHandle list;
  // No context has been made current yet, so there is nothing that could own the name.
  EXPECT_THROW(list.AllocateHandle(), EAssertionFailed);
  auto a = Make();
  (*a)->Activate();
  list.AllocateHandle();
  EXPECT_NE(list.Handle(), 0u);
  EXPECT_EQ(list.RenderingContext(), a->context.get());
  // A second allocation would overwrite a live name and leak its object, so it is refused until
  // DestroyHandle has run.
  EXPECT_THROW(list.AllocateHandle(), EAssertionFailed);
  // A virtual handle without an allocation event gets no name and is not tracked.
  TGLVirtualHandle empty;
  empty.AllocateHandle();
  EXPECT_EQ(empty.Handle(), 0u);
  EXPECT_EQ((*a)->OwnedHandles().size(), 1u);
  list.DestroyHandle();
  (*a)->Deactivate();
}

TEST_F(GLContextTest, ATextureThatIsNoLongerATextureIsClearedWithoutError) {
  auto a = Make();
  TGLTextureHandle texture;
  (*a)->Activate();
  texture.AllocateHandle();
  const GLuint name = texture.Handle();
  glBindTexture(GL_TEXTURE_2D, name);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Deletes the object without telling the handle, which still holds the name and still counts as
  // owned by the context.
  glDeleteTextures(1, &name);
  EXPECT_NO_THROW(texture.DestroyHandle());
  EXPECT_EQ(texture.Handle(), 0u);
  (*a)->Deactivate();
}

TEST_F(GLContextTest, CheckGLErrorReportsTheFirstErrorAndDrainsTheQueue) {
  auto a = Make();
  (*a)->Activate();
  EXPECT_NO_THROW(CheckGLError());
  glEnable(0x7FFF);         // GL_INVALID_ENUM
  glLineWidth(-1.0f);       // GL_INVALID_VALUE
  glEnd();                  // GL_INVALID_OPERATION
  try {
    CheckGLError();
    ADD_FAILURE() << "no error raised";
  } catch (const EOpenGLError& e) {
    // OpenGL keeps a recorded error until glGetError reads it, so the message has to belong to the
    // first of the three calls. The cast is needed because gluErrorString returns unsigned
    // characters.
    EXPECT_EQ(e.Message(), reinterpret_cast<const char*>(gluErrorString(GL_INVALID_ENUM)));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  glEnable(0x7FFF);
  // Empties the error queue like CheckGLError, but raises nothing.
  ClearGLErrors();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  (*a)->Deactivate();
}

TEST_F(GLContextTest, FreeingAContextDestroysItAndUnregistersIt) {
  // Counts are compared with this value rather than with 0, since the manager is shared by the
  // whole program and may already hold other contexts.
  const int before = ContextManager()->ContextCount();
  auto a = Make();
  EXPECT_EQ(ContextManager()->ContextCount(), before + 1);
  TGLListHandle list;
  (*a)->Activate();
  list.AllocateHandle();
  (*a)->Deactivate();
  // The handle outlives its context here. The destructor has to clear the handle's name, or the
  // handle would later try to delete it in a context that no longer exists.
  a.reset();
  EXPECT_EQ(list.Handle(), 0u);  // deleted with its context
  EXPECT_EQ(ContextManager()->ContextCount(), before);
  // The explicit registration makes the GLX class the one the manager creates.
  UseGLPlatform(TGLPlatform::GLX);
  auto made = ContextManager()->NewContext();
  EXPECT_NE(dynamic_cast<TGLGLXContext*>(made.get()), nullptr);
}

}  // namespace
