// The scene-object tree: parent, ordered children and owning scene, the local orientation
// (position, direction, up, scale, pitch/turn/roll), the lazily built and cached model,
// world and inverse-world matrices with their invalidation, upward change signals and the
// world-space queries (world position, local/world conversion, orbiting, ray hits).
//
// Matrices follow the row-vector convention: a point is transformed as v x M, and a
// child's world matrix is its model matrix times its parent's world matrix.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/GLMisc.h"
#include "../Core/GLRenderContextInfo.h"
#include "../Framework/Sets.h"

namespace WaterBasin {

class TGLBaseSceneObject;
class TGLBehaviours;
class TGLListHandle;

// The scene as its objects see it. The scene component derives from this class and
// implements the light registration and its update bracket; objects hold their scene
// through it, so the object tree does not depend on the scene's own unit. The scene
// receives each object's change signals through TGLUpdateAbleComponent::SignalChange.
class TGLSceneHost : public TGLUpdateAbleComponent {
public:
  using TGLUpdateAbleComponent::TGLUpdateAbleComponent;

  // Give a light slot to `obj` if it is a light source, then to all its descendants.
  virtual void RegisterLightsOf(TGLBaseSceneObject* obj) = 0;
  // Free the light slots of `obj` and its descendants.
  virtual void UnregisterLightsOf(TGLBaseSceneObject* obj) = 0;
  // Nestable bracket during which change signals are held back; the outermost
  // EndUpdate sends one.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
};

enum TGLObjectStyleFlag : std::uint8_t {
  sfDirectDraw,           // geometry is emitted every frame instead of from a display list
  sfResetStatesAfter,     // the state cache is reset after the object was drawn
  sfIgnoreDepthBuffer,    // drawn with depth test off
  sfNoVisibilityCulling,  // never culled itself
};
using TGLObjectStyle = TSet<TGLObjectStyleFlag>;

// What must be rebuilt before the next use.
enum TSceneObjectChange : std::uint8_t {
  ckModelMatrix,         // the model matrix
  ckWorldMatrix,         // the object-to-world matrix
  ckInverseWorldMatrix,  // the world-to-object matrix
  ckStructure,           // the display list
};
using TSceneObjectChanges = TSet<TSceneObjectChange>;

// Base of everything in the scene tree. A parent frees its children; an object may also
// have a platform owner (the form) that frees it if the tree has not already done so.
class TGLBaseSceneObject : public TGLCoordinatesUpdateAbleComponent, public IGLChangeReceiver {
public:
  explicit TGLBaseSceneObject(TComponent* AOwner);
  ~TGLBaseSceneObject() override;

  // A new object of the same class as this one with the given platform owner. Every
  // subclass overrides it, so that Assign can copy a subtree class by class.
  virtual TGLBaseSceneObject* CreateOfSameClass(TComponent* AOwner) const;

  // Copies orientation, flags, events, behaviours and user data, and replaces the children
  // by copies of the source's children. Any other source raises EConvertError.
  void Assign(const TPersistent* Source) override;
  // After stream loading: forces Position's W to 1 (which signals).
  void Loaded() override;

  // --- Change chain --------------------------------------------------------------------

  // Delivers a progress step to the children (last first), then to the behaviours, then
  // fires OnProgress.
  void Advance(const TProgressStep& Times) override;
  // Passes the change to the scene unless the object is updating.
  void SignalChange(TObject* Sender) override;
  // Keeps Direction and Up unit and orthogonal and marks the model matrix changed.
  void CoordinatesChanged(TGLCoordinates* Sender) override;

  TSceneObjectChanges PendingChanges() const { return changes_; }
  // Marks the model matrix (and so every world matrix below) for rebuilding and signals.
  void MarkModelChanged();
  // Marks the world and inverse-world matrices of the whole subtree for rebuilding.
  void InvalidateWorldMatrices();
  // Marks the display list for recompiling and signals.
  virtual void MarkStructureChanged();
  // What its colours and material tell it: a colour or a mapping change recompiles the
  // display list (it may hold the old colour or texture coordinates); a material change
  // repaints.
  void OwnedColorChanged(TObject* Sender) override;
  void OwnedMaterialChanged(TObject* Sender) override;
  void OwnedMappingChanged(TObject* Sender) override;
  void ClearStructureFlag() { changes_.Exclude(ckStructure); }

  virtual void BeginUpdate();
  // Raises an assertion failure without a matching BeginUpdate; the outermost one signals.
  virtual void EndUpdate();
  // True inside BeginUpdate/EndUpdate or while being read from a stream.
  bool IsUpdating() const;

  // --- Tree ----------------------------------------------------------------------------

