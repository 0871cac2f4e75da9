#include "GLPlatform.h"

#include "GLGLXContext.h"

TGLPlatform UseGLPlatform(TGLPlatform platform) {
  if (platform == TGLPlatform::Auto) platform = TGLPlatform::GLX;
  RegisterGLXContextClass();
  return platform;
}
