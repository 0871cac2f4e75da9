/*
 * Checks how the xgl texture calls are routed to texture units according to the current mapping
 * mode. RoutingModeTest covers the mode state alone: requests, nested update brackets and rejected
 * requests, with the multitexture flag forced on. RoutingTest needs a live context: it selects
 * each mode in turn, issues xgl calls and reads the state of four units back from the driver. The
 * mode and the entry points are global, so both fixtures return to the null mode around each test,
 * and the helper classes put back what they replace.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "GLTestKit.h"
#include "Framework/SysUtils.h"
#include "Base/VectorTypes.h"
#include "Base/XOpenGL.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// Sets a capability flag for the duration of a test and restores it.
class FlagOverride {
public:
  // The old value is saved in the initializer list, before the body overwrites the flag. Overrides
  // can nest, because destruction in reverse order brings back the outer value first and the
  // original last.
  FlagOverride(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~FlagOverride() { flag_ = saved_; }
  // A copy would restore the flag a second time, possibly after someone else had changed it.
  FlagOverride(const FlagOverride&) = delete;
  FlagOverride& operator=(const FlagOverride&) = delete;

private:
  bool& flag_;
  bool saved_;
};

// Every multitexture entry point the routing may call, replaced by recorders that log
// the call and forward it to the driver's own function when there is one.
class MultitextureRecorder {
public:
  // The entry points are plain function pointers, so the lambdas cannot capture and reach the
  // recorder through instance_. That pointer and the saved originals are therefore set before any
  // lambda is installed.
  MultitextureRecorder() {
    instance_ = this;
    savedActive_ = OpenGL1x::glActiveTextureARB;
    savedClient_ = OpenGL1x::glClientActiveTextureARB;
    savedCoord2f_ = OpenGL1x::glMultiTexCoord2fARB;
    OpenGL1x::glActiveTextureARB = [](GLenum unit) { instance_->Log("active", unit, savedActive()); };
    OpenGL1x::glClientActiveTextureARB = [](GLenum unit) {
      instance_->Log("client", unit, savedClient());
    };
    OpenGL1x::glMultiTexCoord2fARB = [](GLenum unit, GLfloat s, GLfloat t) {
      instance_->calls.push_back("coord2f " + std::to_string(unit - GL_TEXTURE0_ARB));
      if (instance_->savedCoord2f_ != nullptr) instance_->savedCoord2f_(unit, s, t);
    };
  }
  // The originals go back before instance_ is cleared, so no installed lambda is left that would
  // dereference a null recorder.
  ~MultitextureRecorder() {
    OpenGL1x::glActiveTextureARB = savedActive_;
    OpenGL1x::glClientActiveTextureARB = savedClient_;
    OpenGL1x::glMultiTexCoord2fARB = savedCoord2f_;
    instance_ = nullptr;
  }
  MultitextureRecorder(const MultitextureRecorder&) = delete;
  MultitextureRecorder& operator=(const MultitextureRecorder&) = delete;

  std::vector<std::string> calls;

private:
  static OpenGL1x::PFN_glActiveTextureARB savedActive() { return instance_->savedActive_; }
  static OpenGL1x::PFN_glClientActiveTextureARB savedClient() { return instance_->savedClient_; }
  // Units are logged as indices relative to GL_TEXTURE0_ARB, giving entries such as "active 1".
  // The forward pointer may be null when no driver function was loaded; the call is then only
  // logged.
  void Log(const char* what, GLenum unit, void (*forward)(GLenum)) {
    calls.push_back(std::string(what) + " " + std::to_string(unit - GL_TEXTURE0_ARB));
    if (forward != nullptr) forward(unit);
  }

  // One slot for the whole program, so only one recorder may be alive at a time.
  static inline MultitextureRecorder* instance_ = nullptr;
  OpenGL1x::PFN_glActiveTextureARB savedActive_;
  OpenGL1x::PFN_glClientActiveTextureARB savedClient_;
  OpenGL1x::PFN_glMultiTexCoord2fARB savedCoord2f_;
};

// ---------------------------------------------------------------------------------------
// Mode requests and the update bracket (no OpenGL call is made by a request itself).

class RoutingModeTest : public ::testing::Test {
protected:
  void SetUp() override { MapTexCoordToNull(); }
  void TearDown() override { MapTexCoordToNull(); }
  // A fixture member is built before SetUp and destroyed after TearDown, so the flag stays true
  // for the mode requests in both.
  FlagOverride multitexture{GL_ARB_multitexture, true};
};

TEST_F(RoutingModeTest, RequestsInsideAnUpdateCollapseIntoTheLastOne) {
  MapTexCoordToMain();
  BeginMapTexCoordUpdate();
  MapTexCoordToDual();
  BeginMapTexCoordUpdate();
  MapTexCoordToSecond();
  EndMapTexCoordUpdate();
  // The inner End only lowers the nesting level. The pending request for the second unit waits for
  // the outer End, and the dual request before it is never applied.
  EXPECT_EQ(CurrentMapTexCoordMode(), mtcmMain);  // still inside the outer bracket
  EndMapTexCoordUpdate();
  EXPECT_EQ(CurrentMapTexCoordMode(), mtcmSecond);
}

TEST_F(RoutingModeTest, AnUpdateEndingOnTheStartModeChangesNothing) {
  MapTexCoordToMain();
  void (*const installed)(GLfloat, GLfloat) = xglTexCoord2f;
  BeginMapTexCoordUpdate();
  MapTexCoordToDual();
  MapTexCoordToNull();
  MapTexCoordToMain();
  EndMapTexCoordUpdate();
  EXPECT_EQ(CurrentMapTexCoordMode(), mtcmMain);
  EXPECT_EQ(xglTexCoord2f, installed);
}

TEST_F(RoutingModeTest, RequestingTheCurrentModeReplacesNothing) {
  // A marker that no mode installs, so any reinstallation of the routed functions shows up as a
  // changed pointer.
  void (*const sentinel)(GLfloat, GLfloat) = [](GLfloat, GLfloat) {};
  xglTexCoord2f = sentinel;
  MapTexCoordToNull();  // current already
  EXPECT_EQ(xglTexCoord2f, sentinel);
  // A real mode change also removes the marker. Without it, the null request in TearDown would
  // match the current mode and leave the marker in place for later tests.
  MapTexCoordToMain();
  EXPECT_NE(xglTexCoord2f, sentinel);
}

TEST_F(RoutingModeTest, UnbalancedEndRaises) {
  EXPECT_THROW(EndMapTexCoordUpdate(), EAssertionFailed);
  // The counter was not driven below zero: the next bracket works as usual.
  BeginMapTexCoordUpdate();
  MapTexCoordToMain();
  // The request is still held back, which shows that Begin really opened a bracket after the
  // failed End.
  EXPECT_EQ(CurrentMapTexCoordMode(), mtcmNull);
  EndMapTexCoordUpdate();
  EXPECT_EQ(CurrentMapTexCoordMode(), mtcmMain);
}

TEST_F(RoutingModeTest, MultiUnitModesNeedMultitexture) {
  // Overrides the fixture's true for this test only and gives it back when the test body ends.
  FlagOverride noMultitexture(GL_ARB_multitexture, false);
  MultitextureRecorder recorder;
  MapTexCoordToMain();
  for (auto request : {MapTexCoordToDual, MapTexCoordToSecond}) {
    try {
      request();
      FAIL() << "a multi-unit mode without GL_ARB_multitexture must raise";
    } catch (const EAssertionFailed& e) {
      EXPECT_NE(std::string(e.what()).find("Assertion failure"), std::string::npos);
    }
    EXPECT_EQ(CurrentMapTexCoordMode(), mtcmMain);
  }
  const unsigned units[] = {0, 1};
  EXPECT_THROW(MapTexCoordToArbitrary(units), EAssertionFailed);
  // A bracket that ends on such a request raises at its end.
  BeginMapTexCoordUpdate();
  // Inside a bracket the request is only noted, so it does not raise here; the check comes when
  // End applies it.
  MapTexCoordToDual();
  EXPECT_THROW(EndMapTexCoordUpdate(), EAssertionFailed);
  EXPECT_EQ(CurrentMapTexCoordMode(), mtcmMain);
  // The rejected requests must fail before touching a texture unit, so nothing may have been
  // logged.
  EXPECT_TRUE(recorder.calls.empty());
}

// ---------------------------------------------------------------------------------------
// Routing on a real driver.

class RoutingTest : public ::testing::Test {
protected:
  static constexpr int cUnits = 4;

  void SetUp() override {
    WB_REQUIRE_GL(gl);
    // The context must exist before entry points can be loaded, and the capability flags and unit
    // count are read before the check below relies on them.
    LoadExtensionEntryPoints();
    ReadGLCapabilities();
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // llvmpipe offers 8 units; the routing tests need 4.
    ASSERT_TRUE(GL_ARB_multitexture && units >= cUnits) << "driver without 4 texture units";
    MapTexCoordToNull();
  }
  void TearDown() override {
    MapTexCoordToNull();
    // TearDown also runs when SetUp failed, possibly without a context. OpenGL keeps an error
    // until it is read, so this one check covers the calls of the whole test.
    if (gl.Valid()) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }

  // Selects the unit for both server state and client arrays, since OpenGL tracks the two
  // separately, then returns both to unit 0. It calls the entry points directly, bypassing the
  // routing under test.
  static void OnUnit(int unit, const std::function<void()>& f) {
    OpenGL1x::glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    OpenGL1x::glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    f();
    OpenGL1x::glActiveTextureARB(GL_TEXTURE0_ARB);
    OpenGL1x::glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  static TVector4f TexCoordOf(int unit) {
    TVector4f v;
    OnUnit(unit, [&] { glGetFloatv(GL_CURRENT_TEXTURE_COORDS, v.Data()); });
    return v;
  }
  // Works for server capabilities such as GL_TEXTURE_2D and for client arrays such as
  // GL_TEXTURE_COORD_ARRAY, because OnUnit switches both selectors.
  static bool EnabledOn(int unit, GLenum cap) {
    GLboolean on = GL_FALSE;
    OnUnit(unit, [&] { on = glIsEnabled(cap); });
    return on == GL_TRUE;
  }
  static GLint TexGenModeOn(int unit, GLenum coord) {
    GLint mode = 0;
    OnUnit(unit, [&] { glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &mode); });
    return mode;
  }
  static const void* CoordPointerOn(int unit) {
    GLvoid* pointer = nullptr;
    OnUnit(unit, [&] { glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer); });
    return pointer;
  }
  // Code outside the routing assumes unit 0, so each routed call must leave both selectors there.
  static void ExpectUnitsRestored() {
    GLint active = 0, client = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &client);
    EXPECT_EQ(active, GLint(GL_TEXTURE0_ARB));
    EXPECT_EQ(client, GLint(GL_TEXTURE0_ARB));
  }

  TGLTestContext gl;
};

struct ModeCase {
  const char* name;
  std::function<void()> request;
  std::set<int> units;  // the units that receive the routed calls
};

std::vector<ModeCase> ModeCases() {
  // Static because the request runs after this function has returned, and its lambda names the
  // array without capturing it. The units are listed out of order to show that the list need not
  // be ascending.
  static const unsigned arbitrary[] = {3, 0};
  return {
      {"null", MapTexCoordToNull, {}},
      {"main", MapTexCoordToMain, {0}},
      {"dual", MapTexCoordToDual, {0, 1}},
      {"second", MapTexCoordToSecond, {1}},
      {"arbitrary 3 and 0", [] { MapTexCoordToArbitrary(arbitrary); }, {0, 3}},
  };
}

TEST_F(RoutingTest, TexCoordCallsReachTheUnitsOfTheMode) {
  struct CoordCall {
    const char* name;
    std::function<void()> call;
    TVector4f expected;
  };
  static const GLfloat v2[] = {0.5f, 0.25f}, v3[] = {0.1f, 0.2f, 0.3f},
                       v4[] = {0.4f, 0.3f, 0.2f, 0.1f};
  // OpenGL fills omitted components with r = 0 and q = 1, so the call 2f(0.5, 0.75) must read back
  // as (0.5, 0.75, 0, 1).
  const CoordCall calls[] = {
      {"2f", [] { xglTexCoord2f(0.5f, 0.75f); }, {0.5f, 0.75f, 0, 1}},
      {"2fv", [] { xglTexCoord2fv(v2); }, {0.5f, 0.25f, 0, 1}},
      {"3f", [] { xglTexCoord3f(1, 2, 3); }, {1, 2, 3, 1}},
      {"3fv", [] { xglTexCoord3fv(v3); }, {0.1f, 0.2f, 0.3f, 1}},
      {"4f", [] { xglTexCoord4f(1, 2, 3, 4); }, {1, 2, 3, 4}},
      {"4fv", [] { xglTexCoord4fv(v4); }, {0.4f, 0.3f, 0.2f, 0.1f}},
  };
  const TVector4f untouched{0, 0, 0, 1};
  for (const ModeCase& mode : ModeCases()) {
    mode.request();
    for (const CoordCall& c : calls) {
      SCOPED_TRACE(std::string(mode.name) + " / " + c.name);
      // Reset before every call, so a value left by the previous call cannot pass for a result of
      // this one. In mode "second", for example, only unit 1 may then differ from (0, 0, 0, 1).
      for (int u = 0; u < cUnits; ++u)
        OpenGL1x::glMultiTexCoord4fARB(GL_TEXTURE0_ARB + static_cast<GLenum>(u), 0, 0, 0, 1);
      c.call();
      ExpectUnitsRestored();
      for (int u = 0; u < cUnits; ++u) {
        const TVector4f actual = TexCoordOf(u);
        const TVector4f& expected = mode.units.count(u) ? c.expected : untouched;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(actual[i], expected[i]) << "unit " << u << " [" << i << "]";
      }
    }
  }
}

TEST_F(RoutingTest, TexGenAndEnableCallsReachTheUnitsOfTheMode) {
  const GLfloat plane[4] = {1, 2, 3, 4};
  const GLint objectLinear = GL_OBJECT_LINEAR;
  for (const ModeCase& mode : ModeCases()) {
    SCOPED_TRACE(mode.name);
    MapTexCoordToNull();
    // Gives all units a known start that differs from what is set below, so both a missed unit and
    // one reached by mistake are noticed.
    for (int u = 0; u < cUnits; ++u)
      OnUnit(u, [] {
        for (GLenum coord : {GL_S, GL_T, GL_R, GL_Q}) glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        glDisable(GL_TEXTURE_2D);
      });
    mode.request();

    // Each call variant works on its own coordinate, so the results can be read back separately
    // afterwards.
    xglTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    xglTexGenf(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_OBJECT_LINEAR));
    xglTexGeniv(GL_R, GL_TEXTURE_GEN_MODE, &objectLinear);
    xglTexGenfv(GL_Q, GL_OBJECT_PLANE, plane);
    xglEnable(GL_TEXTURE_2D);
    ExpectUnitsRestored();

    for (int u = 0; u < cUnits; ++u) {
      const bool routed = mode.units.count(u) != 0;
      EXPECT_EQ(TexGenModeOn(u, GL_S), routed ? GL_SPHERE_MAP : GL_EYE_LINEAR) << "unit " << u;
      EXPECT_EQ(TexGenModeOn(u, GL_T), routed ? GL_OBJECT_LINEAR : GL_EYE_LINEAR) << "unit " << u;
      EXPECT_EQ(TexGenModeOn(u, GL_R), routed ? GL_OBJECT_LINEAR : GL_EYE_LINEAR) << "unit " << u;
      GLfloat read[4] = {};
      OnUnit(u, [&] { glGetTexGenfv(GL_Q, GL_OBJECT_PLANE, read); });
      // The last plane component is 4 where the call arrived. Elsewhere it is still 0, the OpenGL
      // default that the reset at the end of each pass brings back.
      EXPECT_EQ(read[3], routed ? 4.0f : 0.0f) << "unit " << u;
      EXPECT_EQ(EnabledOn(u, GL_TEXTURE_2D), routed) << "unit " << u;
    }

    // Reaches only the routed units; the others were never enabled, so all four must read as
    // disabled.
    xglDisable(GL_TEXTURE_2D);
    for (int u = 0; u < cUnits; ++u) EXPECT_FALSE(EnabledOn(u, GL_TEXTURE_2D)) << "unit " << u;
    // Reset the planes for the next mode.
    static const GLfloat zeroPlane[4] = {0, 0, 0, 0};
    for (int u = 0; u < cUnits; ++u) OnUnit(u, [] { glTexGenfv(GL_Q, GL_OBJECT_PLANE, zeroPlane); });
  }
}

TEST_F(RoutingTest, ClientArrayCallsReachTheUnitsOfTheMode) {
  static const GLfloat coords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  for (const ModeCase& mode : ModeCases()) {
    SCOPED_TRACE(mode.name);
    MapTexCoordToNull();
    // A null pointer on every unit is the baseline, so a unit the mode does not route must still
    // report null.
    for (int u = 0; u < cUnits; ++u) OnUnit(u, [] { glTexCoordPointer(2, GL_FLOAT, 0, nullptr); });
    mode.request();

    // The array is never read, as nothing is drawn; only its address is compared.
    xglTexCoordPointer(2, GL_FLOAT, 0, coords);
    xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
    ExpectUnitsRestored();
    for (int u = 0; u < cUnits; ++u) {
      const bool routed = mode.units.count(u) != 0;
      EXPECT_EQ(EnabledOn(u, GL_TEXTURE_COORD_ARRAY), routed) << "unit " << u;
      EXPECT_EQ(CoordPointerOn(u), routed ? static_cast<const void*>(coords) : nullptr) << "unit " << u;
    }
    // Also leaves the array disabled on all units, which the next mode's check of the unrouted
    // units relies on.
    xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
    for (int u = 0; u < cUnits; ++u) EXPECT_FALSE(EnabledOn(u, GL_TEXTURE_COORD_ARRAY)) << "unit " << u;
  }
}

TEST_F(RoutingTest, UnitSwitchesComeBackToUnitZeroInOrder) {
  // Lives only in the test body, so the real entry points are back before TearDown. OnUnit is not
  // used here, because its unit switches would be logged too.
  MultitextureRecorder recorder;
  MapTexCoordToDual();
  xglEnable(GL_TEXTURE_2D);
  // Only unit 1 appears in the log for this call; unit 0 receives its coordinate by a path the
  // recorder does not replace.
  xglTexCoord2f(0.5f, 0.5f);
  xglEnableClientState(GL_TEXTURE_COORD_ARRAY);
  MapTexCoordToSecond();
  xglDisable(GL_TEXTURE_2D);
  // Units are visited in the order listed, so the client switches go 2, 1 and then back to 0.
  const unsigned arbitrary[] = {2, 1};
  MapTexCoordToArbitrary(arbitrary);
  xglDisableClientState(GL_TEXTURE_COORD_ARRAY);
  xglTexCoord2f(0.5f, 0.5f);
  // With only unit 0 routed no switch is needed, so the two calls below add nothing to the log.
  MapTexCoordToMain();
  xglDisable(GL_TEXTURE_2D);
  xglTexCoord2f(0.5f, 0.5f);

  const std::vector<std::string> expected = {
      "active 1", "active 0",                  // dual enable
      "coord2f 1",                             // dual coordinate
      "client 1", "client 0",                  // dual client state
      "active 1", "active 0",                  // second disable
      "client 2", "client 1", "client 0",      // arbitrary client state
      "coord2f 2", "coord2f 1",                // arbitrary coordinates
  };
  // Comparing the whole log also catches surplus switches and a wrong order, which reading back
  // the final state would miss.
  EXPECT_EQ(recorder.calls, expected);
}

}  // namespace
