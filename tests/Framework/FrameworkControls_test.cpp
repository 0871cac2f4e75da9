// Controls and forms: layout, window properties, painting of panels, mouse and key input
// with their coordinates and shift states, window destruction, custom visuals, colours and
// failures of the display connection.
#include "FrameworkTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Framework/ExtCtrls.h"
#include "Framework/Forms.h"
#include "Framework/Graphics.h"
#include "Framework/WindowDestroyNotice.h"
#include "Framework/XErrorTrap.h"
#include "ValuePrinters.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using Log = std::vector<std::string>;

// The letters come in the order of this table, whatever order the state was built in: Ctrl, Alt
// and the middle button give "[ACM]", and an empty state gives "[]".
std::string ShiftText(TShiftState s) {
  std::string t;
  const std::pair<TShiftStateItem, const char*> names[] = {{ssShift, "S"}, {ssAlt, "A"}, {ssCtrl, "C"},
                                                           {ssLeft, "L"},  {ssRight, "R"}, {ssMiddle, "M"},
                                                           {ssDouble, "D"}};
  for (const auto& [item, name] : names)
    if (s.Contains(item)) t += name;
  return "[" + t + "]";
}

// Anything other than left or right is shown as the middle button.
const char* ButtonText(TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; }

// A panel that logs crossings and window destruction.
class TLogPanel : public TPanel {
public:
  // Keeps a reference, so the log must outlive the panel, which can still write to it while it is
  // being freed.
  TLogPanel(TComponent* owner, Log& log) : TPanel(owner), log_(log) {}
  void WndProc(TMessage& m) override {
    // Logged before the base class handles the message, so the suffix tells whether the window was
    // already gone when the message came. The tests expect entries without it.
    if (m.Msg == WM_DESTROY) log_.push_back(Name() + " destroy" + (HandleAllocated() ? "" : " (no window)"));
    TPanel::WndProc(m);
  }

protected:
  void MouseEnter() override { log_.push_back("enter"); }
  void MouseLeave() override { log_.push_back("leave"); }

private:
  Log& log_;
};

class TLogForm : public TForm {
public:
  // The log is held by reference here too and has to outlive the form.
  TLogForm(TComponent* owner, Log& log) : TForm(owner), log_(log) {}
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_DESTROY) log_.push_back("form destroy");
    TForm::WndProc(m);
  }

private:
  Log& log_;
};

using FrameworkControls = FrameworkTest;

TEST(FrameworkColors, SystemColorsResolveThroughTheClassicScheme) {
  // A TColor has red in its lowest byte, so RGB(1, 2, 3) is 0x030201. System colours are looked
  // up; plain colours come back unchanged.
  const std::pair<TColor, TColor> cases[] = {
      {clBtnFace, RGB(212, 208, 200)},   {clMenuHighlight, RGB(51, 153, 255)},
      {clWindowText, RGB(0, 0, 0)},      {clWindow, RGB(255, 255, 255)},
      {clBtnShadow, RGB(128, 128, 128)}, {clBtnHighlight, RGB(255, 255, 255)},
      {clRed, 0x0000FF},                 {RGB(1, 2, 3), 0x030201},
  };
  for (const auto& [color, rgb] : cases) EXPECT_EQ(ColorToRGB(color), rgb) << std::hex << color;
  // System colours have the top bit set, which makes them negative as signed numbers: 0x8000000F
  // is -2147483648 + 15.
  EXPECT_EQ(clBtnFace, -2147483633);
  EXPECT_EQ(ColorToRGB(SystemColor(200)), 0);  // outside the table
}

