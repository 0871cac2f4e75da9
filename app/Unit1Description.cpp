// The form's stored description: the components with their values, in stream order.
#include "Graphics.h"
#include "Unit1.h"

namespace {
// Ten exclamation marks, nine spaces, and two spaces between "F1" and the rest.
constexpr const char* kPanelCaption = "ШЕЙДЕРЫ!!!!!!!!!!         НАЖМИ F1  для справки";
}  // namespace

void TForm1::ReadDescription() {
  SetName("Form1");
  // Width and Height are the outer size of the framed window; the X window is the client
  // area inside that frame.
  SetBounds(241, 212, 544, 375);
  SetCaption("Form1");
  SetColor(clBtnFace);
  Font()->SetColor(clWindowText);
  Font()->SetHeight(-11);
  Font()->SetName("MS Sans Serif");
  SetOnCreate([this](TObject* Sender) { FormCreate(Sender); });
  SetOnKeyDown([this](TObject* Sender, WORD& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); });

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetParent(this);
  Panel1->SetBounds(0, 0, 536, 17);
  Panel1->SetAlign(alTop);
  Panel1->SetBevelInner(bvLowered);
  Panel1->SetColor(clMenuHighlight);
  Panel1->SetCaption(kPanelCaption);

  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  Timer1->SetOnTimer([this](TObject* Sender) { Timer1Timer(Sender); });
}

void TForm1::NotifyLoaded() {
  for (int i = 0; i < ComponentCount(); ++i) Components(i)->Loaded();
  Loaded();
}
