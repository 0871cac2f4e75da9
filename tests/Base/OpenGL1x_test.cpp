// gtest first: Xlib (through GLX) defines a None macro that clashes with gtest internals.
#include <gtest/gtest.h>

#include "Base/OpenGL1x.h"
#include "Platform/GLXBinding.h"

#include <cfenv>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>

#include "CaseNames.h"
#include "XTestWindow.h"
#include "TestDisplay.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// ---------------------------------------------------------------------------------------
// Version parsing

struct VersionCase {
  const char* text;
  // The expected numbers double as the failure signal: a rejected string is expected to give 0 for
  // both fields, so these cases cannot tell a failed parse from a real "0.0".
  int major;
  int minor;
};

// gtest looks this operator up in the namespace of the struct when it reports a parameter. Without
// it a failing case would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const VersionCase& c) {
  return out << '"' << c.text << '"';
}

class VersionParsing : public ::testing::TestWithParam<VersionCase> {};

// The number before the dot is the run of digits ending at it, and the number after it is the run
// starting there, so "12.34abc" gives 12 and 34. If either side has no digit both numbers become
// 0: "a.1" gives 0.0, not 0.1.
TEST_P(VersionParsing, GivesTheDigitsAroundTheFirstDot) {
  const auto& c = GetParam();
  const TGLVersion v = ParseVersionString(c.text);
  EXPECT_EQ(v.Major, c.major) << '"' << c.text << '"';
  EXPECT_EQ(v.Minor, c.minor) << '"' << c.text << '"';
}

// The rejected strings fix where the search stops. In "x.1 2.3" the first dot has no digit before
// it, so the parse fails there although "2.3" further on would be well formed.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionParsing,
    ::testing::Values(VersionCase{"1.5.2 NVIDIA 53.03", 1, 5}, VersionCase{"2.1", 2, 1},
                      VersionCase{"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
                      VersionCase{"1.3", 1, 3}, VersionCase{"12.34abc", 12, 34},
                      VersionCase{"Version 1.2 beta", 1, 2},  // text before the number
                      VersionCase{"", 0, 0}, VersionCase{"15", 0, 0},  // no dot
                      VersionCase{".5", 0, 0},                         // dot first
                      VersionCase{"1.", 0, 0},                         // dot last
                      VersionCase{"a.1", 0, 0}, VersionCase{"1.b", 0, 0},
                      VersionCase{"1 .2", 0, 0},  // no digit right before the dot
                      VersionCase{"x.1 2.3", 0, 0},  // only the first dot counts
                      VersionCase{"99999999999.1", 0, 0}),  // too large: failure
    PrintedCaseName());

struct VersionFlagCase {
  TGLVersion version;
  // Index i holds the expected value of the flag for version 1.i, so the order must match the
  // flags array built in the test.
  bool expected[6];  // 1.0 .. 1.5
};

// The flags are cumulative: version 1.3 turns on 1.0 to 1.3 and leaves 1.4 and 1.5 off. The major
// number decides first, so 2.0 turns on 1.5 although its minor number 0 is below 5. A version
// under 1.0 still keeps the 1.0 flag.
TEST(VersionFlags, SetFromTheParsedVersionMajorFirst) {
  const VersionFlagCase cases[] = {
      {{1, 5}, {true, true, true, true, true, true}},
      {{1, 3}, {true, true, true, true, false, false}},
      {{2, 0}, {true, true, true, true, true, true}},
      {{2, 1}, {true, true, true, true, true, true}},
      {{0, 0}, {true, false, false, false, false, false}},
      {{0, 9}, {true, false, false, false, false, false}},
  };
  // The cases share the global flags and run in sequence. Going from {1, 5} to {1, 3} therefore
  // also shows that a later call turns flags off, here 1.4 and 1.5.
  for (const auto& c : cases) {
    SetGLVersionFlags(c.version);
    // The globals are copied here, so the array has to be built after the call that sets them.
    const bool flags[] = {GL_VERSION_1_0, GL_VERSION_1_1, GL_VERSION_1_2,
                          GL_VERSION_1_3, GL_VERSION_1_4, GL_VERSION_1_5};
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(flags[i], c.expected[i])
          << c.version.Major << '.' << c.version.Minor << " flag 1." << i;
  }
  SetGLUVersionFlags({1, 2});
  EXPECT_TRUE(GLU_VERSION_1_1);
  EXPECT_TRUE(GLU_VERSION_1_2);
  EXPECT_FALSE(GLU_VERSION_1_3);
  SetGLUVersionFlags({0, 0});  // a malformed GLU version still reports 1.1
  EXPECT_TRUE(GLU_VERSION_1_1);
  EXPECT_FALSE(GLU_VERSION_1_2);
}