TEST(FrameworkKeys, KeysymsMapToTheOriginalVirtualKeyCodes) {
  // Both cases of a letter give the code of its capital, and the main and keypad Enter share one
  // code. A keysym without a counterpart, such as the dead accent, gives 0.
  const std::pair<unsigned long, WORD> cases[] = {
      {XK_F1, 112},      {XK_F12, 123},     {XK_Return, VK_RETURN}, {XK_KP_Enter, VK_RETURN},
      {XK_Escape, 27},   {XK_space, 32},    {XK_a, 'A'},            {XK_Z, 'Z'},
      {XK_0, '0'},       {XK_9, '9'},       {XK_Left, 37},          {XK_Up, 38},
      {XK_Right, 39},    {XK_Down, 40},     {XK_Shift_L, VK_SHIFT}, {XK_Control_R, VK_CONTROL},
      {XK_Alt_L, VK_MENU}, {XK_KP_5, VK_NUMPAD0 + 5}, {XK_Delete, VK_DELETE}, {XK_Tab, VK_TAB},
      {XK_comma, VK_OEM_COMMA}, {XK_dead_acute, 0},
  };
  for (const auto& [sym, vk] : cases) EXPECT_EQ(KeysymToVirtualKey(sym), vk) << "keysym " << sym;
}

TEST_F(FrameworkControls, AlignedChildrenShareTheClientArea) {
  auto* form = new TForm(Application);
  form->SetClientWidth(300);
  form->SetClientHeight(200);
  // The frame adds 8 to the width and 34 to the height; other tests here rely on the same
  // difference.
  EXPECT_EQ(form->Width(), 308);
  EXPECT_EQ(form->Height(), 234);
  struct Child {
    TAlign align;
    int width, height;
    TRect expected;
  };
  // Top and bottom take the full width first, left and right share the height between them, from
  // 17 to 180, and the client panel gets the rest. The alNone panel keeps the bounds it was given:
  // position 1, 2 and size 5 by 6.
  const Child children[] = {
      {alTop, 0, 17, Rect(0, 0, 300, 17)},         {alBottom, 0, 20, Rect(0, 180, 300, 200)},
      {alLeft, 30, 0, Rect(0, 17, 30, 180)},       {alRight, 40, 0, Rect(260, 17, 300, 180)},
      {alClient, 0, 0, Rect(30, 17, 260, 180)},    {alNone, 5, 6, Rect(1, 2, 6, 8)},
  };
  std::vector<TPanel*> panels;
  for (const Child& c : children) {
    auto* p = new TPanel(form);
    p->SetBounds(1, 2, c.width, c.height);
    p->SetAlign(c.align);
    p->SetParent(form);
    panels.push_back(p);
  }
  // Checked only when all the children are in, because each one that joins can move those before
  // it.
  for (size_t i = 0; i < panels.size(); ++i) EXPECT_EQ(panels[i]->BoundsRect(), children[i].expected) << i;

  // Resizing the form lays the children out again; hiding one gives its space away.
  form->SetClientWidth(400);
  // The extra 100 pixels of width move the right panel and widen the client panel, while the
  // panels at the sides stay 30 and 40 wide.
  EXPECT_EQ(panels[3]->BoundsRect(), Rect(360, 17, 400, 180));
  EXPECT_EQ(panels[4]->BoundsRect(), Rect(30, 17, 360, 180));
  panels[0]->SetVisible(false);
  // The hidden panel's 17 rows at the top go to the client panel; the bottom edge stays at 180.
  EXPECT_EQ(panels[4]->BoundsRect(), Rect(30, 0, 360, 180));
  // Two top-aligned controls keep their order of position.
  auto* second = new TPanel(form);
  // Alignment replaces the position and the width; only the height of 5 survives, as the final
  // bounds from 17 to 22 show.
  second->SetBounds(0, 500, 10, 5);
  second->SetAlign(alTop);
  second->SetParent(form);
  panels[0]->SetVisible(true);
  EXPECT_EQ(panels[0]->BoundsRect(), Rect(0, 0, 400, 17));
  EXPECT_EQ(second->BoundsRect(), Rect(0, 17, 400, 22));
}

