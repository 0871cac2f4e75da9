// The scene graph: the object tree and its scene. Include this to get all of it.
#pragma once

#include "Scene/GLBehaviours.h"
#include "Scene/GLCustomSceneObject.h"
#include "Scene/GLInertia.h"
#include "Scene/GLProxyObjects.h"
#include "Scene/GLSceneObject.h"
#include "Scene/GLSceneRootObject.h"
#include "Scene/GLCamera.h"
#include "Scene/GLLightSource.h"
#include "Scene/GLScene.h"
#include "Scene/GLSceneBufferBase.h"

namespace WaterBasin {

}  // namespace WaterBasin