// ---------------------------------------------------------------------------------------
// The extension word test

struct WordCase {
  // The haystack, a space-separated list as a driver would report it. The word looked for is in
  // the next field and may itself start with a space.
  const char* extensions;
  const char* name;
  bool found;
};

std::ostream& operator<<(std::ostream& out, const WordCase& c) {
  return out << '"' << c.name << "\" in \"" << c.extensions << '"';
}

class ExtensionWordTest : public ::testing::TestWithParam<WordCase> {};

// A match counts when the first occurrence of the name is followed by a space or by the end of the
// list. There is no second search: "GL_EXT_bgra_extended GL_EXT_bgra" is judged by the "_" after
// the first hit and gives false.
TEST_P(ExtensionWordTest, LooksOnlyAtTheFirstOccurrence) {
  const auto& c = GetParam();
  EXPECT_EQ(CheckExtension(c.extensions, c.name), c.found)
      << '"' << c.name << "\" in \"" << c.extensions << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionWordTest,
    ::testing::Values(
        WordCase{"GL_ARB_multitexture GL_EXT_bgra", "GL_ARB_multitexture", true},
        WordCase{"GL_ARB_multitexture GL_EXT_bgra", "GL_EXT_bgra", true},  // at the end
        WordCase{"GL_EXT_bgra ", "GL_EXT_bgra", true},                    // trailing space
        // first occurrence is the start of a longer name: not found, even though it
        // occurs later on its own
        WordCase{"GL_EXT_bgra_extended GL_EXT_bgra", "GL_EXT_bgra", false},
        WordCase{"GL_ARB_texture_env_combine", "GL_ARB_texture_env", false},
        // the character before is not checked
        WordCase{"WGL_EXT_bgra", "GL_EXT_bgra", true},
        // the leading space of " GL_ARB_multisample"
        WordCase{"GL_EXT_abgr GL_ARB_multisample GL_EXT_bgra", " GL_ARB_multisample", true},
        WordCase{"GL_ARB_multisample GL_EXT_abgr", " GL_ARB_multisample", false},
        WordCase{"GLX_ARB_multisample GL_EXT_abgr", " GL_ARB_multisample", false},
        WordCase{"", "GL_EXT_bgra", false}, WordCase{"GL_EXT_bgr", "GL_EXT_bgra", false}),
    PrintedCaseName());

// The setter looks up fixed names, some of them spelled unusually, and assigns its flags afresh
// from each string. The two strings are chosen so that a name missed in one is found in the other.
TEST(ExtensionFlags, GLListKeepsItsQuirks) {
  SetGLExtensionFlags("GL_ARB_multisample GL_ARB_multitexture GL_EXT_bgra_x GL_EXT_bgra "
                      "GL_EXT_stencil_two_side GL_SGIS_generate_mipmap");
  EXPECT_FALSE(GL_ARB_multisample);  // first word: the leading space cannot match
  EXPECT_TRUE(GL_ARB_multitexture);
  EXPECT_FALSE(GL_EXT_bgra);  // first occurrence followed by "_x"
  EXPECT_TRUE(GL_EXT_stencil_two_side);  // looked up without its "GL_"
  EXPECT_TRUE(GL_SGIS_generate_mipmap);
  EXPECT_FALSE(GL_EXT_abgr);

  // GL_ARB_multisample is now the second word, so the space before it lets the lookup match. The
  // stencil name stands here without its prefix and is still found, since the looked-up text lacks
  // that prefix as well.
  SetGLExtensionFlags("GL_EXT_abgr GL_ARB_multisample EXT_stencil_two_side");
  EXPECT_TRUE(GL_ARB_multisample);
  EXPECT_TRUE(GL_EXT_stencil_two_side);
  EXPECT_FALSE(GL_ARB_multitexture);  // cleared by the new string

  SetGLUExtensionFlags("GLU_EXT_nurbs_tessellator GLU_EXT_object_space_tess");
  EXPECT_TRUE(GLU_EXT_nurbs_tessellator);
  EXPECT_TRUE(GLU_EXT_object_space_tess);
  EXPECT_FALSE(GLU_EXT_TEXTURE);
}