TEST_F(FrameworkControls, FormWindowCarriesTitleClassAndClientSize) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  ASSERT_EQ(Application->MainForm(), form);
  // Outer bounds: less the frame's 8 and 34, they leave the client size of 536 by 341 that the X
  // window must have.
  form->SetBounds(241, 212, 544, 375);
  // Letters outside ASCII, so that the title has to survive its encoding on the way to the server
  // and back.
  const std::string title = "Заголовок – Form1";
  form->SetCaption(title);
  ASSERT_TRUE(ShowAndSettle(form));
  Display* d = Application->XDisplay();
  const Window w = form->Handle();
  EXPECT_EQ(WindowTitle(d, w), title);
  XTextProperty wmName{};
  ASSERT_TRUE(XGetWMName(d, w, &wmName));
  // Xlib allocates the text of the property, as it does the two class strings below, and the
  // caller must free it with XFree.
  XFree(wmName.value);
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(d, w, &hint));
  EXPECT_STREQ(hint.res_class, "TForm");
  EXPECT_EQ(std::string(hint.res_name), Application->Title());
  XFree(hint.res_name);
  XFree(hint.res_class);

  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
  EXPECT_EQ(a.width, 536);
  EXPECT_EQ(a.height, 341);
  EXPECT_EQ(form->ClientWidth(), 536);
  EXPECT_EQ(form->ClientHeight(), 341);
  // No window manager here: the requested position is where the window is.
  EXPECT_EQ(form->ClientToScreen(Point(0, 0)), Point(241, 212));

  // The caption can change while the window exists.
  form->SetCaption("59.8 FPS / 0.412 ms");
  // Sends the queued requests and waits for the server to carry them out, so the new title is in
  // place when it is read back. False keeps the events that are waiting.
  XSync(d, False);
  EXPECT_EQ(WindowTitle(d, w), "59.8 FPS / 0.412 ms");
}

TEST_F(FrameworkControls, AWindowManagerResizeReachesTheFormAndItsChildren) {
  auto* form = new TForm(Application);
  form->SetBounds(20, 20, 308, 227);
  auto* panel = new TPanel(form);
  panel->SetAlign(alClient);
  panel->SetParent(form);
  std::vector<std::pair<int, int>> sizes;
  class TSizeLog : public TPanel {
  public:
    TSizeLog(TComponent* owner, std::vector<std::pair<int, int>>& sizes) : TPanel(owner), sizes_(sizes) {}
    void WndProc(TMessage& m) override {
      // WM_SIZE carries the new width in the low half of LParam and the height in the high half.
      if (m.Msg == WM_SIZE) sizes_.emplace_back(m.LParamLo(), m.LParamHi());
      TPanel::WndProc(m);
    }

  private:
    std::vector<std::pair<int, int>>& sizes_;
  };
  auto* top = new TSizeLog(form, sizes);
  top->SetHeight(17);
  top->SetAlign(alTop);
  top->SetParent(form);
  ASSERT_TRUE(ShowAndSettle(panel));
  // Showing the form may already have logged sizes; only those caused by the resize are to be
  // counted.
  sizes.clear();
  // Taken before the resize, so that the outer size can be checked against the same frame
  // afterwards.
  const int frameWidth = form->Width() - form->ClientWidth();
  const int frameHeight = form->Height() - form->ClientHeight();
  // As a window manager would: resize the client window directly.
  XResizeWindow(Application->XDisplay(), form->Handle(), 400, 250);
  Settle();
  EXPECT_EQ(form->ClientWidth(), 400);
  EXPECT_EQ(form->ClientHeight(), 250);
  EXPECT_EQ(form->Width(), 400 + frameWidth);
  EXPECT_EQ(form->Height(), 250 + frameHeight);
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 400, 17));
  EXPECT_EQ(panel->BoundsRect(), Rect(0, 17, 400, 250));
  // Exactly one entry: the child hears of its new size once, without intermediate sizes or
  // repeats.
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{400, 17}}));
  XWindowAttributes a{};
  // Asks the server for the real window, as the bounds held by the control could be right while
  // the window was not resized. 250 less the top panel's 17 leaves 233.
  XGetWindowAttributes(Application->XDisplay(), panel->Handle(), &a);
  EXPECT_EQ(a.width, 400);
  EXPECT_EQ(a.height, 233);
}

