// The change chain (update-able objects and components, change receivers) and coordinates.
#include "GLMisc.h"

#include <bit>
#include <string>

namespace WaterBasin {

std::array<std::uint8_t, 16> Vector4fToStoredData(const TVector4f& v) {
  std::array<std::uint8_t, 16> out{};
  for (int i = 0; i < 4; ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(v[i]);
    // Shifting the bit pattern instead of copying memory fixes the byte order whatever the host's
    // is: 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
    for (int b = 0; b < 4; ++b) out[static_cast<size_t>(i * 4 + b)] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
  return out;
}

TVector4f Vector4fFromStoredData(std::span<const std::uint8_t> data) {
  // The loops below index up to byte 15 unchecked, so the size has to be settled first.
  if (data.size() != 16)
    throw EReadError("Stored vector data must be 16 bytes, got " + std::to_string(data.size()));
  TVector4f v;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t bits = 0;
    // The byte is widened to 32 unsigned bits before the shift; left as a byte it would promote to
    // signed int, and a top byte of 0x80 or more, as in a negative float, would run into the sign
    // bit at shift 24.
    for (int b = 0; b < 4; ++b) bits |= std::uint32_t{data[static_cast<size_t>(i * 4 + b)]} << (8 * b);
    v[i] = std::bit_cast<float>(bits);
  }
  return v;
}

// ---------------------------------------------------------------------------------------
// TGLUpdateAbleObject

TGLUpdateAbleObject::TGLUpdateAbleObject(TPersistent* AOwner) : owner_(AOwner) {}

void TGLUpdateAbleObject::SignalChange(TObject* Sender) {
  (void)Sender;
  if (owner_ == nullptr) return;
  // Each hop passes itself on as the sender, so an owner sees its direct child and not the value
  // where the change began.
  if (auto* object = dynamic_cast<TGLUpdateAbleObject*>(owner_))
    object->SignalChange(this);
  else if (auto* component = dynamic_cast<TGLUpdateAbleComponent*>(owner_))
    component->SignalChange(this);
  // Fired last, when the owners up the chain have already reacted.
  if (onChanged_) onChanged_(this);
}

// A cross-cast: the interface does not derive from TPersistent, so only the owner's run-time type
// can tell whether it listens. A null owner gives null.
IGLChangeReceiver* ChangeReceiverOf(TPersistent* owner) {
  return dynamic_cast<IGLChangeReceiver*>(owner);
}

// ---------------------------------------------------------------------------------------
// Components of the chain

void TGLCadenceAbleComponent::Advance(const TProgressStep& Times) { (void)Times; }

void TGLUpdateAbleComponent::SignalChange(TObject* Sender) {
  (void)Sender;
  // The climb ends at the first owner that is not an update-able component.
  if (auto* owner = dynamic_cast<TGLUpdateAbleComponent*>(Owner())) owner->SignalChange(this);
}

// ---------------------------------------------------------------------------------------
// TGLCoordinates

TGLCoordinates::TGLCoordinates(TPersistent* AOwner) : TGLUpdateAbleObject(AOwner) {}

TGLCoordinates::TGLCoordinates(TPersistent* AOwner, const TVector4f& value, TGLCoordStyle style)
    : TGLUpdateAbleObject(AOwner), coords_(value), style_(style) {}

void TGLCoordinates::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TGLCoordinates*>(Source)) {
    // Only the numbers are taken; style, owner and handler stay the target's own. W is not
    // adjusted to the style, so a vector-style target copying a point ends up with W = 1.
    coords_ = other->coords_;
    return;
  }
  TGLUpdateAbleObject::Assign(Source);
}

void TGLCoordinates::SignalChange(TObject* Sender) {
  // A scene object wants to know which of its coordinates changed, and nothing else.
  if (auto* owner = dynamic_cast<TGLCoordinatesUpdateAbleComponent*>(Owner())) {
    owner->CoordinatesChanged(this);
    // Returning here bypasses the base method, so OnChanged does not fire for such an owner.
    return;
  }
  TGLUpdateAbleObject::SignalChange(Sender);
}

void TGLCoordinates::SetByIndex(int i, float v) {
  WB_ASSERT(i >= 0 && i <= 3, "Coordinate index out of range");
  coords_[i] = v;
  SignalChange(this);
}

void TGLCoordinates::SetPoint(float x, float y, float z) {
  // Only the opposite style is refused; a cstFree object accepts both points and vectors.
  WB_ASSERT(style_ != cstVector, "Cannot set a point on vector coordinates");
  coords_ = {x, y, z, 1.0f};
  SignalChange(this);
}

void TGLCoordinates::SetVector(float x, float y, float z) {
  WB_ASSERT(style_ != cstPoint, "Cannot set a vector on point coordinates");
  coords_ = {x, y, z, 0.0f};
  SignalChange(this);
}

void TGLCoordinates::SetVector(float x, float y, float z, float w) {
  WB_ASSERT(style_ != cstPoint, "Cannot set a vector on point coordinates");
  coords_ = {x, y, z, w};
  SignalChange(this);
}

void TGLCoordinates::SetAsVector(const TVector4f& v) {
  coords_ = v;
  // Given (1, 2, 3, 5), a point keeps W = 1, a vector W = 0, and a free object matches neither
  // branch and keeps 5.
  if (style_ == cstPoint)
    coords_.W = 1.0f;
  else if (style_ == cstVector)
    coords_.W = 0.0f;
  SignalChange(this);
}

void TGLCoordinates::Normalize() {
  coords_ = Vec4Normalize(coords_);
  SignalChange(this);
}

}  // namespace WaterBasin
