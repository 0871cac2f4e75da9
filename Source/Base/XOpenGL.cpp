/*
 * Routes texture-coordinate calls to none, one or several texture units by swapping a set of
 * function pointers. Callers go through the xgl* pointers; a mode request ends in RequestMode,
 * which picks a table of functions and has Install copy it into those pointers. The cost of
 * choosing a mode is thus paid at the switch and not at each call. The shared routing state
 * records the installed mode, the bracket depth, the last bracketed request and the unit list.
 * Per-unit OpenGL state is reached by selecting a unit, making the call and returning to unit 0,
 * which the dual functions count on.
 */
#include "XOpenGL.h"

#include <vector>

#include "../Framework/SysUtils.h"

namespace WaterBasin {

namespace {

// ---------------------------------------------------------------------------------------
// The set of 15 routed entry points of one mode.

struct TRoutingTable {
  // The tables are filled by position, so the order of these fields must match every initialiser
  // below. Several neighbours share a signature (the three fv calls, the four GLenum switches),
  // and swapping two of those would still compile.
  void (*TexCoord2f)(GLfloat, GLfloat);
  void (*TexCoord2fv)(const GLfloat*);
  void (*TexCoord3f)(GLfloat, GLfloat, GLfloat);
  void (*TexCoord3fv)(const GLfloat*);
  void (*TexCoord4f)(GLfloat, GLfloat, GLfloat, GLfloat);
  void (*TexCoord4fv)(const GLfloat*);
  void (*TexGenf)(GLenum, GLenum, GLfloat);
  void (*TexGenfv)(GLenum, GLenum, const GLfloat*);
  void (*TexGeni)(GLenum, GLenum, GLint);
  void (*TexGeniv)(GLenum, GLenum, const GLint*);
  void (*TexCoordPointer)(GLint, GLenum, GLsizei, const GLvoid*);
  void (*EnableClientState)(GLenum);
  void (*DisableClientState)(GLenum);
  void (*Enable)(GLenum);
  void (*Disable)(GLenum);
};

// The routing state, all of it. Process-wide like the routed entry points it selects
// (xgl* below, named by the header), and independent of the rendering context; it lives as
// long as the process. Main thread only.
struct TRoutingState {
  // Starts as mtcmNull to agree with the Null functions that the xgl* pointers are initialised
  // with. If the two differed, RequestMode's early return could skip an install that is needed.
  TMapTexCoordMode currentMode = mtcmNull;  // the mode whose table is installed
  // Meaningful only while updateCount is above zero; the outermost Begin seeds it with the current
  // mode.
  TMapTexCoordMode pendingMode = mtcmNull;  // the last request inside an update bracket
  int updateCount = 0;                      // depth of the update bracket
  std::vector<GLenum> arbitraryUnits;       // units of the arbitrary mode, GL_TEXTURE0_ARB + i
};
TRoutingState routing;

// --- mtcmNull: nothing is sent.

void NullTexCoord2f(GLfloat, GLfloat) {}
// Real empty functions stand in for null pointers, so callers can call through xgl* without
// testing it first.
void NullTexCoord2fv(const GLfloat*) {}
void NullTexCoord3f(GLfloat, GLfloat, GLfloat) {}
void NullTexCoord3fv(const GLfloat*) {}
void NullTexCoord4f(GLfloat, GLfloat, GLfloat, GLfloat) {}
void NullTexCoord4fv(const GLfloat*) {}
void NullTexGenf(GLenum, GLenum, GLfloat) {}
void NullTexGenfv(GLenum, GLenum, const GLfloat*) {}
void NullTexGeni(GLenum, GLenum, GLint) {}
void NullTexGeniv(GLenum, GLenum, const GLint*) {}
void NullTexCoordPointer(GLint, GLenum, GLsizei, const GLvoid*) {}
// Serves all four switches of the null table, since enabling and disabling a capability or an
// array take the same single argument.
void NullCap(GLenum) {}

// --- Sending a server-side call (texture generation, enable) or a client-side call
// (arrays) to the units of a mode. `call` runs once per unit with that unit active.

template <class Call>
void OnUnits(void (*activate)(GLenum), std::span<const GLenum> units, Call call) {
  // With an empty list the loop does nothing, but unit 0 is still selected below.
  for (GLenum unit : units) {
    activate(unit);
    call();
  }
  // Unit 0 is selected whatever was active before; the previous unit is not saved. The plain calls
  // in the dual functions run before any selection, so leaving another unit active here would send
  // the next of them to the wrong unit.
  activate(GL_TEXTURE0_ARB);
}

// An array of one, so that the second unit can be passed wherever a list of units is expected.
constexpr GLenum cSecondUnit[] = {GL_TEXTURE1_ARB};

template <class Call>
void Server(std::span<const GLenum> units, Call call) {
  // glActiveTextureARB selects the unit for server state, which covers glTexGen and the texture
  // enables.
  OnUnits(OpenGL1x::glActiveTextureARB, units, call);
}

template <class Call>
void Client(std::span<const GLenum> units, Call call) {
  // OpenGL keeps a separate selector for client state. glTexCoordPointer and the
  // texture-coordinate array switch follow this one and ignore glActiveTextureARB.
  OnUnits(OpenGL1x::glClientActiveTextureARB, units, call);
}

// --- mtcmDual: the plain call, then the same to unit 1.

void DualTexCoord2f(GLfloat s, GLfloat t) {
  // glTexCoord sets unit 0 and glMultiTexCoord names its unit, so no unit has to be selected. That
  // matters because coordinates are sent between glBegin and glEnd, where glActiveTextureARB is
  // not allowed.
  glTexCoord2f(s, t);
  OpenGL1x::glMultiTexCoord2fARB(GL_TEXTURE1_ARB, s, t);
}
void DualTexCoord2fv(const GLfloat* v) {
  glTexCoord2fv(v);
  OpenGL1x::glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, v);
}
void DualTexCoord3f(GLfloat s, GLfloat t, GLfloat r) {
  glTexCoord3f(s, t, r);
  OpenGL1x::glMultiTexCoord3fARB(GL_TEXTURE1_ARB, s, t, r);
}
void DualTexCoord3fv(const GLfloat* v) {
  glTexCoord3fv(v);
  OpenGL1x::glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, v);
}
void DualTexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
  glTexCoord4f(s, t, r, q);
  OpenGL1x::glMultiTexCoord4fARB(GL_TEXTURE1_ARB, s, t, r, q);
}
void DualTexCoord4fv(const GLfloat* v) {
  glTexCoord4fv(v);
  OpenGL1x::glMultiTexCoord4fvARB(GL_TEXTURE1_ARB, v);
}
void DualTexGenf(GLenum coord, GLenum pname, GLfloat param) {
  glTexGenf(coord, pname, param);
  // The lambda may capture by reference because OnUnits runs it before returning.
  Server(cSecondUnit, [&] { glTexGenf(coord, pname, param); });
}
void DualTexGenfv(GLenum coord, GLenum pname, const GLfloat* params) {
  glTexGenfv(coord, pname, params);
  Server(cSecondUnit, [&] { glTexGenfv(coord, pname, params); });
}
void DualTexGeni(GLenum coord, GLenum pname, GLint param) {
  glTexGeni(coord, pname, param);
  Server(cSecondUnit, [&] { glTexGeni(coord, pname, param); });
}
void DualTexGeniv(GLenum coord, GLenum pname, const GLint* params) {
  glTexGeniv(coord, pname, params);
  Server(cSecondUnit, [&] { glTexGeniv(coord, pname, params); });
}
void DualTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  glTexCoordPointer(size, type, stride, pointer);
  Client(cSecondUnit, [&] { glTexCoordPointer(size, type, stride, pointer); });
}
void DualEnableClientState(GLenum array) {
  glEnableClientState(array);
  Client(cSecondUnit, [&] { glEnableClientState(array); });
}
void DualDisableClientState(GLenum array) {
  glDisableClientState(array);
  Client(cSecondUnit, [&] { glDisableClientState(array); });
}
void DualEnable(GLenum cap) {
  // A capability that is not kept per texture unit is simply enabled twice, which has no further
  // effect.
  glEnable(cap);
  Server(cSecondUnit, [&] { glEnable(cap); });
}
void DualDisable(GLenum cap) {
  glDisable(cap);
  Server(cSecondUnit, [&] { glDisable(cap); });
}

