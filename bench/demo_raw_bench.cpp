// The demo's frame against a hand-written program that draws the same frame with plain GL 1.x
// calls, alternated in one run.
//
// Demo: the demo's own form (this program is made next to the demo's images), shown and run
// by the application's message loop with its cadencer ticking as fast as it can, exactly as
// the demo runs; its frames are counted after each render of its viewer.
// Raw: a window of the same size (536 x 324) with its own GLX context, and a loop that
// advances the same water plane by the wall clock (its own catch-up rule, 100 steps a
// second), then draws with direct GL calls:
// - the sky: a sphere of radius 50, 9 x 9 triangle strips, in a display list, cube-mapped
//   with normal-map texture generation, unlit;
// - the floor: the height field of the basin mask (64 x 64 samples, triangle strips with
//   per-sample normals) in a display list, lit, its texture placed by object-linear texture
//   generation;
// - the water: the plane's 128 x 128 grid from its vertex, normal and strip arrays, cube-
//   mapped with reflection-map texture generation, unlit and blended (alpha 0.5);
// - one positional light at (7, 15, 3), depth test, normalisation, alpha test GREATER 0 and
//   the texture matrix of the view's rotation for the cube map, as the demo's frame has them.
// The textures are copied level by level from the demo's own, so both draw the same texels.
// Nothing of the engine draws in the raw loop; it only reads the form's data (matrices,
// textures, the mask, the water arrays).
//
// glibc's heap trimming is switched off first, for both: otherwise the driver's per-frame
// blocks are given back to the system and taken again every frame.
//
// Usage: scripts/xrun build/app/demo_raw_bench [seconds per phase, default 4] [rounds, default 3]
//        [folder]
// With a folder it also writes the last frame of each as demo.ppm and raw.ppm there, to see
// that both draw the same picture. It prints, for every phase, the frames per second and the
// process's CPU time per frame (the driver's threads included; steadier than the wall clock on
// a loaded machine), then the medians and the ratios demo / raw by both (above 1: the demo is
// faster), with the load average.
// Build it twice (two trees) to compare two versions of the engine in one run.
#include <malloc.h>

// Before Xlib, whose CurrentTime macro would replace the cadencer's member of that name.
#include "Runtime/GLCadencer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Base/OpenGL1x.h"
#include "Base/VectorGeometry.h"
#include "Framework/Application.h"
#include "Framework/Bitmaps.h"
#include "Framework/Graphics.h"
#include "Materials/GLMaterialLibrary.h"
#include "Materials/GLTexture.h"
#include "Objects/GLGraph.h"
#include "Objects/GLSphere.h"
#include "Objects/GLWaterPlane.h"
#include "Platform/GLSceneViewer.h"
#include "SceneGraph.h"
#include "Unit1.h"
#include "UnitsInitialization.h"

using namespace WaterBasin;
using namespace WaterBasin::Bench;

