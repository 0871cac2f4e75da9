// Shaders: user code wrapped around the application of a library material, possibly over
// several rendering passes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/GLMisc.h"
#include "../Core/GLRenderContextInfo.h"

namespace WaterBasin {

class TGLLibMaterial;
class TGLVirtualHandle;

// Where a shader runs relative to its library material's own application.
enum TGLShaderStyle : std::uint8_t {
  ssHighLevel,  // before the material; undone after it
  ssLowLevel,   // after the material; undone before it (extra passes keep the material on)
  ssReplace,    // instead of the material
};

// The base of shaders. A shader is active from its Apply to the UnApply that answers
// False. It is initialized lazily in the current rendering context on its first Apply and
// finalized on any change, when that context goes away and when it is destroyed.
class TGLShader : public TGLUpdateAbleComponent {
public:
  explicit TGLShader(TComponent* AOwner);
  // Releases its context resource (finalizing), then every library material using it
  // drops it.
  ~TGLShader() override;

  bool Enabled() const { return enabled_; }
  // Changing it while active raises EAssertionFailed "Shader is active."; a change
  // signals.
  void SetEnabled(bool value);
  TGLShaderStyle ShaderStyle() const { return shaderStyle_; }

  // Runs DoApply when enabled (initializing first if needed); `Sender` is the library
  // material. Applying an active shader raises "Unbalanced shader application.".
  void Apply(TRenderContextInfo& rci, TObject* Sender);
  // Runs DoUnApply when enabled; True asks for another pass and keeps the shader active.
  // Unapplying an inactive shader raises "Unbalanced shader application.".
  bool UnApply(TRenderContextInfo& rci);

  // Library materials whose Shader is this one.
  void RegisterUser(TGLLibMaterial* libMaterial);
  void UnregisterUser(TGLLibMaterial* libMaterial);

  // Tells the users' users (last library material first), then finalizes, so that the
  // changed shader is initialized again at its next use.
  void SignalChange(TObject* Sender) override;

  bool ShaderActive() const { return shaderActive_; }
  bool ShaderInitialized() const { return shaderInitialized_; }

protected:
  void SetShaderStyle(TGLShaderStyle value) { shaderStyle_ = value; }

  virtual void DoApply(TRenderContextInfo& rci, TObject* Sender) = 0;
  virtual bool DoUnApply(TRenderContextInfo& rci) = 0;
  // Per-context set-up and tear-down of the shader's own resources; nothing here. A class
  // that overrides DoFinalize calls FinalizeShader in its own destructor, since the base
  // destructor can no longer reach the override.
  virtual void DoInitialize() {}
  virtual void DoFinalize() {}

  void InitializeShader();
  void FinalizeShader();

private:
  std::vector<TGLLibMaterial*> libMatUsers_;
  // Ties the initialization to a rendering context: name 1 while initialized.
  std::unique_ptr<TGLVirtualHandle> virtualHandle_;
  TGLShaderStyle shaderStyle_ = ssLowLevel;
  bool enabled_ = true;
  bool shaderActive_ = false;
  bool shaderInitialized_ = false;
  // Set while the handle itself is releasing its name, so that finalizing does not ask
  // the handle to release it again.
  bool releasingHandle_ = false;
};

}  // namespace WaterBasin
