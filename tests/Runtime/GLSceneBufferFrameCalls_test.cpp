// The calls a frame makes when little or nothing changed: the context stays current between
// frames (no glXMakeCurrent), and the lights send only the parameters that changed, leaving
// OpenGL exactly as a full send would. Several buffers of one scene still each get their own
// picture and the lights in their own context.
//
// The program counts the calls through a thin layer of its own: it defines glXMakeCurrent,
// glLightfv, glLightf, glEnable and glDisable, which the engine's calls reach first, records
// them while counting, and hands each to the library's function.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <GL/gl.h>
#include <GL/glx.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "Base/OpenGL1x.h"
#include "Objects/GLObjects.h"
#include "Platform/GLGLXContext.h"
#include "Runtime/GLSceneBuffer.h"
#include "GLTestKit.h"
#include "SceneBufferTestKit.h"
#include "SceneGraph.h"
#include "TestDisplay.h"
#include "ValuePrinters.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// The interposed OpenGL functions write this record and the tests read it. With counting off,
// calls pass through unrecorded, so set-up, read-back and the full send used for comparison do not
// disturb the expected lists.
struct TRecordedCalls {
  bool counting = false;
  int makeCurrent = 0;
  std::vector<GLenum> lightParameters;  // GL_POSITION, GL_DIFFUSE... in the order sent
  std::vector<std::string> lightSwitches;  // "+0" for glEnable(GL_LIGHT0), "-1" for glDisable(GL_LIGHT1)
};

// The record is built on the first call, so an interposed function that runs during another file's
// static initialisation still finds a constructed one.
TRecordedCalls& Recorded() {
  static TRecordedCalls calls;
  return calls;
}

// RTLD_NEXT searches the libraries after this program, which is how a wrapper reaches the real
// function; an ordinary lookup could find the wrapper itself and recurse. The cast is unchecked,
// so F has to match the library's signature exactly.
template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void RecordSwitch(GLenum cap, char sign) {
  // Other capabilities, such as GL_DEPTH_TEST, pass through here too and are left out. For a
  // light, the offset from GL_LIGHT0 is its index: disabling GL_LIGHT0 + 3 is stored as "-3".
  if (Recorded().counting && cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8)
    Recorded().lightSwitches.push_back(sign + std::to_string(cap - GL_LIGHT0));
}

}  // namespace

extern "C" {

// C linkage keeps the plain symbol name, which lets the engine's calls resolve here. A call that
// gives the context up counts just like one that binds it.
Bool glXMakeCurrent(Display* display, GLXDrawable drawable, GLXContext context) {
  static const auto next = Next<Bool (*)(Display*, GLXDrawable, GLXContext)>("glXMakeCurrent");
  if (Recorded().counting) ++Recorded().makeCurrent;
  return next(display, drawable, context);
}

// The light and the values are not stored, so a test sees which parameters were sent and in what
// order, but not for which light.
void glLightfv(GLenum light, GLenum parameter, const GLfloat* values) {
  static const auto next = Next<void (*)(GLenum, GLenum, const GLfloat*)>("glLightfv");
  if (Recorded().counting) Recorded().lightParameters.push_back(parameter);
  next(light, parameter, values);
}

// Scalar parameters go into the same list as the vectors from glLightfv, which keeps the order
// across both functions.
void glLightf(GLenum light, GLenum parameter, GLfloat value) {
  static const auto next = Next<void (*)(GLenum, GLenum, GLfloat)>("glLightf");
  if (Recorded().counting) Recorded().lightParameters.push_back(parameter);
  next(light, parameter, value);
}

void glEnable(GLenum cap) {
  static const auto next = Next<void (*)(GLenum)>("glEnable");
  RecordSwitch(cap, '+');
  next(cap);
}

void glDisable(GLenum cap) {
  static const auto next = Next<void (*)(GLenum)>("glDisable");
  RecordSwitch(cap, '-');
  next(cap);
}

}  // extern "C"