// --- mtcmSecond and mtcmArbitrary: the calls go to a list of units only (unit 1 for the
// second mode, the stored list for the arbitrary one).

template <std::span<const GLenum> (*Units)()>
struct UnitsRouting {
  // Units() is asked on every call instead of being stored. The functions therefore need no object
  // and fit plain function pointers, and a changed arbitrary list takes effect without installing
  // the table again.
  static void TexCoord2f(GLfloat s, GLfloat t) {
    for (GLenum u : Units()) OpenGL1x::glMultiTexCoord2fARB(u, s, t);
  }
  static void TexCoord2fv(const GLfloat* v) {
    for (GLenum u : Units()) OpenGL1x::glMultiTexCoord2fvARB(u, v);
  }
  static void TexCoord3f(GLfloat s, GLfloat t, GLfloat r) {
    for (GLenum u : Units()) OpenGL1x::glMultiTexCoord3fARB(u, s, t, r);
  }
  static void TexCoord3fv(const GLfloat* v) {
    for (GLenum u : Units()) OpenGL1x::glMultiTexCoord3fvARB(u, v);
  }
  static void TexCoord4f(GLfloat s, GLfloat t, GLfloat r, GLfloat q) {
    for (GLenum u : Units()) OpenGL1x::glMultiTexCoord4fARB(u, s, t, r, q);
  }
  static void TexCoord4fv(const GLfloat* v) {
    for (GLenum u : Units()) OpenGL1x::glMultiTexCoord4fvARB(u, v);
  }
  static void TexGenf(GLenum coord, GLenum pname, GLfloat param) {
    Server(Units(), [&] { glTexGenf(coord, pname, param); });
  }
  static void TexGenfv(GLenum coord, GLenum pname, const GLfloat* params) {
    Server(Units(), [&] { glTexGenfv(coord, pname, params); });
  }
  static void TexGeni(GLenum coord, GLenum pname, GLint param) {
    Server(Units(), [&] { glTexGeni(coord, pname, param); });
  }
  static void TexGeniv(GLenum coord, GLenum pname, const GLint* params) {
    Server(Units(), [&] { glTexGeniv(coord, pname, params); });
  }
  static void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
    Client(Units(), [&] { glTexCoordPointer(size, type, stride, pointer); });
  }
  static void EnableClientState(GLenum array) {
    Client(Units(), [&] { glEnableClientState(array); });
  }
  static void DisableClientState(GLenum array) {
    Client(Units(), [&] { glDisableClientState(array); });
  }
  static void Enable(GLenum cap) {
    Server(Units(), [&] { glEnable(cap); });
  }
  static void Disable(GLenum cap) {
    Server(Units(), [&] { glDisable(cap); });
  }

  // Can be constexpr because it holds only addresses of this template's own static functions,
  // unlike MainTable.
  static constexpr TRoutingTable Table() {
    return {TexCoord2f, TexCoord2fv, TexCoord3f, TexCoord3fv, TexCoord4f,
            TexCoord4fv, TexGenf, TexGenfv, TexGeni, TexGeniv,
            TexCoordPointer, EnableClientState, DisableClientState, Enable, Disable};
  }
};

