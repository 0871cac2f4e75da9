// gtest first: Xlib defines a None macro that clashes with gtest internals.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "Platform/GLGLXContext.h"
#include "GLTestKit.h"
#include "Base/OpenGL1x.h"
#include "Framework/WindowDestroyNotice.h"
#include "CaseNames.h"
#include "ValuePrinters.h"
#include "TestDisplay.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// ---------------------------------------------------------------------------------------
// A recorded list of configurations, matched as glXChooseFBConfig matches them (sizes are
// minimums, Booleans and the caveat exact), in the recorded order.

struct TRecordedConfig {
  // Comes back as ConfigID, and as the visual 0x100 + id, so a test can tell which entry was
  // taken: id 7 is reported with visual 0x107.
  int id;
  // Excludes the entry only when the query asks for GLX_CONFIG_CAVEAT equal to GLX_NONE; a query
  // without that attribute accepts slow entries too.
  bool slow = false;
  int rgb = 8;  // bits per colour channel
  int alpha = 0;
  int depth = 24;
  int stencil = 0;
  int accum = 0;  // bits per accumulation channel
  int sampleBuffers = 0;
  int samples = 0;
  bool doubleBuffer = true;
};

// Answers from memory in place of a driver and keeps each query as an attribute-to-value map.
// Tests can then count the attempts and check single attributes without depending on their order
// in the list.
class TRecordedChooser : public TGLXConfigChooser {
public:
  explicit TRecordedChooser(std::vector<TRecordedConfig> configs) : configs_(std::move(configs)) {}

  // Unpacks the flat list into a map, records it before any matching so that failed attempts are
  // counted too, then returns the matching entries in recorded order, cut off at maximum.
  std::vector<TGLXConfigInfo> ChooseFBConfigs(const std::vector<int>& attribs,
                                              int maximum) override {
    std::map<int, int> query;
    // Each attribute takes two slots and the closing 0 one, so a well-formed list has an odd
    // length: {1, 2, 0} has 3.
    EXPECT_EQ(attribs.size() % 2, 1u) << "pairs followed by one terminator";
    EXPECT_EQ(attribs.back(), 0);
    // The bound i + 1 leaves the terminator out: with 3 elements only i = 0 is visited, since 2 +
    // 1 is not below 3.
    for (std::size_t i = 0; i + 1 < attribs.size(); i += 2) query[attribs[i]] = attribs[i + 1];
    fbQueries.push_back(query);
    std::vector<TGLXConfigInfo> result;
    for (const auto& c : configs_) {
      if (Matches(c, query) && static_cast<int>(result.size()) < maximum)
        result.push_back({nullptr, c.id, static_cast<VisualID>(0x100 + c.id), c.sampleBuffers});
    }
    return result;
  }

  // Records the query but does not match it against configs_: the answers are scripted by the test
  // and handed out in order, one for each call.
  TGLXVisualAnswer ChooseVisual(const std::vector<int>& attribs) override {
    std::map<int, int> query;
    for (std::size_t i = 0; i < attribs.size() && attribs[i] != 0;) {
      // In the glXChooseVisual list format these Booleans are requested by being present and carry
      // no value. They take one slot where the others take two; reading a value after them would
      // shift all later pairs.
      if (attribs[i] == GLX_RGBA || attribs[i] == GLX_DOUBLEBUFFER || attribs[i] == GLX_STEREO) {
        query[attribs[i]] = 1;
        ++i;
      } else {
        query[attribs[i]] = attribs[i + 1];
        i += 2;
      }
    }
    visualQueries.push_back(query);
    // Once the script has run out, further queries get a default answer; the query itself is
    // already recorded, so an extra attempt still shows in the count.
    if (visualAnswers.empty()) return {};
    const TGLXVisualAnswer answer = visualAnswers.front();
    visualAnswers.pop_front();
    return answer;
  }

  TGLXPbufferPath PbufferPath() override { return TGLXPbufferPath::Unavailable; }