// Here a name is found wherever its characters occur, with no check of what follows, unlike the GL
// list. A longer extension name can therefore switch on the flag of a shorter one.
TEST(ExtensionFlags, GLXListUsesPlainContainment) {
  SetGLXExtensionFlags("GLX_ARB_multisample GLX_EXT_swap_control_tear GLX_SGIX_fbconfig "
                       "GLX_SGIX_pbuffer");
  EXPECT_TRUE(GLX_ARB_multisample);
  EXPECT_TRUE(GLX_EXT_swap_control);  // contained in the longer name
  EXPECT_TRUE(GLX_SGIX_fbconfig);
  EXPECT_FALSE(GLX_SGIX_pbuffer);  // its name carries a trailing space
  EXPECT_FALSE(GLX_MESA_swap_control);
  EXPECT_FALSE(GLX_ARB_get_proc_address);

  // With another word behind it, GLX_SGIX_pbuffer is now followed by the space its lookup text
  // demands. In the first string it was the last word and was missed.
  SetGLXExtensionFlags("GLX_SGIX_pbuffer GLX_ARB_get_proc_address");
  EXPECT_TRUE(GLX_SGIX_pbuffer);
  EXPECT_TRUE(GLX_ARB_get_proc_address);
  EXPECT_FALSE(GLX_ARB_multisample);

  SetGLXExtensionFlags("");  // no GLX string: every GLX flag False
  EXPECT_FALSE(GLX_SGIX_fbconfig);
  EXPECT_FALSE(GLX_EXT_swap_control);
  EXPECT_FALSE(GLX_ARB_get_proc_address);
}

// ---------------------------------------------------------------------------------------
// The window-system binding

void FakeActiveTexture(GLenum) {}

// Counts the calls of the two hooks of kFakeBinding. The hooks capture nothing, so the counters
// have to live at namespace scope, and a test must reset them before it relies on exact numbers.
struct FakeBindingLog {
  int loads = 0;
  int clears = 0;
} fakeLog;

// A binding that knows one GL name and answers null for the rest, so a test can tell a resolved
// table entry from an unresolved one without a driver.
const TGLWindowSystemBinding kFakeBinding{
    [](const char* name) -> void* {
      // The string_view makes this a comparison of characters. Comparing the two pointers would
      // depend on where the literals are stored.
      return std::string_view(name) == "glActiveTextureARB"
                 ? reinterpret_cast<void*>(&FakeActiveTexture)
                 : nullptr;
    },
    [] { ++fakeLog.loads; }, nullptr, [] { ++fakeLog.clears; }};

// Puts back the binding a test found.
struct BindingRestore {
  // Read when the object is constructed, so a BindingRestore must be declared before the test
  // installs its own binding.
  const TGLWindowSystemBinding* saved = WindowSystemBinding();
  // Being a destructor, this also runs when a failed ASSERT leaves the test early, so a fake
  // binding does not leak into later tests.
  ~BindingRestore() { SetWindowSystemBinding(saved); }
};

TEST(WindowSystemBinding, ResolvesThroughTheInstalledBindingOnly) {
  BindingRestore restore;
  // With no binding installed, lookup gives null and loading writes null into the table. This also
  // wipes pointers left by an earlier test, so the non-null check further down proves the fake was
  // used.
  SetWindowSystemBinding(nullptr);
  EXPECT_EQ(GetGLProcAddress("glActiveTextureARB"), nullptr);
  LoadExtensionEntryPoints();
  EXPECT_EQ(OpenGL1x::glActiveTextureARB, nullptr);

  // Reset after the first part of the test and before the fake is installed, so the exact counts
  // below belong to this installation alone.
  fakeLog = {};
  SetWindowSystemBinding(&kFakeBinding);
  LoadExtensionEntryPoints();
  EXPECT_EQ(OpenGL1x::glActiveTextureARB, &FakeActiveTexture);
  EXPECT_EQ(OpenGL1x::glLockArraysEXT, nullptr);  // unknown to the binding
  EXPECT_EQ(fakeLog.loads, 1);                    // its own entry points after the GL table
  SetWindowSystemBinding(&kFakeBinding);          // installed already: not cleared
  EXPECT_EQ(fakeLog.clears, 0);
  // Leaving a binding runs its clear hook once. The count is checked before restore goes out of
  // scope, because the destructor changes the binding again.
  SetWindowSystemBinding(nullptr);
  EXPECT_EQ(fakeLog.clears, 1);
}

