// Colours, fonts, brushes, pens and the canvas that controls paint with.
//
// TColor holds 0x00BBGGRR: red in the low byte, as stored colour values are written. A value
// with the top bit set is a system colour: 0x80000000 | index of the system colour table. The
// table stands in for the original platform's classic grey default scheme, with the menu highlight
// of the later default scheme (51, 153, 255); it is looked up again on every ColorToRGB, so
// no one keeps a converted value. Pictures (TGraphic, TPicture in Pictures.h; TBitmap and
// its canvas, which reads and writes pixels and draws pictures, in Bitmaps.h; TJPEGImage in
// JpegImage.h) build on TCanvas and TColor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes.h"
#include "Messages.h"
#include "Sets.h"
#include "Types.h"

namespace WaterBasin {

using TColor = std::int32_t;

constexpr TColor RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<TColor>(static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
                             (static_cast<std::uint32_t>(b) << 16));
}
constexpr BYTE GetRValue(TColor c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(TColor c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(TColor c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// System colour indices.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;

constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0x80000000u | static_cast<std::uint32_t>(index));
}

constexpr TColor clScrollBar = SystemColor(COLOR_SCROLLBAR);
constexpr TColor clBackground = SystemColor(COLOR_BACKGROUND);
constexpr TColor clActiveCaption = SystemColor(COLOR_ACTIVECAPTION);
constexpr TColor clInactiveCaption = SystemColor(COLOR_INACTIVECAPTION);
constexpr TColor clMenu = SystemColor(COLOR_MENU);
constexpr TColor clWindow = SystemColor(COLOR_WINDOW);
constexpr TColor clWindowFrame = SystemColor(COLOR_WINDOWFRAME);
constexpr TColor clMenuText = SystemColor(COLOR_MENUTEXT);
constexpr TColor clWindowText = SystemColor(COLOR_WINDOWTEXT);
constexpr TColor clCaptionText = SystemColor(COLOR_CAPTIONTEXT);
constexpr TColor clActiveBorder = SystemColor(COLOR_ACTIVEBORDER);
constexpr TColor clInactiveBorder = SystemColor(COLOR_INACTIVEBORDER);
constexpr TColor clAppWorkSpace = SystemColor(COLOR_APPWORKSPACE);
constexpr TColor clHighlight = SystemColor(COLOR_HIGHLIGHT);
constexpr TColor clHighlightText = SystemColor(COLOR_HIGHLIGHTTEXT);
constexpr TColor clBtnFace = SystemColor(COLOR_BTNFACE);
constexpr TColor clBtnShadow = SystemColor(COLOR_BTNSHADOW);
constexpr TColor clGrayText = SystemColor(COLOR_GRAYTEXT);
constexpr TColor clBtnText = SystemColor(COLOR_BTNTEXT);
constexpr TColor clInactiveCaptionText = SystemColor(COLOR_INACTIVECAPTIONTEXT);
constexpr TColor clBtnHighlight = SystemColor(COLOR_BTNHIGHLIGHT);
constexpr TColor cl3DDkShadow = SystemColor(COLOR_3DDKSHADOW);
constexpr TColor cl3DLight = SystemColor(COLOR_3DLIGHT);
constexpr TColor clInfoText = SystemColor(COLOR_INFOTEXT);
constexpr TColor clInfoBk = SystemColor(COLOR_INFOBK);
constexpr TColor clHotLight = SystemColor(COLOR_HOTLIGHT);
constexpr TColor clGradientActiveCaption = SystemColor(COLOR_GRADIENTACTIVECAPTION);
constexpr TColor clGradientInactiveCaption = SystemColor(COLOR_GRADIENTINACTIVECAPTION);
constexpr TColor clMenuHighlight = SystemColor(COLOR_MENUHILIGHT);
constexpr TColor clMenuBar = SystemColor(COLOR_MENUBAR);

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
// What reading a pixel outside a bitmap answers (all bits set, so its red byte is 255).
constexpr TColor CLR_INVALID = static_cast<TColor>(0xFFFFFFFFu);

// The 0x00BBGGRR value of system colour `index` (0 for an index outside the table).
DWORD GetSysColor(int index);
// A system colour replaced by its current table value; any other value unchanged.
TColor ColorToRGB(TColor color);

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// Font description: a fontconfig family name (a name fontconfig does not know falls back to
// a sans font), a height in pixels (negative: the character height without the internal
// leading, as stored fonts give it; positive: taken as the same pixel size), colour and style.
class TFont : public TPersistent {
public:
  static constexpr int PixelsPerInch = 96;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& value);
  int Height() const { return height_; }
  void SetHeight(int value);
  // Points at 96 pixels per inch; setting it sets Height = -round(points * 96 / 72).
  int Size() const;
  void SetSize(int points);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles value);
  // The pixel size asked of the font system.
  int PixelSize() const { return height_ < 0 ? -height_ : height_; }

  const TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(TNotifyEvent value) { onChange_ = std::move(value); }

  void Assign(const TPersistent* Source) override;

