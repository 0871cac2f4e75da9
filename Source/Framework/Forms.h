// Forms: top-level windows with a title, a frame, close handling and modal showing.
//
// Width and Height are the outer size of the window, frame and title bar included, as the
// stored sizes of forms count them; the X window is the client area. The frame is taken as the metrics of
// the platform the stored sizes were made on (sizeable: 4-pixel borders and a 26-pixel title
// bar, so the client area is Width - 8 by Height - 34; single and dialog borders: 3 pixels),
// whatever frame the window manager draws. Left and Top are given to the window manager as the requested
// position (USPosition, north-west gravity).
#pragma once

#include "Controls.h"

namespace WaterBasin {

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TPosition { poDesigned, poScreenCenter, poMainFormCenter, poOwnerFormCenter };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// Posted to a form by Release; the form deletes itself when it arrives.
constexpr UINT CM_RELEASE = CM_BASE + 33;

class TCustomForm : public TWinControl {
public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  // Runs OnCreate once construction is complete (the application's CreateForm calls it; code
  // that creates a form with `new` calls it itself). An exception escaping OnCreate goes to
  // the application's exception handler: it is shown and the program continues.
  virtual void AfterConstruction();

  void Show();
  void Hide() { SetVisible(false); }
  // Asks OnCloseQuery, then OnClose with caHide; the main form's close ends the application's
  // message loop. On a modal form it only sets ModalResult to mrCancel.
  void Close();
  // Shows the form and runs a nested message loop until ModalResult is set (or the
  // application terminates: mrCancel). Input to other windows is ignored meanwhile.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult value) { modalResult_ = value; }
  bool Modal() const { return modal_; }
  // Frees the form once the messages already queued have been handled.
  void Release();

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle value);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition value) { position_ = value; }
  // The form that this one stays above (WM_TRANSIENT_FOR); nullptr: none.
  TCustomForm* PopupParent() const { return popupParent_; }
  void SetPopupParent(TCustomForm* value);

  TRect ClientRect() const override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void SetClientWidth(int value) override;
  void SetClientHeight(int value) override;
  void SetVisible(bool value) override;
  void Destroying() override;
  void WndProc(TMessage& Message) override;

  const TNotifyEvent& OnCreate() const { return onCreate_; }
  void SetOnCreate(TNotifyEvent value) { onCreate_ = std::move(value); }
  const TNotifyEvent& OnDestroy() const { return onDestroy_; }
  void SetOnDestroy(TNotifyEvent value) { onDestroy_ = std::move(value); }
  const TNotifyEvent& OnShow() const { return onShow_; }
  void SetOnShow(TNotifyEvent value) { onShow_ = std::move(value); }
  const TCloseEvent& OnClose() const { return onClose_; }
  void SetOnClose(TCloseEvent value) { onClose_ = std::move(value); }
  const TCloseQueryEvent& OnCloseQuery() const { return onCloseQuery_; }
  void SetOnCloseQuery(TCloseQueryEvent value) { onCloseQuery_ = std::move(value); }

protected:
  void CreateParams(TCreateParams& Params) override;
  void WindowCreated() override;
  void XEventReceived(const _XEvent& event) override;
  // A top-level window destroyed by another client ends the form as closing it does: the
  // main form's loss ends the program (even when OnCloseQuery refuses: nothing is left to
  // show), a modal form's ends its modal loop with mrCancel, another form is hidden.
  void WindowLost() override;
  bool IsTopLevel() const override { return Parent() == nullptr; }
  TRect WindowGeometry() const override;
  void ShowWindowState(bool show) override;
  void CaptionChanged() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual bool CloseQuery();
  virtual void DoClose(TCloseAction& Action);

private:
  struct TFrame {
    int left, top, right, bottom;
  };
  TFrame Frame() const;
  void UpdateTitle();
  void UpdateSizeHints();
  void PlaceOnShow();

  TFormBorderStyle borderStyle_ = bsSizeable;
  TPosition position_ = poDesigned;
  TCustomForm* popupParent_ = nullptr;
  TModalResult modalResult_ = mrNone;
  bool modal_ = false;
  bool focusOnMap_ = false;
  bool placed_ = false;
  std::string winClassName_;
  TNotifyEvent onCreate_;
  TNotifyEvent onDestroy_;
  TNotifyEvent onShow_;
  TCloseEvent onClose_;
  TCloseQueryEvent onCloseQuery_;
};

class TForm : public TCustomForm {
public:
  using TCustomForm::TCustomForm;
};

}  // namespace WaterBasin
