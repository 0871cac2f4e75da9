// RGBA colours with change notification, and the conversion of platform colour values.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "../Core/GLMisc.h"
#include "../Framework/Graphics.h"

namespace WaterBasin {

// An RGBA colour of four floats that tells its owner when it changes. A colour owned by a
// scene object also marks that object's display list for recompiling, since colours are
// compiled into it.
class TGLColor : public TGLUpdateAbleObject {
public:
  // Opaque black.
  explicit TGLColor(TPersistent* AOwner);
  // Starts with `color`; `changeEvent` becomes OnChanged. Nothing is signalled.
  TGLColor(TPersistent* AOwner, const TVector4f& color, TNotifyEvent changeEvent = {});

  // From another colour: copies the four components and signals; any other source raises
  // EConvertError.
  void Assign(const TPersistent* Source) override;
  void SignalChange(TObject* Sender) override;

  // R, G, B, A; handed to OpenGL as it is.
  const TVector4f& ColorVector() const { return color_; }
  // Stores all four components and signals, whether they changed or not.
  void SetColorVector(const TVector4f& value);
  // Stores all four components without any signal (for owners that signal once for a
  // batch of changes).
  void SetDirectColor(const TVector4f& value) { color_ = value; }

  float Red() const { return color_.X; }
  float Green() const { return color_.Y; }
  float Blue() const { return color_.Z; }
  float Alpha() const { return color_.W; }
  // Each stores and signals only when the value differs.
  void SetRed(float value) { SetComponent(0, value); }
  void SetGreen(float value) { SetComponent(1, value); }
  void SetBlue(float value) { SetComponent(2, value); }
  void SetAlpha(float value) { SetComponent(3, value); }

  // The stored form "Color": 16 bytes R, G, B, A. Reading sets the colour without any
  // signal; a size other than 16 raises EReadError and leaves the colour unchanged.
  std::array<std::uint8_t, 16> WriteData() const { return Vector4fToStoredData(color_); }
  void ReadData(std::span<const std::uint8_t> data) { color_ = Vector4fFromStoredData(data); }

private:
  void SetComponent(int index, float value);

  TVector4f color_;
};

// A platform colour value (0x00BBGGRR, or a system colour when the top bit is set) as
// RGBA floats with the given alpha. System colours are looked up on every call.
TVector4f WinColorToVector(TColor color, float alpha);

}  // namespace WaterBasin