std::span<const GLenum> SecondUnits() { return cSecondUnit; }
// The span looks into the vector's storage, so it must not be kept past the next
// MapTexCoordToArbitrary, which refills that vector.
std::span<const GLenum> ArbitraryUnits() { return routing.arbitraryUnits; }

constexpr TRoutingTable cNullTable = {
    NullTexCoord2f, NullTexCoord2fv, NullTexCoord3f,      NullTexCoord3fv, NullTexCoord4f,
    NullTexCoord4fv, NullTexGenf,    NullTexGenfv,        NullTexGeni,     NullTexGeniv,
    NullTexCoordPointer, NullCap,    NullCap,             NullCap,         NullCap};

constexpr TRoutingTable cDualTable = {
    DualTexCoord2f,      DualTexCoord2fv,       DualTexCoord3f,         DualTexCoord3fv,
    DualTexCoord4f,      DualTexCoord4fv,       DualTexGenf,            DualTexGenfv,
    DualTexGeni,         DualTexGeniv,          DualTexCoordPointer,    DualEnableClientState,
    DualDisableClientState, DualEnable,         DualDisable};

// The plain OpenGL functions live in a shared library: their addresses are not constants.
TRoutingTable MainTable() {
  return {glTexCoord2f, glTexCoord2fv, glTexCoord3f,      glTexCoord3fv,       glTexCoord4f,
          glTexCoord4fv, glTexGenf,    glTexGenfv,        glTexGeni,           glTexGeniv,
          glTexCoordPointer, glEnableClientState, glDisableClientState, glEnable, glDisable};
}

// Copies every field; one left out would keep routing by the previous mode after a switch.
void Install(const TRoutingTable& table) {
  xglTexCoord2f = table.TexCoord2f;
  xglTexCoord2fv = table.TexCoord2fv;
  xglTexCoord3f = table.TexCoord3f;
  xglTexCoord3fv = table.TexCoord3fv;
  xglTexCoord4f = table.TexCoord4f;
  xglTexCoord4fv = table.TexCoord4fv;
  xglTexGenf = table.TexGenf;
  xglTexGenfv = table.TexGenfv;
  xglTexGeni = table.TexGeni;
  xglTexGeniv = table.TexGeniv;
  xglTexCoordPointer = table.TexCoordPointer;
  xglEnableClientState = table.EnableClientState;
  xglDisableClientState = table.DisableClientState;
  xglEnable = table.Enable;
  xglDisable = table.Disable;
}