TEST(WindowSystemBinding, ReplacingGLXClearsItsFlagsAndEntryPoints) {
  BindingRestore restore;
  UseGLXBinding();
  LoadGLXEntryPoints();
  // The flags are set from a literal string, so the test knows they were on before the switch,
  // whatever the X server supports.
  SetGLXExtensionFlags("GLX_SGIX_fbconfig GLX_ARB_get_proc_address GLX_EXT_swap_control");
  // Without a non-null pointer to begin with, the null check after the switch would prove nothing.
  ASSERT_NE(OpenGL1x::glXQueryExtensionsString, nullptr);
  SetWindowSystemBinding(&kFakeBinding);
  EXPECT_FALSE(GLX_SGIX_fbconfig);
  EXPECT_FALSE(GLX_ARB_get_proc_address);
  EXPECT_FALSE(GLX_EXT_swap_control);
  EXPECT_EQ(OpenGL1x::glXQueryExtensionsString, nullptr);
  EXPECT_EQ(OpenGL1x::glXSwapIntervalEXT, nullptr);
}

// ---------------------------------------------------------------------------------------
// Floating point control

TEST(FloatingPointControl, MasksEveryException) {
  // Starts from the opposite state by unmasking three exceptions. The assertion after it makes
  // sure that this took effect, since otherwise the final check could pass without
  // SetFloatingPointControl doing anything.
  feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
  ASSERT_NE(fegetexcept(), 0);
  SetFloatingPointControl();
  EXPECT_EQ(fegetexcept(), 0);
#if defined(__x86_64__) || defined(__i386__)
  // The x87 unit has its own control word besides the SSE one, so it is read directly. With bit 6
  // set the register reads 0x137F, and dropping 0x0040 leaves 0x133F: the low six bits mask the
  // six exceptions and 0x0300 selects extended precision.
  unsigned short controlWord = 0;
  asm volatile("fnstcw %0" : "=m"(controlWord));
  EXPECT_EQ(controlWord & ~0x0040, 0x133F);  // bit 6 is reserved and reads as 1
#endif
  // The volatile variable forces the division to happen at run time. With a constant the compiler
  // could fold it and no trap could ever be raised.
  volatile float zero = 0.0f;
  EXPECT_TRUE(std::isinf(1.0f / zero));  // no trap
  EXPECT_EQ(fegetround(), FE_TONEAREST);
}

// ---------------------------------------------------------------------------------------
// Libraries

TEST(Libraries, ABadNameLeavesBothHandlesClear) {
  // Loading first means the handles are set when the bad name arrives, so the failing call has to
  // clear them and not merely leave them null.
  ASSERT_TRUE(LoadOpenGLLibraries());
  EXPECT_FALSE(LoadOpenGLLibrariesFrom("libGL-does-not-exist.so.1", "libGLU.so.1"));
  EXPECT_EQ(GLLibraryHandle(), nullptr);
  EXPECT_EQ(GLULibraryHandle(), nullptr);
  // Here the first library can be opened and the second cannot. The pair counts as one unit, so
  // the GL handle must be null again too.
  EXPECT_FALSE(LoadOpenGLLibrariesFrom("libGL.so.1", "libGLU-does-not-exist.so.1"));
  EXPECT_EQ(GLLibraryHandle(), nullptr);
  EXPECT_EQ(GLULibraryHandle(), nullptr);
  EXPECT_FALSE(IsMesaLibrary());  // nothing loaded
}