TEST_F(FrameworkControls, ClosingTheMainFormThroughTheWindowManagerEndsRun) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetBounds(10, 10, 200, 150);
  int closes = 0;
  form->SetOnClose([&](TObject*, TCloseAction& action) {
    ++closes;
    // The handler is given the action that will follow unless it changes it.
    EXPECT_EQ(action, caHide);
  });
  // Once the window is up, a close request arrives as from a window manager.
  auto* timer = new TTimer(form);
  // Run does not return until the application ends, so the request must come from inside its loop.
  // The timer ticks until the form is showing and sends the request once; later ticks do nothing.
  timer->SetInterval(10);
  bool sent = false;
  timer->SetOnTimer([&](TObject*) {
    if (sent || !form->Showing()) return;
    sent = true;
    Display* d = Application->XDisplay();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = form->Handle();
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // The form a window manager uses: a WM_PROTOCOLS message in 32-bit units, with
    // WM_DELETE_WINDOW as the first value and a time as the second.
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is this program.
    XSendEvent(d, form->Handle(), False, NoEventMask, &e);
    XFlush(d);
  });
  // Returning at all is part of the test: if closing the main form did not end the loop, this call
  // would hang.
  Application->Run();
  EXPECT_TRUE(sent);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(FrameworkControls, PanelDrawsBevelsAndCentredCaption) {
  auto* form = new TForm(Application);
  form->SetBounds(20, 20, 308, 227);
  auto* captioned = new TPanel(form);
  captioned->SetHeight(17);
  captioned->SetAlign(alTop);
  captioned->SetBevelInner(bvLowered);
  captioned->SetColor(clMenuHighlight);
  captioned->SetCaption("ШЕЙДЕРЫ!!!!!!!!!!         НАЖМИ F1  для справки");
  captioned->SetParent(form);
  // The same panel without a caption serves as the comparison: inside its bevels no pixel may
  // differ from the panel's colour, so differences in the other one come from the text.
  auto* plain = new TPanel(form);
  plain->SetHeight(17);
  plain->SetAlign(alBottom);
  plain->SetBevelInner(bvLowered);
  plain->SetColor(clMenuHighlight);
  plain->SetParent(form);
  ASSERT_TRUE(ShowAndSettle(captioned));

  for (TPanel* panel : {captioned, plain}) {
    SCOPED_TRACE(panel == captioned ? "captioned" : "plain");
    const auto image = CaptureControl(panel);
    ASSERT_TRUE(image);
    const int w = image->width, h = image->height;
    ASSERT_EQ(w, 300);
    ASSERT_EQ(h, 17);
    // Raised outer bevel, lowered inner bevel.
    EXPECT_TRUE(PixelIs(*image, 0, 0, clBtnHighlight));
    // The outer bevel is light at the top left and dark at the bottom right; the inner, lowered
    // one is the other way round, one pixel further in.
    EXPECT_TRUE(PixelIs(*image, w - 1, h - 1, clBtnShadow));
    EXPECT_TRUE(PixelIs(*image, 1, 1, clBtnShadow));
    EXPECT_TRUE(PixelIs(*image, w - 2, h - 2, clBtnHighlight));
    // `minX` and `maxX` start outside the picture, so the first differing pixel sets both. The
    // scan skips two pixels at each side for the two bevels, which leaves 296 by 13 of the 300 by
    // 17.
    int differing = 0, minX = w, maxX = -1;
    for (int y = 2; y < h - 2; ++y)
      for (int x = 2; x < w - 2; ++x)
        if (!PixelIs(*image, x, y, clMenuHighlight)) {
          ++differing;
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
        }
    if (panel == plain) {
      EXPECT_EQ(differing, 0);
    } else {
      // Text must be there in substance; a few stray pixels do not count.
      EXPECT_GT(differing, 50);
      // Centred: as much room on the left of the text as on its right.
      EXPECT_NEAR(minX, (w - 1) - maxX, 3);
    }
  }
}

