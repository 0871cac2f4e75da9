#include "Unit1.h"

#include <unistd.h>

#include <string>

#include <cstdio>

#include "Framework/Dialogs.h"
#include "Runtime/GLCadencer.h"
#include "Scene/GLCamera.h"
#include "Objects/GLGraph.h"
#include "Materials/GLMaterial.h"
#include "Materials/GLMaterialLibrary.h"
#include "Core/GLRenderContextInfo.h"
#include "Core/GLState.h"
#include "Materials/GLTexture.h"
#include "Base/OpenGL1x.h"
#include "Framework/Pictures.h"
#include "Framework/Bitmaps.h"
#include "Platform/GLSceneViewer.h"
#include "Objects/GLWaterPlane.h"
#include "Unit1StoredDescription.h"

using namespace WaterBasin;

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* AOwner) : TForm1(AOwner, Unit1StoredDescription()) {}

TForm1::TForm1(TComponent* AOwner, std::string_view Description) : TForm(AOwner) {
  LoadStoredDescription(Description);
}

void TForm1::FormCreate(TObject* /*Sender*/) {
  // Every file the demo reads is named relative to the executable's folder.
  std::string exe(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (length > 0) {
    exe.resize(static_cast<size_t>(length));
    const std::string folder = exe.substr(0, exe.rfind('/') + 1);
    // A failure only means that relative names resolve elsewhere.
    [[maybe_unused]] const int ignored = chdir(folder.c_str());
  }
  LoadImages();
}

void TForm1::LoadImages() {
  // The sky's material becomes a cube map; a failing file stops the loads after it.
  TGLTexture* sky = GLMaterialLibrary1->Materials()->Items(0)->Material()->Texture();
  sky->SetImageClassName("TGLCubeMapImage");
  auto* faces = dynamic_cast<TGLCubeMapImage*>(sky->Image());
  faces->PicturePX()->LoadFromFile("cm_left.jpg");
  faces->PictureNX()->LoadFromFile("cm_right.jpg");
  faces->PicturePY()->LoadFromFile("cm_top.jpg");
  faces->PictureNY()->LoadFromFile("cm_bottom.jpg");
  faces->PicturePZ()->LoadFromFile("cm_back.jpg");
  faces->PictureNZ()->LoadFromFile("cm_front.jpg");
  GLWaterPlane1->Mask()->LoadFromFile("basinMask.bmp");
  GLHeightField1->Material()->Texture()->Image()->LoadFromFile("clover.jpg");
}

void TForm1::FormKeyDown(TObject* /*Sender*/, WORD& Key, TShiftState /*Shift*/) {
  if (Key != VK_F1) return;
  MessageDlg(
      "Ну это ваще.Нашёл демку с шейдерами.Готовь свой FX.Правая кнопка по воде,сам увидишь,"
      "левая-обзор.Даёшь Халфу на этом движке(кстати читал что этот движок поддерживает многие "
      "современные фичи,например \"динамические тени\".",
      mtInformation, {mbOK}, 0);
  MessageDlg(
      "Простые тени нашёл сразу,и даже сделал,но думаю тебе это не будет интересно(Тени как в "
      "халфе).Динамические!Можно составить двигающ. источник света,тогда тени реально изменяются "
      "в зависимости от положения этого источника.Как получится ОК,то пришлю",
      mtInformation, {mbOK}, 0);
}

void TForm1::GLSceneViewer1MouseDown(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState Shift,
                                     int X, int Y) {
  LastMouseX = X;
  LastMouseY = Y;
  if (Shift.Contains(ssRight)) RippleAtCursor(X, Y);
}

void TForm1::GLSceneViewer1MouseMove(TObject* /*Sender*/, TShiftState Shift, int X, int Y) {
  if (Shift.Contains(ssLeft)) {
    // One pixel of motion turns the camera by one degree around its target.
    GLCamera1->OrbitTarget(static_cast<float>(LastMouseY - Y), static_cast<float>(LastMouseX - X));
    UpdateWaterAlpha();
  } else if (Shift.Contains(ssRight)) {
    RippleAtCursor(X, Y);
  }
  LastMouseX = X;
  LastMouseY = Y;
}

void TForm1::RippleAtCursor(int X, int Y) {
  const float planeY = GLWaterPlane1->Position()->Y();
  // OpenGL's window Y grows upwards.
  const TVector4f screenPoint{static_cast<float>(X), static_cast<float>(GLSceneViewer1->Height() - Y), 0.0f,
                              0.0f};
  TVector4f hit;
  if (GLSceneViewer1->Buffer().IntersectScreenRayWithPlaneXZ(screenPoint, planeY, hit))
    GLWaterPlane1->RippleAtWorldPoint(Vec3FromVec4(hit));
}

void TForm1::UpdateWaterAlpha() {
  TGLMaterial* material = GLMaterialLibrary1->LibMaterialByName("CubeMap")->Material();
  const long double d = GLCamera1->TargetDistance();
  const long double h = GLCamera1->Position()->Y();
  const long double alpha = (1.0L - h / d) * (1.0L - h / d) * 0.5L + 0.3L;
  material->FrontProperties()->Diffuse()->SetAlpha(static_cast<float>(alpha));
}

// Within a frame the shared "CubeMap" material serves two looks: the sky before the direct
// OpenGL object, the water after it.
void TForm1::GLSceneViewer1BeforeRender(TObject* /*Sender*/) { ReflectionPass = false; }

void TForm1::GLDirectOpenGL1Render(TObject* /*Sender*/, TRenderContextInfo& /*rci*/) { ReflectionPass = true; }

void TForm1::GLUserShader1DoApply(TObject* /*Sender*/, TRenderContextInfo& rci) {
  GLint mode;
  if (ReflectionPass) {
    rci.States->EnableState(gsBlend);
    mode = GL_REFLECTION_MAP;  // the water mirrors the sky, translucent
  } else {
    rci.States->DisableState(gsBlend);
    mode = GL_NORMAL_MAP;  // the sky seen from inside, opaque
  }
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
  glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, mode);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void TForm1::GLUserShader1DoUnApply(TObject* /*Sender*/, int /*Pass*/, TRenderContextInfo& rci,
                                    bool& /*Continue*/) {
  rci.States->DisableState(gsBlend);
}

// The floor's relief: black mask pixels lie high (0.5), white ones low (-0.5).
void TForm1::GLHeightField1GetHeight(float x, float y, float& z, TVector4f& /*color*/, TTexPoint& /*texPoint*/) {
  const int column = static_cast<int>(RoundHalfEven(static_cast<float>(x + 64.0f)));
  const int row = static_cast<int>(RoundHalfEven(static_cast<float>(y + 64.0f)));
  const TColor pixel = GLWaterPlane1->Mask()->Bitmap()->Canvas()->Pixels(column, row);
  const int red = static_cast<int>(pixel & 0xFF);
  z = 0.5f - static_cast<float>(red) / 255.0f;
}

void TForm1::GLCadencer1Progress(TObject* /*Sender*/, double /*deltaTime*/, double /*newTime*/) {
  GLSceneViewer1->Invalidate();
}

void TForm1::Timer1Timer(TObject* /*Sender*/) {
  char stepTime[64];
  std::snprintf(stepTime, sizeof stepTime, " / %.3Lf ms",
                static_cast<long double>(GLWaterPlane1->LastStepDuration()) * 1000.0L);
  SetCaption(GLSceneViewer1->FrameRateText(1) + stepTime);
  GLSceneViewer1->ResetFrameRateMonitor();
}
