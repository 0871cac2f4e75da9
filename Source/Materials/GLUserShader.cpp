// The user shader: application and unapplication passed to the program's events.
#include "GLUserShader.h"

namespace WaterBasin {

void TGLUserShader::DoApply(TRenderContextInfo& rci, TObject* Sender) {
  (void)Sender;
  pass_ = 1;
  if (onDoApply_ && !ComponentState().Contains(csDesigning)) onDoApply_(this, rci);
}

bool TGLUserShader::DoUnApply(TRenderContextInfo& rci) {
  bool Continue = false;
  if (onDoUnApply_ && !ComponentState().Contains(csDesigning)) {
    onDoUnApply_(this, pass_, rci, Continue);
    ++pass_;
  }
  return Continue;
}

}  // namespace WaterBasin
