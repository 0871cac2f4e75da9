// Texture-coordinate routing. Geometry code sends texture coordinates, texture-coordinate
// generation settings, coordinate arrays and texture enable switches through the routed
// calls below instead of OpenGL's own; the current mode decides which texture unit or
// units receive them: none, the main unit (the plain OpenGL call), the main and the second
// unit, the second unit only, or an arbitrary list of units.
//
// The mode is global to the program and independent of the rendering context; the
// material code sets it and the render cycle resets it. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "OpenGL1x.h"

namespace WaterBasin {

enum TMapTexCoordMode : std::uint8_t {
  mtcmUndefined,
  mtcmNull,       // nothing is sent
  mtcmMain,       // the plain OpenGL call (unit 0)
  mtcmDual,       // unit 0, then the same to unit 1
  mtcmSecond,     // unit 1 only
  mtcmArbitrary,  // every unit of the list given to MapTexCoordToArbitrary
};

// The routed calls; each takes the arguments of the OpenGL function of the same name
// (xglTexCoord2f routes glTexCoord2f). The whole set is replaced when the mode changes.
extern void (*xglTexCoord2f)(GLfloat s, GLfloat t);
extern void (*xglTexCoord2fv)(const GLfloat* v);
extern void (*xglTexCoord3f)(GLfloat s, GLfloat t, GLfloat r);
extern void (*xglTexCoord3fv)(const GLfloat* v);
extern void (*xglTexCoord4f)(GLfloat s, GLfloat t, GLfloat r, GLfloat q);
extern void (*xglTexCoord4fv)(const GLfloat* v);
extern void (*xglTexGenf)(GLenum coord, GLenum pname, GLfloat param);
extern void (*xglTexGenfv)(GLenum coord, GLenum pname, const GLfloat* params);
extern void (*xglTexGeni)(GLenum coord, GLenum pname, GLint param);
extern void (*xglTexGeniv)(GLenum coord, GLenum pname, const GLint* params);
extern void (*xglTexCoordPointer)(GLint size, GLenum type, GLsizei stride, const GLvoid* pointer);
extern void (*xglEnableClientState)(GLenum array);
extern void (*xglDisableClientState)(GLenum array);
extern void (*xglEnable)(GLenum cap);
extern void (*xglDisable)(GLenum cap);

// Mode requests. Inside an update bracket a request is only recorded; otherwise a mode
// other than the current one is installed at once. The dual, second and arbitrary modes
// need GL_ARB_multitexture: requesting one without it is an assertion failure.
void MapTexCoordToNull();
void MapTexCoordToMain();
void MapTexCoordToDual();
void MapTexCoordToSecond();
// Stores the texture units (0 for GL_TEXTURE0_ARB, 1 for the next...) and requests
// mtcmArbitrary.
void MapTexCoordToArbitrary(std::span<const unsigned> units);

// A nestable bracket: requests made inside it collapse into the last one, which the
// outermost EndMapTexCoordUpdate carries out (unless it equals the mode current at the
// outermost BeginMapTexCoordUpdate). An End without a Begin is an assertion failure.
void BeginMapTexCoordUpdate();
void EndMapTexCoordUpdate();

TMapTexCoordMode CurrentMapTexCoordMode();

}  // namespace WaterBasin
