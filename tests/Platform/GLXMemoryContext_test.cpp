// Memory contexts of the GLX context class: pbuffers on the GLX 1.3 and SGIX interfaces,
// their configuration choice, activation, sharing with window contexts and destruction.
// gtest first: Xlib defines a None macro that clashes with gtest internals.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>

#include "Base/OpenGL1x.h"
#include "Framework/XErrorTrap.h"
#include "GLTestKit.h"
#include "Platform/GLGLXContext.h"
#include "Platform/GLXPbuffer.h"
#include "SceneBufferTestKit.h"
#include "CaseNames.h"
#include "ValuePrinters.h"
#include "TestDisplay.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

// In the enumeration's namespace, for argument-dependent lookup.
namespace WaterBasin {
// An enumerator falls out through its own return, so only a value outside the three reaches the
// last line and prints as its number, for example TGLXPbufferPath(7).
inline void PrintTo(TGLXPbufferPath path, std::ostream* os) {
  switch (path) {
    case TGLXPbufferPath::Unavailable: *os << "Unavailable"; return;
    case TGLXPbufferPath::Core: *os << "Core"; return;
    case TGLXPbufferPath::SGIX: *os << "SGIX"; return;
  }
  *os << "TGLXPbufferPath(" << static_cast<int>(path) << ")";
}
}  // namespace WaterBasin

namespace {

using TPixel = std::array<GLubyte, 4>;

// The colour at (x, y) from the bottom left of the current read buffer.
TPixel ReadPixel(int x, int y) {
  // One RGBA pixel of unsigned bytes is exactly the four bytes the array holds, so glReadPixels
  // cannot write past it.
  TPixel p{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

// Turns an action into a string that tests can compare: the message of a raised Exception, or "no
// error" when the action returns normally, so a missing error shows up as a readable mismatch.
// Other exception types pass through and fail the test.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no error";
}

// The display's own configurations, chosen through the interface the test names.
class TPathChooser : public TGLXDisplayChooser {
public:
  TPathChooser(Display* display, TGLXPbufferPath path)
      : TGLXDisplayChooser(display, DefaultScreen(display)), path_(path) {}
  // Only the answer about the interface is replaced. The configuration queries still go through
  // the base class to the display's default screen.
  TGLXPbufferPath PbufferPath() override { return path_; }

private:
  TGLXPbufferPath path_;
};

// Records the extended queries and answers none of them.
class TQueryLog : public TGLXConfigChooser {
public:
  explicit TQueryLog(TGLXPbufferPath path) : path_(path) {}
  std::vector<TGLXConfigInfo> ChooseFBConfigs(const std::vector<int>& attribs, int) override {
    std::map<int, int> query;
    // The attributes come as a flat list of name and value pairs. The bound i + 1 < size skips a
    // lone terminator at the end: with five entries the loop reads pairs at 0 and 2 and stops at
    // 4. A repeated name keeps its last value.
    for (std::size_t i = 0; i + 1 < attribs.size(); i += 2) query[attribs[i]] = attribs[i + 1];
    queries.push_back(query);
    // An empty answer means no match, which drives the caller on to its next fallback, so the log
    // ends up holding the whole chain.
    return {};
  }
  TGLXVisualAnswer ChooseVisual(const std::vector<int>&) override { return {}; }
  TGLXPbufferPath PbufferPath() override { return path_; }

  std::vector<std::map<int, int>> queries;

private:
  TGLXPbufferPath path_;
};

class GLXMemoryContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here keeps gtest from running the test body, so the tests can use display_
    // without checking it again.
    if (!display_) GTEST_FAIL() << "no X display";
    SharedTestDisplay();  // keeps the GL driver loaded for the leak checker
  }
  // Each test has to balance its Activate and Deactivate calls; a context left current would carry
  // over into the next test of the same process.
  void TearDown() override { EXPECT_EQ(CurrentContext(), nullptr); }

  // A memory context of width x height on the test display, through `path`.
  std::unique_ptr<TGLGLXContext> MakeMemoryContext(
      int width, int height, TGLXPbufferPath path = TGLXPbufferPath::Core,
      const std::function<void(TGLGLXContext&)>& configure = {}) {
    auto context = std::make_unique<TGLGLXContext>();
    context->SetDepthBits(24);
    // The callback runs after the default depth is set, so it can override it, and before
    // creation, because the settings are inputs to the choice of configuration. The chooser is set
    // last and replaces one the callback may have installed.
    if (configure) configure(*context);
    context->SetConfigChooser(std::make_unique<TPathChooser>(display_, path));
    // The device names only the display. Its drawable is 0 because the context makes a pbuffer of
    // its own to draw into.
    context->CreateMemoryContext({display_, 0}, width, height);
    return context;
  }

