#include "Unit1.h"

#include <unistd.h>

#include <string>

#include <cstdio>

#include "Dialogs.h"
#include "GLCadencer.h"
#include "GLCamera.h"
#include "GLSceneViewer.h"
#include "GLWaterPlane.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  ReadDescription();
  ResolveReferences();
  NotifyLoaded();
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

void TForm1::GLSceneViewer1BeforeRender(TObject* /*Sender*/) { ReflectionPass = false; }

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
