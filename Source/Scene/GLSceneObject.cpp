// The scene-object tree: children, orientation, matrices, change signals and picking.
#include "GLSceneObject.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "../Core/FlagScope.h"
#include "../Core/GLContext.h"
#include "GLBehaviours.h"
#include "GLSceneRootObject.h"

namespace WaterBasin {

namespace {

// Below this length the cross product of Direction and Up counts as parallel vectors.
constexpr float cParallelLength = 0.00001f;
// Below this length the orbit's pitch axis counts as undefined.
constexpr float cOrbitAxisLength = 0.001f;
// Pitch limits of OrbitAround: 0.025 rad from either pole of the target's up axis.
constexpr float cOrbitMinAngle = 0.025f;
constexpr float cOrbitMaxAngle = 3.1165926f;

// Direction x Up, falling back to Z x Up and then X x Up when the two are parallel.
TAffineVector SideVector(const TAffineVector& direction, const TAffineVector& up) {
  // The length of the result is arbitrary, since the callers only use its direction and normalize
  // afterwards. The second fallback is needed when Up itself lies along Z, because Z x Up is then
  // zero as well.
  TAffineVector side = Vec3Cross(direction, up);
  if (Vec3Length(side) < cParallelLength) {
    side = Vec3Cross(ZVector, up);
    if (Vec3Length(side) < cParallelLength) side = Vec3Cross(XVector, up);
  }
  return side;
}

void ExpandBox(TAffineVector& min, TAffineVector& max, const TVector4f& p) {
  min = {std::min(min.X, p.X), std::min(min.Y, p.Y), std::min(min.Z, p.Z)};
  max = {std::max(max.X, p.X), std::max(max.Y, p.Y), std::max(max.Z, p.Z)};
}

}  // namespace

// The start values agree with each other: with Direction Z and Up Y the side vector Up x Direction
// is X, so the vectors describe the same identity that the three cached matrices begin with.
TGLBaseSceneObject::TGLBaseSceneObject(TComponent* AOwner)
    : TGLCoordinatesUpdateAbleComponent(AOwner),
      modelMatrix_(IdentityHmgMatrix),
      worldMatrix_(IdentityHmgMatrix),
      inverseWorldMatrix_(IdentityHmgMatrix),
      position_(std::make_unique<TGLCoordinates>(this, WHmgVector, cstPoint)),
      direction_(std::make_unique<TGLCoordinates>(this, ZHmgVector, cstVector)),
      up_(std::make_unique<TGLCoordinates>(this, YHmgVector, cstVector)),
      scale_(std::make_unique<TGLCoordinates>(this, TVector4f{1.0f, 1.0f, 1.0f, 0.0f}, cstVector)),
      eulerAngles_(std::make_unique<TGLCoordinates>(this, NullHmgVector, cstVector)) {}

TGLBaseSceneObject::~TGLBaseSceneObject() {
  // Cameras go first, before the objects they may be aimed at.
  FreeCamerasOf(this);
  if (parent_ != nullptr) {
    TGLBaseSceneObject* parent = parent_;
    // A destructor cannot report a failing change notice; the object leaves its parent
    // in every case.
    try {
      parent->RemoveChild(this, false);
    } catch (...) {
    }
    // RemoveChild clears parent_ before it signals, so a failing signal finds the object already
    // out of the list. Only an exception from an earlier step leaves parent_ set and needs this
    // removal by hand.
    if (parent_ == parent) {
      auto& siblings = parent->children_;
      if (auto it = std::find(siblings.begin(), siblings.end(), this); it != siblings.end()) siblings.erase(it);
      parent_ = nullptr;
    }
  }
  // The scene link must still be set here, because DeleteChildren uses it to free the light slots
  // of the children. It is dropped last.
  DeleteChildren();
  SetSceneLink(nullptr);
}

// A derived class has to override this with its own type. Assign compares the types of the source
// child and of the new object and raises an assertion when they differ.
TGLBaseSceneObject* TGLBaseSceneObject::CreateOfSameClass(TComponent* AOwner) const {
  return new TGLBaseSceneObject(AOwner);
}

void TGLBaseSceneObject::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TGLBaseSceneObject*>(Source);
  if (source == nullptr) {
    TGLCoordinatesUpdateAbleComponent::Assign(Source);
    return;
  }
  if (source == this) return;
  // Copying replaces this object's children, which must not hold the source, and the
  // source's children are copied under this object, which must not be among them.
  WB_ASSERT(!IsInSubtree(source) && !source->IsInSubtree(this),
            "Cannot assign between an object and its own ancestor or descendant");
  FreeHandles();
  visible_ = source->visible_;
  // Position, direction, up and scale are all taken from the source's matrix, which ModelMatrix
  // first brings up to date if a change is pending.
  SetFromMatrix(source->ModelMatrix());
  showAxes_ = source->showAxes_;
  objectsSorting_ = source->objectsSorting_;
  visibilityCulling_ = source->visibilityCulling_;
  // The matrix restores the orientation but not the angle numbers from which SetAngle works out
  // its next turn, so these are copied separately.
  eulerAngles_->Assign(source->eulerAngles_.get());
  DeleteChildren();
  AttachToScene(source->scene_);
  TGLSceneHost* scene = scene_;
  // Holding the scene's signals turns the many changes of the copied subtree into one repaint
  // request. The local pointer makes sure that the same scene gets the matching EndUpdate, on the
  // exception path too.
  if (scene != nullptr) scene->BeginUpdate();
  try {
    for (TGLBaseSceneObject* sourceChild : source->children_) {
      // The copy belongs to this object's Owner, not to this object. It is added to the tree
      // before its own Assign, which then copies the next level in the same way.
      TGLBaseSceneObject* child = sourceChild->CreateOfSameClass(Owner());
      if (typeid(*child) != typeid(*sourceChild)) {
        TComponent::Free(child);
        RaiseAssertion(sourceChild->ClassName() + " does not override CreateOfSameClass");
      }
      AddChild(child);
      child->Assign(sourceChild);
    }
  } catch (...) {
    if (scene != nullptr) scene->EndUpdate();
    throw;
  }
  if (scene != nullptr) scene->EndUpdate();
  onProgress_ = source->onProgress_;
  // Behaviours are replaced, not merged: a source without behaviours empties an existing list
  // here, and no list is created just to stay empty.
  if (source->HasBehaviours())
    Behaviours().AssignFrom(*source->behaviours_);
  else if (behaviours_ != nullptr)
    behaviours_->Clear();
  SetTag(source->Tag());
  userObject_ = source->userObject_;
  userFloat_ = source->userFloat_;
}