namespace {

constexpr int kWidth = 536;
constexpr int kHeight = 324;


// CPU seconds of the whole process (every thread, the driver's included): less disturbed
// than the wall clock on a loaded machine.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// What one phase measured.
struct TPhase {
  double fps = 0.0;
  double cpuMsPerFrame = 0.0;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// One texture as the driver holds it: every mipmap level of every face, and its parameters.
struct TTextureCopy {
  GLenum target = GL_TEXTURE_2D;
  GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR, wrapS = GL_REPEAT, wrapT = GL_REPEAT;
  struct TLevel {
    GLenum face;
    GLint level, width, height, internalFormat;
    std::vector<unsigned char> rgba;
  };
  std::vector<TLevel> levels;
};

// Reads a texture of the current context back.
TTextureCopy ReadTexture(GLenum target, GLuint name) {
  TTextureCopy copy;
  copy.target = target;
  glBindTexture(target, name);
  glGetTexParameteriv(target, GL_TEXTURE_MIN_FILTER, &copy.minFilter);
  glGetTexParameteriv(target, GL_TEXTURE_MAG_FILTER, &copy.magFilter);
  glGetTexParameteriv(target, GL_TEXTURE_WRAP_S, &copy.wrapS);
  glGetTexParameteriv(target, GL_TEXTURE_WRAP_T, &copy.wrapT);
  std::vector<GLenum> faces;
  if (target == GL_TEXTURE_CUBE_MAP)
    for (GLenum f = GL_TEXTURE_CUBE_MAP_POSITIVE_X; f <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++f) faces.push_back(f);
  else
    faces.push_back(target);
  for (GLenum face : faces) {
    for (GLint level = 0;; ++level) {
      TTextureCopy::TLevel l{face, level, 0, 0, 0, {}};
      glGetTexLevelParameteriv(face, level, GL_TEXTURE_WIDTH, &l.width);
      glGetTexLevelParameteriv(face, level, GL_TEXTURE_HEIGHT, &l.height);
      glGetTexLevelParameteriv(face, level, GL_TEXTURE_INTERNAL_FORMAT, &l.internalFormat);
      if (l.width <= 0 || l.height <= 0) break;
      l.rgba.resize(static_cast<size_t>(l.width) * static_cast<size_t>(l.height) * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(face, level, GL_RGBA, GL_UNSIGNED_BYTE, l.rgba.data());
      const bool last = l.width == 1 && l.height == 1;
      copy.levels.push_back(std::move(l));
      if (last) break;
    }
  }
  glBindTexture(target, 0);
  return copy;
}

GLuint UploadTexture(const TTextureCopy& copy) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(copy.target, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const auto& l : copy.levels)
    glTexImage2D(l.face, l.level, l.internalFormat, l.width, l.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 l.rgba.data());
  glTexParameteri(copy.target, GL_TEXTURE_MIN_FILTER, copy.minFilter);
  glTexParameteri(copy.target, GL_TEXTURE_MAG_FILTER, copy.magFilter);
  glTexParameteri(copy.target, GL_TEXTURE_WRAP_S, copy.wrapS);
  glTexParameteri(copy.target, GL_TEXTURE_WRAP_T, copy.wrapT);
  glBindTexture(copy.target, 0);
  return name;
}

void LoadMatrix(const TMatrix& m) { glLoadMatrixf(m.Data()); }
void MultMatrix(const TMatrix& m) { glMultMatrixf(m.Data()); }

// Everything the raw frame needs from the demo's form, read once while the demo's context is
// current.
struct TFrameInputs {
  TTextureCopy sky, floor;
  GLenum skyEnvMode = GL_MODULATE, floorEnvMode = GL_DECAL;
  TMatrix projection, view, sphereWorld, floorWorld, waterWorld;
  TVector4f background;
};

TFrameInputs ReadInputs(TForm1& form) {
  TFrameInputs in;
  TGLSceneBuffer& buffer = form.GLSceneViewer1->Buffer();
  TGLTexture* sky = form.GLMaterialLibrary1->Materials()->Items(0)->Material()->Texture();
  TGLTexture* floor = form.GLHeightField1->Material()->Texture();
  TGLContext& context = *buffer.RenderingContext();
  context.Activate();
  in.sky = ReadTexture(GL_TEXTURE_CUBE_MAP, sky->HandleValue());
  in.floor = ReadTexture(GL_TEXTURE_2D, floor->HandleValue());
  context.Deactivate();
  in.skyEnvMode = TextureModeToGL(sky->TextureMode());
  in.floorEnvMode = TextureModeToGL(floor->TextureMode());
  in.projection = buffer.ProjectionMatrix();
  in.view = buffer.ModelViewMatrix();
  in.sphereWorld = form.GLSphere1->WorldMatrix();
  in.floorWorld = form.GLHeightField1->WorldMatrix();
  in.waterWorld = form.GLWaterPlane1->WorldMatrix();
  in.background = WinColorToVector(buffer.BackgroundColor(), 1.0f);
  return in;
}

// The sky sphere: unit sphere scaled by the radius, 9 stacks of 9 slices, no caps.
void EmitSphere(float radius) {
  constexpr int kSlices = 9, kStacks = 9;
  const double pi = 3.14159265358979323846;
  const auto point = [](double phi, double theta) {
    const double c = std::cos(phi);
    return TVector4f{static_cast<float>(c * std::sin(theta)), static_cast<float>(std::sin(phi)),
                     static_cast<float>(c * std::cos(theta)), 0.0f};
  };
  glPushMatrix();
  glScalef(radius, radius, radius);
  const double dTheta = 2.0 * pi / kSlices, dPhi = pi / kStacks;
  for (int i = 0; i < kStacks; ++i) {
    const double phi1 = pi / 2 - i * dPhi, phi2 = phi1 - dPhi;
    glBegin(GL_TRIANGLE_STRIP);
    for (int j = 0; j <= kSlices; ++j) {
      const double theta = j * dTheta;
      const float s = static_cast<float>(j) / kSlices;
      for (const auto& [phi, t] : {std::pair{phi1, 1.0f - static_cast<float>(i) / kStacks},
                                   std::pair{phi2, 1.0f - static_cast<float>(i + 1) / kStacks}}) {
        const TVector4f p = point(phi, theta);
        glTexCoord2f(s, t);
        glNormal3f(p.X, p.Y, p.Z);
        glVertex3f(p.X, p.Y, p.Z);
      }
    }
    glEnd();
  }
  glPopMatrix();
}

// The basin floor: samples every 2 units from -63 to 63 in x and y, heights from the red of
// the mask (dark high), normals from the neighbouring samples, strips between rows.
void EmitFloor(TForm1& form) {
  TBitmapCanvas* mask = form.GLWaterPlane1->Mask()->Bitmap()->Canvas();
  std::vector<float> xs;
  for (float v = -63.0f; v < 63.0f; v += 2.0f) xs.push_back(v);
  std::vector<float> ys;
  for (float v = -63.0f; v <= 63.0f; v += 2.0f) ys.push_back(v);
  const int n = static_cast<int>(xs.size()), rows = static_cast<int>(ys.size());
  std::vector<float> z(static_cast<size_t>(n * rows));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < n; ++c) {
      const TColor pixel = mask->Pixels(static_cast<int>(std::lround(xs[static_cast<size_t>(c)] + 64.0f)),
                                        static_cast<int>(std::lround(ys[static_cast<size_t>(r)] + 64.0f)));
      z[static_cast<size_t>(r * n + c)] = 0.5f - static_cast<float>(pixel & 0xFF) / 255.0f;
    }
  const auto Z = [&](int r, int c) { return z[static_cast<size_t>(r * n + c)]; };
  const float rx = 0.5f, ry = 0.5f;
  const auto normal = [&](int r, int c) {
    float nx = 0.0f, ny = 0.0f;
    if (c > 0) nx += (Z(r, c - 1) - Z(r, c)) * rx;
    if (c < n - 1) nx += (Z(r, c) - Z(r, c + 1)) * rx;
    if (r > 0) ny += (Z(r - 1, c) - Z(r, c)) * ry;
    if (r < rows - 1) ny += (Z(r, c) - Z(r + 1, c)) * ry;
    const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
    glNormal3f(nx / length, ny / length, 1.0f / length);
  };
  for (int r = 0; r + 1 < rows; ++r) {
    glBegin(GL_TRIANGLE_STRIP);
    for (int c = 0; c < n; ++c) {
      normal(r + 1, c);
      glVertex4f(xs[static_cast<size_t>(c)], ys[static_cast<size_t>(r + 1)], Z(r + 1, c), 1.0f);
      normal(r, c);
      glVertex4f(xs[static_cast<size_t>(c)], ys[static_cast<size_t>(r)], Z(r, c), 1.0f);
    }
    glEnd();
  }
}

// The raw program: its own window and context, its own lists and textures.
class TRawFrame {
public:
  TRawFrame(Display* display, TForm1& form, const TFrameInputs& inputs)
      : display_(display), form_(form), in_(inputs) {
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                        GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24, None};
    XVisualInfo* visual = glXChooseVisual(display_, DefaultScreen(display_), attributes);
    if (visual == nullptr) return;
    XSetWindowAttributes wa{};
    wa.colormap = colormap_ =
        XCreateColormap(display_, RootWindow(display_, visual->screen), visual->visual, AllocNone);
    // Beside the demo's window, not over it.
    window_ = XCreateWindow(display_, RootWindow(display_, visual->screen), 0, 620, kWidth, kHeight, 0,
                            visual->depth, InputOutput, visual->visual, CWColormap, &wa);
    context_ = glXCreateContext(display_, visual, nullptr, True);
    XFree(visual);
    XMapWindow(display_, window_);
    XSync(display_, False);
    if (context_ == nullptr || !glXMakeCurrent(display_, window_, context_)) return;
    lock_ = reinterpret_cast<PFNGLLOCKARRAYSEXTPROC>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glLockArraysEXT")));
    unlock_ = reinterpret_cast<PFNGLUNLOCKARRAYSEXTPROC>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glUnlockArraysEXT")));
    skyTexture_ = UploadTexture(in_.sky);
    floorTexture_ = UploadTexture(in_.floor);
    lists_ = glGenLists(2);
    glNewList(lists_, GL_COMPILE);
    EmitSphere(50.0f);
    glEndList();
    glNewList(lists_ + 1, GL_COMPILE);
    EmitFloor(form_);
    glEndList();
    SetUpState();
    glXMakeCurrent(display_, None, nullptr);
    valid_ = true;
  }