  // In the order asked: element 0 is the first attempt, the last element the final fallback.
  std::vector<std::map<int, int>> fbQueries;
  std::vector<std::map<int, int>> visualQueries;
  std::deque<TGLXVisualAnswer> visualAnswers;

private:
  // An attribute missing from the query falls back to 0 and so excludes nothing. A request for
  // depth 32 rejects an entry of depth 24, while a request for depth 16 accepts it.
  static bool Matches(const TRecordedConfig& c, const std::map<int, int>& q) {
    auto at = [&](int key, int fallback) {
      auto it = q.find(key);
      return it == q.end() ? fallback : it->second;
    };
    if (q.count(GLX_CONFIG_CAVEAT) && at(GLX_CONFIG_CAVEAT, 0) == GLX_NONE && c.slow) return false;
    // Compared only when asked for, and as truth values, so any nonzero request means double
    // buffered.
    if (q.count(GLX_DOUBLEBUFFER) && (at(GLX_DOUBLEBUFFER, 0) != 0) != c.doubleBuffer)
      return false;
    // One rgb value stands for all three colour channels, and the accumulation size is compared
    // with the red request alone.
    return c.rgb >= at(GLX_RED_SIZE, 0) && c.rgb >= at(GLX_GREEN_SIZE, 0) &&
           c.rgb >= at(GLX_BLUE_SIZE, 0) && c.alpha >= at(GLX_ALPHA_SIZE, 0) &&
           c.depth >= at(GLX_DEPTH_SIZE, 0) && c.stencil >= at(GLX_STENCIL_SIZE, 0) &&
           c.accum >= at(GLX_ACCUM_RED_SIZE, 0) &&
           c.sampleBuffers >= at(GLX_SAMPLE_BUFFERS_ARB, 0) &&
           c.samples >= at(GLX_SAMPLES_ARB, 0);
  }

  std::vector<TRecordedConfig> configs_;
};

// The flags the choice reads; restored afterwards.
class FlagScope {
public:
  // The old values are saved in the initialiser list, before the body overwrites the globals.
  FlagScope(bool glxMultisample, bool glMultisample)
      : glx_(GLX_ARB_multisample), gl_(GL_ARB_multisample) {
    GLX_ARB_multisample = glxMultisample;
    GL_ARB_multisample = glMultisample;
  }
  // Runs on every way out of the scope, including the early return of a failed ASSERT, so one
  // test's flags do not reach the next.
  ~FlagScope() {
    GLX_ARB_multisample = glx_;
    GL_ARB_multisample = gl_;
  }

private:
  bool glx_, gl_;
};

// Tells an attribute that was not asked for from one asked for with the value 0; at() alone would
// throw on the first.
bool Has(const std::map<int, int>& q, int key) { return q.count(key) != 0; }

// ---------------------------------------------------------------------------------------
// Attribute list

TEST(GLXAttributeList, AddChangeDeleteClear) {
  TGLGLXContext c;
  // Even an empty list holds its terminating 0, so it can be passed on at any time.
  EXPECT_EQ(c.IntAttribs(), (std::vector<int>{0}));
  c.AddIntAttrib(1, 2);
  c.AddIntAttrib(3, 4);
  EXPECT_EQ(c.IntAttribs(), (std::vector<int>{1, 2, 3, 4, 0}));
  c.ChangeIntAttrib(3, 5);
  EXPECT_EQ(c.IntAttribs(), (std::vector<int>{1, 2, 3, 5, 0}));
  c.ChangeIntAttrib(2, 9);  // 2 is only a value: searched at attribute positions, so added
  EXPECT_EQ(c.IntAttribs(), (std::vector<int>{1, 2, 3, 5, 2, 9, 0}));
  // Removes attribute and value together: the pair 3, 5 goes and the later pair 2, 9 moves up.
  c.DeleteIntAttrib(3);
  EXPECT_EQ(c.IntAttribs(), (std::vector<int>{1, 2, 2, 9, 0}));
  c.DeleteIntAttrib(2);  // the pair whose attribute is 2, not the value 2
  EXPECT_EQ(c.IntAttribs(), (std::vector<int>{1, 2, 0}));
  // Deleting an attribute that is not in the list changes nothing.
  c.DeleteIntAttrib(42);
  EXPECT_EQ(c.IntAttribs(), (std::vector<int>{1, 2, 0}));
  c.ClearIntAttribs();
  EXPECT_EQ(c.IntAttribs(), (std::vector<int>{0}));
}

// ---------------------------------------------------------------------------------------
// The extended query and its fallbacks