TEST_F(FrameworkControls, MouseEventsCarryClientCoordinatesButtonsAndShiftState) {
  Log log;
  // Real crossings would join the synthetic ones if the (shared) pointer were over the form.
  Display* d = Application->XDisplay();
  Window root = 0, child = 0;
  int px = 0, py = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &px, &py, &wx, &wy, &mask);
  // At 100 the form covers at most 100 to 408 across and 100 to 327 down. The range tested is
  // about ten pixels wider on each side; with the pointer inside it, the form is put at 500
  // instead.
  const int base = (px >= 90 && px < 420 && py >= 90 && py < 340) ? 500 : 100;
  auto* form = new TForm(Application);
  form->SetBounds(base, base, 308, 227);
  auto* panel = new TLogPanel(form, log);
  panel->SetBounds(10, 20, 100, 50);
  panel->SetParent(form);
  panel->SetOnMouseDown([&](TObject* sender, TMouseButton b, TShiftState s, int x, int y) {
    EXPECT_EQ(sender, panel);
    log.push_back(std::string("down ") + ButtonText(b) + " " + std::to_string(x) + "," + std::to_string(y) +
                  " " + ShiftText(s));
  });
  panel->SetOnMouseUp([&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
    log.push_back(std::string("up ") + ButtonText(b) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                  ShiftText(s));
  });
  panel->SetOnMouseMove([&](TObject*, TShiftState s, int x, int y) {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y) + " " + ShiftText(s));
  });
  panel->SetOnClick([&](TObject*) { log.push_back("click"); });
  panel->SetOnDblClick([&](TObject*) { log.push_back("dblclick"); });
  ASSERT_TRUE(ShowAndSettle(panel));
  // The panel sits at 10, 20 in the form, so its point 5, 7 is 15 and 27 from the form's origin.
  EXPECT_EQ(panel->ClientToScreen(Point(5, 7)), Point(base + 15, base + 27));
  // Whatever showing the form logged does not belong to the sequences below.
  log.clear();

  // The state the server reports is the one before the event: the framework adds the
  // button being pressed and drops the one being released.
  SendCrossing(panel, true, 5, 7);
  SendMotion(panel, 5, 7);
  SendButton(panel, Button1, true, 5, 7);
  SendMotion(panel, 8, 9, Button1Mask);
  SendButton(panel, Button1, false, 8, 9, Button1Mask);
  Settle();
  // The press was sent with an empty state and yet shows [L]; the release was sent with
  // Button1Mask and yet shows []. The click comes before the release is reported.
  EXPECT_EQ(log, (Log{"enter", "move 5,7 []", "down L 5,7 [L]", "move 8,9 [L]", "click", "up L 8,9 []"}));

  log.clear();
  // The same rule for the other buttons, with modifiers that must stay in the state: Shift held
  // gives [SR] on the press and [S] on the release. Mod1 is reported as Alt. Neither button causes
  // a click.
  SendButton(panel, Button3, true, 8, 9, ShiftMask);
  SendButton(panel, Button3, false, 8, 9, ShiftMask | Button3Mask);
  SendButton(panel, Button2, true, 8, 9, ControlMask | Mod1Mask);
  SendButton(panel, Button2, false, 8, 9, ControlMask | Mod1Mask | Button2Mask);
  Settle();
  EXPECT_EQ(log, (Log{"down R 8,9 [SR]", "up R 8,9 [S]", "down M 8,9 [ACM]", "up M 8,9 [AC]"}));

  // A second left press right after the first is a double click (no click on its release).
  log.clear();
  SendButton(panel, Button1, true, 8, 9);
  SendButton(panel, Button1, false, 8, 9, Button1Mask);
  // One pixel away from the first press, which must still count as the same spot.
  SendButton(panel, Button1, true, 9, 9);
  SendButton(panel, Button1, false, 9, 9, Button1Mask);
  Settle();
  EXPECT_EQ(log, (Log{"down L 8,9 [L]", "click", "up L 8,9 []", "dblclick", "down L 9,9 [LD]", "up L 9,9 []"}));

  // A release outside the control (the pointer was held and dragged off) is no click.
  log.clear();
  SendButton(panel, Button1, true, 50, 20);
  // The panel is 100 wide, so 150 lies outside it. The release is still reported to the panel, in
  // the panel's own coordinates.
  SendButton(panel, Button1, false, 150, 20, Button1Mask);
  SendCrossing(panel, false, 150, 20);
  Settle();
  EXPECT_EQ(log, (Log{"down L 50,20 [L]", "up L 150,20 []", "leave"}));
  TComponent::Free(form);  // before the log goes away
}

