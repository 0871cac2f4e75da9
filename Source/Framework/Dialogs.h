// Message boxes: modal dialogs with an icon, wrapped UTF-8 text and a row of buttons.
//
// While a box is open its nested message loop keeps timers, posted messages and paints
// going; mouse input to other windows is ignored and keys go to the box. Enter presses the
// default button (the first), Escape the cancel button (Cancel, else No, else OK) and Space
// the default button. The box stays above the main form (WM_TRANSIENT_FOR).
#pragma once

#include <string>
#include <vector>

#include "Forms.h"
#include "Sets.h"

namespace WaterBasin {

class TButton;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

// The dialog form behind every message box.
class TMessageForm : public TForm {
public:
  // A box of the type's title ("Warning", "Error", "Information", "Confirm"; the application
  // title for mtCustom), or of `caption` when it is not empty.
  TMessageForm(TComponent* AOwner, const std::string& message, TMsgDlgType type, TMsgDlgButtons buttons,
               const std::string& caption = std::string());

  const std::string& Message() const { return message_; }
  TMsgDlgType DlgType() const { return type_; }
  // The message as laid out: one entry per line.
  const std::vector<std::string>& Lines() const { return lines_; }
  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  TButton* Buttons(int index) const { return buttons_.at(static_cast<size_t>(index)); }
  // Where the icon is drawn (empty for mtCustom).
  TRect IconRect() const { return iconRect_; }

protected:
  void Paint() override;
  void KeyDown(WORD& Key, TShiftState Shift) override;

private:
  void Layout();
  void DrawIcon();

  std::string message_;
  TMsgDlgType type_;
  std::vector<TButton*> buttons_;
  TButton* defaultButton_ = nullptr;
  TButton* cancelButton_ = nullptr;
  std::vector<std::string> lines_;
  TRect iconRect_;
  TPoint textOrigin_;
  int lineHeight_ = 0;
};

// Greedy word wrap of UTF-8 text at `maxWidth` pixels as measured by `canvas`: breaks at
// spaces and line feeds; a word wider than a line is broken between characters.
std::vector<std::string> WrapText(TCanvas* canvas, const std::string& text, int maxWidth);

// Shows a message box and returns the modal result of the button pressed (mrCancel when it
// was closed otherwise). The help context is accepted and ignored.
TModalResult MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, long HelpCtx);
// A box without icon, with an OK button, titled with the application's title.
void ShowMessage(const std::string& Msg);
// The box behind TApplication::MessageBox: MB_* flags select icon and buttons.
int ShowMessageBox(const std::string& Text, const std::string& Caption, unsigned Flags);

}  // namespace WaterBasin