TEST(GLXFallbackChain, FirstQueryAnsweredAsksOnce) {
  // Both flags are on, so the missing sample attributes checked at the end come from the
  // antialiasing setting and not from a missing extension.
  FlagScope flags(true, true);
  TGLGLXContext c;
  c.SetColorBits(24);
  c.SetDepthBits(24);
  c.SetStencilBits(8);
  TRecordedChooser chooser({{1, false, 8, 0, 24, 8}});
  const auto configs = c.ChooseFBConfigs(chooser);
  ASSERT_EQ(configs.size(), 1u);
  ASSERT_EQ(chooser.fbQueries.size(), 1u);
  const auto& q = chooser.fbQueries[0];
  EXPECT_EQ(q.at(GLX_CONFIG_CAVEAT), GLX_NONE);
  // 24 colour bits are asked for as 8 in each channel.
  EXPECT_EQ(q.at(GLX_RED_SIZE), 8);
  EXPECT_EQ(q.at(GLX_DEPTH_SIZE), 24);
  EXPECT_EQ(q.at(GLX_STENCIL_SIZE), 8);
  EXPECT_FALSE(Has(q, GLX_ALPHA_SIZE));  // zero requests are left out
  EXPECT_FALSE(Has(q, GLX_ACCUM_RED_SIZE));
  EXPECT_FALSE(Has(q, GLX_SAMPLE_BUFFERS_ARB));  // aaDefault asks nothing
}

TEST(GLXFallbackChain, DropsSamplesThenDepthThenColourThenAcceleration) {
  FlagScope flags(true, true);
  TGLGLXContext c;
  c.SetColorBits(24);
  c.SetDepthBits(24);
  c.SetAntiAliasing(aa4x);
  // Only a slow configuration exists: every accelerated query fails.
  TRecordedChooser chooser({{7, true, 8, 0, 24}});
  const auto configs = c.ChooseFBConfigs(chooser);
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0].ConfigID, 7);
  ASSERT_EQ(chooser.fbQueries.size(), 4u);
  const auto& q = chooser.fbQueries;
  EXPECT_EQ(q[0].at(GLX_SAMPLE_BUFFERS_ARB), 1);
  EXPECT_EQ(q[0].at(GLX_SAMPLES_ARB), 4);
  EXPECT_EQ(q[0].at(GLX_DEPTH_SIZE), 24);
  // second: samples removed, depth 16
  EXPECT_FALSE(Has(q[1], GLX_SAMPLE_BUFFERS_ARB));
  EXPECT_FALSE(Has(q[1], GLX_SAMPLES_ARB));
  EXPECT_EQ(q[1].at(GLX_DEPTH_SIZE), 16);
  EXPECT_EQ(q[1].at(GLX_RED_SIZE), 8);
  EXPECT_EQ(q[1].at(GLX_CONFIG_CAVEAT), GLX_NONE);
  // third: colour 16 (5 bits a channel), depth stays 16
  EXPECT_EQ(q[2].at(GLX_RED_SIZE), 5);
  EXPECT_EQ(q[2].at(GLX_BLUE_SIZE), 5);
  EXPECT_EQ(q[2].at(GLX_DEPTH_SIZE), 16);
  // last: colour and depth restored, acceleration dropped
  EXPECT_EQ(q[3].at(GLX_RED_SIZE), 8);
  EXPECT_EQ(q[3].at(GLX_DEPTH_SIZE), 24);
  EXPECT_FALSE(Has(q[3], GLX_CONFIG_CAVEAT));
}

TEST(GLXFallbackChain, Depth32TriesDepth24First) {
  FlagScope flags(false, false);
  TGLGLXContext c;
  c.SetDepthBits(32);
  // The depth of 24 fails the request for 32 and meets the second one for 24, so the chain ends
  // after two queries.
  TRecordedChooser chooser({{3, false, 8, 0, 24}});
  const auto configs = c.ChooseFBConfigs(chooser);
  ASSERT_EQ(chooser.fbQueries.size(), 2u);
  EXPECT_EQ(chooser.fbQueries[0].at(GLX_DEPTH_SIZE), 32);
  EXPECT_EQ(chooser.fbQueries[1].at(GLX_DEPTH_SIZE), 24);
  ASSERT_EQ(configs.size(), 1u);
}

TEST(GLXFallbackChain, NothingAtAllGivesAnEmptyListAfterTheLastQuery) {
  FlagScope flags(false, false);
  TGLGLXContext c;
  c.SetColorBits(16);
  c.SetDepthBits(16);
  // With no entries every query fails, which runs the chain to its end.
  TRecordedChooser chooser({});
  EXPECT_TRUE(c.ChooseFBConfigs(chooser).empty());
  // depth 16 is >= 24? no; colour 16 >= 24? no: straight to the last query
  ASSERT_EQ(chooser.fbQueries.size(), 2u);
  EXPECT_FALSE(Has(chooser.fbQueries[1], GLX_CONFIG_CAVEAT));
}