TEST(Libraries, RealNamesLoadAndStayLoaded) {
  ASSERT_TRUE(LoadOpenGLLibrariesFrom("libGL.so.1", "libGLU.so.1"));
  void* gl = GLLibraryHandle();
  EXPECT_NE(gl, nullptr);
  EXPECT_NE(GLULibraryHandle(), nullptr);
  EXPECT_TRUE(LoadOpenGLLibraries());  // already loaded: kept as is
  EXPECT_EQ(GLLibraryHandle(), gl);
  UnloadOpenGLLibraries();
  EXPECT_EQ(GLLibraryHandle(), nullptr);
  EXPECT_EQ(GLULibraryHandle(), nullptr);
  // Loading has to work again after an unload, and ending on it leaves the libraries loaded for
  // the tests that run afterwards.
  EXPECT_TRUE(LoadOpenGLLibraries());
}

// ---------------------------------------------------------------------------------------
// Binding on a real context (Xvfb)

class RealContext : public ::testing::Test {
protected:
  // A fatal failure in here makes gtest skip the test body but still call TearDown, which is why
  // the members start out null and TearDown checks the context.
  void SetUp() override {
    if (!display_) GTEST_FAIL() << "no X display";
    // The list is read up to None. The first two entries are plain switches, while GLX_DEPTH_SIZE
    // takes the next number as the smallest depth acceptable.
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, None};
    XVisualInfo* vi = glXChooseVisual(display_, DefaultScreen(display_), attributes);
    ASSERT_NE(vi, nullptr);
    // The struct is copied so that the Xlib allocation can be freed at once. The Visual it points
    // to belongs to the display and outlives the XFree.
    visual_ = *vi;
    XFree(vi);
    window_ = std::make_unique<TXTestWindow>(display_, visual_);
    context_ = glXCreateContext(display_, &visual_, nullptr, True);
    ASSERT_NE(context_, nullptr);
    ASSERT_TRUE(glXMakeCurrent(display_, window_->Get(), context_));
    UseGLXBinding();
  }
  void TearDown() override {
    if (context_) {
      // The context is released before it is destroyed, because GLX puts off destroying a context
      // that is still current. The window goes last, as the context was drawing to it.
      glXMakeCurrent(display_, None, nullptr);
      glXDestroyContext(display_, context_);
    }
    window_.reset();
  }

  // Shared between tests, so the fixture does not close it.
  Display* const display_ = SharedTestDisplay();
  XVisualInfo visual_{};
  std::unique_ptr<TXTestWindow> window_;
  GLXContext context_ = nullptr;
};

