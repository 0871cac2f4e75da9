// The inertia behaviour: a linear and an angular velocity, each slowed by its own damping,
// that move and turn the object on every progress step of its scene.
#pragma once

#include <memory>

#include "../Base/VectorTypes.h"
#include "GLBehaviours.h"

namespace WaterBasin {

class TGLInertia : public TGLBehaviour {
public:
  using TGLBehaviour::TGLBehaviour;

  std::unique_ptr<TGLBehaviour> Clone(TGLBaseSceneObject& owner) const override;

  // Units per second in the parent's frame.
  const TAffineVector& LinearVelocity() const { return linearVelocity_; }
  void SetLinearVelocity(const TAffineVector& value) { linearVelocity_ = value; }
  // Degrees per second about the object's own axes: X pitches, Y turns, Z rolls, each in
  // the sense in which PitchAngle, TurnAngle and RollAngle grow (the angle properties
  // themselves are left alone).
  const TAffineVector& AngularVelocity() const { return angularVelocity_; }
  void SetAngularVelocity(const TAffineVector& value) { angularVelocity_ = value; }
  // Exponential decay rates per second: a velocity falls to exp(-damping * t) of its value
  // after t seconds. 0 (the default) keeps it; negative or not finite values raise
  // ERangeError and change nothing.
  float LinearDamping() const { return linearDamping_; }
  void SetLinearDamping(float value);
  float AngularDamping() const { return angularDamping_; }
  void SetAngularDamping(float value);

  // Adds a change of velocity at once (units per second).
  void ApplyImpulse(const TAffineVector& deltaVelocity);
  // Stops both motions.
  void Stop();

  // Moves and turns the object by the exact integral of the decaying velocities over the
  // step, then decays them. A step of zero or negative length does nothing.
  void DoProgress(const TProgressStep& step) override;

private:
  TAffineVector linearVelocity_;
  TAffineVector angularVelocity_;
  float linearDamping_ = 0.0f;
  float angularDamping_ = 0.0f;
};

}  // namespace WaterBasin
