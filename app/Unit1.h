// The demo's main window: a caption strip over the OpenGL view of the water basin.
#pragma once

#include <cstdint>

#include "Controls.h"
#include "ExtCtrls.h"
#include "Forms.h"

class TForm1 : public TForm {
public:
  // Builds the components of the form's description with their stored values and links,
  // then gives each its loaded notification. OnCreate (FormCreate) runs after this.
  explicit TForm1(TComponent* AOwner);

  // Components of the description, in declaration order. The form owns them.
  TTimer* Timer1 = nullptr;
  TPanel* Panel1 = nullptr;

  void FormCreate(TObject* Sender);
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  void Timer1Timer(TObject* Sender);

private:
  void ReadDescription();
  void NotifyLoaded();

  std::int32_t LastMouseX = 0;
  std::int32_t LastMouseY = 0;
  bool ReflectionPass = false;
};

extern TForm1* Form1;