  TGLBaseSceneObject* Parent() const { return parent_; }
  TGLSceneHost* Scene() const { return scene_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  // Null while the object never had a child list; once it has one, an index out of range
  // raises an assertion failure.
  TGLBaseSceneObject* Child(int index) const;
  // Position among the parent's children; -1 without a parent.
  int IndexInParent() const;
  // True when `obj` is this object or lies below it.
  bool IsInSubtree(const TGLBaseSceneObject* obj) const;

  // Appends `obj` (leaving its previous parent first) and joins it to this scene.
  virtual void AddChild(TGLBaseSceneObject* obj);
  // Inserts `obj` at `index` (0..ChildCount), leaving its previous parent first.
  virtual void InsertChild(int index, TGLBaseSceneObject* obj);
  // Detaches `obj` from this object; with keepChildren its children move here, in order.
  virtual void RemoveChild(TGLBaseSceneObject* obj, bool keepChildren);
  // Frees every child (cameras of the subtree first).
  virtual void DeleteChildren();
  // Leaves the current parent and joins `newParent` (or no tree and no scene with null).
  virtual void MoveTo(TGLBaseSceneObject* newParent);
  // Moves this object to another index among its siblings (clamped).
  void MoveToIndex(int index);

  // A new child of class T with this object's platform owner, appended / inserted first.
  template <class T>
  T* NewChild() {
    T* obj = new T(Owner());
    AddChild(obj);
    return obj;
  }
  template <class T>
  T* NewChildFirst() {
    T* obj = new T(Owner());
    InsertChild(0, obj);
    return obj;
  }

  // Sets the scene of this subtree; leaving a scene frees the OpenGL handles, which
  // belong to that scene's context.
  void AttachToScene(TGLSceneHost* s);
  // Frees the subtree's OpenGL handles (display lists), children first.
  virtual void FreeHandles();
  // The compiled geometry; null until the object is first drawn from a list.
  TGLListHandle* DisplayList() const { return displayList_.get(); }

  // --- Orientation ---------------------------------------------------------------------

  TGLCoordinates* Position() const { return position_.get(); }
  TGLCoordinates* Direction() const { return direction_.get(); }
  TGLCoordinates* Up() const { return up_.get(); }
  TGLCoordinates* Scale() const { return scale_.get(); }
  void SetPosition(const TGLCoordinates& value);
  // A zero vector is ignored.
  void SetDirection(const TGLCoordinates& value);
  void SetUp(const TGLCoordinates& value);
  void SetScale(const TGLCoordinates& value);

  // Angles in degrees, wrapped to [-180, 180]; setting one turns Direction and Up.
  float PitchAngle() const { return eulerAngles_->X(); }
  float TurnAngle() const { return eulerAngles_->Y(); }
  float RollAngle() const { return eulerAngles_->Z(); }
  void SetPitchAngle(float value) { SetAngle(0, value); }
  void SetTurnAngle(float value) { SetAngle(1, value); }
  void SetRollAngle(float value) { SetAngle(2, value); }

  // Up x Direction and Direction x Up, local, W 0.
  TVector4f RightVector() const;
  TVector4f LeftVector() const;

  // --- Matrices and world queries ------------------------------------------------------

  // Object-to-parent: rows Right*Scale.X, Up*Scale.Y, Direction*Scale.Z, Position.
  const TMatrix& ModelMatrix() const;
  // Rebuilds the model matrix if it is marked changed.
  void RebuildModelMatrix() const;
  // Object-to-world (a root parent does not take part).
  const TMatrix& WorldMatrix() const;
  // World-to-object.
  const TMatrix& InverseWorldMatrix() const;

  // Takes orientation, scale and position from a matrix (rows as in ModelMatrix).
  void SetFromMatrix(const TMatrix& m);

  TVector4f WorldPosition() const { return WorldMatrix()[3]; }
  TVector4f WorldUp() const { return Vec4Normalize(WorldMatrix()[1]); }
  TVector4f WorldDirection() const { return Vec4Normalize(WorldMatrix()[2]); }
  TVector4f LocalToWorld(const TVector4f& v) const { return Vec4Transform(v, WorldMatrix()); }
  TVector4f WorldToLocal(const TVector4f& v) const { return Vec4Transform(v, InverseWorldMatrix()); }

  // Moves the object around `target` on the sphere through its current position: pitch
  // towards or away from the target's up pole (stopping 0.025 rad short of it), turn
  // about the up axis. Degrees. Direction and Up are left alone.
  void OrbitAround(const TGLBaseSceneObject* target, float pitchDelta, float turnDelta);

  virtual TVector4f CenterWorldPosition() const { return WorldPosition(); }
  float SquaredDistanceTo(const TVector4f& p) const;
  // Half size of the object's box in its own units; (0.5, 0.5, 0.5, 0) here.
  virtual TVector4f HalfExtents() const;
  // Length of HalfExtents scaled by Scale.
  float BoundingRadius() const;
  virtual bool ContainsPoint(const TVector4f& p) const;
  // Hit of a ray (unit direction) with the bounding sphere; `hitPoint` and `hitNormal`
  // may be null.
  virtual bool RayHit(const TVector4f& rayStart, const TVector4f& rayVector,
                      TVector4f* hitPoint = nullptr, TVector4f* hitNormal = nullptr) const;
  // The object's scaled box united with its children's boxes, each moved by the child's
  // model matrix: the box of the whole subtree in this object's local frame.
  void HierarchicalBoundingBox(TAffineVector& min, TAffineVector& max) const;

  // --- Properties ----------------------------------------------------------------------

  TGLObjectStyle ObjectStyle() const { return objectStyle_; }
  void SetObjectStyle(TGLObjectStyle value) { objectStyle_ = value; }
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool value);
  bool ShowAxes() const { return showAxes_; }
  void SetShowAxes(bool value);
  TGLObjectsSorting ObjectsSorting() const { return objectsSorting_; }
  void SetObjectsSorting(TGLObjectsSorting value);
  TGLVisibilityCulling VisibilityCulling() const { return visibilityCulling_; }
  void SetVisibilityCulling(TGLVisibilityCulling value);
  // The behaviours advanced with the object (GLBehaviours.h), made on first access.
  TGLBehaviours& Behaviours();
  bool HasBehaviours() const;
  const TGLProgressEvent& OnProgress() const { return onProgress_; }
  void SetOnProgress(TGLProgressEvent value) { onProgress_ = std::move(value); }
  TObject* UserObject() const { return userObject_; }
  void SetUserObject(TObject* value) { userObject_ = value; }
  float UserFloat() const { return userFloat_; }
  void SetUserFloat(float value) { userFloat_ = value; }