  ~TRawFrame() {
    if (context_ != nullptr) {
      if (glXMakeCurrent(display_, window_, context_)) {
        glDeleteLists(lists_, 2);
        glDeleteTextures(1, &skyTexture_);
        glDeleteTextures(1, &floorTexture_);
        glXMakeCurrent(display_, None, nullptr);
      }
      glXDestroyContext(display_, context_);
    }
    if (window_) XDestroyWindow(display_, window_);
    if (colormap_) XFreeColormap(display_, colormap_);
  }

  bool Valid() const { return valid_; }
  void MakeCurrent() { glXMakeCurrent(display_, window_, context_); }
  void Release() { glXMakeCurrent(display_, None, nullptr); }

  // What a hand-written program sets once.
  void SetUpState() {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(in_.background.X, in_.background.Y, in_.background.Z, in_.background.W);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_NORMALIZE);
    glEnable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glShadeModel(GL_SMOOTH);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    const GLfloat black[] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f);
    glEnable(GL_LIGHT0);
    // The floor's texture planes, in object space.
    const GLfloat s[] = {0.05f, 0.0f, 0.0f, 0.0f};
    const GLfloat t[] = {0.0f, 0.05f, 0.0f, 0.0f};
    glTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    glMatrixMode(GL_PROJECTION);
    LoadMatrix(in_.projection);
    glMatrixMode(GL_MODELVIEW);
  }

  void Draw() {
    const auto& grid = form_.GLWaterPlane1->Grid();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    LoadMatrix(in_.view);
    const GLfloat lightPosition[] = {7.0f, 15.0f, 3.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);

    // Cube map with the view's rotation on the texture matrix, unlit, modulated by (1, 1, 1, .5).
    TMatrix rotation = in_.view;
    MatOrthonormalize(rotation);
    MatTranspose(rotation);
    glMatrixMode(GL_TEXTURE);
    LoadMatrix(rotation);
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(GL_TEXTURE_CUBE_MAP, skyTexture_);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(in_.skyEnvMode));
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);

    // The sky, seen from inside, opaque.
    SetCubeGen(GL_NORMAL_MAP);
    glPushMatrix();
    MultMatrix(in_.sphereWorld);
    glCallList(lists_);
    glPopMatrix();

    // The floor, lit, with its texture placed in object space.
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_GEN_R);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_LIGHTING);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glBindTexture(GL_TEXTURE_2D, floorTexture_);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(in_.floorEnvMode));
    glPushMatrix();
    MultMatrix(in_.floorWorld);
    glCallList(lists_ + 1);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);

    // The water, mirroring the sky, unlit and blended, drawn last.
    glMatrixMode(GL_TEXTURE);
    LoadMatrix(rotation);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glEnable(GL_TEXTURE_GEN_R);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(in_.skyEnvMode));
    glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    SetCubeGen(GL_REFLECTION_MAP);
    glEnable(GL_BLEND);
    glPushMatrix();
    MultMatrix(in_.waterWorld);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, grid.Vertices().List());
    glNormalPointer(GL_FLOAT, 0, grid.Normals().List());
    if (lock_ && unlock_) lock_(0, grid.Vertices().Count());
    for (const auto& strip : grid.StripIndexLists())
      glDrawElements(GL_QUAD_STRIP, strip->Count(), GL_UNSIGNED_INT, strip->List());
    if (lock_ && unlock_) unlock_();
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopMatrix();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);

    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEnable(GL_LIGHTING);

    glXSwapBuffers(display_, window_);
  }

