// The off-screen viewer: memory-context rendering and copies of frames to bitmaps.
#include "GLMemoryViewer.h"

#include <cstring>
#include <string>

#include "../Base/OpenGL1x.h"
#include "../Framework/Bitmaps.h"
#include "../Scene/GLCamera.h"
#include "../Core/GLContextActivation.h"

namespace WaterBasin {

TGLMemoryViewer::TGLMemoryViewer(TComponent* AOwner) : TComponent(AOwner) {
  buffer_ = std::make_unique<TGLSceneBuffer>(this);
  buffer_->SetOnStructuralChange([this](TObject*) { contextStale_ = true; });
  // A colour buffer with alpha is read back by a plain copy; without one the driver fills
  // in alpha pixel by pixel. Its alpha reaches the bitmap only with roDestinationAlpha.
  buffer_->SetOnContextRequest([this](TGLContext& context) {
    if (alphaForReadback_ && context.AlphaBits() == 0) context.SetAlphaBits(8);
  });
}

TGLMemoryViewer::~TGLMemoryViewer() { buffer_.reset(); }

void TGLMemoryViewer::SetCamera(TGLCamera* value) {
  TGLCamera* old = buffer_->Camera();
  if (old != nullptr && old != value) RemoveFreeNotification(old);
  buffer_->SetCamera(value);
  if (buffer_->Camera() != nullptr) FreeNotification(buffer_->Camera());
}

void TGLMemoryViewer::SetSize(int width, int height) {
  if (width < 1 || height < 1)
    throw ERangeError("Invalid memory viewer size " + std::to_string(width) + " x " +
                      std::to_string(height));
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  contextStale_ = true;
}

void TGLMemoryViewer::SetOutputDevice(const TGLOutputDevice& value) {
  if (value == outputDevice_) return;
  outputDevice_ = value;
  contextStale_ = true;
}

void TGLMemoryViewer::Notification(TComponent* AComponent, TOperation Operation) {
  // The camera is being destroyed: the buffer must not use it any more.
  if (Operation == TOperation::opRemove && AComponent != nullptr &&
      AComponent == static_cast<TComponent*>(buffer_->Camera()))
    buffer_->CameraDestroying();
  TComponent::Notification(AComponent, Operation);
}

void TGLMemoryViewer::DropContext() {
  buffer_->DestroyRenderingContext();
  hasFrame_ = false;
}

void TGLMemoryViewer::EnsureContext() {
  if (contextStale_) {
    DropContext();
    contextStale_ = false;
  }
  if (buffer_->HasRenderingContext()) return;
  buffer_->Resize(width_, height_);
  alphaForReadback_ = true;
  try {
    buffer_->CreateRenderingContext(outputDevice_, true);
  } catch (const EOSError&) {
    // Perhaps no pbuffer configuration has alpha: the request as the buffer makes it.
    alphaForReadback_ = false;
    buffer_->CreateRenderingContext(outputDevice_, true);
  }
}

void TGLMemoryViewer::Render(TGLBaseSceneObject* baseObject) {
  // A call from an event handler of the frame being rendered is ignored, as the buffer
  // ignores it.
  if (buffer_->Rendering()) return;
  EnsureContext();
  hasFrame_ = false;  // a frame that fails half-way leaves nothing worth copying
  const int before = buffer_->FrameCount();
  buffer_->Render(baseObject);
  hasFrame_ = buffer_->FrameCount() != before;
}

void TGLMemoryViewer::CopyToBitmap(TBitmap& bitmap) {
  if (!hasFrame_ || !buffer_->HasRenderingContext())
    throw EGLContext("No frame has been rendered");
  const int width = buffer_->ViewPort().Width;
  const int height = buffer_->ViewPort().Height;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  readback_.resize(rowBytes * static_cast<std::size_t>(height));  // keeps its capacity
  // B, G, R, A straight from GL where it can give that order.
  const bool bgra = GL_VERSION_1_2 || GL_EXT_bgra;
  const bool opaque = !buffer_->ContextOptions().Contains(roDestinationAlpha);

  TGLContextActivation activation(*buffer_->RenderingContext());
  ClearGLErrors();
  // The frame is read from the buffer it was drawn to, with tightly packed rows; the
  // caller's pixel-store and read-buffer settings come back afterwards.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPushAttrib(GL_PIXEL_MODE_BIT);
  GLint drawBuffer = GL_FRONT;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glReadBuffer(static_cast<GLenum>(drawBuffer));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
  glReadPixels(0, 0, width, height, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE,
               readback_.data());
  glPopAttrib();
  glPopClientAttrib();
  CheckGLError();
  activation.Deactivate();

  if (bitmap.PixelFormat() != pf32bit) bitmap.SetPixelFormat(pf32bit);
  if (bitmap.Width() != width || bitmap.Height() != height) bitmap.SetSize(width, height);
  // GL's rows start at the bottom, the bitmap's at the top.
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* source =
        readback_.data() + static_cast<std::size_t>(height - 1 - row) * rowBytes;
    std::uint8_t* target = bitmap.ScanLine(row);
    if (bgra) {
      std::memcpy(target, source, rowBytes);
    } else {
      for (std::size_t i = 0; i < rowBytes; i += 4) {
        target[i] = source[i + 2];
        target[i + 1] = source[i + 1];
        target[i + 2] = source[i];
        target[i + 3] = source[i + 3];
      }
    }
    if (opaque)
      for (std::size_t i = 3; i < rowBytes; i += 4) target[i] = 255;
  }
  bitmap.SetModified(true);
}

}  // namespace WaterBasin
