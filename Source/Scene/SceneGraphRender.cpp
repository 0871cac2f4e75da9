// The render traversal of the scene-object tree: visibility culling, the model matrix on
// the OpenGL stack, axes, depth-buffer and state-cache handling, the material loop,
// display-list caching and the drawing order of children.
//
// The traversal walks depth first. Each object multiplies its model matrix onto the
// modelview stack and draws its children inside it, so the OpenGL stack reproduces every
// object's world matrix without using the cached one.

#include <algorithm>
#include <utility>

#include "GLCamera.h"
#include "../Core/GLContext.h"
#include "GLCustomSceneObject.h"
#include "GLScene.h"
#include "GLSceneBufferBase.h"
#include "../Core/GLState.h"
#include "../Core/GLStateScope.h"

namespace WaterBasin {

namespace {

// Line stipple of the axes.
constexpr GLushort cAxesStipple = 0xCCCC;

// Pops the modelview matrix on every exit, so that an exception thrown while drawing a
// subtree leaves the OpenGL stack as it found it.
class TModelViewGuard {
public:
  TModelViewGuard() { glPushMatrix(); }
  ~TModelViewGuard() { glPopMatrix(); }
  TModelViewGuard(const TModelViewGuard&) = delete;
  TModelViewGuard& operator=(const TModelViewGuard&) = delete;
};

// Restores a field of the render context record on every exit.
template <typename T>
class TRestore {
public:
  explicit TRestore(T& field) : field_(field), saved_(field) {}
  ~TRestore() { field_ = saved_; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

private:
  T& field_;
  T saved_;
};

void ExpandBox(TAffineVector& min, TAffineVector& max, const TVector4f& p) {
  min = {std::min(min.X, p.X), std::min(min.Y, p.Y), std::min(min.Z, p.Z)};
  max = {std::max(max.X, p.X), std::max(max.Y, p.Y), std::max(max.Z, p.Z)};
}

// The box around the object and its whole subtree, in world coordinates: every object's
// box (its half extents in its own frame) is carried into the world by its world matrix.
// The frustum planes are world planes, so the box is tested in the same space.
void ExpandByWorldHierarchy(const TGLBaseSceneObject& obj, TAffineVector& min, TAffineVector& max) {
  const TVector4f e = obj.HalfExtents();
  const TMatrix& world = obj.WorldMatrix();
  for (int corner = 0; corner < 8; ++corner) {
    const TVector4f p{(corner & 1) ? e.X : -e.X, (corner & 2) ? e.Y : -e.Y,
                      (corner & 4) ? e.Z : -e.Z, 1.0f};
    ExpandBox(min, max, Vec4Transform(p, world));
  }
  for (int i = 0; i < obj.ChildCount(); ++i) ExpandByWorldHierarchy(*obj.Child(i), min, max);
}

bool HierarchyOutsideFrustum(const TGLBaseSceneObject& obj, const TFrustum& frustum) {
  const TVector4f origin = obj.WorldPosition();
  TAffineVector min{origin.X, origin.Y, origin.Z};
  TAffineVector max = min;
  ExpandByWorldHierarchy(obj, min, max);
  return BoxOutsideFrustum(min, max, frustum);
}

// The three axes from the origin in both directions, the negative halves in the darker
// colour, stippled, each half `length` long.
void DrawAxes(const TRenderContextInfo& rci, GLushort pattern, float length) {
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_LINE_STIPPLE);
  if (!rci.IgnoreBlendingRequests) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glLineWidth(1.0f);
  glLineStipple(1, pattern);
  glBegin(GL_LINES);
  glColor3f(0.5f, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(-length, 0.0f, 0.0f);
  glColor3f(1.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(length, 0.0f, 0.0f);
  glColor3f(0.0f, 0.5f, 0.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, -length, 0.0f);
  glColor3f(0.0f, 1.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, length, 0.0f);
  glColor3f(0.0f, 0.0f, 0.5f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, -length);
  glColor3f(0.0f, 0.0f, 1.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, length);
  glEnd();
  glPopAttrib();
}

// The camera of the buffer being drawn, or null outside a scene's render pass.
const TGLCamera* CurrentBufferCamera(const TRenderContextInfo& rci) {
  if (rci.Scene == nullptr || rci.Scene->CurrentBuffer() == nullptr) return nullptr;
  return rci.Scene->CurrentBuffer()->Camera();
}

TGLStateCache& States(const TRenderContextInfo& rci) {
  WB_ASSERT(rci.States != nullptr, "The render pass has no state cache");
  return *rci.States;
}

using TSortEntry = TGLScene::TSortEntry;

// In-place quicksort by ascending key, the middle element as pivot; equal keys end in no
// particular order.
void QuickSortEntries(TSortEntry* a, int l, int r) {
  int i;
  do {
    i = l;
    int j = r;
    const float pivot = a[(l + r) >> 1].Key;
    do {
      while (a[i].Key < pivot) ++i;
      while (a[j].Key > pivot) --j;
      if (i <= j) {
        std::swap(a[i], a[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) QuickSortEntries(a, l, j);
    l = i;
  } while (i < r);
}

// Truncates the collection array back to the size it had when a group started, also when
// drawing the group throws.
class TScratchGuard {
public:
  TScratchGuard(std::vector<TSortEntry>& scratch) : scratch_(scratch), base_(scratch.size()) {}
  ~TScratchGuard() { scratch_.resize(base_); }
  TScratchGuard(const TScratchGuard&) = delete;
  TScratchGuard& operator=(const TScratchGuard&) = delete;
  std::size_t Base() const { return base_; }

private:
  std::vector<TSortEntry>& scratch_;
  std::size_t base_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// TGLBaseSceneObject

std::uint32_t TGLBaseSceneObject::DisplayListHandle(TRenderContextInfo& rci) {
  if (displayList_ != nullptr && displayList_->Handle() != 0 && !changes_.Contains(ckStructure))
    return displayList_->Handle();
  ClearStructureFlag();
  if (displayList_ == nullptr) displayList_ = std::make_unique<TGLListHandle>();
  if (displayList_->Handle() == 0) displayList_->AllocateHandle();
  const GLuint handle = displayList_->Handle();
  WB_ASSERT(handle != 0, "Could not allocate a display list");
  glNewList(handle, GL_COMPILE);
  try {
    EmitGeometry(rci);
  } catch (...) {
    // The list is never left open; what it holds is incomplete, so it is compiled again
    // on the next use.
    glEndList();
    changes_.Include(ckStructure);
    throw;
  }
  glEndList();
  return handle;
}

void TGLBaseSceneObject::DrawGeometry(TRenderContextInfo& rci) {
  if (objectStyle_.Contains(sfDirectDraw) || rci.Amalgamating) {
    EmitGeometry(rci);
  } else {
    const GLuint list = DisplayListHandle(rci);
    if (list != 0) glCallList(list);
  }
}

void TGLBaseSceneObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                             bool drawChildren) {
  if (drawSelf) DrawGeometry(rci);
  if (drawChildren) DrawChildren(0, ChildCount() - 1, rci);
}

void TGLBaseSceneObject::Draw(TRenderContextInfo& rci) {
  const bool noCulling = objectStyle_.Contains(sfNoVisibilityCulling);
  bool drawSelf = true;
  bool drawChildren = !children_.empty();
  switch (rci.VisibilityCulling) {
    case vcInherited:
    case vcNone:
      break;
    case vcObjectBased:
      drawSelf = noCulling || !SphereOutsideFrustum(WorldPosition(), BoundingRadius(), rci.Frustum);
      break;
    case vcHierarchical:
      drawSelf = noCulling || !HierarchyOutsideFrustum(*this, rci.Frustum);
      drawChildren = drawSelf && !children_.empty();
      break;
    default:
      RaiseAssertion("Unknown visibility culling option");
  }
  if (!drawSelf && !drawChildren) return;

  TModelViewGuard matrix;
  glMultMatrixf(ModelMatrix().Data());

  const bool ignoreDepth = objectStyle_.Contains(sfIgnoreDepthBuffer);
  if (drawSelf) {
    if (showAxes_) {
      if (const TGLCamera* camera = CurrentBufferCamera(rci))
        DrawAxes(rci, cAxesStipple, camera->DepthOfView());
    }
    if (ignoreDepth) {
      // Depth testing comes back only if it was on: a buffer drawn without depth test
      // must stay without it after the object.
      TGLStateScope noDepth(States(rci), gsDepthTest, false);
      DrawSelfAndChildren(rci, true, drawChildren);
    } else {
      DrawSelfAndChildren(rci, true, drawChildren);
    }
    if (objectStyle_.Contains(sfResetStatesAfter)) States(rci).ResetAll();
  } else {
    const TGLSceneBufferBase* buffer = rci.Scene != nullptr ? rci.Scene->CurrentBuffer() : nullptr;
    if (ignoreDepth && buffer != nullptr && buffer->DepthTest()) {
      // Back on afterwards, as the buffer wants it.
      TGLStateScope noDepth(States(rci), gsDepthTest, false, true);
      DrawSelfAndChildren(rci, false, drawChildren);
    } else {
      DrawSelfAndChildren(rci, false, drawChildren);
    }
  }
}

void TGLBaseSceneObject::DrawChildren(int first, int last, TRenderContextInfo& rci) {
  if (children_.empty()) return;
  if (first > last) return;
  WB_ASSERT(first >= 0 && last < ChildCount(), "Child range out of bounds");

  TRestore<TGLVisibilityCulling> restoreCulling(rci.VisibilityCulling);
  if (visibilityCulling_ != vcInherited) rci.VisibilityCulling = visibilityCulling_;

  if (first == last) {
    TGLBaseSceneObject* child = children_[static_cast<size_t>(first)];
    if (child->Visible()) child->Draw(rci);
    return;
  }

  TRestore<TGLObjectsSorting> restoreSorting(rci.ObjectsSorting);
  if (objectsSorting_ != osInherited) rci.ObjectsSorting = objectsSorting_;

  // Collected children go to the scene's shared array; without a scene (a record made
  // by hand) a local one serves.
  std::vector<TSortEntry> local;
  std::vector<TSortEntry>& scratch = rci.Scene != nullptr ? rci.Scene->SortScratch() : local;
  TScratchGuard guard(scratch);
  const auto distanceKey = [&rci](const TGLBaseSceneObject* obj) {
    return 1.0f + obj->SquaredDistanceTo(rci.CameraPosition);
  };

  switch (rci.ObjectsSorting) {
    case osNone:
      for (int i = first; i <= last; ++i) {
        TGLBaseSceneObject* child = children_[static_cast<size_t>(i)];
        if (child->Visible()) child->Draw(rci);
      }
      break;
    case osRenderFarthestFirst:
      for (int i = first; i <= last; ++i) {
        TGLBaseSceneObject* child = children_[static_cast<size_t>(i)];
        if (child->Visible()) scratch.push_back({distanceKey(child), child});
      }
      break;
    case osRenderBlendedLast:
      for (int i = first; i <= last; ++i) {
        TGLBaseSceneObject* child = children_[static_cast<size_t>(i)];
        if (!child->Visible()) continue;
        if (child->IsBlended())
          scratch.push_back({distanceKey(child), child});
        else
          child->Draw(rci);
      }
      break;
    case osRenderNearestFirst:
      // Negated keys: drawn from the largest key down, the nearest child comes first.
      for (int i = first; i <= last; ++i) {
        TGLBaseSceneObject* child = children_[static_cast<size_t>(i)];
        if (child->Visible()) scratch.push_back({-distanceKey(child), child});
      }
      break;
    default:
      RaiseAssertion("Unknown objects sorting option");
  }

  const int base = static_cast<int>(guard.Base());
  const int count = static_cast<int>(scratch.size()) - base;
  if (count > 1) QuickSortEntries(scratch.data() + base, 0, count - 1);
  // Largest key (farthest object) first. Nested groups append after this group's entries
  // and truncate back, so indexes below the end stay valid.
  for (int i = base + count - 1; i >= base; --i) {
    TGLBaseSceneObject* child = scratch[static_cast<size_t>(i)].Object;
    child->Draw(rci);
  }
}

// ---------------------------------------------------------------------------------------
// Objects carrying a material

bool TGLCustomSceneObject::IsBlended() const {
  const TGLMaterialProtocol* material = RenderMaterial();
  return material != nullptr && material->Blended();
}

void TGLCustomSceneObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                               bool drawChildren) {
  if (drawSelf) {
    if (rci.Scene != nullptr) rci.Scene->SetCurrentObject(this);
    TGLMaterialProtocol* material = RenderMaterial();
    if (rci.IgnoreMaterials || material == nullptr) {
      DrawGeometry(rci);
    } else {
      // Applied once; every further pass the material asks for draws the geometry again.
      material->Apply(rci);
      do {
        DrawGeometry(rci);
      } while (material->UnApply(rci));
    }
  }
  if (drawChildren) DrawChildren(0, ChildCount() - 1, rci);
}

void TGLImmaterialSceneObject::DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf,
                                                   bool drawChildren) {
  TGLBaseSceneObject::DrawSelfAndChildren(rci, drawSelf, drawChildren);
}

}  // namespace WaterBasin