namespace {

// Counts the calls of its lifetime.
class TCounting {
public:
  TCounting() {
    // The reset comes first because it also sets counting back to false; after the next line it
    // would switch the recording off again.
    Recorded() = {};
    Recorded().counting = true;
  }
  // Only the flag is cleared. The counts and lists stay, which is why the tests put their
  // expectations after the closing brace of the counting block.
  ~TCounting() { Recorded().counting = false; }
  TCounting(const TCounting&) = delete;
  TCounting& operator=(const TCounting&) = delete;
};

// Everything OpenGL holds for the eight lights, as glGetLight and glIsEnabled tell it.
struct TLightState {
  // Each light takes 26 numbers: 1 for its switch, 5 vectors of 4 and 5 scalars. Light n starts at
  // index 26 * n, and the eight lights make 208, which helps to place a mismatch.
  std::vector<float> values;
  // The comparison is exact, without a tolerance: both sides come from the same OpenGL context,
  // and the cached send must leave the very same numbers.
  bool operator==(const TLightState&) const = default;
};

// A context must be current on the calling thread, so callers go through WithBufferContext.
TLightState ReadLights() {
  static constexpr GLenum kVectors[] = {GL_POSITION, GL_SPOT_DIRECTION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR};
  static constexpr GLenum kScalars[] = {GL_SPOT_EXPONENT, GL_SPOT_CUTOFF, GL_CONSTANT_ATTENUATION,
                                        GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION};
  TLightState state;
  for (GLenum light = GL_LIGHT0; light < GL_LIGHT0 + 8; ++light) {
    state.values.push_back(glIsEnabled(light) ? 1.0f : 0.0f);
    for (GLenum what : kVectors) {
      // GL_SPOT_DIRECTION fills three components only. The zero start gives the fourth a fixed
      // value, so two readings can be compared.
      GLfloat v[4] = {};
      glGetLightfv(light, what, v);
      state.values.insert(state.values.end(), v, v + 4);
    }
    for (GLenum what : kScalars) {
      GLfloat v = 0.0f;
      glGetLightfv(light, what, &v);
      state.values.push_back(v);
    }
  }
  return state;
}

// The demo's arrangement: a camera at (7, 4, 3) aimed at (2, 0, 1), a light at (7, 15, 3)
// with a cut-off of 180, on a buffer whose frames alone make its context current.
class FrameCallsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here skips the test body, but TearDown still runs, with the smart pointers
    // empty.
    if (display_ == nullptr) GTEST_FAIL() << "no X display";
    owner_ = std::make_unique<TComponent>(nullptr);
    scene_ = new TGLScene(owner_.get());
    camera_ = new TGLCamera(owner_.get());
    scene_->CameraRoot()->AddChild(camera_);
    auto* target = scene_->ObjectRoot()->NewChild<TGLDummyCube>();
    target->Position()->SetPoint(2.0f, 0.0f, 1.0f);
    camera_->Position()->SetPoint(7.0f, 4.0f, 3.0f);
    camera_->SetTargetObject(target);
    light_ = scene_->ObjectRoot()->NewChild<TGLLightSource>();
    light_->Position()->SetPoint(7.0f, 15.0f, 3.0f);
    // In OpenGL a cut-off of 180 means no cone at all, so the first frame sends neither the spot
    // direction nor the exponent.
    light_->SetSpotCutOff(180.0f);
    buffer_ = MakeBuffer(clRed);
    gl_ = std::make_unique<TBufferGL>(*buffer_, 32, 24, TBufferGL::NotCurrent);
    WB_REQUIRE_GL(*gl_);
  }

  void TearDown() override {
    Recorded().counting = false;
    // The context goes before the buffer it was made for, and the buffer before the component it
    // was constructed with.
    gl_.reset();
    buffer_.reset();
    owner_.reset();
  }

  std::unique_ptr<TGLSceneBuffer> MakeBuffer(TColor background) {
    auto buffer = std::make_unique<TGLSceneBuffer>(owner_.get());
    buffer->SetBackgroundColor(background);
    buffer->SetCamera(camera_);
    return buffer;
  }

  // The lights as the last frame left them in the buffer's context, and as the full send
  // (every parameter of every light, no cache) leaves them under the same camera.
  static void ExpectLightsAsAFullSendLeavesThem(TGLSceneBuffer& buffer, TGLScene& scene) {
    WithBufferContext(buffer, [&] {
      // This reading has to come before ApplyLights, which overwrites the state under test.
      const TLightState afterFrame = ReadLights();
      glMatrixMode(GL_MODELVIEW);
      // OpenGL transforms a light's position by the model-view matrix in force when it is sent.
      // Without the frame's own matrix the full send would place the lights elsewhere and the
      // comparison would fail for no fault of the cache.
      glLoadMatrixf(buffer.ModelViewMatrix().Data());
      scene.ApplyLights(8);
      EXPECT_EQ(afterFrame, ReadLights());
    });
  }

  Display* const display_ = SharedTestDisplay();
  std::unique_ptr<TComponent> owner_;
  TGLScene* scene_ = nullptr;
  TGLCamera* camera_ = nullptr;
  TGLLightSource* light_ = nullptr;
  std::unique_ptr<TGLSceneBuffer> buffer_;
  std::unique_ptr<TBufferGL> gl_;
};