TEST(GLXFallbackChain, SampleAttributesNeedBothMultisampleFlags) {
  struct Case {
    bool glx, gl;
    TGLAntiAliasing aa;
    int sampleBuffers;  // -1: not asked
    int samples;        // -1: not asked
  };
  // aaNone asks explicitly for 0 sample buffers and gives no sample count, whereas aaDefault asks
  // for neither. With either flag off, even aa4x leaves both attributes out.
  const Case cases[] = {
      {true, true, aaNone, 0, -1},   {true, true, aa2x, 1, 2},      {true, true, aa2xHQ, 1, 2},
      {true, true, aa4xHQ, 1, 4},    {true, false, aa4x, -1, -1},   {false, true, aa4x, -1, -1},
      {true, true, aaDefault, -1, -1},
  };
  for (const auto& k : cases) {
    FlagScope flags(k.glx, k.gl);
    TGLGLXContext c;
    c.SetAntiAliasing(k.aa);
    // The first entry has one sample buffer with 4 samples, the second has none. The result is
    // ignored here, as only the first query is examined.
    TRecordedChooser chooser({{1, false, 8, 0, 24, 0, 0, 1, 4}, {2}});
    c.ChooseFBConfigs(chooser);
    const auto& q = chooser.fbQueries.at(0);
    // Maps a missing attribute to -1, which no row uses as a requested value, so it stays distinct
    // from an explicit 0.
    const int sb = Has(q, GLX_SAMPLE_BUFFERS_ARB) ? q.at(GLX_SAMPLE_BUFFERS_ARB) : -1;
    const int s = Has(q, GLX_SAMPLES_ARB) ? q.at(GLX_SAMPLES_ARB) : -1;
    EXPECT_EQ(sb, k.sampleBuffers) << "aa " << int(k.aa) << " flags " << k.glx << k.gl;
    EXPECT_EQ(s, k.samples) << "aa " << int(k.aa) << " flags " << k.glx << k.gl;
  }
}

// ---------------------------------------------------------------------------------------
// Which returned configuration is taken

TEST(GLXMultisampleChoice, NoneAndDefaultTakeTheFirstWithoutSampleBuffers) {
  struct Case {
    bool glxMultisample;
    TGLAntiAliasing aa;
    // One element for each returned configuration, in order, giving its number of sample buffers.
    std::vector<int> sampleBuffers;
    int expectedIndex;
  };
  // For {1, 1, 0, 0} with aaNone, indices 0 and 1 are passed over and 2 is taken. Without the GLX
  // flag, or with a multisampling mode, the first entry is taken whatever its sample buffers.
  const Case cases[] = {
      {true, aaNone, {1, 1, 0, 0}, 2},    {true, aaDefault, {1, 0, 0}, 1},
      {true, aaDefault, {0, 1}, 0},       {true, aaNone, {1, 1, 1}, 2},  // all: the last
      {false, aaNone, {1, 0}, 0},         {true, aa4x, {1, 0}, 0},
      {true, aa2xHQ, {0, 1}, 0},
  };
  for (const auto& k : cases) {
    // The GL flag stays on in every row, so only the GLX flag varies.
    FlagScope flags(k.glxMultisample, true);
    TGLGLXContext c;
    c.SetAntiAliasing(k.aa);
    std::vector<TGLXConfigInfo> configs;
    // The index doubles as ConfigID, so the configuration picked can be compared directly with
    // expectedIndex.
    for (std::size_t i = 0; i < k.sampleBuffers.size(); ++i)
      configs.push_back({nullptr, static_cast<int>(i), 0, k.sampleBuffers[i]});
    EXPECT_EQ(c.PickFBConfig(configs).ConfigID, k.expectedIndex)
        << "aa " << int(k.aa) << " flag " << k.glxMultisample;
  }
}

// ---------------------------------------------------------------------------------------
// The visual (descriptor) path