// Clears the flags first so that values left by earlier tests cannot make the checks pass. Entry
// points are loaded before the capabilities are read, since reading them decides which pointers
// are kept.
TEST_F(RealContext, ReadGLCapabilitiesSetsTheFlagsOfTheDriver) {
  SetGLVersionFlags({0, 0});
  SetGLExtensionFlags("");
  SetGLXExtensionFlags("");
  LoadExtensionEntryPoints();
  ReadGLCapabilities();
  EXPECT_TRUE(GL_VERSION_1_0);
  EXPECT_TRUE(GL_VERSION_1_1);
  EXPECT_TRUE(GLU_VERSION_1_1);

  // The flags agree with the word test on the driver's own strings.
  const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  EXPECT_EQ(GL_ARB_multitexture, CheckExtension(extensions, "GL_ARB_multitexture"));
  EXPECT_EQ(GL_ARB_multisample, CheckExtension(extensions, " GL_ARB_multisample"));
  const std::string glx = glXQueryExtensionsString(display_, DefaultScreen(display_));
  EXPECT_EQ(GLX_ARB_multisample, HasWindowSystemExtension(glx, "GLX_ARB_multisample"));
  EXPECT_EQ(GLX_ARB_get_proc_address, HasWindowSystemExtension(glx, "GLX_ARB_get_proc_address"));
  int major = 0, minor = 0;
  ASSERT_TRUE(glXQueryVersion(display_, &major, &minor));
  // The extra parentheses are needed: the preprocessor would otherwise split the macro argument at
  // the comma inside the braces.
  EXPECT_EQ(GLX_VERSION_1_3, (TGLVersion{major, minor}.AtLeast(1, 3)));

  // A resolved entry point reaches the driver (every GL 1.3 driver has multitexturing).
  EXPECT_TRUE(GL_ARB_multitexture);
  if (GL_ARB_multitexture) {
    // ASSERT, not EXPECT, because the next line calls through this pointer.
    ASSERT_NE(OpenGL1x::glActiveTextureARB, nullptr);
    OpenGL1x::glActiveTextureARB(GL_TEXTURE1_ARB);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE1_ARB);
    // Returns to the default texture unit, so the rest of the test does not run with unit 1
    // active.
    OpenGL1x::glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  EXPECT_NE(OpenGL1x::glXQueryExtensionsString, nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The dispatch library resolves every "gl..." name, so an entry point is kept only when the
// driver lists its extension.
TEST_F(RealContext, EntryPointsOfExtensionsTheDriverDoesNotListAreNil) {
  LoadExtensionEntryPoints();
  ReadGLCapabilities();
  // The test needs one extension that Mesa does not list and one that it does.
  ASSERT_FALSE(GL_WIN_swap_hint);
  ASSERT_TRUE(GL_ARB_multitexture);
  struct Case {
    const char* name;
    // Held as a plain pointer because the entry points have different function types, while the
    // test needs no more than null or not null.
    const void* entry;
    bool flag;
  };
  // The pointers and flags are copied when this table is built, so it has to come after
  // ReadGLCapabilities. The comparison below works both ways: a listed extension without a pointer
  // fails just like an unlisted one with a pointer.
  const Case cases[] = {
      {"glAddSwapHintRectWIN", reinterpret_cast<const void*>(OpenGL1x::glAddSwapHintRectWIN),
       GL_WIN_swap_hint},
      {"glActiveTextureARB", reinterpret_cast<const void*>(OpenGL1x::glActiveTextureARB),
       GL_ARB_multitexture},
      {"glResizeBuffersMESA", reinterpret_cast<const void*>(OpenGL1x::glResizeBuffersMESA),
       GL_MESA_resize_buffers},
      {"glActiveStencilFaceEXT", reinterpret_cast<const void*>(OpenGL1x::glActiveStencilFaceEXT),
       GL_EXT_stencil_two_side},
      {"glLockArraysEXT", reinterpret_cast<const void*>(OpenGL1x::glLockArraysEXT),
       GL_EXT_compiled_vertex_array},
      {"glBindBufferARB", reinterpret_cast<const void*>(OpenGL1x::glBindBufferARB),
       GL_ARB_vertex_buffer_object},
      {"glTexImage3D", reinterpret_cast<const void*>(OpenGL1x::glTexImage3D), GL_VERSION_1_2},
      {"glXSwapIntervalEXT", reinterpret_cast<const void*>(OpenGL1x::glXSwapIntervalEXT),
       GLX_EXT_swap_control},
      {"glXSwapIntervalMESA", reinterpret_cast<const void*>(OpenGL1x::glXSwapIntervalMESA),
       GLX_MESA_swap_control},
      {"glXSwapIntervalSGI", reinterpret_cast<const void*>(OpenGL1x::glXSwapIntervalSGI),
       GLX_SGI_swap_control},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.entry != nullptr, c.flag) << c.name << (c.flag ? " listed" : " not listed");
}

TEST_F(RealContext, GLXFlagsCanBeReadForADisplayWithoutAContext) {
  // Drops the context that SetUp made current. The call without arguments then has no display to
  // ask, whereas the one with a display and a screen can query GLX without a context.
  glXMakeCurrent(display_, None, nullptr);
  LoadGLXEntryPoints();
  SetGLXExtensionFlags("");
  ReadGLXCapabilities();  // nothing current: every GLX flag False
  EXPECT_FALSE(GLX_SGIX_fbconfig);
  EXPECT_FALSE(GLX_VERSION_1_3);
  ReadGLXCapabilities(display_, DefaultScreen(display_));
  const std::string glx = glXQueryExtensionsString(display_, DefaultScreen(display_));
  EXPECT_EQ(GLX_SGIX_fbconfig, HasWindowSystemExtension(glx, "GLX_SGIX_fbconfig"));
  EXPECT_TRUE(GLX_VERSION_1_3);  // GLX 1.4 on our machines
}

}  // namespace
