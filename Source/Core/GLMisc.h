// Change notification and coordinates.
//
// Every tunable value of the engine that is more than a number lives in a small persistent
// object that knows its owner and tells it when it changes; the owner reacts and passes the
// change on until it reaches the scene, which asks its views to repaint. This unit holds
// that chain (update-able objects and components), the progress step that the cadencer
// hands down the scene tree, and the coordinate object that carries positions, directions,
// up vectors and scales.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "../Framework/Classes.h"
#include "../Base/VectorGeometry.h"

namespace WaterBasin {

// One progress step: seconds since the previous step and the current time in seconds.
struct TProgressStep {
  double DeltaTime = 0.0;
  double NewTime = 0.0;
};

// User callback fired with each progress step.
using TGLProgressEvent = std::function<void(TObject* Sender, double deltaTime, double newTime)>;

// The 16-byte stored form of a four-float value: X, Y, Z, W (or R, G, B, A) as
// little-endian IEEE single-precision floats.
std::array<std::uint8_t, 16> Vector4fToStoredData(const TVector4f& v);
// Reads the 16-byte stored form back; any other size raises EReadError.
TVector4f Vector4fFromStoredData(std::span<const std::uint8_t> data);

// A persistent value that tells its owner when it changes.
class TGLUpdateAbleObject : public TPersistent {
public:
  // `AOwner` is told about changes; it is not owned and may be null.
  explicit TGLUpdateAbleObject(TPersistent* AOwner);

  TPersistent* Owner() const { return owner_; }

  // Tells the owner (an update-able object or component) and then fires OnChanged.
  // Without an owner nothing happens, OnChanged included.
  virtual void SignalChange(TObject* Sender);

  const TNotifyEvent& OnChanged() const { return onChanged_; }
  void SetOnChanged(TNotifyEvent value) { onChanged_ = std::move(value); }

private:
  TPersistent* owner_;
  TNotifyEvent onChanged_;
};

// A component that receives progress steps.
class TGLCadenceAbleComponent : public TComponent {
public:
  using TComponent::TComponent;
  // Receives one progress step; does nothing here.
  virtual void Advance(const TProgressStep& Times);
};

// A component that passes changes up to an update-able owner component.
class TGLUpdateAbleComponent : public TGLCadenceAbleComponent {
public:
  using TGLCadenceAbleComponent::TGLCadenceAbleComponent;
  // Tells the platform owner when it is itself an update-able component.
  virtual void SignalChange(TObject* Sender);
};

class TGLCoordinates;

// What an owner of colours, materials or textures implements to hear of their changes. The
// owned value calls this interface and never needs its owner's class: a scene object
// rebuilds its display list or repaints, a library material tells the objects that use it,
// a material tells its owner in turn. Each call does nothing unless the owner overrides it.
class IGLChangeReceiver {
public:
  // A colour it owns changed (display lists may hold the old value).
  virtual void OwnedColorChanged(TObject* Sender) { (void)Sender; }
  // A material it owns changed how it draws.
  virtual void OwnedMaterialChanged(TObject* Sender) { (void)Sender; }
  // A texture it owns, or the texture of a material it owns, started or stopped generating
  // texture coordinates: geometry compiled with or without them is stale.
  virtual void OwnedMappingChanged(TObject* Sender) { (void)Sender; }

protected:
  ~IGLChangeReceiver() = default;
};

// The owner's change interface, or null when the owner is absent or does not listen.
IGLChangeReceiver* ChangeReceiverOf(TPersistent* owner);

// A component that owns coordinate objects and wants to know which of them changed.
class TGLCoordinatesUpdateAbleComponent : public TGLUpdateAbleComponent {
public:
  using TGLUpdateAbleComponent::TGLUpdateAbleComponent;
  virtual void CoordinatesChanged(TGLCoordinates* Sender) = 0;
};

// How a coordinate object treats its W component.
enum TGLCoordStyle : std::uint8_t {
  cstPoint,   // W is held at 1
  cstVector,  // W is held at 0
  cstFree,    // W is whatever is given
};

// Four floats with a style and change notification. A coordinate object owned by a
// TGLCoordinatesUpdateAbleComponent reports to its CoordinatesChanged, so the owner learns
// which of its coordinates changed; any other owner gets the ordinary notification.
class TGLCoordinates : public TGLUpdateAbleObject {
public:
  explicit TGLCoordinates(TPersistent* AOwner);
  // Starts with `value` (all four components) and `style`; nothing is signalled.
  TGLCoordinates(TPersistent* AOwner, const TVector4f& value, TGLCoordStyle style);

  // Copies the four components from another coordinate object without signalling;
  // any other source raises EConvertError.
  void Assign(const TPersistent* Source) override;
  void SignalChange(TObject* Sender) override;

  float X() const { return coords_.X; }
  float Y() const { return coords_.Y; }
  float Z() const { return coords_.Z; }
  void SetX(float v) { SetByIndex(0, v); }
  void SetY(float v) { SetByIndex(1, v); }
  void SetZ(float v) { SetByIndex(2, v); }

  TGLCoordStyle Style() const { return style_; }
  void SetStyle(TGLCoordStyle value) { style_ = value; }

  // Component i (0..3) := v whatever the style; signals.
  void SetByIndex(int i, float v);
  // (x, y, z, 1); not allowed on a vector-style object. Signals.
  void SetPoint(float x, float y, float z);
  void SetPoint(const TAffineVector& v) { SetPoint(v.X, v.Y, v.Z); }
  // (x, y, z, 0) or (x, y, z, w); not allowed on a point-style object. Signals.
  void SetVector(float x, float y, float z);
  void SetVector(float x, float y, float z, float w);
  void SetVector(const TAffineVector& v) { SetVector(v.X, v.Y, v.Z); }
  // All four components, then W forced by the style (1 point, 0 vector, kept free). Signals.
  void SetAsVector(const TVector4f& v);
  // All four components, nothing signalled.
  void SetQuiet(const TVector4f& v) { coords_ = v; }
  // X, Y, Z divided by their length, W := 0. Signals. Not for a zero vector.
  void Normalize();

  float Length() const { return Vec3Length(coords_); }
  const TVector4f& AsVector() const { return coords_; }
  TAffineVector AsAffineVector() const { return Vec3FromVec4(coords_); }
  // True when all four components equal those of v.
  bool Equals(const TVector4f& v) const {
    return coords_.X == v.X && coords_.Y == v.Y && coords_.Z == v.Z && coords_.W == v.W;
  }

  // The stored form "Coordinates": 16 bytes X, Y, Z, W. Reading sets the value without
  // any signal; a size other than 16 raises EReadError and leaves the value unchanged.
  std::array<std::uint8_t, 16> WriteData() const { return Vector4fToStoredData(coords_); }
  void ReadData(std::span<const std::uint8_t> data) { coords_ = Vector4fFromStoredData(data); }

private:
  TVector4f coords_;
  TGLCoordStyle style_ = cstPoint;
};

// Coordinates whose W is a published (and stored) property too.
class TGLCoordinates4 : public TGLCoordinates {
public:
  using TGLCoordinates::TGLCoordinates;
  float W() const { return AsVector().W; }
  void SetW(float v) { SetByIndex(3, v); }
};

}  // namespace WaterBasin
