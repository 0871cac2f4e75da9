// Colours with change notification, and platform colour values as RGBA vectors.
#include "GLColor.h"


namespace WaterBasin {

TGLColor::TGLColor(TPersistent* AOwner) : TGLColor(AOwner, TVector4f{0.0f, 0.0f, 0.0f, 1.0f}) {}

TGLColor::TGLColor(TPersistent* AOwner, const TVector4f& color, TNotifyEvent changeEvent)
    : TGLUpdateAbleObject(AOwner), color_(color) {
  SetOnChanged(std::move(changeEvent));
}

void TGLColor::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TGLColor*>(Source)) {
    color_ = other->color_;
    SignalChange(this);
    return;
  }
  TGLUpdateAbleObject::Assign(Source);
}

void TGLColor::SignalChange(TObject* Sender) {
  // A colour without an owner stops here, before the base class's signal is reached. Otherwise the
  // owner hears of the change first, then the base class passes on the sender.
  if (Owner() == nullptr) return;
  if (auto* receiver = ChangeReceiverOf(Owner())) receiver->OwnedColorChanged(this);
  TGLUpdateAbleObject::SignalChange(Sender);
}

void TGLColor::SetColorVector(const TVector4f& value) {
  color_ = value;
  SignalChange(this);
}

void TGLColor::SetComponent(int index, float value) {
  // The comparison is exact, so even a tiny difference signals.
  if (color_[index] == value) return;
  color_[index] = value;
  SignalChange(this);
}

TVector4f WinColorToVector(TColor color, float alpha) {
  auto value = static_cast<std::uint32_t>(color);
  // For a system colour only the low byte counts: it is the index handed to GetSysColor, whose
  // result replaces the value. Red sits in the lowest byte, so 0x000080FF gives R 1.0, G 128/255
  // (about 0.502) and B 0.
  if ((value & 0x80000000u) != 0) value = static_cast<std::uint32_t>(GetSysColor(static_cast<int>(value & 0xFF)));
  return {static_cast<float>(value & 0xFF) / 255.0f, static_cast<float>((value >> 8) & 0xFF) / 255.0f,
          static_cast<float>((value >> 16) & 0xFF) / 255.0f, alpha};
}

}  // namespace WaterBasin
