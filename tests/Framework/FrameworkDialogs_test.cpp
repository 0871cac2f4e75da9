// Message boxes and the application's exception handler: the nested modal loop (closed by
// keys or a click, with timers, posted messages and paints still served and input to other
// windows ignored), the box's title, icon, owner and text layout, and errors escaping
// handlers, including a form's OnCreate.
#include "FrameworkTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <functional>
#include <string>
#include <vector>

#include "Framework/Dialogs.h"
#include "Framework/ExtCtrls.h"
#include "Framework/Forms.h"
#include "Framework/StdCtrls.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// Calls `onBox` on every tick of its timer while a message box is up and showing, after
// letting the box paint. A tick that comes due while the previous one is still settling (a
// slow server) is skipped, so that each call sees the loop's work since the one before.
class TBoxDriver {
public:
  explicit TBoxDriver(std::function<void(TMessageForm*)> onBox) : onBox_(std::move(onBox)) {
    handle_ = AllocateHWnd([this](TMessage& m) {
      if (m.Msg != WM_TIMER || busy_) return;
      auto* box = dynamic_cast<TMessageForm*>(Application->ModalForm());
      if (box == nullptr || !box->Showing()) return;
      busy_ = true;
      Settle();
      if (Application->ModalForm() == box) onBox_(box);
      busy_ = false;
    });
    SetTimer(handle_, 1, 10);
  }
  ~TBoxDriver() { DeallocateHWnd(handle_); }

private:
  std::function<void(TMessageForm*)> onBox_;
  HWND handle_ = 0;
  bool busy_ = false;
};

// Counts, for as long as a box is open, the timer ticks and the posted messages handled.
class TBackgroundWork {
public:
  TBackgroundWork() {
    handle_ = AllocateHWnd([this](TMessage& m) {
      if (Application->ModalForm() == nullptr) return;
      if (m.Msg == WM_TIMER) {
        ++ticks;
        PostMessage(handle_, WM_USER, 0, 0);
      } else if (m.Msg == WM_USER) {
        ++posted;
      }
    });
    SetTimer(handle_, 1, 5);
  }
  ~TBackgroundWork() { DeallocateHWnd(handle_); }
  int ticks = 0;
  int posted = 0;

private:
  HWND handle_ = 0;
};

using FrameworkDialogs = FrameworkTest;

TEST_F(FrameworkDialogs, KeysCloseTheBoxWhileTimersAndPostedMessagesRun) {
  const unsigned long keys[] = {XK_Return, XK_Escape, XK_space, XK_KP_Enter};
  for (unsigned long key : keys) {
    SCOPED_TRACE("keysym " + std::to_string(key));
    TBackgroundWork work;
    bool injected = false;
    TBoxDriver driver([&](TMessageForm* box) {
      EXPECT_EQ(box->Message(), "Hello");
      if (!injected && work.ticks >= 3 && work.posted >= 3) {
        injected = true;
        SendKeyTap(box, key);
      }
    });
    EXPECT_EQ(MessageDlg("Hello", mtInformation, {mbOK}, 0), mrOk);
    EXPECT_TRUE(injected);
    EXPECT_GE(work.ticks, 3);
    EXPECT_GE(work.posted, 3);
    EXPECT_EQ(Application->ModalForm(), nullptr);
  }
}

class TPaintCountPanel : public TPanel {
public:
  using TPanel::TPanel;
  int paints = 0;

protected:
  void Paint() override {
    ++paints;
    TPanel::Paint();
  }
};

TEST_F(FrameworkDialogs, OtherWindowsGetNoMouseInputButPaintAndAClickOnOkCloses) {
  auto* form = new TForm(Application);
  form->SetBounds(0, 0, 300, 200);
  auto* panel = new TPaintCountPanel(form);
  panel->SetAlign(alClient);
  panel->SetParent(form);
  int panelClicks = 0;
  panel->SetOnMouseDown([&](TObject*, TMouseButton, TShiftState, int, int) { ++panelClicks; });
  ASSERT_TRUE(ShowAndSettle(panel));
  // Not blocked before the box opens.
  SendClick(panel);
  Settle();
  ASSERT_EQ(panelClicks, 1);

  // The panel may also be painted because a window of a test running beside this one
  // uncovered it (an Expose): paints are counted as "at least", never "exactly".
  int step = 0;
  int paintsBefore = 0;
  TBoxDriver driver([&](TMessageForm* box) {
    if (step == 0) {
      SendClick(panel);  // ignored: the box is modal
      paintsBefore = panel->paints;
      panel->Invalidate();  // painted all the same
    } else if (step == 1) {
      EXPECT_GT(panel->paints, paintsBefore);
      ASSERT_EQ(box->ButtonCount(), 1);
      SendClick(box->Buttons(0));
    }
    ++step;
  });
  EXPECT_EQ(MessageDlg("Click OK", mtInformation, {mbOK}, 0), mrOk);
  EXPECT_EQ(panelClicks, 1);
  EXPECT_GE(step, 2);
  TComponent::Free(form);
}