void TGLBaseSceneObject::Loaded() {
  TGLCoordinatesUpdateAbleComponent::Loaded();
  // The position becomes the translation row of the model matrix as it stands, so W must be 1
  // whatever was loaded.
  position_->SetByIndex(3, 1.0f);
}

// ---------------------------------------------------------------------------------------
// Change chain

void TGLBaseSceneObject::Advance(const TProgressStep& Times) {
  // Last child first; a handler may free children, so the index is re-checked.
  for (int i = ChildCount() - 1; i >= 0; --i)
    if (i < ChildCount()) children_[static_cast<size_t>(i)]->Advance(Times);
  // The object's own step comes after those of its children: first the behaviours, then the event
  // handler, which therefore sees both already advanced.
  if (behaviours_ != nullptr) behaviours_->DoProgress(Times);
  if (onProgress_) onProgress_(this, Times.DeltaTime, Times.NewTime);
}

void TGLBaseSceneObject::SignalChange(TObject* Sender) {
  (void)Sender;
  // A signal dropped here during BeginUpdate/EndUpdate is not queued; the outermost EndUpdate
  // sends one in its place.
  if (scene_ != nullptr && !IsUpdating()) scene_->SignalChange(this);
}

void TGLBaseSceneObject::CoordinatesChanged(TGLCoordinates* Sender) {
  // Normalize and the quiet stores below signal again; the guard swallows those.
  if (reorthogonalizing_) return;
  TFlagScope guard(reorthogonalizing_);
  if (Sender == direction_.get()) {
    // A zero vector has no direction to normalize, so the default axis takes its place.
    if (direction_->Length() == 0.0f) direction_->SetQuiet(ZHmgVector);
    direction_->Normalize();
    // The vector just set wins and Up is bent to fit it. Example: Direction set to (0,1,0) while
    // Up is (0,1,0) makes them parallel, so the side is Z x Up = (-1,0,0) and Up becomes side x
    // Direction = (0,0,-1).
    const TAffineVector direction = direction_->AsAffineVector();
    const TAffineVector side = SideVector(direction, up_->AsAffineVector());
    up_->SetQuiet(Vec4FromAffine(Vec3Cross(side, direction), 0.0f));
    up_->Normalize();
  } else if (Sender == up_.get()) {
    if (up_->Length() == 0.0f) up_->SetQuiet(YHmgVector);
    up_->Normalize();
    // Here Up wins and Direction gives way. Example: Up set to (0,0,1) while Direction is (0,0,1)
    // fails the first two cross products, X x Up gives (0,-1,0), and Direction becomes Up x side =
    // (1,0,0).
    const TAffineVector up = up_->AsAffineVector();
    const TAffineVector side = SideVector(direction_->AsAffineVector(), up);
    direction_->SetQuiet(Vec4FromAffine(Vec3Cross(up, side), 0.0f));
    direction_->Normalize();
  }
  MarkModelChanged();
}

