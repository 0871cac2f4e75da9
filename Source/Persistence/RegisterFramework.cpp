// The framework's classes in descriptions: fonts, controls, forms, panels and timers.
#include <array>
#include <string_view>

#include "../Framework/Controls.h"
#include "../Framework/ExtCtrls.h"
#include "../Framework/Forms.h"
#include "../Framework/Graphics.h"
#include "PropertyBuilder.h"

namespace WaterBasin {

namespace {

// Describes fonts, controls, forms, panels and timers to the class registry, so that their stored
// values can be read and written by name. Each block adds a class under its description name and
// parent name, may give it a factory, and then binds names to getter and setter pairs through a
// property builder. TControl comes before TWinControl, which comes before the form and the panel
// that name it as parent. The name lists translate between identifiers and enum numbers or set
// bits by position.
constexpr std::array<std::string_view, 6> kAlign{"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
// Used as a set, so a position is a bit number: fsBold is 1, fsItalic 2, fsUnderline 4 and
// fsStrikeOut 8. Bold with underline is therefore 5. Inserting a name in the middle would shift
// the later bits.
constexpr std::array<std::string_view, 4> kFontStyle{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr std::array<std::string_view, 6> kBorderStyle{"bsNone",   "bsSingle",     "bsSizeable",
                                                      "bsDialog", "bsToolWindow", "bsSizeToolWin"};
constexpr std::array<std::string_view, 4> kPosition{"poDesigned", "poScreenCenter", "poMainFormCenter",
                                                   "poOwnerFormCenter"};
// Shared by BevelInner and BevelOuter, so a change to this list affects both.
constexpr std::array<std::string_view, 4> kBevel{"bvNone", "bvLowered", "bvRaised", "bvSpace"};
constexpr std::array<std::string_view, 3> kAlignment{"taLeftJustify", "taRightJustify", "taCenter"};

}  // namespace

void RegisterFrameworkClasses(TClassRegistry& Registry) {
  // A plain component: a root that only owns what its description makes.
  TClassInfo& component = Registry.Add<TComponent>("TComponent", "");
  // The factory passes the owner to the constructor. Classes below without a Create, such as TFont
  // and TControl, only supply properties here.
  component.Create = [](TComponent* owner) { return new TComponent(owner); };
  TPropertyBuilder<TComponent>(component).Int("Tag", &TComponent::Tag, &TComponent::SetTag);

  // Reached through the Font property of a control, which hands out the control's own font to be
  // filled in place.
  TClassInfo& font = Registry.Add<TFont>("TFont", "");
  TPropertyBuilder<TFont>(font)
      .Color("Color", &TFont::Color, &TFont::SetColor)
      .Int("Height", &TFont::Height, &TFont::SetHeight)
      .String("Name", &TFont::Name, &TFont::SetName)
      .Set("Style", kFontStyle, &TFont::Style, &TFont::SetStyle);

  // Visible is not stored for controls in general: making a form visible shows it.
  TClassInfo& control = Registry.Add<TControl>("TControl", "");
  // Set in this block alone; the windowed classes below name TControl as an ancestor, directly or
  // through TWinControl.
  control.Placement = TPlacement::Control;
  TPropertyBuilder<TControl>(control)
      .Int("Left", &TControl::Left, &TControl::SetLeft)
      .Int("Top", &TControl::Top, &TControl::SetTop)
      .Int("Width", &TControl::Width, &TControl::SetWidth)
      .Int("Height", &TControl::Height, &TControl::SetHeight)
      .Enum("Align", kAlign, &TControl::Align, &TControl::SetAlign)
      .String("Caption", &TControl::Caption, &TControl::SetCaption)
      .Color("Color", &TControl::Color, &TControl::SetColor)
      .Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled)
      .Nested("Font", [](TControl& c, bool) -> TObject* { return c.Font(); })
      .Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont)
      .Int("Tag", &TControl::Tag, &TControl::SetTag)
      .Event<TNotifyEvent>("OnClick", &TControl::OnClick, &TControl::SetOnClick)
      .Event<TNotifyEvent>("OnDblClick", &TControl::OnDblClick, &TControl::SetOnDblClick)
      .Event<TMouseEvent>("OnMouseDown", &TControl::OnMouseDown, &TControl::SetOnMouseDown)
      .Event<TMouseMoveEvent>("OnMouseMove", &TControl::OnMouseMove, &TControl::SetOnMouseMove)
      .Event<TMouseEvent>("OnMouseUp", &TControl::OnMouseUp, &TControl::SetOnMouseUp)
      .Event<TNotifyEvent>("OnResize", &TControl::OnResize, &TControl::SetOnResize);

