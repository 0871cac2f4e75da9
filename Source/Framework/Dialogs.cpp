// Message boxes: the modal dialog window, its layout, icon, text and buttons.
#include "Dialogs.h"

#include <algorithm>
#include <memory>

#include "Application.h"
#include "StdCtrls.h"
#include "XSupport.h"

namespace WaterBasin {

namespace {

// Builds and runs modal message boxes. MessageDlg, ShowMessage and ShowMessageBox all end in
// RunDialog, which creates a TMessageForm, runs its modal loop and frees it. The constructor must
// create the buttons before it calls Layout, because the button captions and the wrapped text
// decide the size of the box. Layout stores the lines, text origin and icon rectangle, and
// painting later only reads them. Keys act by clicking one of the buttons, so the button's own
// modal result ends the box.
const char* TypeTitle(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    default: return nullptr;
  }
}

struct TButtonKind {
  TMsgDlgBtn button;
  const char* caption;
  TModalResult result;
};

// The order of this table is the order of the buttons from left to right, however the caller wrote
// the set. Help carries mrNone, the value with which the loop in ShowModal keeps running.
constexpr TButtonKind ButtonKinds[] = {
    {mbYes, "Yes", mrYes},          {mbNo, "No", mrNo},
    {mbOK, "OK", mrOk},             {mbCancel, "Cancel", mrCancel},
    {mbAbort, "Abort", mrAbort},    {mbRetry, "Retry", mrRetry},
    {mbIgnore, "Ignore", mrIgnore}, {mbAll, "All", mrAll},
    {mbNoToAll, "No to All", mrNoToAll}, {mbYesToAll, "Yes to All", mrYesToAll},
    {mbHelp, "Help", mrNone},
};

// The product is formed in long long, so it cannot overflow an int. Adding c / 2 rounds
// non-negative values to the nearest: MulDiv(10, 7, 4) is (70 + 2) / 4 = 18, where plain division
// gives 17.
int MulDiv(int a, int b, int c) { return static_cast<int>((static_cast<long long>(a) * b + c / 2) / c); }

// UTF-8 continuation bytes have the bit pattern 10xxxxxx; a byte with other top bits begins a
// character.
bool IsUtf8Start(unsigned char c) { return (c & 0xC0) != 0x80; }

// The longest prefix of `word` (whole UTF-8 characters, at least one) that fits.
size_t FittingPrefix(TCanvas* canvas, const std::string& word, int maxWidth) {
  size_t best = 0;
  for (size_t i = 1; i <= word.size(); ++i) {
    // A cut before a continuation byte would split a character, so only whole characters are
    // measured.
    if (i < word.size() && !IsUtf8Start(static_cast<unsigned char>(word[i]))) continue;
    if (canvas->TextWidth(word.substr(0, i)) > maxWidth) break;
    best = i;
  }
  // Not even the first character fits. It is taken whole all the same, because WrapText's cutting
  // loop ends only if each pass removes something.
  if (best == 0) {
    best = 1;
    while (best < word.size() && !IsUtf8Start(static_cast<unsigned char>(word[best]))) ++best;
  }
  return best;
}

TModalResult RunDialog(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                       const std::string& caption, TPosition position) {
  // Tested first, since the form takes Application as its owner and ShowModal needs its message
  // loop.
  if (Application == nullptr) throw EInvalidOperation("Cannot show a message box without an application");
  struct TFree {
    void operator()(TMessageForm* f) const { TComponent::Free(f); }
  };
  // The holder frees the form on return and also when ShowModal throws, so boxes do not pile up
  // under Application.
  std::unique_ptr<TMessageForm, TFree> form(new TMessageForm(Application, text, type, buttons, caption));
  form->SetPosition(position);
  return form->ShowModal();
}

}  // namespace