void ExpectSameVector(const TVector4f& actual, const TVector4f& expected) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(actual[i], expected[i]) << "component " << i;
}

GLXContext NativeContext(TGLSceneBuffer& buffer) {
  // The reference cast throws std::bad_cast if the buffer runs on another kind of context, instead
  // of yielding a null pointer.
  return dynamic_cast<TGLGLXContext&>(*buffer.RenderingContext()).RC();
}

// ---------------------------------------------------------------------------------------

struct TLightChange {
  const char* name;
  std::function<void(TGLLightSource&, TGLCamera&)> change;
  // Both lists are compared whole, so an extra, a missing or a reordered call fails the case.
  std::vector<GLenum> sent;
  std::vector<std::string> switches;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const TLightChange& change, std::ostream* os) { *os << change.name; }

// The rows hold the smallest send for each change, counted from the fixture's light. SpotCone
// needs three parameters because the earlier frames, at 180, sent the cut-off alone; SwitchedOff
// needs a glDisable and no parameter.
const TLightChange cLightChanges[] = {
    {"Nothing", [](TGLLightSource&, TGLCamera&) {}, {}, {}},
    {"DiffuseColour",
     [](TGLLightSource& l, TGLCamera&) { l.Diffuse()->SetColorVector({0.5f, 0.25f, 1.0f, 1.0f}); },
     {GL_DIFFUSE},
     {}},
    {"LinearAttenuation", [](TGLLightSource& l, TGLCamera&) { l.SetLinearAttenuation(0.5f); },
     {GL_LINEAR_ATTENUATION},
     {}},
    {"LightMoved", [](TGLLightSource& l, TGLCamera&) { l.Position()->SetPoint(1.0f, 2.0f, 3.0f); },
     {GL_POSITION},
     {}},
    // The position is kept in eye coordinates: a new view places it again.
    {"CameraMoved", [](TGLLightSource&, TGLCamera& c) { c.Position()->SetPoint(6.0f, 5.0f, 2.0f); },
     {GL_POSITION},
     {}},
    {"SpotCone", [](TGLLightSource& l, TGLCamera&) { l.SetSpotCutOff(45.0f); },
     {GL_SPOT_DIRECTION, GL_SPOT_EXPONENT, GL_SPOT_CUTOFF},
     {}},
    {"ParallelStyle", [](TGLLightSource& l, TGLCamera&) { l.SetLightStyle(lsParallel); },
     {GL_POSITION},
     {}},
    {"SwitchedOff", [](TGLLightSource& l, TGLCamera&) { l.SetShining(false); }, {}, {"-0"}},
};

class FrameLightCalls : public FrameCallsTest, public ::testing::WithParamInterface<TLightChange> {};

TEST_P(FrameLightCalls, AFrameSendsOnlyWhatChangedAndLeavesTheLightsAsAFullSend) {
  buffer_->Render();
  // The first frame sends everything; the second shows that the counted one starts from a settled
  // state.
  buffer_->Render();
  {
    TCounting counting;
    // The change is made while counting, so a setter that called OpenGL itself would show up in
    // the lists as well.
    GetParam().change(*light_, *camera_);
    buffer_->Render();
  }
  EXPECT_EQ(Recorded().makeCurrent, 0) << "the context stayed current since the last frame";
  EXPECT_EQ(Recorded().lightParameters, GetParam().sent);
  EXPECT_EQ(Recorded().lightSwitches, GetParam().switches);
  ExpectLightsAsAFullSendLeavesThem(*buffer_, *scene_);
}

// The row's name becomes part of the test's name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Changes, FrameLightCalls, ::testing::ValuesIn(cLightChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameCallsTest, TheFirstFrameSendsEveryLightAndSwitchesTheOthersOff) {
  {
    TCounting counting;
    buffer_->Render();
  }
  EXPECT_EQ(Recorded().lightParameters,
            (std::vector<GLenum>{GL_POSITION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_SPOT_CUTOFF,
                                 GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION}));
  EXPECT_EQ(Recorded().lightSwitches, (std::vector<std::string>{"+0", "-1", "-2", "-3", "-4", "-5", "-6", "-7"}));
  ExpectLightsAsAFullSendLeavesThem(*buffer_, *scene_);
}