  // True for cameras, which are freed before the rest of a subtree.
  virtual bool IsCamera() const { return false; }

  // --- Drawing slots (the traversal of the render pass builds on these) ---------------

  // Whether the object is drawn after the opaque ones, back to front.
  virtual bool IsBlended() const { return false; }
  // Sends the object's own geometry in its local frame; nothing here.
  virtual void EmitGeometry(TRenderContextInfo& rci);
  // The display list holding EmitGeometry, compiled in the current context on first use and
  // again after MarkStructureChanged; 0 for objects that have no geometry of their own.
  virtual std::uint32_t DisplayListHandle(TRenderContextInfo& rci);
  // Draws the object's own geometry when `drawSelf`, then its children when `drawChildren`.
  virtual void DrawSelfAndChildren(TRenderContextInfo& rci, bool drawSelf, bool drawChildren);
  // Draws the visible children first..last in the order of the sorting mode in force.
  virtual void DrawChildren(int first, int last, TRenderContextInfo& rci);
  // Draws the object and its subtree: culling, the model matrix on the OpenGL stack, axes,
  // depth-buffer and state-cache handling around DrawSelfAndChildren.
  void Draw(TRenderContextInfo& rci);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The object's geometry: inline for direct drawing or while amalgamating, else its list.
  void DrawGeometry(TRenderContextInfo& rci);

private:
  void SetAngle(int index, float value);
  void SetSceneLink(TGLSceneHost* s);
  void FreeCamerasOf(TGLBaseSceneObject* obj);
  void CheckNewChild(const TGLBaseSceneObject* obj) const;

  mutable TMatrix modelMatrix_;
  mutable TMatrix worldMatrix_;
  mutable TMatrix inverseWorldMatrix_;
  mutable TSceneObjectChanges changes_{ckModelMatrix, ckWorldMatrix, ckInverseWorldMatrix,
                                       ckStructure};
  TGLObjectStyle objectStyle_;
  std::unique_ptr<TGLListHandle> displayList_;
  std::unique_ptr<TGLCoordinates> position_;
  std::unique_ptr<TGLCoordinates> direction_;
  std::unique_ptr<TGLCoordinates> up_;
  std::unique_ptr<TGLCoordinates> scale_;
  // X = pitch, Y = turn, Z = roll, degrees.
  std::unique_ptr<TGLCoordinates> eulerAngles_;
  TGLBaseSceneObject* parent_ = nullptr;
  TGLSceneHost* scene_ = nullptr;
  std::vector<TGLBaseSceneObject*> children_;
  // Set by the first AddChild/InsertChild: from then on the object has a child list, even
  // when it is empty again.
  bool hasChildList_ = false;
  bool visible_ = true;
  int updateCount_ = 0;
  bool showAxes_ = false;
  bool reorthogonalizing_ = false;
  TGLObjectsSorting objectsSorting_ = osInherited;
  TGLVisibilityCulling visibilityCulling_ = vcInherited;
  TGLProgressEvent onProgress_;
  TObject* userObject_ = nullptr;
  float userFloat_ = 0.0f;
  // Last, so that the behaviours go before the rest of the object.
  std::unique_ptr<TGLBehaviours> behaviours_;
};

}  // namespace WaterBasin