private:
  void Changed();

  std::string name_ = "MS Sans Serif";
  int height_ = -11;
  TColor color_ = clWindowText;
  TFontStyles style_;
  TNotifyEvent onChange_;
};

class TBrush : public TPersistent {
public:
  TColor Color() const { return color_; }
  void SetColor(TColor value) { color_ = value; }
  void Assign(const TPersistent* Source) override;

private:
  TColor color_ = clWhite;
};

class TPen : public TPersistent {
public:
  TColor Color() const { return color_; }
  void SetColor(TColor value) { color_ = value; }
  int Width() const { return width_; }
  void SetWidth(int value) { width_ = value < 1 ? 1 : value; }
  void Assign(const TPersistent* Source) override;

private:
  TColor color_ = clBlack;
  int width_ = 1;
};

// Drawing surface. The base class draws on an X drawable that a windowed control attaches
// while its window exists; outside that time drawing does nothing. Coordinates are pixels of
// the drawable, Y down. Text is UTF-8. Operations are virtual so that an image class can
// provide a canvas drawing into its own pixels.
class TCanvas : public TPersistent {
public:
  TCanvas();
  ~TCanvas() override;

  TFont* Font() { return &font_; }
  TBrush* Brush() { return &brush_; }
  TPen* Pen() { return &pen_; }
  TPoint PenPos() const { return penPos_; }

  virtual bool HandleAllocated() const;

  // Fills with the brush colour.
  virtual void FillRect(const TRect& rect);
  // A one-pixel frame in the brush colour.
  virtual void FrameRect(const TRect& rect);
  // Lines in the pen colour; LineTo does not draw its end point, so that joined lines do not
  // draw their shared points twice.
  void MoveTo(int x, int y) { penPos_ = TPoint{x, y}; }
  virtual void LineTo(int x, int y);
  // Filled with the brush colour and outlined with the pen.
  virtual void Rectangle(const TRect& rect);
  virtual void Ellipse(const TRect& rect);
  virtual void Polygon(const TPoint* points, int count);

  // Text with the top of its character cell at y, clipped to the drawable.
  virtual void TextOut(int x, int y, const std::string& text);
  // The same, clipped to `clip`.
  virtual void TextRect(const TRect& clip, int x, int y, const std::string& text);
  // Width in pixels of the text and height of the font's character cell (ascent + descent).
  virtual TSize TextExtent(const std::string& text);
  int TextWidth(const std::string& text) { return TextExtent(text).cx; }
  int TextHeight(const std::string& text) { return TextExtent(text).cy; }
  // Ascent of the current font (the baseline's distance below the cell top).
  virtual int TextAscent();

  // The window system's side of the canvas (X drawable, graphics context, Xft drawable);
  // attached by the framework, defined in its X support unit.
  struct TTarget;
  void AttachTarget(const TTarget& target);
  void DetachTarget();
  // Drops the target without X requests: its connection is closed and took them along.
  void ForgetTarget() noexcept;

private:
  struct TState;

  TFont font_;
  TBrush brush_;
  TPen pen_;
  TPoint penPos_;
  std::unique_ptr<TState> state_;
};

}  // namespace WaterBasin