private:
  static void SetCubeGen(GLint mode) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
    glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
  }

  Display* display_;
  TForm1& form_;
  const TFrameInputs& in_;
public:
  Window window_ = 0;

private:
  Colormap colormap_ = 0;
  GLXContext context_ = nullptr;
  GLuint skyTexture_ = 0, floorTexture_ = 0, lists_ = 0;
  PFNGLLOCKARRAYSEXTPROC lock_ = nullptr;
  PFNGLUNLOCKARRAYSEXTPROC unlock_ = nullptr;
  bool valid_ = false;
};

// Writes what a window shows as a binary PPM file.
bool SaveWindow(Display* display, Window window, const std::string& path) {
  XImage* image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out != nullptr) {
    std::fprintf(out, "P6\n%d %d\n255\n", kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        const unsigned char rgb[3] = {static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                                      static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                                      static_cast<unsigned char>(pixel & image->blue_mask)};
        std::fwrite(rgb, 1, 3, out);
      }
    std::fclose(out);
  }
  XDestroyImage(image);
  return out != nullptr;
}


// The demo as it runs: the message loop with the cadencer ticking.
TPhase DemoPhase(double seconds, const long& frames) {
  Form1->GLCadencer1->SetEnabled(true);
  const long first = frames;
  const double cpu = ProcessCpuSeconds();
  const Clock::time_point start = Clock::now();
  Clock::time_point now = start;
  while (Seconds(now - start) < seconds) {
    Application->HandleMessage();
    now = Clock::now();
  }
  Form1->GLCadencer1->SetEnabled(false);
  const double counted = static_cast<double>(std::max(frames - first, 1L));
  return {counted / Seconds(now - start), 1000.0 * (ProcessCpuSeconds() - cpu) / counted};
}