TEST_F(FrameCallsTest, TheContextStaysCurrentUntilReleasedOrDestroyed) {
  buffer_->Render();
  {
    TCounting counting;
    buffer_->Render();
  }
  EXPECT_EQ(Recorded().makeCurrent, 0);
  // The engine's idea of a current context and GLX's differ here on purpose: the frame has ended
  // for the engine, while the thread keeps the native context bound for the next one.
  EXPECT_EQ(CurrentContext(), nullptr) << "no longer the engine's current context";
  EXPECT_EQ(glXGetCurrentContext(), NativeContext(*buffer_));
  EXPECT_FALSE(buffer_->RenderingContext()->Active());

  ReleaseIdleContext();
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  {
    TCounting counting;
    buffer_->Render();
  }
  // Exactly one call: the frame binds the context and leaves it bound. Giving it up at the end
  // would make a second call.
  EXPECT_EQ(Recorded().makeCurrent, 1);
  ExpectSameVector(ReadBackPixel(*buffer_, 4, 4), {1.0f, 0.0f, 0.0f, 1.0f});

  // Switched off: the next frame gives the thread back at its end.
  buffer_->RenderingContext()->SetStaysCurrentWhenIdle(false);
  // The setter takes effect at once on an idle context, before another frame is drawn.
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  buffer_->Render();
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  buffer_->RenderingContext()->SetStaysCurrentWhenIdle(true);

  buffer_->Render();
  // Asserted so that the null context after the reset below is known to come from the destruction.
  ASSERT_EQ(glXGetCurrentContext(), NativeContext(*buffer_));
  gl_.reset();  // destroys the buffer's context
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
}

TEST_F(FrameCallsTest, AContextMadeCurrentByTheProgramIsReplacedAtTheNextFrame) {
  buffer_->Render();
  // The program's own context, outside the engine, made current on the buffer's window.
  XWindowAttributes attributes{};
  // The program's context is made with the window's own visual, since GLX refuses to bind a
  // context to a drawable that does not match it.
  ASSERT_TRUE(XGetWindowAttributes(display_, gl_->WindowId(), &attributes));
  XVisualInfo wanted{};
  wanted.visualid = XVisualIDFromVisual(attributes.visual);
  int count = 0;
  XVisualInfo* visual = XGetVisualInfo(display_, VisualIDMask, &wanted, &count);
  ASSERT_NE(visual, nullptr);
  GLXContext own = glXCreateContext(display_, visual, nullptr, True);
  XFree(visual);
  ASSERT_NE(own, nullptr);
  // This goes through the counting wrapper too, but outside a TCounting, so it does not add to the
  // one call expected below.
  ASSERT_TRUE(glXMakeCurrent(display_, gl_->WindowId(), own));
  {
    TCounting counting;
    buffer_->Render();
  }
  // The engine has to notice that the thread's context is no longer its own. Had it trusted its
  // memory of the last frame, the count would be 0 and the picture would land in the program's
  // context.
  EXPECT_EQ(Recorded().makeCurrent, 1);
  EXPECT_EQ(glXGetCurrentContext(), NativeContext(*buffer_));
  ExpectSameVector(ReadBackPixel(*buffer_, 4, 4), {1.0f, 0.0f, 0.0f, 1.0f});
  glXDestroyContext(display_, own);
}

TEST_F(FrameCallsTest, TwoBuffersOfOneSceneEachDrawTheirPictureWithTheLightsInTheirContext) {
  auto second = MakeBuffer(clBlue);
  // Declared after the buffer, so it is destroyed first, in the order TearDown follows.
  TBufferGL secondGL(*second, 24, 16, TBufferGL::NotCurrent);
  WB_REQUIRE_GL(secondGL);
  const TVector4f red{1.0f, 0.0f, 0.0f, 1.0f}, blue{0.0f, 0.0f, 1.0f, 1.0f};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "light as made" : "light changed");
    // Both contexts already hold the old colour. A single "changed" mark cleared by the first
    // buffer's frame would leave the second with the old light.
    if (round == 1) light_->Diffuse()->SetColorVector({0.25f, 0.5f, 0.75f, 1.0f});
    // The buffers alternate, so every frame takes the thread over from the other buffer's context;
    // the second pass does so with the lights already sent once in each.
    for (int frame = 0; frame < 2; ++frame) {
      buffer_->Render();
      EXPECT_EQ(glXGetCurrentContext(), NativeContext(*buffer_));
      second->Render();
      EXPECT_EQ(glXGetCurrentContext(), NativeContext(*second));
    }
    ExpectSameVector(ReadBackPixel(*buffer_, 2, 2), red);
    ExpectSameVector(ReadBackPixel(*second, 2, 2), blue);
    for (TGLSceneBuffer* buffer : {buffer_.get(), second.get()}) {
      WithBufferContext(*buffer, [&] {
        TVector4f diffuse;
        glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse.Data());
        ExpectSameVector(diffuse, light_->Diffuse()->ColorVector());
      });
      ExpectLightsAsAFullSendLeavesThem(*buffer, *scene_);
    }
  }
}

}  // namespace
