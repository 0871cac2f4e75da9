// A shader whose work is done by two events of the program.
#pragma once

#include <functional>

#include "GLShader.h"

namespace WaterBasin {

// Runs before the geometry (once per object draw).
using TOnDoApplyEvent = std::function<void(TObject* Sender, TRenderContextInfo& rci)>;
// Runs after each pass; setting Continue asks for another pass with Pass one higher.
using TOnDoUnApplyEvent =
    std::function<void(TObject* Sender, int Pass, TRenderContextInfo& rci, bool& Continue)>;

class TGLUserShader : public TGLShader {
public:
  using TGLShader::TGLShader;

  const TOnDoApplyEvent& OnDoApply() const { return onDoApply_; }
  void SetOnDoApply(TOnDoApplyEvent value) { onDoApply_ = std::move(value); }
  const TOnDoUnApplyEvent& OnDoUnApply() const { return onDoUnApply_; }
  void SetOnDoUnApply(TOnDoUnApplyEvent value) { onDoUnApply_ = std::move(value); }

  using TGLShader::SetShaderStyle;

  // The pass that the next OnDoUnApply reports (1 after an apply).
  int Pass() const { return pass_; }

protected:
  // Pass := 1; OnDoApply (not while designing).
  void DoApply(TRenderContextInfo& rci, TObject* Sender) override;
  // OnDoUnApply with the current pass (not while designing), then the pass advances;
  // answers the handler's Continue (False without handler).
  bool DoUnApply(TRenderContextInfo& rci) override;

private:
  TOnDoApplyEvent onDoApply_;
  TOnDoUnApplyEvent onDoUnApply_;
  int pass_ = 0;
};

}  // namespace WaterBasin