// The raw program's loop: the water plane advances by the wall clock, then the frame.
TPhase RawPhase(double seconds, TRawFrame& raw, double& clock) {
  raw.MakeCurrent();
  long frames = 0;
  const double cpu = ProcessCpuSeconds();
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start, now = start;
  while (Seconds(now - start) < seconds) {
    const double delta = Seconds(now - last);
    last = now;
    clock += delta;
    Form1->GLWaterPlane1->Advance(TProgressStep{delta, clock});
    raw.Draw();
    ++frames;
    now = Clock::now();
  }
  raw.Release();
  const double counted = static_cast<double>(std::max(frames, 1L));
  return {counted / Seconds(now - start), 1000.0 * (ProcessCpuSeconds() - cpu) / counted};
}

}  // namespace

int main(int argc, char** argv) {
  // Trimming off, and blocks up to 32 MiB (glibc's ceiling) from the heap rather than mmap.
  const int trimOff = mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
  const int mmapOff = mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (seconds <= 0.0 || rounds <= 0) {
    std::fprintf(stderr, "usage: demo_raw_bench [seconds per phase] [rounds]\n");
    return 2;
  }

  InitializeUnits();
  std::unique_ptr<TApplication> application;
  try {
    application = std::make_unique<TApplication>();
  } catch (const EDisplayError& e) {
    std::fprintf(stderr, "demo_raw_bench: %s (run it under scripts/xrun)\n", e.what());
    return 1;
  }
  std::string startError;
  application->SetOnException([&](TObject*, const std::exception& e) { startError = e.what(); });
  application->CreateForm(Form1);
  if (!startError.empty()) {
    std::fprintf(stderr, "demo_raw_bench: the demo's form failed to start: %s\n", startError.c_str());
    return 1;
  }
  Form1->GLCadencer1->SetEnabled(false);
  Form1->Show();
  TGLSceneViewer& viewer = *Form1->GLSceneViewer1;
  Display* display = application->XDisplay();
  if (!WaitUntilViewable(display, viewer.Handle(), 1000)) {
    std::fprintf(stderr, "demo_raw_bench: the demo's window never became viewable\n");
    return 1;
  }
  long demoFrames = 0;
  viewer.SetAfterRender([&](TObject*) { ++demoFrames; });
  viewer.Buffer().Render();  // textures made, matrices read back

  const TFrameInputs inputs = ReadInputs(*Form1);
  TRawFrame raw(display, *Form1, inputs);
  if (!raw.Valid()) {
    std::fprintf(stderr, "demo_raw_bench: the raw program's window or context failed\n");
    return 1;
  }

  std::printf("heap trimming off: %s; %d x %d; %.1f s per phase, %d rounds; load average %s\n",
              trimOff && mmapOff ? "yes" : "NO", viewer.Width(), viewer.Height(), seconds, rounds,
              LoadAverage().c_str());
  std::vector<double> demoFps, rawFps, ratios, demoCpu, rawCpu, cpuRatios;
  double rawClock = 0.0;
  // Warm-up, not counted: the raw context's first frames convert its textures and lists.
  DemoPhase(seconds / 2, demoFrames);
  RawPhase(seconds / 2, raw, rawClock);
  for (int round = 0; round < rounds; ++round) {
    const TPhase d = DemoPhase(seconds, demoFrames);
    const TPhase r = RawPhase(seconds, raw, rawClock);
    demoFps.push_back(d.fps);
    rawFps.push_back(r.fps);
    ratios.push_back(d.fps / r.fps);
    demoCpu.push_back(d.cpuMsPerFrame);
    rawCpu.push_back(r.cpuMsPerFrame);
    cpuRatios.push_back(r.cpuMsPerFrame / d.cpuMsPerFrame);
    std::printf("round %d: demo %.1f fps (%.2f CPU ms a frame), raw %.1f fps (%.2f CPU ms a frame), "
                "demo/raw %.3f by fps, %.3f by CPU (load %s)\n",
                round + 1, d.fps, d.cpuMsPerFrame, r.fps, r.cpuMsPerFrame, d.fps / r.fps,
                r.cpuMsPerFrame / d.cpuMsPerFrame, LoadAverage().c_str());
    std::fflush(stdout);
  }
  if (argc > 3) {
    const std::string folder = argv[3];
    if (!SaveWindow(display, viewer.Handle(), folder + "/demo.ppm") ||
        !SaveWindow(display, raw.window_, folder + "/raw.ppm"))
      std::fprintf(stderr, "demo_raw_bench: could not write the frames into %s\n", folder.c_str());
  }
  // The CPU ratio is raw CPU per frame over demo CPU per frame: above 1 the demo is cheaper.
  std::printf("median: demo %.1f fps, raw %.1f fps, demo/raw %.3f; CPU ms a frame: demo %.2f, raw %.2f, "
              "demo/raw %.3f by CPU (load %s)\n",
              Median(demoFps), Median(rawFps), Median(ratios), Median(demoCpu), Median(rawCpu),
              Median(cpuRatios), LoadAverage().c_str());
  viewer.SetAfterRender(nullptr);
  return 0;
}
