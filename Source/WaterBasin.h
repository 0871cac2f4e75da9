// Everything an ordinary program of the engine uses, in one include:
//   #include <WaterBasin/WaterBasin.h>
// the application, forms and dialogs; the diagnostics channel; pictures and their BMP, JPEG
// and PNG files; the scene tree (SceneGraph.h) with camera, lights, behaviours and proxies;
// materials, textures and their library; the sphere, height field, dummy cube, direct OpenGL
// object, water plane, plane, cube, sprite, points, lines and grid; the cadencer; the scene
// buffer, the memory viewer (off-screen) and the scene viewer (a window), with the choice of
// GLX or EGL (UseGLPlatform); scene description files, loaded and saved; the OpenGL binding
// for direct drawing; the version macros.
// Every name is in namespace WaterBasin. No X11, GLX or EGL header comes with it.
#pragma once

#include "Version.h"

#include "Framework/Application.h"
#include "Framework/Bitmaps.h"
#include "Framework/Diagnostics.h"
#include "Framework/Dialogs.h"
#include "Framework/ExtCtrls.h"
#include "Framework/Forms.h"
#include "Framework/JpegImage.h"
#include "Framework/Pictures.h"
#include "Framework/PngFormat.h"
#include "Framework/PngImage.h"

#include "Base/OpenGL1x.h"

#include "SceneGraph.h"

#include "Materials/GLColor.h"
#include "Materials/GLMaterial.h"
#include "Materials/GLMaterialLibrary.h"
#include "Materials/GLTexture.h"
#include "Materials/GLTextureImages.h"
#include "Materials/GLUserShader.h"

#include "Objects/GLCube.h"
#include "Objects/GLGraph.h"
#include "Objects/GLGrid.h"
#include "Objects/GLLines.h"
#include "Objects/GLObjects.h"
#include "Objects/GLPlane.h"
#include "Objects/GLPoints.h"
#include "Objects/GLSphere.h"
#include "Objects/GLSprite.h"
#include "Objects/GLWaterPlane.h"

#include "Runtime/GLCadencer.h"
#include "Runtime/GLMemoryViewer.h"
#include "Runtime/GLSceneBuffer.h"

#include "Platform/GLPlatform.h"
#include "Platform/GLSceneViewer.h"

#include "Persistence/SceneFile.h"