void TGLBaseSceneObject::MarkModelChanged() {
  // The flag stays set until RebuildModelMatrix clears it, so a run of changes with no matrix read
  // in between costs one walk over the subtree and one signal.
  if (changes_.Contains(ckModelMatrix)) return;
  changes_.Include(ckModelMatrix);
  InvalidateWorldMatrices();
  if (!ComponentState().Contains(csLoading)) SignalChange(this);
}

void TGLBaseSceneObject::InvalidateWorldMatrices() {
  // When both are already pending the whole subtree is already pending too.
  if (changes_.Contains(ckWorldMatrix) && changes_.Contains(ckInverseWorldMatrix)) return;
  changes_.Include(ckWorldMatrix).Include(ckInverseWorldMatrix);
  for (TGLBaseSceneObject* child : children_) child->InvalidateWorldMatrices();
}

void TGLBaseSceneObject::OwnedColorChanged(TObject* Sender) {
  (void)Sender;
  MarkStructureChanged();
}

// Unlike a color or mapping change, a material change leaves ckStructure alone and only asks for a
// repaint.
void TGLBaseSceneObject::OwnedMaterialChanged(TObject* Sender) { SignalChange(Sender); }

void TGLBaseSceneObject::OwnedMappingChanged(TObject* Sender) {
  (void)Sender;
  MarkStructureChanged();
}

void TGLBaseSceneObject::MarkStructureChanged() {
  if (!changes_.Contains(ckStructure)) {
    changes_.Include(ckStructure);
    SignalChange(this);
  } else if (objectStyle_.Contains(sfDirectDraw)) {
    // Directly drawn objects show every change at once, so each one asks for a repaint.
    SignalChange(this);
  }
}

void TGLBaseSceneObject::BeginUpdate() { ++updateCount_; }

void TGLBaseSceneObject::EndUpdate() {
  // Checked before the decrement, so an unmatched call cannot drive the count below zero.
  WB_ASSERT(updateCount_ >= 1, "Unbalanced Begin/EndUpdate");
  if (--updateCount_ == 0) SignalChange(this);
}

bool TGLBaseSceneObject::IsUpdating() const {
  // Reading from a stream counts as updating, so signals are held back then without a BeginUpdate.
  return updateCount_ > 0 || ComponentState().Contains(csReading);
}

// ---------------------------------------------------------------------------------------
// Tree

TGLBaseSceneObject* TGLBaseSceneObject::Child(int index) const {
  // Until AddChild or InsertChild has run, every index gives null. From then on an index out of
  // range raises an assertion, even if the list has become empty again.
  if (!hasChildList_) return nullptr;
  if (index < 0 || index >= ChildCount())
    RaiseAssertion("List index out of bounds (" + std::to_string(index) + ")");
  return children_[static_cast<size_t>(index)];
}

