/*
 * Runs drawing code in OpenGL feedback mode and parses the returned floats into triangles. A
 * scoped setup object fixes the view and, for normals, texture-coordinate generation, and puts the
 * state back before parsing starts. Parsing then needs no GL calls: it walks the tokens and undoes
 * the viewport mapping with the same half size and viewport the setup used. Strips and fans are
 * rebuilt afterwards from ranges of that triangle list.
 */
#include "FeedbackCapture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

namespace WaterBasin::Testing {

namespace {

// Position, colour and texture coordinate of a GL_4D_COLOR_TEXTURE vertex.
constexpr int cFloatsPerVertex = 12;
// A triangle takes 38 floats (token, vertex count, 3 * 12 values), so about 55,000 fit.
constexpr GLsizei cBufferFloats = 1 << 21;

// The view of the capture and, for normals, the generated texture coordinates; all of it
// is undone on every exit, also when the drawing code throws.
class TCaptureSetup {
public:
  TCaptureSetup(float halfSize, int width, int height, TCaptureKind kind) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, width, height);
    glDepthRange(0.0, 1.0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-halfSize, halfSize, -halfSize, halfSize, -halfSize, halfSize);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (kind == TCaptureKind::Normals) {
      // Texture-coordinate generation takes effect only on a unit with a complete texture.
      glGenTextures(1, &texture_);
      glBindTexture(GL_TEXTURE_2D, texture_);
      const GLuint white = 0xFFFFFFFFu;
      // The default minifying filter wants mipmaps, and without them this one-level texture would
      // be incomplete.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &white);
      glEnable(GL_TEXTURE_2D);
      for (GLenum coord : {GL_S, GL_T, GL_R}) glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      glEnable(GL_TEXTURE_GEN_R);
    }
  }
  ~TCaptureSetup() {
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    // True when the drawing code threw before Capture could leave feedback mode.
    if (mode != GL_RENDER) glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    // By now glPopAttrib has restored the caller's texture binding.
    if (texture_ != 0) glDeleteTextures(1, &texture_);
  }
  TCaptureSetup(const TCaptureSetup&) = delete;
  TCaptureSetup& operator=(const TCaptureSetup&) = delete;

private:
  GLuint texture_ = 0;
};

}  // namespace

TFeedbackCapture::TFeedbackCapture(float halfSize, int viewportWidth, int viewportHeight)
    : halfSize_(halfSize), width_(viewportWidth), height_(viewportHeight) {}

std::vector<TFeedbackTriangle> TFeedbackCapture::Capture(const std::function<void()>& draw,
                                                         TCaptureKind kind) const {
  // Declared before the setup, so that on a throw feedback mode ends before the buffer is freed.
  std::vector<GLfloat> buffer(static_cast<std::size_t>(cBufferFloats));
  GLint used = 0;
  {
    TCaptureSetup setup(halfSize_, width_, height_, kind);
    glFeedbackBuffer(cBufferFloats, GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode yields the number of floats written, negative on overflow.
    used = glRenderMode(GL_RENDER);
  }

  std::vector<TFeedbackTriangle> triangles;
  if (used < 0) {
    ADD_FAILURE() << "feedback buffer overflow";
    return triangles;
  }
  const auto vertexAt = [&](std::size_t i) {
    const GLfloat* f = buffer.data() + i;
    TFeedbackVertex v;
    // Window x 150 in a viewport 200 wide with half size 10 gives (1.5 - 1) * 10 = 5. Depth is
    // negated because glOrtho puts z = +halfSize at depth 0.
    v.Position = {(f[0] / static_cast<float>(width_) * 2.0f - 1.0f) * halfSize_,
                  (f[1] / static_cast<float>(height_) * 2.0f - 1.0f) * halfSize_,
                  -(f[2] * 2.0f - 1.0f) * halfSize_};
    v.Color = {f[4], f[5], f[6], f[7]};
    v.TexCoord = {f[8], f[9], f[10], f[11]};
    return v;
  };
  std::size_t i = 0;
  const auto end = static_cast<std::size_t>(used);
  while (i < end) {
    const auto token = static_cast<GLenum>(buffer[i++]);
    if (token == GL_PASS_THROUGH_TOKEN) {
      // The token is followed by one value of its own.
      ++i;
      continue;
    }
    if (token != GL_POLYGON_TOKEN) {
      ADD_FAILURE() << "unexpected feedback token " << token;
      break;
    }
    const auto count = static_cast<int>(buffer[i++]);
    // A triangle cut by the view volume can come back with four or more vertices.
    if (count != 3) {
      ADD_FAILURE() << "polygon of " << count << " vertices in feedback";
      break;
    }
    TFeedbackTriangle t;
    for (auto& v : t) {
      v = vertexAt(i);
      i += cFloatsPerVertex;
    }
    triangles.push_back(t);
  }
  return triangles;
}

std::vector<TFeedbackVertex> StripVertices(const std::vector<TFeedbackTriangle>& triangles,
                                           std::size_t first, std::size_t count) {
  std::vector<TFeedbackVertex> vertices;
  if (count == 0 || first + count > triangles.size()) {
    ADD_FAILURE() << "no strip of " << count << " triangles at " << first;
    return vertices;
  }
  // Triangles (0,1,2), (2,1,3) give 0, 1, 2, 3. `first` must be a strip's first triangle: starting
  // at (2,1,3) would swap the leading two.
  vertices.push_back(triangles[first][0]);
  vertices.push_back(triangles[first][1]);
  for (std::size_t k = first; k < first + count; ++k) vertices.push_back(triangles[k][2]);
  return vertices;
}

std::vector<TFeedbackVertex> FanVertices(const std::vector<TFeedbackTriangle>& triangles,
                                         std::size_t first, std::size_t count) {
  // Triangle i of a fan is (centre, i+1, i+2): the same reconstruction as a strip.
  return StripVertices(triangles, first, count);
}

}  // namespace WaterBasin::Testing