  Display* const display_ = SharedTestDisplay();
};

// ---------------------------------------------------------------------------------------
// Which interface a display offers

TEST(GLXPbufferPath, CoreFromGLX13ElseTheSGIXPairElseNone) {
  struct Case {
    bool glx13, sgixPbuffer, sgixFbconfig;
    TGLXPbufferPath expected;
  };
  const Case cases[] = {
      {true, false, false, TGLXPbufferPath::Core},
      {true, true, true, TGLXPbufferPath::Core},
      {false, true, true, TGLXPbufferPath::SGIX},
      {false, true, false, TGLXPbufferPath::Unavailable},
      {false, false, true, TGLXPbufferPath::Unavailable},
      {false, false, false, TGLXPbufferPath::Unavailable},
  };
  // The extension flags are globals that other tests in the process also read, so they are saved
  // here and put back at the end. The loop uses EXPECT, which does not return early, so the
  // restoring lines are reached even when a row fails.
  const bool saved[] = {GLX_VERSION_1_3, GLX_SGIX_pbuffer, GLX_SGIX_fbconfig};
  // Checked before the flags change, since a failing ASSERT returns at once and would skip the
  // restoring lines.
  ASSERT_TRUE(GLXSGIXEntryPoints().Complete()) << "the test library exports the SGIX calls";
  for (const auto& k : cases) {
    GLX_VERSION_1_3 = k.glx13;
    GLX_SGIX_pbuffer = k.sgixPbuffer;
    GLX_SGIX_fbconfig = k.sgixFbconfig;
    EXPECT_EQ(AvailablePbufferPath(), k.expected)
        << "1.3 " << k.glx13 << " pbuffer " << k.sgixPbuffer << " fbconfig " << k.sgixFbconfig;
  }
  GLX_VERSION_1_3 = saved[0];
  GLX_SGIX_pbuffer = saved[1];
  GLX_SGIX_fbconfig = saved[2];
}

// ---------------------------------------------------------------------------------------
// The configuration query

TEST(GLXPbufferConfiguration, AsksForPbuffersWithTheWindowFallbackChain) {
  TGLGLXContext c;
  c.SetColorBits(24);
  c.SetDepthBits(24);
  c.SetOptions({ctxDoubleBuffered});
  TQueryLog log(TGLXPbufferPath::Core);
  // rfind with start position 0 can match only at the very beginning, so a result of 0 means
  // "starts with". The log never offers a configuration, so the call must end in this error after
  // trying each fallback.
  EXPECT_EQ(MessageOf([&] { c.ChoosePbufferConfiguration(log); }).rfind("OS Error : ", 0), 0u);
  // Depth 16, colour 16, then without the caveat: the chain of the window path.
  ASSERT_EQ(log.queries.size(), 4u);
  // at() throws for an absent key, so these lines also prove that every step of the chain states
  // the three attributes explicitly.
  for (const auto& q : log.queries) {
    EXPECT_EQ(q.at(GLX_DRAWABLE_TYPE), GLX_PBUFFER_BIT);
    EXPECT_EQ(q.at(GLX_DOUBLEBUFFER), True);
    EXPECT_EQ(q.at(GLX_STEREO), False);
  }
  EXPECT_EQ(log.queries[0].at(GLX_DEPTH_SIZE), 24);
  EXPECT_EQ(log.queries[1].at(GLX_DEPTH_SIZE), 16);
  // A red size of 5 is the share of one channel in 16-bit colour, down from the 24 bits asked for.
  EXPECT_EQ(log.queries[2].at(GLX_RED_SIZE), 5);
  EXPECT_EQ(log.queries[3].count(GLX_CONFIG_CAVEAT), 0u);
}

// ---------------------------------------------------------------------------------------
// Real pbuffers under Xvfb

class GLXMemoryContextPaths : public GLXMemoryContextTest,
                              public ::testing::WithParamInterface<TGLXPbufferPath> {};

