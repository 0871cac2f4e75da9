// The scene graph: the object tree and its scene. Include this to get all of it.
#pragma once

#include "GLCustomSceneObject.h"
#include "GLSceneObject.h"
#include "GLSceneRootObject.h"
#include "GLCamera.h"
#include "GLLightSource.h"
#include "GLScene.h"
#include "GLSceneBufferBase.h"