  // Adds just the key events; position, colour, caption and mouse events are registered once,
  // under the parent TControl.
  TClassInfo& winControl = Registry.Add<TWinControl>("TWinControl", "TControl");
  TPropertyBuilder<TWinControl>(winControl)
      .Event<TKeyEvent>("OnKeyDown", &TWinControl::OnKeyDown, &TWinControl::SetOnKeyDown)
      .Event<TKeyEvent>("OnKeyUp", &TWinControl::OnKeyUp, &TWinControl::SetOnKeyUp);

  // The properties are bound at the level of TCustomForm, while the factory makes a TForm. The
  // bindings therefore rely on TForm deriving from TCustomForm, and the registered name is the one
  // that descriptions use.
  TClassInfo& form = Registry.Add<TCustomForm>("TForm", "TWinControl");
  form.Create = [](TComponent* owner) -> TComponent* { return new TForm(owner); };
  TPropertyBuilder<TCustomForm>(form)
      .Enum("BorderStyle", kBorderStyle, &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle)
      .Enum("Position", kPosition, &TCustomForm::Position, &TCustomForm::SetPosition)
      .Event<TNotifyEvent>("OnCreate", &TCustomForm::OnCreate, &TCustomForm::SetOnCreate)
      .Event<TNotifyEvent>("OnDestroy", &TCustomForm::OnDestroy, &TCustomForm::SetOnDestroy)
      .Event<TNotifyEvent>("OnShow", &TCustomForm::OnShow, &TCustomForm::SetOnShow)
      .Event<TCloseEvent>("OnClose", &TCustomForm::OnClose, &TCustomForm::SetOnClose)
      .Event<TCloseQueryEvent>("OnCloseQuery", &TCustomForm::OnCloseQuery, &TCustomForm::SetOnCloseQuery);

  // Follows the same split as the form: accessors of TCustomPanel, objects of TPanel. Visible is
  // bound here because TControl leaves it out, so a panel's visibility can be stored.
  TClassInfo& panel = Registry.Add<TCustomPanel>("TPanel", "TWinControl");
  panel.Create = [](TComponent* owner) -> TComponent* { return new TPanel(owner); };
  TPropertyBuilder<TCustomPanel>(panel)
      .Enum("Alignment", kAlignment, &TCustomPanel::Alignment, &TCustomPanel::SetAlignment)
      .Enum("BevelInner", kBevel, &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner)
      .Enum("BevelOuter", kBevel, &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter)
      .Int("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth)
      .Int("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth)
      .Boolean("Visible", &TCustomPanel::Visible, &TCustomPanel::SetVisible);

  // Registered with no parent name, so nothing comes from the TComponent entry and Tag has to be
  // bound again.
  TClassInfo& timer = Registry.Add<TTimer>("TTimer", "");
  timer.Create = [](TComponent* owner) -> TComponent* { return new TTimer(owner); };
  TPropertyBuilder<TTimer>(timer)
      .Boolean("Enabled", &TTimer::Enabled, &TTimer::SetEnabled)
      .Int("Interval", &TTimer::Interval, &TTimer::SetInterval)
      .Int("Tag", &TTimer::Tag, &TTimer::SetTag)
      .Event<TNotifyEvent>("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer);
}

}  // namespace WaterBasin
