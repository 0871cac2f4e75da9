#include "OpenGL1x.h"

#include "ExtensionFlags.h"

#include <dlfcn.h>

#include <cfenv>
#include <climits>
#include <cstring>

namespace WaterBasin {

// ---------------------------------------------------------------------------------------
// Flags

bool GL_VERSION_1_0 = false, GL_VERSION_1_1 = false, GL_VERSION_1_2 = false,
     GL_VERSION_1_3 = false, GL_VERSION_1_4 = false, GL_VERSION_1_5 = false;
bool GLU_VERSION_1_1 = false, GLU_VERSION_1_2 = false, GLU_VERSION_1_3 = false;

#define WB_DEFINE_FLAG(flag, name) bool flag = false;
WB_GL_EXTENSION_FLAGS(WB_DEFINE_FLAG)
WB_GLU_EXTENSION_FLAGS(WB_DEFINE_FLAG)
#undef WB_DEFINE_FLAG

namespace OpenGL1x {
#define WB_DEFINE_ENTRY_POINT(condition, name, result, params) PFN_##name name = nullptr;
WB_GL_ENTRY_POINTS(WB_DEFINE_ENTRY_POINT)
#undef WB_DEFINE_ENTRY_POINT
}  // namespace OpenGL1x

namespace {

// The binding's own process-wide state, beside the flags and entry points above that the
// header names: the loaded libraries and the window system that resolves entry points. Plain
// pointers, constant-initialised, so they are valid from the start of the process to its end
// (the libraries are released by the unit finalisation below). Main thread only.
struct TBindingState {
  void* glHandle = nullptr;   // dlopen handle of the GL library, null when not loaded
  void* gluHandle = nullptr;  // dlopen handle of the GLU library, null when not loaded
  const TGLWindowSystemBinding* windowSystem = nullptr;  // set by the context in use
};
constinit TBindingState bindingState;

const char* const kGLLibraryName = "libGL.so.1";
const char* const kGLULibraryName = "libGLU.so.1";

const TExtensionFlag kGLFlags[] = {WB_GL_EXTENSION_FLAGS(WB_EXTENSION_FLAG_ENTRY)};
const TExtensionFlag kGLUFlags[] = {WB_GLU_EXTENSION_FLAGS(WB_EXTENSION_FLAG_ENTRY)};

template <typename T>
T Resolve(const char* name) {
  return reinterpret_cast<T>(GetGLProcAddress(name));
}

std::string_view GLString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

std::string_view GLUString(GLenum name) {
  const GLubyte* s = gluGetString(name);
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Unit initialisation and finalisation: masked floating-point exceptions from the start,
// libraries released at the end.
struct TUnitLifetime {
  TUnitLifetime() { SetFloatingPointControl(); }
  ~TUnitLifetime() { UnloadOpenGLLibraries(); }
};
const TUnitLifetime unitLifetime;

}  // namespace

// ---------------------------------------------------------------------------------------
// Floating point

void SetFloatingPointControl() {
#if defined(__x86_64__) || defined(__i386__)
  // x87: exceptions masked (0x3F), 64-bit mantissa (0x300), round to nearest, bit 12 set as
  // the historical infinity-control bit.
  const unsigned short controlWord = 0x133F;
  asm volatile("fldcw %0" : : "m"(controlWord));
  // SSE, which does the float arithmetic on x86-64: mask every exception (bits 7-12) and
  // round to nearest (bits 13-14 clear); flush-to-zero and denormals-are-zero stay as they are.
  unsigned int mxcsr = 0;
  asm volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr = (mxcsr | 0x1F80u) & ~0x6000u;
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
#else
  fedisableexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
#endif
}

// ---------------------------------------------------------------------------------------
// Libraries

bool LoadOpenGLLibraries() {
  if (bindingState.glHandle && bindingState.gluHandle) return true;
  return LoadOpenGLLibrariesFrom(kGLLibraryName, kGLULibraryName);
}

bool LoadOpenGLLibrariesFrom(const std::string& glName, const std::string& gluName) {
  UnloadOpenGLLibraries();
  bindingState.glHandle = dlopen(glName.c_str(), RTLD_NOW | RTLD_GLOBAL);
  bindingState.gluHandle = dlopen(gluName.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (bindingState.glHandle && bindingState.gluHandle) return true;
  UnloadOpenGLLibraries();
  return false;
}

void UnloadOpenGLLibraries() {
  if (bindingState.glHandle) dlclose(bindingState.glHandle);
  if (bindingState.gluHandle) dlclose(bindingState.gluHandle);
  bindingState.glHandle = nullptr;
  bindingState.gluHandle = nullptr;
}

void* GLLibraryHandle() { return bindingState.glHandle; }
void* GLULibraryHandle() { return bindingState.gluHandle; }

bool IsMesaLibrary() {
  if (!bindingState.glHandle) return false;
  // dlsym on a handle also searches the libraries it depends on; libglvnd's libGL depends on
  // libGLdispatch, whose entry points no other GL library has.
  const bool isDispatcher = dlsym(bindingState.glHandle, "__glDispatchGetABIVersion") != nullptr;
  return !isDispatcher && dlsym(bindingState.glHandle, "glResizeBuffersMESA") != nullptr;
}

// ---------------------------------------------------------------------------------------
// Binding

void SetWindowSystemBinding(const TGLWindowSystemBinding* binding) {
  const TGLWindowSystemBinding*& windowSystem = bindingState.windowSystem;
  if (windowSystem == binding) return;
  if (windowSystem && windowSystem->Clear) windowSystem->Clear();
  windowSystem = binding;
}

const TGLWindowSystemBinding* WindowSystemBinding() { return bindingState.windowSystem; }

// Note that under libglvnd the resolvers answer with a dispatch stub for any "gl..." name,
// known to the driver or not: a non-null GL entry point therefore does not prove that the
// driver has the function, which is why callers test the flags.
void* GetGLProcAddress(const char* name) {
  const TGLWindowSystemBinding* windowSystem = bindingState.windowSystem;
  return windowSystem && windowSystem->GetProcAddress ? windowSystem->GetProcAddress(name)
                                                      : nullptr;
}

void LoadExtensionEntryPoints() {
#define WB_RESOLVE(condition, name, result, params) \
  OpenGL1x::name = Resolve<OpenGL1x::PFN_##name>(#name);
  WB_GL_ENTRY_POINTS(WB_RESOLVE)
#undef WB_RESOLVE
  const TGLWindowSystemBinding* windowSystem = bindingState.windowSystem;
  if (windowSystem && windowSystem->LoadEntryPoints) windowSystem->LoadEntryPoints();
}

void ReadGLCapabilities() {
  SetGLVersionFlags(ParseVersionString(GLString(GL_VERSION)));
  SetGLUVersionFlags(ParseVersionString(GLUString(GLU_VERSION)));
  SetGLExtensionFlags(GLString(GL_EXTENSIONS));
  SetGLUExtensionFlags(GLUString(GLU_EXTENSIONS));
  const TGLWindowSystemBinding* windowSystem = bindingState.windowSystem;
  if (windowSystem && windowSystem->ReadCapabilities) windowSystem->ReadCapabilities();
  // Entry points stay only where the driver provides them.
#define WB_CLEAR_ABSENT(condition, name, result, params) \
  if (!(condition)) OpenGL1x::name = nullptr;
  WB_GL_ENTRY_POINTS(WB_CLEAR_ABSENT)
#undef WB_CLEAR_ABSENT
}

// ---------------------------------------------------------------------------------------
// Pure helpers

TGLVersion ParseVersionString(std::string_view version) {
  const auto dot = version.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= version.size()) return {};
  if (!IsDigit(version[dot - 1]) || !IsDigit(version[dot + 1])) return {};
  auto number = [](std::string_view digits, int& out) {
    long long value = 0;
    for (char c : digits) {
      value = value * 10 + (c - '0');
      if (value > INT_MAX) return false;
    }
    out = static_cast<int>(value);
    return true;
  };
  std::size_t first = dot;
  while (first > 0 && IsDigit(version[first - 1])) --first;
  std::size_t last = dot + 1;
  while (last < version.size() && IsDigit(version[last])) ++last;
  TGLVersion result;
  if (!number(version.substr(first, dot - first), result.Major) ||
      !number(version.substr(dot + 1, last - dot - 1), result.Minor))
    return {};
  return result;
}

bool CheckExtension(std::string_view extensions, std::string_view name) {
  const auto at = extensions.find(name);
  if (at == std::string_view::npos) return false;
  const auto after = at + name.size();
  return after == extensions.size() || extensions[after] == ' ';
}

bool HasWindowSystemExtension(std::string_view extensions, std::string_view name) {
  return extensions.find(name) != std::string_view::npos;
}

void SetGLVersionFlags(TGLVersion version) {
  GL_VERSION_1_0 = true;
  GL_VERSION_1_1 = version.AtLeast(1, 1);
  GL_VERSION_1_2 = version.AtLeast(1, 2);
  GL_VERSION_1_3 = version.AtLeast(1, 3);
  GL_VERSION_1_4 = version.AtLeast(1, 4);
  GL_VERSION_1_5 = version.AtLeast(1, 5);
}

void SetGLUVersionFlags(TGLVersion version) {
  GLU_VERSION_1_1 = true;
  GLU_VERSION_1_2 = version.AtLeast(1, 2);
  GLU_VERSION_1_3 = version.AtLeast(1, 3);
}

void SetGLExtensionFlags(std::string_view extensions) {
  SetExtensionFlags(kGLFlags, extensions, CheckExtension);
}

void SetGLUExtensionFlags(std::string_view extensions) {
  SetExtensionFlags(kGLUFlags, extensions, CheckExtension);
}

}  // namespace WaterBasin
