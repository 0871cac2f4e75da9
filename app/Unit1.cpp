#include "Unit1.h"

#include <unistd.h>

#include <string>

#include "Dialogs.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  BeginLoading();
  ReadDescription();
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

void TForm1::Timer1Timer(TObject* /*Sender*/) {}