std::vector<std::string> WrapText(TCanvas* canvas, const std::string& text, int maxWidth) {
  std::vector<std::string> lines;
  if (maxWidth < 1) maxWidth = 1;
  size_t start = 0;
  // The comparison includes the end of the text, so an empty text gives one empty line and "a\n"
  // gives "a" and an empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    // Text with CR LF line ends would otherwise keep the carriage return at the end of each line.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    std::string line;
    bool lineStarted = false;
    size_t pos = 0;
    // Two spaces in a row give an empty word between them. Joining it like the others keeps the
    // double space in the line.
    while (pos <= paragraph.size()) {
      size_t space = paragraph.find(' ', pos);
      if (space == std::string::npos) space = paragraph.size();
      std::string word = paragraph.substr(pos, space - pos);
      pos = space + 1;
      const std::string candidate = lineStarted ? line + " " + word : word;
      if (canvas->TextWidth(candidate) <= maxWidth) {
        line = candidate;
        lineStarted = true;
        continue;
      }
      if (lineStarted) lines.push_back(line);
      // Reached with a word that did not fit on the current line. If it is too wide even alone,
      // full lines are cut off it and the rest stays open for the next word: with letters 10
      // pixels wide and maxWidth 35, "abcdefgh" gives the lines "abc" and "def", and "gh" begins
      // the next.
      while (!word.empty() && canvas->TextWidth(word) > maxWidth) {
        const size_t cut = FittingPrefix(canvas, word, maxWidth);
        lines.push_back(word.substr(0, cut));
        word.erase(0, cut);
      }
      line = word;
      lineStarted = true;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

TMessageForm::TMessageForm(TComponent* AOwner, const std::string& message, TMsgDlgType type,
                           TMsgDlgButtons buttons, const std::string& caption)
    : TForm(AOwner), message_(message), type_(type) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  if (!caption.empty())
    SetCaption(caption);
  else if (const char* title = TypeTitle(type))
    SetCaption(title);
  else if (Application != nullptr)
    SetCaption(Application->Title());

  // Guarantees at least one button, which buttons_.front() below and the button row in Layout rely
  // on.
  if (buttons.Empty()) buttons = TMsgDlgButtons{mbOK};
  // The last choice in each chain need not be in the set. {mbYes, mbNo} finds Yes as default and
  // No as cancel; {mbAll, mbNoToAll} matches none of the names, and the pointers stay null until
  // the loop is over.
  const TMsgDlgBtn defaultKind = buttons.Contains(mbOK) ? mbOK : buttons.Contains(mbYes) ? mbYes : mbRetry;
  const TMsgDlgBtn cancelKind = buttons.Contains(mbCancel) ? mbCancel : buttons.Contains(mbNo) ? mbNo : mbOK;
  for (const TButtonKind& kind : ButtonKinds) {
    if (!buttons.Contains(kind.button)) continue;
    auto* b = new TButton(this);
    b->SetCaption(kind.caption);
    b->SetModalResult(kind.result);
    b->SetParent(this);
    if (kind.button == defaultKind) {
      b->SetDefault(true);
      defaultButton_ = b;
    }
    if (kind.button == cancelKind) {
      b->SetCancel(true);
      cancelButton_ = b;
    }
    buttons_.push_back(b);
  }
  // After these two lines neither pointer is null, so KeyDown can use them untested. With {mbAll,
  // mbNoToAll} both are the All button.
  if (defaultButton_ == nullptr) defaultButton_ = buttons_.front();
  if (cancelButton_ == nullptr) cancelButton_ = defaultButton_;
  Layout();
}

void TMessageForm::Layout() {
  TCanvas* canvas = Canvas();
  // Measuring must use the same font that Paint assigns, or the drawn lines would not match the
  // computed size.
  canvas->Font()->Assign(Font());
  // Dialog units, which size the box from its font: the average letter width and the font
  // height.
  const int unitX = std::max(1, canvas->TextWidth("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52);
  const int unitY = std::max(1, canvas->TextHeight("W"));
  // Horizontal distances are in quarters of the letter width and vertical ones in eighths of the
  // font height. With unitX 7 and unitY 16 the margins are 14 and 16, and a button is at least 88
  // wide and 28 high.
  const int horzMargin = MulDiv(8, unitX, 4);
  const int vertMargin = MulDiv(8, unitY, 8);
  const int horzSpacing = MulDiv(10, unitX, 4);
  const int vertSpacing = MulDiv(10, unitY, 8);
  const int buttonSpacing = MulDiv(4, unitX, 4);
  const int buttonHeight = MulDiv(14, unitY, 8);
  int buttonWidth = MulDiv(50, unitX, 4);
  // The widest caption sets one common width for the whole row.
  for (TButton* b : buttons_) buttonWidth = std::max(buttonWidth, canvas->TextWidth(b->Caption()) + 2 * horzMargin);

  TXContext& ctx = RequireXContext();
  // Text wraps at half the screen width; shorter text makes a narrower box.
  const int maxTextWidth = DisplayWidth(ctx.display, ctx.screen) / 2;
  lines_ = WrapText(canvas, message_, maxTextWidth);
  lineHeight_ = unitY;
  int textWidth = 0;
  for (const std::string& l : lines_) textWidth = std::max(textWidth, canvas->TextWidth(l));
  const int textHeight = static_cast<int>(lines_.size()) * lineHeight_;

  const bool hasIcon = type_ != mtCustom;
  const int iconSize = 32;
  iconRect_ = hasIcon ? Bounds(horzMargin, vertMargin, iconSize, iconSize) : TRect{};
  const int iconTextWidth = textWidth + (hasIcon ? iconSize + horzSpacing : 0);
  const int iconTextHeight = std::max(textHeight, hasIcon ? iconSize : 0);
  const int count = static_cast<int>(buttons_.size());
  // Three buttons of 88 with gaps of 7 take 3 * 88 + 2 * 7 = 278 pixels.
  const int buttonGroupWidth = count * buttonWidth + (count - 1) * buttonSpacing;
  const int clientWidth = std::max(iconTextWidth, buttonGroupWidth) + 2 * horzMargin;
  // Margin, icon or text, spacing, button row, margin; the y of the buttons below must add up the
  // same parts.
  const int clientHeight = iconTextHeight + vertSpacing + buttonHeight + 2 * vertMargin;
  SetClientWidth(clientWidth);
  SetClientHeight(clientHeight);
  textOrigin_ = TPoint{horzMargin + (hasIcon ? iconSize + horzSpacing : 0), vertMargin};

  int x = (clientWidth - buttonGroupWidth) / 2;
  const int y = iconTextHeight + vertMargin + vertSpacing;
  for (TButton* b : buttons_) {
    b->SetBounds(x, y, buttonWidth, buttonHeight);
    x += buttonWidth + buttonSpacing;
  }
}

void TMessageForm::Paint() {
  DrawIcon();
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  int y = textOrigin_.Y;
  for (const std::string& line : lines_) {
    canvas->TextOut(textOrigin_.X, y, line);
    y += lineHeight_;
  }
}

void TMessageForm::DrawIcon() {
  if (type_ == mtCustom) return;
  TCanvas* c = Canvas();
  const TRect r = iconRect_;
  const int l = r.Left;
  const int t = r.Top;
  // The drawing below changes the brush of the shared canvas, so its colour is kept and put back
  // at the end.
  const TColor savedBrush = c->Brush()->Color();
  switch (type_) {
    case mtInformation:
    case mtConfirmation:
      c->Brush()->SetColor(RGB(32, 96, 208));
      c->Pen()->SetColor(RGB(16, 56, 144));
      c->Ellipse(r);
      c->Brush()->SetColor(clWhite);
      if (type_ == mtInformation) {
        // The letter i: a dot and a bar.
        c->Pen()->SetColor(clWhite);
        c->Ellipse(Rect(l + 13, t + 6, l + 19, t + 12));
        c->FillRect(Rect(l + 13, t + 14, l + 19, t + 26));
      } else {
        TFont saved;
        saved.Assign(c->Font());
        c->Font()->SetHeight(-22);
        c->Font()->SetStyle({fsBold});
        c->Font()->SetColor(clWhite);
        const TSize s = c->TextExtent("?");
        // Centres the glyph in the 32 pixel icon: one of 12 by 26 starts at l + 10, t + 3.
        c->TextOut(l + (32 - s.cx) / 2, t + (32 - s.cy) / 2, "?");
        c->Font()->Assign(&saved);
      }
      break;
    case mtError:
      c->Brush()->SetColor(RGB(208, 32, 32));
      c->Pen()->SetColor(RGB(144, 16, 16));
      c->Ellipse(r);
      // A white cross.
      c->Pen()->SetColor(clWhite);
      c->Pen()->SetWidth(4);
      c->MoveTo(l + 10, t + 10);
      c->LineTo(l + 23, t + 23);
      c->MoveTo(l + 22, t + 10);
      c->LineTo(l + 9, t + 23);
      c->Pen()->SetWidth(1);
      break;
    case mtWarning: {
      c->Brush()->SetColor(RGB(248, 200, 0));
      c->Pen()->SetColor(RGB(128, 96, 0));
      const TPoint triangle[3] = {{l + 16, t + 1}, {l + 31, t + 30}, {l + 1, t + 30}};
      c->Polygon(triangle, 3);
      c->Brush()->SetColor(clBlack);
      c->FillRect(Rect(l + 14, t + 10, l + 18, t + 22));
      c->FillRect(Rect(l + 14, t + 24, l + 18, t + 28));
      break;
    }
    default: break;
  }
  c->Brush()->SetColor(savedBrush);
}

void TMessageForm::KeyDown(WORD& Key, TShiftState Shift) {
  // The base class runs first and gets Key by reference. If it sets Key to 0, the box does nothing
  // more with that key.
  TForm::KeyDown(Key, Shift);
  switch (Key) {
    case VK_RETURN:
    case VK_SPACE: defaultButton_->Click(); break;
    case VK_ESCAPE: cancelButton_->Click(); break;
    default: break;
  }
}

TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, long HelpCtx) {
  (void)HelpCtx;
  return RunDialog(Msg, DlgType, Buttons, std::string(), poScreenCenter);
}

void ShowMessage(const std::string& Msg) {
  // The test only avoids calling Title() on a null pointer; without an Application RunDialog still
  // throws.
  RunDialog(Msg, mtCustom, TMsgDlgButtons{mbOK}, Application != nullptr ? Application->Title() : std::string(),
            poScreenCenter);
}

int ShowMessageBox(const std::string& Text, const std::string& Caption, unsigned Flags) {
  TMsgDlgType type = mtCustom;
  // Bits 4 to 7 select the icon and bits 0 to 3 the buttons; an icon value not listed leaves the
  // box without icon.
  switch (Flags & 0xF0u) {
    case MB_ICONERROR: type = mtError; break;
    case MB_ICONQUESTION: type = mtConfirmation; break;
    case MB_ICONWARNING: type = mtWarning; break;
    case MB_ICONINFORMATION: type = mtInformation; break;
    default: break;
  }
  // Stays in force for button values the switch does not list.
  TMsgDlgButtons buttons{mbOK};
  switch (Flags & 0x0Fu) {
    case MB_OKCANCEL: buttons = {mbOK, mbCancel}; break;
    case 0x2u: buttons = {mbAbort, mbRetry, mbIgnore}; break;
    case MB_YESNOCANCEL: buttons = {mbYes, mbNo, mbCancel}; break;
    case MB_YESNO: buttons = {mbYes, mbNo}; break;
    case 0x5u: buttons = {mbRetry, mbCancel}; break;
    default: break;
  }
  // A message box is centred over the main form, not the screen.
  return RunDialog(Text, type, buttons, Caption, poMainFormCenter);
}

}  // namespace WaterBasin