TEST_F(FrameworkDialogs, BoxesAreTitledOwnedAndShowTheirIcon) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  main->SetBounds(0, 0, 300, 200);
  ASSERT_TRUE(ShowAndSettle(main));

  enum Icon { info, error, none };
  struct Case {
    std::function<void()> show;
    std::string title;
    Icon icon;
  };
  const Case cases[] = {
      {[] { MessageDlg("Information text", mtInformation, {mbOK}, 0); }, "Information", info},
      {[] { MessageDlg("Error text", mtError, {mbOK}, 0); }, "Error", error},
      {[] { ShowMessage("Plain text"); }, Application->Title(), none},
      {[] { Application->MessageBox("Box text", "Caption", MB_OK | MB_ICONERROR); }, "Caption", error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    bool checked = false;
    TBoxDriver driver([&](TMessageForm* box) {
      if (checked) return;
      checked = true;
      Display* d = Application->XDisplay();
      EXPECT_EQ(WindowTitle(d, box->Handle()), c.title);
      Window owner = 0;
      EXPECT_TRUE(XGetTransientForHint(d, box->Handle(), &owner));
      EXPECT_EQ(owner, main->Handle());
      const TRect icon = box->IconRect();
      if (c.icon == none) {
        EXPECT_EQ(icon.Width(), 0);
      } else {
        const auto image = CaptureControl(box);
        ASSERT_TRUE(image);
        // Inside the disc, left of its middle.
        const std::uint8_t* p = image->At(icon.Left + 4, icon.Top + 16);
        if (c.icon == info) {
          EXPECT_GT(p[2], 150);
          EXPECT_LT(p[0], 100);
        } else {
          EXPECT_GT(p[0], 150);
          EXPECT_LT(p[2], 100);
        }
      }
      SendKeyTap(box, XK_Return);
    });
    c.show();
    EXPECT_TRUE(checked);
  }
}

TEST_F(FrameworkDialogs, TwoBoxesInARowOpenOneAfterTheOther) {
  std::vector<std::string> seen;
  TBoxDriver driver([&](TMessageForm* box) {
    if (seen.empty() || seen.back() != box->Message()) {
      seen.push_back(box->Message());
      SendKeyTap(box, XK_Return);
    }
  });
  auto* form = new TForm(Application);
  form->SetOnKeyDown([&](TObject*, WORD& key, TShiftState) {
    if (key != VK_F1) return;
    seen.push_back("F1");
    MessageDlg("first", mtInformation, {mbOK}, 0);
    MessageDlg("second", mtInformation, {mbOK}, 0);
    seen.push_back("done");
  });
  form->SetBounds(0, 0, 200, 100);
  ASSERT_TRUE(ShowAndSettle(form));
  SendKeyTap(form, XK_F1);
  ASSERT_TRUE(RunUntil([&] { return !seen.empty() && seen.back() == "done"; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"F1", "first", "second", "done"}));
  TComponent::Free(form);
}

TEST_F(FrameworkDialogs, AnExceptionEscapingAHandlerIsShownAndTheLoopGoesOn) {
  TForm* main = nullptr;
  Application->CreateForm(main);
  main->SetBounds(0, 0, 200, 100);
  std::vector<std::string> seen;
  TMessageForm* answered = nullptr;
  TBoxDriver driver([&](TMessageForm* box) {
    if (box == answered) return;  // the key is on its way
    answered = box;
    seen.push_back(box->Message() + (box->DlgType() == mtError ? " [error]" : "") + " / " + box->Caption());
    SendKeyTap(box, XK_Escape);
  });
  const HWND thrower = AllocateHWnd([&](TMessage& m) {
    if (m.Msg == WM_USER) throw Exception("Boom");
    if (m.Msg == WM_USER + 1) throw EOSError("the server said no.");
  });
  auto* timer = new TTimer(main);
  timer->SetInterval(10);
  timer->SetOnTimer([&](TObject*) {
    if (seen.size() == 2) {
      seen.push_back("loop goes on");
      Application->Terminate();
    }
  });
  PostMessage(thrower, WM_USER, 0, 0);
  PostMessage(thrower, WM_USER + 1, 0, 0);
  Application->Run();
  DeallocateHWnd(thrower);
  // The second message is handled by the first box's loop, so its box opens on top.
  const std::string title = Application->Title();
  EXPECT_EQ(seen, (std::vector<std::string>{"OS Error : the server said no. [error] / " + title,
                                            "Boom. [error] / " + title, "loop goes on"}));
}