TEST_F(FrameworkControls, KeysReachTheFormWithVirtualKeyCodesAndModifiers) {
  auto* form = new TForm(Application);
  form->SetBounds(30, 30, 200, 150);
  auto* panel = new TPanel(form);
  panel->SetAlign(alClient);
  panel->SetParent(form);
  Log log;
  form->SetOnKeyDown([&](TObject* sender, WORD& key, TShiftState shift) {
    // The form is the sender even though the loop below sends the key presses to the panel's
    // window.
    EXPECT_EQ(sender, form);
    log.push_back("down " + std::to_string(key) + ShiftText(shift));
  });
  form->SetOnKeyUp([&](TObject*, WORD& key, TShiftState shift) {
    log.push_back("up " + std::to_string(key) + ShiftText(shift));
  });
  ASSERT_TRUE(ShowAndSettle(form));
  struct Case {
    unsigned long keysym;
    unsigned state;
    std::string expected;
  };
  // `expected` is the virtual key code and the shift state: 65 is 'A' and 53 is '5'. Shift itself
  // is sent with an empty state but must report [S], since a modifier being pressed counts
  // already.
  const Case cases[] = {
      {XK_F1, 0, "112[]"},          {XK_Return, 0, "13[]"},        {XK_Escape, 0, "27[]"},
      {XK_space, 0, "32[]"},        {XK_a, ShiftMask, "65[S]"},    {XK_5, ControlMask, "53[C]"},
      {XK_Left, Mod1Mask, "37[A]"}, {XK_Shift_L, 0, "16[S]"},
  };
  for (const Case& c : cases) {
    log.clear();
    // Sent to the child: keys go to the form all the same.
    SendKey(panel, c.keysym, true, c.state);
    Settle();
    EXPECT_EQ(log, (Log{"down " + c.expected})) << "keysym " << c.keysym;
  }
  // A modifier key's release no longer counts it.
  log.clear();
  // The server's state still includes Shift at its own release, so the framework has to take it
  // out.
  SendKey(form, XK_Shift_L, false, ShiftMask);
  Settle();
  EXPECT_EQ(log, (Log{"up 16[]"}));
}

TEST_F(FrameworkControls, DestructionNoticePrecedesDestroyMessagesAndWindows) {
  Log log;
  auto* form = new TLogForm(Application, log);
  form->SetBounds(40, 40, 200, 150);
  auto* panel = new TLogPanel(form, log);
  panel->SetName("panel");
  panel->SetParent(form);
  ASSERT_TRUE(ShowAndSettle(panel));
  log.clear();  // crossings, if the pointer happens to be there
  Display* d = Application->XDisplay();
  const Window panelWindow = panel->Handle();
  // Watching the child: destroying the form's window destroys it too.
  WindowDestroyNotice::Add(d, panelWindow, [&] {
    // Asking about a window that no longer exists is an X error. The trap catches it, and Check
    // then adds the suffix, so the plain "notice" expected below proves that the window was still
    // there during the callback.
    TXErrorTrap trap(d);
    XWindowAttributes a{};
    XGetWindowAttributes(d, panelWindow, &a);
    log.push_back(std::string("notice") + (trap.Check() ? " (window gone)" : ""));
  });
  form->DestroyHandle();
  // The notice comes before either destroy message, and the form hears before its child. Code that
  // must release something tied to the window can therefore do so in the notice.
  EXPECT_EQ(log, (Log{"notice", "form destroy", "panel destroy"}));
  EXPECT_FALSE(form->HandleAllocated());
  EXPECT_FALSE(panel->HandleAllocated());
  // The same query as in the callback, which must now fail.
  TXErrorTrap trap(d);
  XWindowAttributes a{};
  XGetWindowAttributes(d, panelWindow, &a);
  EXPECT_TRUE(trap.Check());  // the X window is gone

  // Showing again makes new windows; recreating one gives it a new window.
  form->Show();
  ASSERT_TRUE(panel->HandleAllocated());
  // Kept to show that recreating really makes another window and does not just reuse the handle.
  const HWND before = panel->Handle();
  log.clear();
  panel->RecreateWnd();
  // Only the panel's own window goes; the form gets no destroy message.
  EXPECT_EQ(log, (Log{"panel destroy"}));
  EXPECT_TRUE(panel->HandleAllocated());
  EXPECT_NE(panel->Handle(), before);

  // Freed through its owner: the children's windows go while the objects are whole.
  log.clear();
  TComponent::Free(form);
  // The reverse of the order above: when the form is freed, the child's window goes first. Both
  // entries come from the WndProc overrides of the derived classes, so neither object had been
  // taken apart yet.
  EXPECT_EQ(log, (Log{"panel destroy", "form destroy"}));
}

