// Shaders: initialisation per context, application around a library material, enabling.
#include "GLShader.h"

#include <algorithm>

#include "../Core/FlagScope.h"
#include "../Core/GLContext.h"
#include "GLMaterialLibrary.h"
#include "../Framework/SysUtils.h"

namespace WaterBasin {

TGLShader::TGLShader(TComponent* AOwner)
    : TGLUpdateAbleComponent(AOwner), virtualHandle_(std::make_unique<TGLVirtualHandle>()) {}

TGLShader::~TGLShader() {
  // A destructor cannot report: an OpenGL error while releasing is dropped, the handle is
  // cleared either way.
  try {
    virtualHandle_->DestroyHandle();
  } catch (...) {
  }
  try {
    FinalizeShader();
  } catch (...) {
  }
  // Each user unregisters itself before it passes the change on.
  while (!libMatUsers_.empty()) {
    try {
      libMatUsers_.back()->SetShader(nullptr);
    } catch (...) {
    }
  }
}

void TGLShader::SetEnabled(bool value) {
  WB_ASSERT(!shaderActive_, "Shader is active.");
  if (value == enabled_) return;
  enabled_ = value;
  SignalChange(this);
}

void TGLShader::Apply(TRenderContextInfo& rci, TObject* Sender) {
  WB_ASSERT(!shaderActive_, "Unbalanced shader application.");
  if (enabled_) {
    if (virtualHandle_->Handle() == 0) InitializeShader();
    DoApply(rci, Sender);
  }
  shaderActive_ = true;
}

bool TGLShader::UnApply(TRenderContextInfo& rci) {
  WB_ASSERT(shaderActive_, "Unbalanced shader application.");
  if (enabled_) {
    const bool result = DoUnApply(rci);
    if (!result) shaderActive_ = false;
    return result;
  }
  shaderActive_ = false;
  return false;
}

void TGLShader::RegisterUser(TGLLibMaterial* libMaterial) {
  if (std::find(libMatUsers_.begin(), libMatUsers_.end(), libMaterial) == libMatUsers_.end())
    libMatUsers_.push_back(libMaterial);
}

void TGLShader::UnregisterUser(TGLLibMaterial* libMaterial) {
  std::erase(libMatUsers_, libMaterial);
}

void TGLShader::SignalChange(TObject* Sender) {
  (void)Sender;
  for (auto i = libMatUsers_.size(); i-- > 0;) {
    if (i < libMatUsers_.size()) libMatUsers_[i]->NotifyUsers();
  }
  FinalizeShader();
}

void TGLShader::InitializeShader() {
  if (virtualHandle_->Handle() != 0) return;
  virtualHandle_->SetOnAllocate([](TGLVirtualHandle*, unsigned int& handle) { handle = 1; });
  virtualHandle_->SetOnDestroy([this](TGLVirtualHandle*, unsigned int& handle) {
    // The handle is releasing its name (a change, the context going away, destruction):
    // finalize without asking it to release again.
    {
      TFlagScope releasing(releasingHandle_);
      FinalizeShader();
    }
    handle = 0;
  });
  virtualHandle_->AllocateHandle();
  DoInitialize();
  shaderInitialized_ = true;
}

void TGLShader::FinalizeShader() {
  if (virtualHandle_->Handle() == 0 || !shaderInitialized_) return;
  if (releasingHandle_) {
    shaderInitialized_ = false;
    DoFinalize();
    return;
  }
  // Releasing the name makes the handle's context current for the duration when it is
  // not (restoring the previous one afterwards, also on error), and its release event
  // comes back here to finalize inside that context.
  virtualHandle_->DestroyHandle();
}

}  // namespace WaterBasin
