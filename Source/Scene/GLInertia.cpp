// The inertia behaviour: integration of damped linear and angular velocities.
#include "GLInertia.h"

#include <cmath>
#include <string>

#include "../Base/VectorGeometry.h"
#include "../Framework/SysUtils.h"
#include "GLSceneObject.h"

namespace WaterBasin {

namespace {

float CheckedDamping(float value, const char* name) {
  if (!std::isfinite(value) || value < 0.0f)
    throw ERangeError(std::string(name) + " must be a finite value of 0 or more, not " +
                      std::to_string(value));
  return value;
}

// The distance covered in `dt` seconds by a unit velocity decaying at rate `k`.
double DecayedTravel(double k, double dt) { return k > 0.0 ? -std::expm1(-k * dt) / k : dt; }

}  // namespace

std::unique_ptr<TGLBehaviour> TGLInertia::Clone(TGLBaseSceneObject& owner) const {
  auto copy = std::make_unique<TGLInertia>(owner);
  copy->linearVelocity_ = linearVelocity_;
  copy->angularVelocity_ = angularVelocity_;
  copy->linearDamping_ = linearDamping_;
  copy->angularDamping_ = angularDamping_;
  return copy;
}

void TGLInertia::SetLinearDamping(float value) {
  linearDamping_ = CheckedDamping(value, "LinearDamping");
}

void TGLInertia::SetAngularDamping(float value) {
  angularDamping_ = CheckedDamping(value, "AngularDamping");
}

void TGLInertia::ApplyImpulse(const TAffineVector& deltaVelocity) {
  Vec3AddScaledInPlace(linearVelocity_, deltaVelocity, 1.0f);
}

void TGLInertia::Stop() {
  linearVelocity_ = {};
  angularVelocity_ = {};
}

void TGLInertia::DoProgress(const TProgressStep& step) {
  const double dt = step.DeltaTime;
  if (!(dt > 0.0)) return;
  TGLBaseSceneObject& object = OwnerObject();
  const float travel = static_cast<float>(DecayedTravel(linearDamping_, dt));
  const float turn = static_cast<float>(DecayedTravel(angularDamping_, dt));
  const TAffineVector move = Vec3Scale(linearVelocity_, travel);
  const TAffineVector angles = Vec3Scale(angularVelocity_, turn);
  linearVelocity_ = Vec3Scale(linearVelocity_, static_cast<float>(std::exp(-linearDamping_ * dt)));
  angularVelocity_ =
      Vec3Scale(angularVelocity_, static_cast<float>(std::exp(-angularDamping_ * dt)));

  const bool moves = move.X != 0.0f || move.Y != 0.0f || move.Z != 0.0f;
  const bool turns = angles.X != 0.0f || angles.Y != 0.0f || angles.Z != 0.0f;
  if (!moves && !turns) return;
  // One change signal for the whole step.
  object.BeginUpdate();
  struct TEnd {
    TGLBaseSceneObject& o;
    ~TEnd() { o.EndUpdate(); }
  } end{object};
  if (moves) {
    TAffineVector p = object.Position()->AsAffineVector();
    Vec3AddScaledInPlace(p, move, 1.0f);
    object.Position()->SetPoint(p);
  }
  if (turns) {
    // Pitch, then turn, then roll, each about the object's axes as they are before the step,
    // in the senses in which PitchAngle, TurnAngle and RollAngle grow.
    const TAffineVector left = Vec3FromVec4(object.LeftVector());
    const TAffineVector up = object.Up()->AsAffineVector();
    const TAffineVector direction = object.Direction()->AsAffineVector();
    TMatrix rotation = IdentityHmgMatrix;
    if (angles.X != 0.0f)
      rotation = MatMultiply(rotation, MatRotationAroundAxis(left, -DegreesToRadians(angles.X)));
    if (angles.Y != 0.0f)
      rotation = MatMultiply(rotation, MatRotationAroundAxis(up, -DegreesToRadians(angles.Y)));
    if (angles.Z != 0.0f)
      rotation =
          MatMultiply(rotation, MatRotationAroundAxis(direction, -DegreesToRadians(angles.Z)));
    const TVector4f newDirection = Vec4Transform(object.Direction()->AsVector(), rotation);
    const TVector4f newUp = Vec4Transform(object.Up()->AsVector(), rotation);
    // Up first: setting Direction last keeps the new up, which is already orthogonal to it,
    // and removes the drift that many small steps would build up.
    object.Up()->SetAsVector(newUp);
    object.Direction()->SetAsVector(newDirection);
  }
}

}  // namespace WaterBasin