TEST(GLXDescriptorChain, PrefersHardwareVisuals) {
  struct Case {
    std::vector<TGLXVisualAnswer> answers;
    VisualID expected;  // 0: EOSError
    // How many times the chooser must have been asked: the search stops at the first hardware
    // visual and otherwise makes all three attempts.
    std::size_t queries;
  };
  // In the fourth row all three answers are software visuals, so the whole chain runs and then
  // returns to 0x21, the first one found, which also fits the original request best.
  const Case cases[] = {
      {{{0x21, true}}, 0x21, 1},                             // hardware at once
      {{{0x21, false}, {0x22, true}}, 0x22, 2},              // depth 16 finds hardware
      {{{0x21, false}, {0x22, false}, {0x23, true}}, 0x23, 3},  // colour 16 finds it
      {{{0x21, false}, {0x22, false}, {0x23, false}}, 0x21, 3},  // the first software one
      {{{0, false}, {0, false}, {0x23, true}}, 0x23, 3},
      {{{0, false}, {0, false}, {0, false}}, 0, 3},               // nothing: error
  };
  for (const auto& k : cases) {
    TGLGLXContext c;
    c.SetColorBits(24);
    c.SetDepthBits(24);
    c.SetOptions({ctxDoubleBuffered});
    // The configuration list is empty because this path asks only for visuals, which come from the
    // script below.
    TRecordedChooser chooser({});
    chooser.visualAnswers.assign(k.answers.begin(), k.answers.end());
    if (k.expected == 0) {
      EXPECT_THROW(c.ChooseDescriptorVisual(chooser, nullptr), EOSError);
    } else {
      EXPECT_EQ(c.ChooseDescriptorVisual(chooser, nullptr).Visual, k.expected);
    }
    ASSERT_EQ(chooser.visualQueries.size(), k.queries);
    const auto& q = chooser.visualQueries;
    EXPECT_EQ(q[0].at(GLX_DEPTH_SIZE), 24);
    EXPECT_EQ(q[0].at(GLX_RED_SIZE), 8);
    EXPECT_TRUE(Has(q[0], GLX_DOUBLEBUFFER));
    // The later queries are checked only in rows that reach them; a row with hardware at once has
    // a single query.
    if (q.size() > 1) {
      EXPECT_EQ(q[1].at(GLX_DEPTH_SIZE), 16);
      EXPECT_EQ(q[1].at(GLX_RED_SIZE), 8);
    }
    if (q.size() > 2) {
      EXPECT_EQ(q[2].at(GLX_DEPTH_SIZE), 16);
      EXPECT_EQ(q[2].at(GLX_RED_SIZE), 5);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Real GLX under Xvfb

class GLXContextTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp makes gtest skip the test body, so the tests never use a null
  // display.
  void SetUp() override {
    if (!display_) GTEST_FAIL() << "no X display";
  }
  // Runs after the locals of the test body are gone, so it catches a context that was left current
  // and would leak into the next test.
  void TearDown() override { EXPECT_EQ(CurrentContext(), nullptr); }

  // Turns a thrown Exception into its text so that tests can compare messages. An action that
  // succeeds gives "no error", which makes the comparison fail readably; other exception types
  // pass through to gtest.
  std::string Message(const std::function<void()>& action) {
    try {
      action();
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }

  Display* const display_ = SharedTestDisplay();
};

// The framebuffer-configuration path, or the legacy visual path.
enum class TFormatPath { Extended, LegacyVisual };
// gtest finds this overload through the enum's namespace and prints the name instead of a raw
// value.
void PrintTo(TFormatPath path, std::ostream* os) {
  *os << (path == TFormatPath::Extended ? "Extended" : "LegacyVisual");
}

class GLXContextPaths : public GLXContextTest, public ::testing::WithParamInterface<TFormatPath> {};

// Runs one full life cycle on each path: create, activate, draw, swap, deactivate, destroy and
// create again.
TEST_P(GLXContextPaths, CreatesTheRequestedConfiguration) {
  const bool legacy = GetParam() == TFormatPath::LegacyVisual;
  TGLXTestContext<> c([&](TGLGLXContext& ctx) {
    ctx.SetLegacyFormatOnly(legacy);
    ctx.SetColorBits(24);
    ctx.SetDepthBits(24);
    ctx.SetStencilBits(8);
    ctx.SetOptions({ctxDoubleBuffered});
  });
  ASSERT_TRUE(c->IsValid());
  EXPECT_EQ(c->OutputDevice(), (TGLOutputDevice{display_, c.window->Get()}));
  // A context that shares with nobody is still listed as the only member of its own group.
  ASSERT_EQ((*c).SharedContexts().size(), 1u);
  // The glGet calls below report on the current context, so activation has to come first.
  c->Activate();
  EXPECT_EQ(glXGetCurrentContext(), c->RC());
  GLint depth = 0, stencil = 0, red = 0;
  GLboolean doubleBuffer = GL_FALSE;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  glGetIntegerv(GL_RED_BITS, &red);
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
  // Requested sizes are minimums, so the driver may give more bits than were asked for.
  EXPECT_GE(depth, 24);
  EXPECT_GE(stencil, 8);
  EXPECT_GE(red, 8);
  EXPECT_TRUE(doubleBuffer);
  c.window->Map();
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  c->SwapBuffers();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  c->Deactivate();
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  // Only the context goes here; the window stays and is used again below.
  c->DestroyContext();
  EXPECT_FALSE(c->IsValid());
  // Made again on the same window.
  c->CreateContext({display_, c.window->Get()});
  EXPECT_TRUE(c->IsValid());
}

INSTANTIATE_TEST_SUITE_P(ExtendedAndVisualPaths, GLXContextPaths,
                         ::testing::Values(TFormatPath::Extended, TFormatPath::LegacyVisual),
                         PrintedCaseName());

// The child process reports through its exit code: 0 if no flag or entry point was set before the
// activation and all were set after it.
TEST_F(GLXContextTest, FlagsAndEntryPointsAreReadAtTheFirstActivation) {
  // In a process of its own, so that no earlier activation has read them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int result = [] {
          TGLXTestContext<> c;
          // Joined with || so that a single item read too early fails the test; the check after
          // activation uses && so that a single missing item does too.
          const bool before = GL_VERSION_1_1 || GL_ARB_multitexture ||
                              OpenGL1x::glActiveTextureARB != nullptr;
          c->Activate();
          const bool after = GL_VERSION_1_1 && GL_ARB_multitexture &&
                             OpenGL1x::glActiveTextureARB != nullptr;
          c->Deactivate();
          return !before && after ? 0 : 1;
        }();
        std::exit(result);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(GLXContextTest, TheExtendedPathHonoursTheMultisampleChoiceOnTheDriver) {
  // aaNone takes a configuration without sample buffers even where multisampled ones rank
  // first for the query.
  TGLXTestContext<> c([](TGLGLXContext& ctx) { ctx.SetAntiAliasing(aaNone); });
  c->Activate();
  // Starts at -1 so that a query which writes nothing is not mistaken for 0 sample buffers.
  GLint sampleBuffers = -1;
  glGetIntegerv(GL_SAMPLE_BUFFERS_ARB, &sampleBuffers);
  EXPECT_EQ(sampleBuffers, 0);
  c->Deactivate();
}

TEST_F(GLXContextTest, HighQualityAntiAliasingAsksForTheNicestFilter) {
  // The hint is issued only with both multisample flags; our driver's extension string hides
  // GL_ARB_multisample behind the leading-space rule, so the flags are set by hand after the
  // first activation (a second activation of the same configuration reads nothing again).
  for (const TGLAntiAliasing aa : {aa4xHQ, aa4x}) {
    TGLXTestContext<> c([aa](TGLGLXContext& ctx) { ctx.SetAntiAliasing(aa); });
    // This first activation reads the flags; set before it, the values forced below would be
    // overwritten.
    c->Activate();
    c->Deactivate();
    const bool saved[] = {GL_ARB_multisample, GL_NV_multisample_filter_hint};
    GL_ARB_multisample = GL_NV_multisample_filter_hint = true;
    c->Activate();
    // Read before the query below, which can raise an error of its own. GL_INVALID_ENUM here shows
    // that the hint was issued to a driver that does not know it.
    const GLenum error = glGetError();
    GLint hint = 0;
    glGetIntegerv(0x8534, &hint);
    // Discards the error the query leaves on a driver without this hint, so it does not show up in
    // later checks.
    glGetError();
    c->Deactivate();
    // The flags are globals shared by all contexts, so they are put back before the next round.
    GL_ARB_multisample = saved[0];
    GL_NV_multisample_filter_hint = saved[1];
    const bool hinted = error == GL_INVALID_ENUM || hint == GL_NICEST;  // unknown or taken
    // Both modes run with the same flags, so the hint must depend on the mode: issued for aa4xHQ,
    // not issued for aa4x.
    EXPECT_EQ(hinted, aa == aa4xHQ) << "aa " << int(aa);
  }
}

TEST_F(GLXContextTest, AWindowOfAnotherVisualIsRefused) {
  auto context = std::make_unique<TGLGLXContext>();
  context->SetDepthBits(24);
  context->SetOptions({ctxDoubleBuffered});
  const XVisualInfo chosen = context->ChooseVisualInfo(display_, DefaultScreen(display_));
  // A visual that is not the chosen one.
  XVisualInfo templ{};
  templ.screen = DefaultScreen(display_);
  int count = 0;
  XVisualInfo* list = XGetVisualInfo(display_, VisualScreenMask, &templ, &count);
  ASSERT_NE(list, nullptr);
  XVisualInfo other{};
  // Keeps the last visual with another id but the same depth, so the window differs from the
  // chosen format in its visual and not in its depth.
  for (int i = 0; i < count; ++i)
    if (list[i].visualid != chosen.visualid && list[i].depth == chosen.depth) other = list[i];
  // The entries are copied by value, so other stays usable after the list is freed.
  XFree(list);
  // The zero-initialised id remains if no such visual exists; the test then stops here, as it
  // could not produce a mismatch.
  ASSERT_NE(other.visualid, 0u);
  TXTestWindow window(display_, other);
  const std::string message =
      Message([&] { context->CreateContext({display_, window.Get()}); });
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the message open.
  EXPECT_EQ(message.rfind("OS Error : BadMatch", 0), 0u) << message;
  EXPECT_FALSE(context->IsValid());
  // The failed context is not called back when the window goes, even once freed.
  context.reset();
  WindowDestroyNotice::NotifyDestroying(display_, window.Get());
}

TEST_F(GLXContextTest, BadDevicesRaiseOSErrors) {
  TGLGLXContext context;
  // An id that belongs to no window: the X error must arrive as an exception with its name in the
  // message.
  EXPECT_EQ(Message([&] { context.CreateContext({display_, 0x7FFFFFF}); })
                .rfind("OS Error : BadWindow", 0),
            0u);
  EXPECT_EQ(Message([&] { context.CreateContext({nullptr, 0}); }).rfind("OS Error : ", 0), 0u);
  EXPECT_FALSE(context.IsValid());
}

TEST_F(GLXContextTest, ActivationFailureIsReportedAndLeavesTheContextInactive) {
  TGLXTestContext<> c;
  // The context still holds the id of a window that no longer exists, so making it current fails.
  c.window->Destroy();  // behind the context's back
  const std::string message = Message([&] { c->Activate(); });
  EXPECT_EQ(message.rfind("Context activation failed: ", 0), 0u) << message;
  EXPECT_FALSE(c->Active());
  EXPECT_EQ(CurrentContext(), nullptr);
}

TEST_F(GLXContextTest, AContextIsDestroyedBeforeAnAncestorOfItsWindow) {
  const XVisualInfo rootVisual = DefaultVisualInfo(display_, DefaultScreen(display_));
  TXTestWindow form(display_, rootVisual);
  // The context's window is created as a child of form, so destroying form would take it along.
  TGLXTestContext<> c({}, form.Get());
  TGLListHandle list;
  c->Activate();
  list.AllocateHandle();
  c->Deactivate();
  // Only the notice is sent; no window is destroyed. The check further down can therefore confirm
  // that the context went while its window still existed.
  WindowDestroyNotice::NotifyDestroying(display_, form.Get());
  EXPECT_FALSE(c->IsValid());
  EXPECT_EQ(list.Handle(), 0u);  // its names went with it, while the window still existed
  XWindowAttributes attributes;
  EXPECT_TRUE(XGetWindowAttributes(display_, c.window->Get(), &attributes));
  // Destroyed and created again, it is watched again.
  c->CreateContext({display_, c.window->Get()});
  WindowDestroyNotice::NotifyDestroying(display_, c.window->Get());
  EXPECT_FALSE(c->IsValid());
}

TEST_F(GLXContextTest, SharedContextsSeeTheSameListsAndTextures) {
  TGLXTestContext<> a;
  TGLXTestContext<> b;
  // Kept to show that sharing replaces b's native context: GLX fixes the share group when a
  // context is created, so b has to be created again.
  const GLXContext before = b->RC();
  EXPECT_TRUE(a->CanShareLists(*b.context));
  a->ShareLists(b.context.get());
  EXPECT_NE(b->RC(), before);  // made again in a's name space
  EXPECT_EQ(b->SharedContexts(), a->SharedContexts());
  ASSERT_EQ(a->SharedContexts().size(), 2u);

  TGLListHandle list;
  TGLTextureHandle texture;
  a->Activate();
  list.AllocateHandle();
  glNewList(list.Handle(), GL_COMPILE);
  glEndList();
  texture.AllocateHandle();
  // A generated texture name becomes a texture only when it is first bound; without this,
  // glIsTexture would be false even in the context that made it.
  glBindTexture(GL_TEXTURE_2D, texture.Handle());
  glBindTexture(GL_TEXTURE_2D, 0);
  a->Deactivate();
  b->Activate();
  EXPECT_TRUE(glIsList(list.Handle()));
  EXPECT_TRUE(glIsTexture(texture.Handle()));
  b->Deactivate();

  // A third context joins before it is created: it is created in the group's name space.
  TGLGLXContext late;
  late.SetOptions({ctxDoubleBuffered});
  late.SetDepthBits(16);
  a->ShareLists(&late);
  // The window must have the visual that late chooses, since creating the context on a window of
  // another visual fails with BadMatch.
  TXTestWindow lateWindow(display_,
                          late.ChooseVisualInfo(display_, DefaultScreen(display_)));
  late.CreateContext({display_, lateWindow.Get()});
  EXPECT_EQ(late.SharedContexts().size(), 3u);  // no second entry for itself
  late.Activate();
  EXPECT_TRUE(glIsList(list.Handle()));
  late.Deactivate();
  // lateWindow is declared after late and so is destroyed first; destroying the context here lets
  // it go while its window still exists.
  late.DestroyContext();
}

TEST_F(GLXContextTest, SharingWhileCurrentKeepsTheOtherContextCurrent) {
  TGLXTestContext<> a;
  TGLXTestContext<> b;
  b->Activate();
  a->ShareLists(b.context.get());
  // Sharing makes b again with a new native context, which must become current in place of the old
  // one. Both the GLX state and the library's own record are checked.
  EXPECT_EQ(glXGetCurrentContext(), b->RC());
  EXPECT_EQ(CurrentContext(), b.context.get());
  b->Deactivate();
}

TEST_F(GLXContextTest, SharingIsRefusedWhereItWouldLoseNames) {
  TGLXTestContext<> a;
  TGLXTestContext<> b;
  TGLListHandle list;
  b->Activate();
  // Owning one name is enough for a refusal: b would have to be made again to join, and the list
  // would be lost with its old context.
  list.AllocateHandle();
  b->Deactivate();
  EXPECT_FALSE(a->CanShareLists(*b.context));
  EXPECT_EQ(Message([&] { a->ShareLists(b.context.get()); }),
            "Cannot share lists with a context that already has GL names or a share group");
  // The refused call leaves a's group as it was, with a as its only member.
  EXPECT_EQ(a->SharedContexts().size(), 1u);

  // A context of another class with empty operations, enough to show that sharing is refused by
  // type.
  class TOtherContext : public TGLContext {
  public:
    // Called here because, once the base destructor runs, virtual calls no longer reach the
    // overrides of this class.
    ~TOtherContext() override { DestroyBeforeFree(); }
    bool IsValid() const override { return false; }
    void SwapBuffers() override {}
    TGLOutputDevice OutputDevice() const override { return {}; }

  protected:
    void DoCreateContext(const TGLOutputDevice&) override {}
    void DoCreateMemoryContext(const TGLOutputDevice&, int, int) override {}
    void DoShareLists(TGLContext*) override {}
    void DoDestroyContext() override {}
    void DoActivate() override {}
    void DoDeactivate() override {}
  } other;
  EXPECT_FALSE(a->CanShareLists(other));
  EXPECT_EQ(Message([&] { a->ShareLists(&other); }), "Incompatible contexts");
}

TEST_F(GLXContextTest, ActivatingAnotherConfigurationReBindsTheGLXFlags) {
  TGLXTestContext<> a([](TGLGLXContext& ctx) { ctx.SetDepthBits(16); });
  TGLXTestContext<> b([](TGLGLXContext& ctx) {
    ctx.SetDepthBits(24);
    ctx.SetStencilBits(8);
  });
  // The test needs two different configurations; with equal visuals the last activation would not
  // count as a change.
  ASSERT_NE(a->Visual(), b->Visual());
  a->Activate();
  a->Deactivate();
  // Flipped to a wrong value on purpose: if it survives an activation, nothing was read, and if it
  // returns to the real value, the flags were read again.
  GLX_SGIX_fbconfig = !GLX_SGIX_fbconfig;
  const bool changed = GLX_SGIX_fbconfig;
  a->Activate();  // same configuration: nothing read again
  a->Deactivate();
  EXPECT_EQ(GLX_SGIX_fbconfig, changed);
  b->Activate();  // another configuration, same vendor: the GLX flags are read again
  b->Deactivate();
  // The expected value comes from the server's own extension string, so the test holds whether or
  // not the extension is present.
  const std::string glx = glXQueryExtensionsString(display_, DefaultScreen(display_));
  EXPECT_EQ(GLX_SGIX_fbconfig, HasWindowSystemExtension(glx, "GLX_SGIX_fbconfig"));
}

}  // namespace