TEST_F(FrameworkControls, CreateParamsCanChooseAVisualOfItsOwn) {
  Display* d = Application->XDisplay();
  const int screen = DefaultScreen(d);
  const VisualID defaultId = XVisualIDFromVisual(DefaultVisual(d, screen));
  XVisualInfo tmpl{};
  tmpl.screen = screen;
  int count = 0;
  // The mask limits the search to this screen. The array belongs to the caller and is freed with
  // XFree once the id and depth are copied out.
  XVisualInfo* infos = XGetVisualInfo(d, VisualScreenMask, &tmpl, &count);
  VisualID other = 0;
  int otherDepth = 0;
  // Stops at the first visual that is not the screen's default and is TrueColor or DirectColor.
  for (int i = 0; i < count && other == 0; ++i)
    if (infos[i].visualid != defaultId && (infos[i].c_class == TrueColor || infos[i].c_class == DirectColor)) {
      other = infos[i].visualid;
      otherDepth = infos[i].depth;
    }
  if (infos != nullptr) XFree(infos);
  // Xvfb at depth 24 offers several TrueColor and DirectColor visuals.
  ASSERT_NE(other, 0u) << "the server offers a single visual";

  class TVisualControl : public TWinControl {
  public:
    TVisualControl(TComponent* owner, VisualID id) : TWinControl(owner), id_(id) {
      SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    }

  protected:
    void CreateParams(TCreateParams& p) override {
      // The base class fills in the parameters first, so the visual set afterwards is the one that
      // stays.
      TWinControl::CreateParams(p);
      p.VisualID = id_;
    }

  private:
    VisualID id_;
  };
  auto* form = new TForm(Application);
  form->SetBounds(0, 0, 200, 150);
  auto* control = new TVisualControl(form, other);
  control->SetBounds(5, 5, 60, 40);
  control->SetParent(form);
  ASSERT_TRUE(ShowAndSettle(control));
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(d, control->Handle(), &a));
  EXPECT_EQ(XVisualIDFromVisual(a.visual), other);
  EXPECT_EQ(a.depth, otherDepth);
  // In X a window's colormap must belong to the window's visual, so the default colormap cannot
  // serve here.
  EXPECT_NE(a.colormap, DefaultColormap(d, screen));
  // Set just before the form is freed, so that errors from giving up the window and its colormap
  // are caught.
  TXErrorTrap trap(d);
  TComponent::Free(form);
  EXPECT_FALSE(trap.Check()) << trap.Text();
}

TEST_F(FrameworkControls, XErrorsAreRecordedNotFatal) {
  Display* d = Application->XDisplay();
  TXErrorTrap trap(d);
  // Xlib only queues this request and reports no failure here; the error comes back from the
  // server later. Without a trap, Xlib's default handler would end the program.
  XMapWindow(d, 0x1FFFFFF0);  // no such window
  EXPECT_TRUE(trap.Check());
  EXPECT_EQ(trap.ErrorCode(), BadWindow);
  EXPECT_NE(trap.Text().find("BadWindow"), std::string::npos);
  // A trap set after the error must not see it, even after another round trip to the server.
  TXErrorTrap later(d);
  XSync(d, False);
  EXPECT_FALSE(later.Check());
}