// With nobody to answer a box, an exception escaping a handler goes to OnException when set,
// otherwise to stderr; no box opens (the driver closes any box, so a regression fails here
// instead of waiting for a user) and the loop goes on.
TEST_F(FrameworkDialogs, WithoutAnInteractiveUserHandlerErrorsGoToTheProgramOrToStderr) {
  EXPECT_TRUE(Application->Interactive()) << "boxes by default";
  struct Case {
    const char* name;
    bool withHandler;
  };
  for (const Case c : {Case{"to stderr", false}, Case{"to OnException", true}}) {
    SCOPED_TRACE(c.name);
    Application->SetInteractive(false);
    std::vector<std::string> handled;
    Application->SetOnException(c.withHandler ? TExceptionEvent([&](TObject*, const std::exception& e) {
      handled.push_back(e.what());
    })
                                              : TExceptionEvent());
    int boxes = 0;
    TBoxDriver driver([&](TMessageForm* box) {
      ++boxes;
      SendKeyTap(box, XK_Escape);
    });
    bool after = false;
    const HWND thrower = AllocateHWnd([&](TMessage& m) {
      if (m.Msg == WM_USER) throw EOSError("the server said no");
      if (m.Msg == WM_USER + 1) after = true;
    });
    ::testing::internal::CaptureStderr();
    PostMessage(thrower, WM_USER, 0, 0);
    PostMessage(thrower, WM_USER + 1, 0, 0);
    const bool ran = RunUntil([&] { return after; });
    const std::string written = ::testing::internal::GetCapturedStderr();
    DeallocateHWnd(thrower);
    EXPECT_TRUE(ran);
    EXPECT_EQ(boxes, 0);
    const std::string line = Application->Title() + ": OS Error : the server said no.\n";
    if (c.withHandler) {
      EXPECT_EQ(handled, std::vector<std::string>{"OS Error : the server said no"});
      EXPECT_EQ(written, "");
    } else {
      EXPECT_EQ(written, line);
    }
  }
  Application->SetOnException(nullptr);
  Application->SetInteractive(true);
}

TEST_F(FrameworkDialogs, AnErrorInOnCreateIsShownAndTheFormStillComesUp) {
  class TFailingForm : public TForm {
  public:
    explicit TFailingForm(TComponent* owner) : TForm(owner) {
      SetOnCreate([this](TObject*) {
        step = 1;
        throw Exception("Cannot open \"cm_left.jpg\"");
        step = 2;  // not reached: the error ends the handler
      });
    }
    int step = 0;
  };
  std::vector<std::string> shown;
  TBoxDriver driver([&](TMessageForm* box) {
    shown.push_back(box->Message());
    SendKeyTap(box, XK_Return);
  });
  TFailingForm* form = nullptr;
  Application->CreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->step, 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"Cannot open \"cm_left.jpg\""}));
  EXPECT_EQ(Application->MainForm(), form);
  EXPECT_TRUE(form->HandleAllocated());
}

TEST_F(FrameworkDialogs, TextWrapsAtWordsAndBreaksOverlongWords) {
  TCanvas* canvas = (new TForm(Application))->Canvas();
  const std::string sentence =
      "Ну это ваще.Нашёл демку с шейдерами.Готовь свой FX.Правая кнопка по воде,сам увидишь,левая-обзор.";
  const std::string word = "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ";
  const int narrow = canvas->TextWidth("ЖЖЖЖЖ");
  struct Case {
    std::string text;
    int width;
    std::string joiner;  // how the lines join back into the text
    size_t minLines;
  };
  const Case cases[] = {
      {"short", 1000, " ", 1},
      {"one\ntwo\r\nthree", 1000, "\n", 3},
      {sentence, 150, " ", 3},
      {word, narrow, "", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> lines = WrapText(canvas, c.text, c.width);
    EXPECT_GE(lines.size(), c.minLines);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(canvas->TextWidth(lines[i]), c.width) << lines[i];
      joined += (i == 0 ? "" : c.joiner) + lines[i];
    }
    std::string expected = c.text;
    if (c.joiner == "\n") expected.erase(expected.find('\r'), 1);
    EXPECT_EQ(joined, expected);
  }
}

}  // namespace
