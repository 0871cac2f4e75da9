// The off-screen viewer: shows a scene through a camera in a memory context of a given size
// (on GLX a pbuffer) and copies finished frames into 32-bit bitmaps. It never makes a window
// and needs none: the memory context draws without one.
//
// Use: set the size and the camera, call Render whenever a frame is wanted, then CopyToBitmap
// (and, to keep the picture, SaveBitmapAsPngFile from Framework/PngFormat.h). The context is
// made at the first Render, and made again at the next Render after a change of size or of a
// setting that decides the context (the buffer's structural change): a pbuffer's size is
// fixed when it is made.
//
// Frames are drawn into the pbuffer's back buffer (the buffer's default request is double
// buffered) and read from there: a pbuffer presents nothing, so nothing goes to the X server.
// The memory context also asks for an alpha channel, which lets the driver hand back its
// pixels by a plain copy; the bitmap gets that alpha only with roDestinationAlpha in the
// buffer's options, else 255.
//
// Nothing is allocated per frame: the read-back buffer is sized once per frame size, and a
// bitmap that already has the frame's size and format keeps its pixel storage.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Framework/Classes.h"
#include "../Core/GLContext.h"
#include "GLSceneBuffer.h"

namespace WaterBasin {

class TBitmap;
class TGLBaseSceneObject;
class TGLCamera;

class TGLMemoryViewer : public TComponent {
public:
  explicit TGLMemoryViewer(TComponent* AOwner);
  ~TGLMemoryViewer() override;

  TGLSceneBuffer& Buffer() { return *buffer_; }
  const TGLSceneBuffer& Buffer() const { return *buffer_; }

  TGLCamera* Camera() const { return buffer_->Camera(); }
  // As the buffer: a camera that belongs to no scene leaves Camera nil.
  void SetCamera(TGLCamera* value);

  // The frame's size in pixels, 256 x 256 at first. A size below 1 raises ERangeError and
  // changes nothing.
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int value) { SetSize(value, height_); }
  void SetHeight(int value) { SetSize(width_, value); }
  void SetSize(int width, int height);

  // The device the memory context is made for. On GLX only its display counts; left empty,
  // the context class takes its default (the application's display, else one of its own).
  const TGLOutputDevice& OutputDevice() const { return outputDevice_; }
  void SetOutputDevice(const TGLOutputDevice& value);

  const TNotifyEvent& BeforeRender() const { return buffer_->BeforeRender(); }
  void SetBeforeRender(TNotifyEvent value) { buffer_->SetBeforeRender(std::move(value)); }
  const TNotifyEvent& PostRender() const { return buffer_->PostRender(); }
  void SetPostRender(TNotifyEvent value) { buffer_->SetPostRender(std::move(value)); }
  const TNotifyEvent& AfterRender() const { return buffer_->AfterRender(); }
  void SetAfterRender(TNotifyEvent value) { buffer_->SetAfterRender(std::move(value)); }

  // Renders one frame of `baseObject` (the whole scene for nil), making the memory context
  // first when there is none. Errors of the context's creation pass through and leave the
  // viewer without a context; the next Render tries again.
  void Render(TGLBaseSceneObject* baseObject = nullptr);
  // Whether a frame has been rendered into the current context, so that CopyToBitmap has
  // something to copy.
  bool HasFrame() const { return hasFrame_; }

  // Copies the last frame into `bitmap`: pf32bit, the frame's size (Width x Height when it
  // was rendered), the top row first, B, G, R and A per pixel (A is 255 unless the buffer
  // asks for destination alpha); the copy is announced through Modified. Without a frame,
  // EGLContext "No frame has been rendered" and the bitmap is left alone.
  void CopyToBitmap(TBitmap& bitmap);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void EnsureContext();
  void DropContext();

  std::unique_ptr<TGLSceneBuffer> buffer_;
  int width_ = 256;
  int height_ = 256;
  TGLOutputDevice outputDevice_;
  bool contextStale_ = false;
  bool alphaForReadback_ = true;
  bool hasFrame_ = false;
  std::vector<std::uint8_t> readback_;
};

}  // namespace WaterBasin