int TGLBaseSceneObject::IndexInParent() const {
  if (parent_ == nullptr) return -1;
  const auto& siblings = parent_->children_;
  const auto it = std::find(siblings.begin(), siblings.end(), this);
  return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

bool TGLBaseSceneObject::IsInSubtree(const TGLBaseSceneObject* obj) const {
  // Climbs from obj towards the root, so the cost is the depth of obj and not the size of this
  // subtree. An object counts as part of its own subtree, and null gives false.
  for (const TGLBaseSceneObject* p = obj; p != nullptr; p = p->parent_)
    if (p == this) return true;
  return false;
}

void TGLBaseSceneObject::CheckNewChild(const TGLBaseSceneObject* obj) const {
  WB_ASSERT(obj != nullptr, "Cannot add a nil child");
  // True when obj is this object or one of its ancestors. Linking it would close a loop, and the
  // recursive walks over parents and children would not end.
  WB_ASSERT(!obj->IsInSubtree(this), "Cannot add an object under itself or its descendants");
}

void TGLBaseSceneObject::AddChild(TGLBaseSceneObject* obj) {
  CheckAlive(obj, "AddChild got");
  CheckNewChild(obj);
  // One object sits in one children list only.
  if (obj->parent_ != nullptr) obj->parent_->RemoveChild(obj, false);
  // This has to follow the removal above, which frees the light slots of the subtree; registering
  // first would have the new slots emptied again.
  if (scene_ != nullptr) scene_->RegisterLightsOf(obj);
  hasChildList_ = true;
  children_.push_back(obj);
  obj->parent_ = this;
  obj->AttachToScene(scene_);
  // The new child's world matrices must take its new parent into account, even when
  // this object's own model matrix is already marked changed (and so stops below).
  obj->InvalidateWorldMatrices();
  MarkModelChanged();
}

void TGLBaseSceneObject::InsertChild(int index, TGLBaseSceneObject* obj) {
  CheckAlive(obj, "InsertChild got");
  CheckNewChild(obj);
  hasChildList_ = true;
  if (obj->parent_ != nullptr) obj->parent_->RemoveChild(obj, false);
  // The range is tested after the removal, because taking the object out of this same list
  // shortens it: when one of 3 children is moved, indexes 0 to 2 are valid and 2 appends.
  if (index < 0 || index > ChildCount())
    RaiseAssertion("List index out of bounds (" + std::to_string(index) + ")");
  children_.insert(children_.begin() + index, obj);
  obj->parent_ = this;
  // AttachToScene frees handles only when an object leaves a scene; this also covers an object
  // that had none before.
  if (obj->scene_ != scene_) obj->FreeHandles();
  obj->AttachToScene(scene_);
  if (scene_ != nullptr) scene_->RegisterLightsOf(obj);
  obj->InvalidateWorldMatrices();
  // The child reports the change itself, so this must come after AttachToScene, which gives it the
  // scene to signal to.
  obj->MarkModelChanged();
}

void TGLBaseSceneObject::RemoveChild(TGLBaseSceneObject* obj, bool keepChildren) {
  const auto it = std::find(children_.begin(), children_.end(), obj);
  // Only an own child can be removed; anything else would break the other tree.
  if (it == children_.end()) return;
  if (scene_ != nullptr) scene_->UnregisterLightsOf(obj);
  // An object owned by its parent is released from that ownership too; otherwise this object's
  // destruction would still free a child it no longer holds.
  if (obj->Owner() == this) RemoveComponent(obj);
  children_.erase(std::find(children_.begin(), children_.end(), obj));
  // The scene link is kept on purpose of the callers: putting the object back into the same scene
  // then keeps its display lists, while MoveTo with null drops the link itself.
  obj->parent_ = nullptr;
  // Its world matrices no longer include this object's transformation.
  obj->InvalidateWorldMatrices();
  if (keepChildren) {
    // The children move up front first and are appended to this list, so they keep their order.
    // Their local matrices stay as they are, which means their world placement loses the removed
    // object's transformation. EndUpdate then sends this object's signal once.
    BeginUpdate();
    try {
      while (obj->ChildCount() > 0) obj->children_.front()->MoveTo(this);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  } else {
    SignalChange(this);
  }
}

void TGLBaseSceneObject::FreeCamerasOf(TGLBaseSceneObject* obj) {
  // Depth first; freeing a camera takes it out of its parent's list, so walk backwards.
  for (int i = obj->ChildCount() - 1; i >= 0; --i) {
    // Freeing one child may shorten the list by more than one entry, so an index that is now past
    // the end is skipped.
    if (i >= obj->ChildCount()) continue;
    TGLBaseSceneObject* child = obj->children_[static_cast<size_t>(i)];
    FreeCamerasOf(child);
    if (child->IsCamera()) TComponent::Free(child);
  }
}

void TGLBaseSceneObject::DeleteChildren() {
  FreeCamerasOf(this);
  // The slots must be emptied here, because the loop below clears parent_ and the children's
  // destructors then no longer pass through RemoveChild, which would do it.
  if (scene_ != nullptr)
    for (TGLBaseSceneObject* child : children_) scene_->UnregisterLightsOf(child);
  while (!children_.empty()) {
    TGLBaseSceneObject* child = children_.back();
    // Unlinking the child before freeing it keeps its destructor from calling back into this list
    // and from signalling a change for each child.
    children_.pop_back();
    child->parent_ = nullptr;
    TComponent::Free(child);
  }
}

void TGLBaseSceneObject::MoveTo(TGLBaseSceneObject* newParent) {
  if (parent_ != nullptr) parent_->RemoveChild(this, false);
  // Without a new parent the whole subtree also leaves the scene, which frees its handles.
  // RemoveChild alone would leave the scene link in place.
  if (newParent != nullptr)
    newParent->AddChild(this);
  else
    AttachToScene(nullptr);
}

void TGLBaseSceneObject::MoveToIndex(int index) {
  TGLBaseSceneObject* parent = parent_;
  if (parent == nullptr) return;
  // The index counts positions after the move: with 4 children, 9 becomes 3, the end of the list,
  // and -1 becomes 0. The parent holds at least this object, so the upper bound is not negative.
  index = std::clamp(index, 0, parent->ChildCount() - 1);
  if (index == IndexInParent()) return;
  TGLSceneHost* scene = scene_;
  if (scene != nullptr) scene->BeginUpdate();
  try {
    // The object is briefly without a parent but keeps its scene link, so its display lists
    // survive the move, and the scene's update block merges both steps into one repaint.
    parent->RemoveChild(this, false);
    parent->InsertChild(index, this);
  } catch (...) {
    if (scene != nullptr) scene->EndUpdate();
    throw;
  }
  if (scene != nullptr) scene->EndUpdate();
}

void TGLBaseSceneObject::AttachToScene(TGLSceneHost* s) {
  // Stopping here without visiting the children relies on a subtree sharing one scene link.
  if (s == scene_) return;
  // Display lists belong to the old scene's context.
  if (scene_ != nullptr) FreeHandles();
  SetSceneLink(s);
  for (TGLBaseSceneObject* child : children_) child->AttachToScene(s);
}

void TGLBaseSceneObject::SetSceneLink(TGLSceneHost* s) {
  if (s == scene_) return;
  // A detached object may outlive its former scene: the free notification drops the link.
  if (scene_ != nullptr) RemoveFreeNotification(scene_);
  scene_ = s;
  if (scene_ != nullptr) FreeNotification(scene_);
}

void TGLBaseSceneObject::Notification(TComponent* AComponent, TOperation Operation) {
  TGLCoordinatesUpdateAbleComponent::Notification(AComponent, Operation);
  // Only the pointer is cleared. Each object registers for the notification itself, so the
  // children need no visit from here.
  if (Operation == TOperation::opRemove && AComponent != nullptr && AComponent == scene_)
    scene_ = nullptr;
}

void TGLBaseSceneObject::FreeHandles() {
  for (TGLBaseSceneObject* child : children_) child->FreeHandles();
  // Only the OpenGL handle goes; the displayList_ object stays.
  if (displayList_ != nullptr) displayList_->DestroyHandle();
}

// ---------------------------------------------------------------------------------------
// Orientation

void TGLBaseSceneObject::SetPosition(const TGLCoordinates& value) {
  position_->SetPoint(value.X(), value.Y(), value.Z());
}

void TGLBaseSceneObject::SetDirection(const TGLCoordinates& value) {
  // A zero vector is ignored and the old direction stays. Without this test CoordinatesChanged
  // would replace it with Z, and SetUp has the same test because a zero Up would turn into Y.
  if (Vec3IsZero(value.AsVector())) return;
  direction_->SetVector(value.X(), value.Y(), value.Z());
}

void TGLBaseSceneObject::SetUp(const TGLCoordinates& value) {
  if (Vec3IsZero(value.AsVector())) return;
  up_->SetVector(value.X(), value.Y(), value.Z());
}

void TGLBaseSceneObject::SetScale(const TGLCoordinates& value) {
  scale_->Assign(&value);
  // If Assign has already flagged the model matrix, this call returns at once.
  MarkModelChanged();
}

void TGLBaseSceneObject::SetAngle(int index, float value) {
  TVector4f angles = eulerAngles_->AsVector();
  const float old = angles[index];
  if (value == old) return;
  if (!ComponentState().Contains(csLoading)) {
    {
      // Both vectors must turn before anything reacts. Without the guard, normalizing Up would
      // make CoordinatesChanged rebuild Direction from the half-turned pair. The block ends the
      // guard before the change is signalled.
      TFlagScope guard(reorthogonalizing_);
      const TVector4f axis = index == 0 ? LeftVector() : index == 1 ? up_->AsVector()
                                                                    : direction_->AsVector();
      // The turn is relative to the present orientation: going from 30 to 50 degrees rotates by
      // -20 about the chosen axis. The result therefore depends on the order in which the angles
      // are set. The matrix is built before either vector changes, so both get the same turn.
      const TMatrix rotation = MatRotationAroundAxis(axis, DegreesToRadians(old - value));
      up_->SetQuiet(Vec4Transform(up_->AsVector(), rotation));
      up_->Normalize();
      direction_->SetQuiet(Vec4Transform(direction_->AsVector(), rotation));
      direction_->Normalize();
    }
    MarkModelChanged();
  }
  // The turn above used the unwrapped value, which makes no difference to the orientation, since
  // whole turns cancel out. While loading, this number is the only thing stored.
  angles[index] = WrapDegrees(value);
  eulerAngles_->SetQuiet(angles);
}

TVector4f TGLBaseSceneObject::RightVector() const {
  // Unit length without normalizing, because Up and Direction are kept unit and at right angles.
  // The default Y x Z gives X.
  return Vec3Cross(up_->AsVector(), direction_->AsVector());
}

TVector4f TGLBaseSceneObject::LeftVector() const {
  return Vec3Cross(direction_->AsVector(), up_->AsVector());
}

// ---------------------------------------------------------------------------------------
// Matrices

const TMatrix& TGLBaseSceneObject::ModelMatrix() const {
  RebuildModelMatrix();
  return modelMatrix_;
}

void TGLBaseSceneObject::RebuildModelMatrix() const {
  if (!changes_.Contains(ckModelMatrix)) return;
  // Direction and Up are kept unit and orthogonal by CoordinatesChanged; no
  // normalization here, so raw stored values are used as they are.
  const TVector4f& scale = scale_->AsVector();
  // Points are row vectors: rows 0 to 2 are the scaled local axes and row 3 is the translation.
  // With the default orientation, scale (2,1,1) and position (5,0,0), the local point (1,0,0)
  // lands on (7,0,0).
  modelMatrix_[0] = Vec4Scale(RightVector(), scale.X);
  modelMatrix_[1] = Vec4Scale(up_->AsVector(), scale.Y);
  modelMatrix_[2] = Vec4Scale(direction_->AsVector(), scale.Z);
  modelMatrix_[3] = position_->AsVector();
  changes_.Exclude(ckModelMatrix).Include(ckWorldMatrix).Include(ckInverseWorldMatrix);
}

const TMatrix& TGLBaseSceneObject::WorldMatrix() const {
  // The cached matrix can be trusted only because InvalidateWorldMatrices flags the descendants
  // whenever an ancestor moves.
  if (!changes_.Contains(ckWorldMatrix)) return worldMatrix_;
  RebuildModelMatrix();
  // The scene roots stand for the world itself: their transformation is not applied.
  if (parent_ == nullptr || dynamic_cast<const TGLSceneRootObject*>(parent_) != nullptr)
    worldMatrix_ = modelMatrix_;
  else
    worldMatrix_ = MatMultiply(modelMatrix_, parent_->WorldMatrix());
  changes_.Exclude(ckWorldMatrix).Include(ckInverseWorldMatrix);
  return worldMatrix_;
}

const TMatrix& TGLBaseSceneObject::InverseWorldMatrix() const {
  if (!changes_.Contains(ckInverseWorldMatrix)) return inverseWorldMatrix_;
  if (scale_->Equals(TVector4f{1.0f, 1.0f, 1.0f, 0.0f})) {
    // Rotation and translation only: a transpose instead of a general inversion. Here
    // a root parent takes part; its inverse is the identity as long as it is not moved.
    RebuildModelMatrix();
    // The world matrix is model times parent, so its inverse is the parent's inverse times the
    // model's inverse, in that order. A scaled parent is handled by its own call, which takes the
    // other branch.
    const TMatrix inverse = MatInvertUniformScaled(modelMatrix_);
    if (parent_ != nullptr)
      inverseWorldMatrix_ = MatMultiply(parent_->InverseWorldMatrix(), inverse);
    else
      inverseWorldMatrix_ = inverse;
  } else {
    // Works on a copy, because MatInvert overwrites its argument and the cached world matrix must
    // stay intact.
    TMatrix inverse = WorldMatrix();
    MatInvert(inverse);
    inverseWorldMatrix_ = inverse;
  }
  changes_.Exclude(ckInverseWorldMatrix);
  return inverseWorldMatrix_;
}

void TGLBaseSceneObject::SetFromMatrix(const TMatrix& m) {
  modelMatrix_ = m;
  direction_->SetQuiet(Vec4Normalize(m[2]));
  up_->SetQuiet(Vec4Normalize(m[1]));
  // Only the length of row 0 is used; its direction is later rebuilt as Up x Direction. The matrix
  // should therefore have perpendicular, unmirrored axes, as lengths carry no sign.
  scale_->SetVector(Vec3Length(m[0]), Vec3Length(m[1]), Vec3Length(m[2]), 0.0f);
  position_->SetQuiet(m[3]);
  MarkModelChanged();
}

void TGLBaseSceneObject::OrbitAround(const TGLBaseSceneObject* target, float pitchDelta,
                                     float turnDelta) {
  if (target == nullptr) return;
  const TVector4f targetPosition = target->WorldPosition();
  const TVector4f center = WorldPosition();
  const TVector4f offset = Vec4Sub(center, targetPosition);
  const float distance = Vec3Length(offset);
  // At the target itself there is no sphere to move on (and no direction to normalize).
  if (distance == 0.0f) return;
  const TVector4f toObject = Vec4Normalize(offset);

  // The poles of the orbit lie on this object's own world Up, and only its position changes below;
  // it is not turned towards the target.
  const TVector4f up = WorldUp();
  TVector4f axis = Vec3Cross(up, toObject);
  if (Vec3Length(axis) < cOrbitAxisLength)
    axis = XHmgVector;
  else
    axis = Vec4Normalize(axis);

  // The angle is measured from Up, so a positive pitch moves the object away from that pole.
  // Example: level with the target is 90 degrees, a pitch of 10 gives 100, and a pitch of 100
  // would give 190 but is held at about 178.6.
  float angle = ArcCosine(Vec4Dot(up, toObject)) + DegreesToRadians(pitchDelta);
  angle = ClampSingle(angle, cOrbitMinAngle, cOrbitMaxAngle);

  // The new offset is built from the pole by the whole limited angle instead of turning the old
  // offset, so the limits hold for the final place.
  TVector4f v = up;
  Vec4RotateAroundAxis(v, axis, -angle);
  Vec4RotateAroundAxis(v, WorldUp(), -DegreesToRadians(turnDelta));
  v = Vec4Scale(v, distance);

  // Center minus offset is the target position, so this is the target plus the new offset, with W
  // still 1. The position is stored relative to the parent, hence the conversion that follows.
  TVector4f newWorld = Vec4Add(center, Vec4Sub(v, offset));
  if (parent_ != nullptr) newWorld = parent_->WorldToLocal(newWorld);
  position_->SetAsVector(newWorld);
}

float TGLBaseSceneObject::SquaredDistanceTo(const TVector4f& p) const {
  return Vec3SquaredDistance(CenterWorldPosition(), p);
}

TVector4f TGLBaseSceneObject::HalfExtents() const { return {0.5f, 0.5f, 0.5f, 0.0f}; }

float TGLBaseSceneObject::BoundingRadius() const {
  TVector4f extents = HalfExtents();
  // Takes in this object's own scale but not that of its parents. Half extents of 0.5 with scale
  // (2,1,1) become (1,0.5,0.5), a radius of about 1.22.
  Vec4MulComponents(extents, scale_->AsVector());
  return Vec3Length(extents);
}

bool TGLBaseSceneObject::ContainsPoint(const TVector4f& p) const {
  // The local point has the scale divided out, and both sides of the test are multiplied by it
  // again. Example: at the origin with scale 2, the world point (0.9,0,0) is 0.45 locally, and 0.9
  // against 1 is inside. Points on the border count as inside.
  const TVector4f local = WorldToLocal(p);
  const TVector4f extents = HalfExtents();
  const TVector4f& scale = scale_->AsVector();
  for (int i = 0; i < 3; ++i)
    if (std::fabs(local[i]) * scale[i] > extents[i] * scale[i]) return false;
  return true;
}

bool TGLBaseSceneObject::RayHit(const TVector4f& rayStart, const TVector4f& rayVector,
                                TVector4f* hitPoint, TVector4f* hitNormal) const {
  const TVector4f center = WorldPosition();
  TVector4f first, second;
  // The test uses the bounding sphere, so a ray that passes close to the box without touching it
  // can still hit. The outputs are written only on a hit.
  if (RaySphereHits(rayStart, rayVector, center, BoundingRadius(), first, second) <= 0)
    return false;
  if (hitPoint != nullptr) *hitPoint = first;
  if (hitNormal != nullptr) *hitNormal = Vec4Normalize(Vec4Sub(first, center));
  return true;
}

void TGLBaseSceneObject::HierarchicalBoundingBox(TAffineVector& min, TAffineVector& max) const {
  TVector4f extents = HalfExtents();
  Vec4MulComponents(extents, scale_->AsVector());
  // Absolute values keep min below max when a scale factor is negative.
  max = {std::fabs(extents.X), std::fabs(extents.Y), std::fabs(extents.Z)};
  min = Vec3Negate(max);
  for (const TGLBaseSceneObject* child : children_) {
    TAffineVector childMin, childMax;
    child->HierarchicalBoundingBox(childMin, childMax);
    const TMatrix& m = child->ModelMatrix();
    // The three bits of the counter pick the corner: 5 is binary 101, so max X, min Y, max Z. All
    // eight are needed, because a rotated child can have its extreme at a different corner.
    for (int corner = 0; corner < 8; ++corner) {
      const TVector4f p{(corner & 1) ? childMax.X : childMin.X, (corner & 2) ? childMax.Y : childMin.Y,
                        (corner & 4) ? childMax.Z : childMin.Z, 1.0f};
      ExpandBox(min, max, Vec4Transform(p, m));
    }
  }
}

// ---------------------------------------------------------------------------------------
// Properties

TGLBehaviours& TGLBaseSceneObject::Behaviours() {
  // The list is created on first use, so code that only wants to know whether there are behaviours
  // should ask HasBehaviours, which creates nothing.
  if (behaviours_ == nullptr) behaviours_ = std::make_unique<TGLBehaviours>(*this);
  return *behaviours_;
}

bool TGLBaseSceneObject::HasBehaviours() const {
  return behaviours_ != nullptr && behaviours_->Count() > 0;
}

void TGLBaseSceneObject::SetVisible(bool value) {
  // Storing the same value again asks for no repaint; the setters below follow the same rule.
  if (visible_ == value) return;
  visible_ = value;
  SignalChange(this);
}

void TGLBaseSceneObject::SetShowAxes(bool value) {
  if (showAxes_ == value) return;
  showAxes_ = value;
  SignalChange(this);
}

void TGLBaseSceneObject::SetObjectsSorting(TGLObjectsSorting value) {
  if (objectsSorting_ == value) return;
  objectsSorting_ = value;
  SignalChange(this);
}

void TGLBaseSceneObject::SetVisibilityCulling(TGLVisibilityCulling value) {
  if (visibilityCulling_ == value) return;
  visibilityCulling_ = value;
  SignalChange(this);
}

void TGLBaseSceneObject::EmitGeometry(TRenderContextInfo& rci) { (void)rci; }

}  // namespace WaterBasin
