// Real input through the X server (XTest): pointer crossings, the implicit grab of a pressed
// button, keys through the keyboard focus, and a message box answered with the real
// keyboard and pointer. Runs alone on its server: it moves the one pointer there is.
#include "FrameworkTestSupport.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "Framework/Dialogs.h"
#include "Framework/ExtCtrls.h"
#include "Framework/Forms.h"
#include "Framework/StdCtrls.h"
#include "FakeInput.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using Log = std::vector<std::string>;

// Crossings go into the same log as the mouse handlers' entries, so one comparison checks their
// order relative to moves and buttons.
class TCrossingPanel : public TPanel {
public:
  TCrossingPanel(TComponent* owner, Log& log) : TPanel(owner), log_(log) {}

protected:
  void MouseEnter() override { log_.push_back("enter"); }
  void MouseLeave() override { log_.push_back("leave"); }

private:
  // Held by reference, so the log has to outlive the panel.
  Log& log_;
};

using FrameworkInput = FrameworkTest;

TEST_F(FrameworkInput, PointerAndKeyboardThroughTheServer) {
  Log log;
  auto* form = new TForm(Application);
  form->SetBounds(100, 100, 308, 227);
  auto* panel = new TCrossingPanel(form, log);
  panel->SetBounds(10, 20, 100, 50);
  panel->SetParent(form);
  panel->SetOnMouseDown([&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    log.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y) +
                  (s.Contains(ssLeft) ? " L" : "") + (s.Contains(ssShift) ? " S" : ""));
  });
  panel->SetOnMouseMove([&](TObject*, TShiftState s, int x, int y) {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y) + (s.Contains(ssLeft) ? " L" : ""));
  });
  panel->SetOnMouseUp([&](TObject*, TMouseButton, TShiftState s, int x, int y) {
    log.push_back("up " + std::to_string(x) + "," + std::to_string(y) + (s.Contains(ssLeft) ? " L" : ""));
  });
  panel->SetOnClick([&](TObject*) { log.push_back("click"); });
  form->SetOnKeyDown([&](TObject*, WORD& key, TShiftState s) {
    // Shift's own press is left out: the log holds just the tapped keys, with S where Shift was
    // held.
    if (key != VK_SHIFT) log.push_back("key " + std::to_string(key) + (s.Contains(ssShift) ? " S" : ""));
  });
  FakeInput::MoveTo(Application->XDisplay(), 5, 5);  // away from the form
  ASSERT_TRUE(ShowAndSettle(panel));
  // Drops whatever showing the form logged, so the comparison starts with the first crossing made
  // below.
  log.clear();

  // Read once the form is shown. Offsets added to it come back as the panel's client coordinates:
  // origin + (5, 7) is logged as "move 5,7".
  const TPoint origin = panel->ClientToScreen(Point(0, 0));
  FakeInput::MoveTo(Application->XDisplay(), origin.X + 5, origin.Y + 7);
  Settle();
  FakeInput::Button(Application->XDisplay(), 1, true);
  Settle();
  // Dragged off the panel, which keeps the pointer while the button is down.
  FakeInput::MoveTo(Application->XDisplay(), origin.X + 150, origin.Y + 9);
  Settle();
  FakeInput::Button(Application->XDisplay(), 1, false);
  Settle();
  // The panel is 100 wide, so x = 150 lies outside it: "leave" is logged, yet the move and the
  // release still arrive in panel coordinates. The release carries no L, and ending outside the
  // panel it makes no click.
  EXPECT_EQ(log, (Log{"enter", "move 5,7", "down 0 5,7 L", "leave", "move 150,9 L", "up 150,9"}));

  // Keys reach the focused form, wherever the pointer is.
  log.clear();
  FakeInput::Key(Application->XDisplay(), XK_Shift_L, true);
  FakeInput::TapKey(Application->XDisplay(), XK_F1);
  FakeInput::Key(Application->XDisplay(), XK_Shift_L, false);
  FakeInput::TapKey(Application->XDisplay(), XK_Return);
  Settle();
  // F1 is key 112 and Return is 13. Shift is released before Return, so the second entry has no S.
  EXPECT_EQ(log, (Log{"key 112 S", "key 13"}));
  // The handlers refer to the local log, so the form goes before the test returns.
  TComponent::Free(form);
}

TEST_F(FrameworkInput, MessageBoxAnsweredWithTheRealKeyboardAndPointer) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  main->SetBounds(0, 0, 300, 200);
  ASSERT_TRUE(ShowAndSettle(main));
  struct Case {
    bool click;
  };
  for (const Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.click ? "click" : "key");
    bool answered = false;
    // MessageDlg blocks until it is answered, so the answer has to come from a timer message
    // handled while the box is open.
    const HWND driver = AllocateHWnd([&](TMessage& m) {
      auto* box = dynamic_cast<TMessageForm*>(Application->ModalForm());
      if (m.Msg != WM_TIMER || answered || box == nullptr || !box->Showing()) return;
      // Set before the input is sent, so a later 10 ms tick cannot answer twice while the box is
      // still closing.
      answered = true;
      if (c.click) {
        TButton* ok = box->Buttons(0);
        const TPoint p = ok->ClientToScreen(Point(ok->Width() / 2, ok->Height() / 2));
        FakeInput::Click(Application->XDisplay(), p.X, p.Y);
      } else {
        FakeInput::TapKey(Application->XDisplay(), XK_Return);
      }
    });
    SetTimer(driver, 1, 10);
    EXPECT_EQ(MessageDlg("Answer me", mtInformation, {mbOK}, 0), mrOk);
    // The handler captures this round's locals by reference, so its window goes before they do.
    DeallocateHWnd(driver);
    EXPECT_TRUE(answered);
  }
}

}  // namespace