TEST_P(GLXMemoryContextPaths, DrawsIntoAPbufferOfTheGivenSize) {
  // The stencil request is added to the 24 depth bits the helper sets, so both sizes can be
  // checked on the finished context below.
  auto c = MakeMemoryContext(40, 24, GetParam(), [](TGLGLXContext& ctx) {
    ctx.SetStencilBits(8);
  });
  ASSERT_TRUE(c->IsValid());
  EXPECT_EQ(c->PbufferPath(), GetParam());
  ASSERT_NE(c->Pbuffer(), 0u);
  EXPECT_EQ(c->OutputDevice(), (TGLOutputDevice{display_, c->Pbuffer()}));
  EXPECT_EQ(c->SharedContexts().size(), 1u);
  c->Activate();
  EXPECT_EQ(glXGetCurrentContext(), c->RC());
  EXPECT_EQ(glXGetCurrentDrawable(), c->Pbuffer());
  GLint viewport[4] = {}, depth = 0, stencil = 0;
  glGetIntegerv(GL_VIEWPORT, viewport);  // starts as the drawable's size
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_EQ(viewport[2], 40);
  EXPECT_EQ(viewport[3], 24);
  EXPECT_GE(depth, 24);
  EXPECT_GE(stencil, 8);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  // The scissor box limits the second clear to the top right pixel, 39 = 40 - 1 and 23 = 24 - 1.
  // Reading blue there and red at (0, 0) shows that the buffer really spans the whole requested
  // size. Both clears use alpha 1, which reads back as 255 even from a buffer that stores no
  // alpha.
  glScissor(39, 23, 1, 1);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  EXPECT_EQ(ReadPixel(0, 0), (TPixel{255, 0, 0, 255}));
  EXPECT_EQ(ReadPixel(39, 23), (TPixel{0, 0, 255, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  c->Deactivate();
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(CoreAndSGIX, GLXMemoryContextPaths,
                         ::testing::Values(TGLXPbufferPath::Core, TGLXPbufferPath::SGIX),
                         PrintedCaseName());

TEST_F(GLXMemoryContextTest, ActivationsNestAndAlternateWithAWindowContext) {
  auto memory = MakeMemoryContext(16, 16);
  TGLXTestContext<> window;
  memory->Activate();
  // Activations are counted: after two of them the first Deactivate leaves the context current,
  // and only the second one releases it.
  memory->Activate();
  memory->Deactivate();
  EXPECT_EQ(CurrentContext(), memory.get());
  EXPECT_EQ(glXGetCurrentDrawable(), memory->Pbuffer());
  memory->Deactivate();
  EXPECT_EQ(CurrentContext(), nullptr);
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  window->Activate();
  EXPECT_EQ(glXGetCurrentDrawable(), window.window->Get());
  window->Deactivate();
  memory->Activate();
  EXPECT_EQ(glXGetCurrentContext(), memory->RC());
  memory->Deactivate();
}

TEST_F(GLXMemoryContextTest, SharesListsWithAWindowContextBothWays) {
  // A window context lends its name space to a memory context made afterwards...
  TGLXTestContext<> window;
  auto memory = MakeMemoryContext(16, 16);
  // GLX fixes the shared name space when a context is created, so an existing context can join a
  // group only by being made again. The old handle is kept to show that this happened.
  const GLXContext before = memory->RC();
  window->ShareLists(memory.get());
  EXPECT_NE(memory->RC(), before);  // made again in the window context's name space
  EXPECT_EQ(memory->SharedContexts(), window->SharedContexts());
  TGLListHandle list;
  TGLTextureHandle texture;
  window->Activate();
  list.AllocateHandle();
  glNewList(list.Handle(), GL_COMPILE);
  glEndList();
  texture.AllocateHandle();
  // A generated texture name becomes a texture only when it is first bound. Without this bind
  // glIsTexture would answer false in both contexts.
  glBindTexture(GL_TEXTURE_2D, texture.Handle());
  glBindTexture(GL_TEXTURE_2D, 0);
  window->Deactivate();
  memory->Activate();
  EXPECT_TRUE(glIsList(list.Handle()));
  EXPECT_TRUE(glIsTexture(texture.Handle()));
  memory->Deactivate();

  // ...and a memory context that joins the group before it is created is created in it.
  TGLGLXContext late;
  late.SetDepthBits(16);
  window->ShareLists(&late);
  late.CreateMemoryContext({display_, 0}, 8, 8);
  late.Activate();
  EXPECT_TRUE(glIsList(list.Handle()));
  late.Deactivate();
  // The group now holds the window context, the first memory context and this one.
  EXPECT_EQ(late.SharedContexts().size(), 3u);
  late.DestroyContext();
}

TEST_F(GLXMemoryContextTest, DestructionReleasesThePbufferAndHandsNamesToTheGroup) {
  TGLXTestContext<> window;
  auto memory = MakeMemoryContext(16, 16);
  window->ShareLists(memory.get());
  TGLListHandle list;
  memory->Activate();
  // Allocated while the memory context is current, so the handle belongs to that context until it
  // is destroyed.
  list.AllocateHandle();
  memory->Deactivate();
  // Kept now because Pbuffer() returns 0 after the destruction, and the server is asked about the
  // old id further down.
  const GLXDrawable pbuffer = memory->Pbuffer();

  memory->DestroyContext();
  EXPECT_FALSE(memory->IsValid());
  EXPECT_EQ(memory->Pbuffer(), 0u);
  EXPECT_EQ(memory->OutputDevice(), TGLOutputDevice{});
  // The list now belongs to the window context and is still a list there.
  EXPECT_EQ(list.RenderingContext(), window.context.get());
  window->Activate();
  EXPECT_TRUE(glIsList(list.Handle()));
  window->Deactivate();
  // The server no longer knows the pbuffer.
  {
    // Querying a destroyed drawable raises an X error, and Xlib's default handler would end the
    // program. The trap collects it instead, and Sync is called before judging because X errors
    // can arrive later than the call that caused them.
    TXErrorTrap trap(display_);
    unsigned int width = 0;
    glXQueryDrawable(display_, pbuffer, GLX_WIDTH, &width);
    EXPECT_NE(trap.Sync(), 0) << "the pbuffer still exists";
  }
  // Made again, on a new pbuffer.
  memory->CreateMemoryContext({display_, 0}, 4, 4);
  EXPECT_TRUE(memory->IsValid());
  EXPECT_NE(memory->Pbuffer(), 0u);
}

TEST_F(GLXMemoryContextTest, WithoutADisplayItOpensAConnectionOfItsOwn) {
  // No application exists in this test program.
  TGLGLXContext c;
  c.SetDepthBits(16);
  c.CreateMemoryContext({}, 8, 8);
  ASSERT_TRUE(c.IsValid());
  Display* own = XDisplayOf(c.OutputDevice());
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, display_);
  c.Activate();
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(ReadPixel(7, 7), (TPixel{0, 0, 255, 255}));
  c.Deactivate();
  // Name spaces are not shared across connections.
  TGLXTestContext<> window;
  EXPECT_EQ(MessageOf([&] { window->ShareLists(&c); }),
            "Cannot share lists between contexts of different display connections");
  c.DestroyContext();  // closes the connection after the pbuffer
  EXPECT_FALSE(c.IsValid());
}

TEST_F(GLXMemoryContextTest, RefusalsAreClearAndLeaveNoContext) {
  struct Case {
    const char* name;
    std::function<void(TGLGLXContext&)> configure;
    int width, height;
    std::string message;  // a prefix for OS errors
  };
  const Case cases[] = {
      {"no pbuffers", [](TGLGLXContext& c) {
         // The log serves here only for its answer about the interface: Unavailable has to be
         // refused with the message that names the needed GLX features. The "no configuration" row
         // uses the same class with Core, so it gets as far as the query and fails on the empty
         // answer.
         c.SetConfigChooser(std::make_unique<TQueryLog>(TGLXPbufferPath::Unavailable));
       },
       8, 8,
       "Memory contexts need pbuffers: this display's GLX offers neither version 1.3 nor "
       "GLX_SGIX_pbuffer with GLX_SGIX_fbconfig"},
      {"visuals only", [](TGLGLXContext& c) { c.SetLegacyFormatOnly(true); }, 8, 8,
       "Memory contexts need framebuffer configurations, and LegacyFormatOnly allows only "
       "visuals"},
      {"no configuration", [](TGLGLXContext& c) {
         c.SetConfigChooser(std::make_unique<TQueryLog>(TGLXPbufferPath::Core));
       },
       8, 8, "OS Error : no GLX framebuffer configuration for pbuffers fits the request"},
      {"zero width", {}, 0, 8, "Invalid memory context size 0 x 8"},
      {"negative height", {}, 8, -3, "Invalid memory context size 8 x -3"},
      {"beyond the server's limit", {}, 1 << 20, 1 << 20, "OS Error : "},
  };
  for (const auto& k : cases) {
    TGLGLXContext c;
    // Rows without a callback hold an empty std::function, and calling one throws
    // std::bad_function_call.
    if (k.configure) k.configure(c);
    const std::string message =
        MessageOf([&] { c.CreateMemoryContext({display_, 0}, k.width, k.height); });
    // Each message is compared as a prefix, so the oversized row, 1048576 pixels on each side,
    // need not fix the text after "OS Error : ". A creation that wrongly succeeds yields "no
    // error", which matches none of the rows.
    EXPECT_EQ(message.rfind(k.message, 0), 0u) << k.name << ": " << message;
    EXPECT_FALSE(c.IsValid()) << k.name;
    EXPECT_EQ(c.Pbuffer(), 0u) << k.name;
  }
}

}  // namespace