TEST_F(FrameworkControls, NestedXErrorTrapsGiveEachErrorToTheInnermost) {
  Display* d = Application->XDisplay();
  const Window missing = 0x1FFFFFF0;  // no such window
  // This trap stays in place for the whole test; the block below puts a second one on top of it
  // for a while.
  TXErrorTrap outer(d);
  {
    TXErrorTrap inner(d);
    EXPECT_EQ(TXErrorHandling::Instance().InnermostTrap(), &inner);
    XMapWindow(d, missing);
    // Sync returns the code of the error that was caught, or 0 when there was none.
    EXPECT_EQ(inner.Sync(), BadWindow);
  }
  EXPECT_EQ(TXErrorHandling::Instance().InnermostTrap(), &outer);
  EXPECT_EQ(outer.Sync(), 0);  // the inner trap's error stayed there
  XUnmapWindow(d, missing);
  // With the inner trap gone, new errors go to the outer one again, which shows that leaving the
  // block restored it.
  EXPECT_EQ(outer.Sync(), BadWindow);
}

// Restores DISPLAY when the test ends.
class DisplayVariable {
public:
  DisplayVariable() {
    const char* v = std::getenv("DISPLAY");
    // Copied, because changing the environment can invalidate the pointer that getenv returned.
    if (v != nullptr) saved_ = v;
  }
  ~DisplayVariable() {
    if (saved_.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", saved_.c_str(), 1);
  }

private:
  std::string saved_;
};

TEST(FrameworkDisplay, AConnectionThatCannotBeMadeRaisesAnErrorNamingTheDisplay) {
  // The later tests need a display, and the cases below change the variable.
  DisplayVariable keep;
  struct Case {
    const char* display;
    const char* mentioned;
  };
  // nullptr stands for a variable that is not set. The other case names a display that no server
  // is expected to serve, and its name must appear in quotes in the message.
  const Case cases[] = {{nullptr, "DISPLAY is not set"}, {":4242", "\":4242\""}};
  for (const Case& c : cases) {
    if (c.display == nullptr)
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", c.display, 1);
    try {
      // The constructor must throw, so the line after it is reached only when no error was raised.
      TApplication app;
      ADD_FAILURE() << "no error for " << (c.display ? c.display : "no DISPLAY");
    } catch (const EDisplayError& e) {
      const std::string message = e.Message();
      // rfind with position 0 looks only at the very start, so this checks the prefix of the
      // message.
      EXPECT_EQ(message.rfind("OS Error : ", 0), 0u) << message;
      EXPECT_NE(message.find(c.mentioned), std::string::npos) << message;
    }
    // A failed constructor must not leave the global pointing at an application that never came to
    // life. Checked after each case, so the second also starts without one.
    EXPECT_EQ(Application, nullptr);
  }
}

}  // namespace

namespace {

// Xft must not leave font resources to be freed after the Render extension let go of the
// connection: a later connection (same address) would inherit stale extension data and send
// requests with wrong opcodes.
TEST(FrameworkDisplay, ReopeningTheDisplayAfterDrawingTextWorks) {
  // Each round opens and closes a connection of its own, so leftovers of one round show up in the
  // next.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::unique_ptr<TApplication> app = MakeTestApplication();
    // Declared after the application and so destroyed before it, while the connection it watches
    // is still open.
    TXErrorTrap trap(app->XDisplay());
    auto* form = new TForm(app.get());
    form->SetBounds(0, 0, 200, 100);
    auto* panel = new TPanel(form);
    panel->SetAlign(alClient);
    panel->SetCaption("Text with glyphs");
    panel->SetParent(form);
    ASSERT_TRUE(ShowAndSettle(panel));
    // Measuring needs the font as well, so the round uses it for both drawing and measuring before
    // the connection closes.
    EXPECT_GT(panel->Canvas()->TextWidth("Text"), 0);
    EXPECT_FALSE(trap.Check()) << trap.Text();
  }
}

}  // namespace
