// The record handed to every draw call, material, shader and user callback of one render
// pass, and the sorting and culling modes it carries down the scene tree.
#pragma once

#include <cstdint>

#include "../Base/VectorTypes.h"

namespace WaterBasin {

class TGLScene;
class TGLStateCache;

// Order in which an object's children are drawn.
enum TGLObjectsSorting : std::uint8_t {
  osInherited,            // use the mode in force for the parent
  osNone,                 // list order
  osRenderFarthestFirst,  // back to front
  osRenderBlendedLast,    // opaque children in list order, then blended ones back to front
  osRenderNearestFirst,   // front to back
};

// Which objects are tested against the view frustum before they are drawn.
enum TGLVisibilityCulling : std::uint8_t {
  vcInherited,     // use the mode in force for the parent
  vcNone,          // no test
  vcObjectBased,   // each object's bounding sphere
  vcHierarchical,  // each object's box around its whole subtree
};

// Kind of render pass.
enum TDrawState : std::uint8_t {
  dsRendering,
  dsPicking,
  dsPrinting,
};

// Filled by the scene at the start of each render pass and passed by reference to every
// receiver, which all see the same instance. Receivers read it; only the sorting and
// culling modes (overridden for a subtree and restored), the two material counters and
// the amalgamation flag are changed on the way down.
struct TRenderContextInfo {
  TGLScene* Scene = nullptr;
  // World matrix of the light in slot 0, for textures mapped from that light; null when the
  // slot is empty.
  const TMatrix* Light0WorldMatrix = nullptr;
  TVector4f CameraPosition;   // camera's world position, W 1
  TVector4f CameraDirection;  // unit view direction, W 0
  TVector4f CameraUp;         // unit up vector orthogonal to the view direction, W 0
  const TMatrix* ModelViewMatrix = nullptr;  // modelview right after the camera was applied
  std::int32_t ViewportWidth = 0;
  std::int32_t ViewportHeight = 0;
  std::int32_t RenderDPI = 0;
  std::int32_t FogDisabledCount = 0;       // applied materials that switched fog off
  std::int32_t LightingDisabledCount = 0;  // applied materials that switched lighting off
  TDrawState DrawState = dsRendering;
  TGLObjectsSorting ObjectsSorting = osInherited;
  TGLVisibilityCulling VisibilityCulling = vcInherited;
  TGLStateCache* States = nullptr;
  // Clipping information used by visibility culling.
  TVector4f ClipOrigin;     // = CameraPosition
  TVector4f ClipDirection;  // = CameraDirection
  float ClipViewportRadius = 0.0f;
  float ClipFarDistance = 0.0f;
  TFrustum Frustum;
  TVector4f SceneAmbientColor;
  bool BufferFaceCull = false;
  bool ProxySubObject = false;
  bool IgnoreMaterials = false;         // materials and shaders are not applied
  bool IgnoreBlendingRequests = false;  // materials leave the blending state alone
  bool Amalgamating = false;            // geometry is emitted inline, not from child lists
};

}  // namespace WaterBasin