void RequestMode(TMapTexCoordMode mode) {
  // Inside a bracket neither the table nor currentMode changes, so calls sent there still follow
  // the mode installed before it.
  if (routing.updateCount > 0) {
    routing.pendingMode = mode;
    return;
  }
  // Skipping is also right for a repeated arbitrary request with new units, since the installed
  // functions read the list afresh.
  if (mode == routing.currentMode) return;
  switch (mode) {
    case mtcmNull:
      Install(cNullTable);
      break;
    case mtcmMain:
      Install(MainTable());
      break;
    case mtcmDual:
      // Tested before Install, because the functions of this table call multitexture entry points.
      WB_ASSERT(GL_ARB_multitexture, "Assertion failure");
      Install(cDualTable);
      break;
    case mtcmSecond:
      WB_ASSERT(GL_ARB_multitexture, "Assertion failure");
      Install(UnitsRouting<SecondUnits>::Table());
      break;
    case mtcmArbitrary:
      WB_ASSERT(GL_ARB_multitexture, "Assertion failure");
      Install(UnitsRouting<ArbitraryUnits>::Table());
      break;
    default:
      // Reached by mtcmUndefined, which has no table.
      RaiseAssertion("Assertion failure");
  }
  // Written only after the install, so that it names the table actually in place.
  routing.currentMode = mode;
}

}  // namespace

// The program starts in the null mode: nothing is routed until a material asks for it.
void (*xglTexCoord2f)(GLfloat, GLfloat) = NullTexCoord2f;
// These initial values are the functions of cNullTable, one for one, and have to stay in step with
// it.
void (*xglTexCoord2fv)(const GLfloat*) = NullTexCoord2fv;
void (*xglTexCoord3f)(GLfloat, GLfloat, GLfloat) = NullTexCoord3f;
void (*xglTexCoord3fv)(const GLfloat*) = NullTexCoord3fv;
void (*xglTexCoord4f)(GLfloat, GLfloat, GLfloat, GLfloat) = NullTexCoord4f;
void (*xglTexCoord4fv)(const GLfloat*) = NullTexCoord4fv;
void (*xglTexGenf)(GLenum, GLenum, GLfloat) = NullTexGenf;
void (*xglTexGenfv)(GLenum, GLenum, const GLfloat*) = NullTexGenfv;
void (*xglTexGeni)(GLenum, GLenum, GLint) = NullTexGeni;
void (*xglTexGeniv)(GLenum, GLenum, const GLint*) = NullTexGeniv;
void (*xglTexCoordPointer)(GLint, GLenum, GLsizei, const GLvoid*) = NullTexCoordPointer;
void (*xglEnableClientState)(GLenum) = NullCap;
void (*xglDisableClientState)(GLenum) = NullCap;
void (*xglEnable)(GLenum) = NullCap;
void (*xglDisable)(GLenum) = NullCap;

void MapTexCoordToNull() { RequestMode(mtcmNull); }
void MapTexCoordToMain() { RequestMode(mtcmMain); }
void MapTexCoordToDual() { RequestMode(mtcmDual); }
void MapTexCoordToSecond() { RequestMode(mtcmSecond); }

void MapTexCoordToArbitrary(std::span<const unsigned> units) {
  // The list is replaced at once, even inside a bracket where the mode change itself waits. Units
  // {0, 2} are stored as GL_TEXTURE0_ARB and GL_TEXTURE0_ARB + 2.
  routing.arbitraryUnits.clear();
  for (unsigned unit : units) routing.arbitraryUnits.push_back(GL_TEXTURE0_ARB + unit);
  RequestMode(mtcmArbitrary);
}

void BeginMapTexCoordUpdate() {
  // Only the outermost Begin seeds the pending mode; a nested one doing so would discard a request
  // already recorded. Seeding also makes a bracket without requests end with no change.
  if (routing.updateCount == 0) routing.pendingMode = routing.currentMode;
  ++routing.updateCount;
}

void EndMapTexCoordUpdate() {
  WB_ASSERT(routing.updateCount > 0, "Unbalanced Begin/EndMapTexCoordUpdate");
  // The depth drops before RequestMode is called, which would otherwise just record the mode
  // again. For example, main mode, Begin, a dual request, a main request and End install nothing,
  // because the pending mode equals the current one again.
  if (--routing.updateCount > 0 || routing.pendingMode == routing.currentMode) return;
  WB_ASSERT(routing.pendingMode >= mtcmNull && routing.pendingMode <= mtcmArbitrary,
            "Assertion failure");
  RequestMode(routing.pendingMode);
}

// Inside a bracket this is still the installed mode, not the one waiting for the outermost End.
TMapTexCoordMode CurrentMapTexCoordMode() { return routing.currentMode; }

}  // namespace WaterBasin
