// Reading and writing the stored values of properties.
#include "PropertyValues.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

namespace WaterBasin {

namespace {

using TKind = TDescValue::TKind;

// Turns parsed description values into C++ numbers, switches, names, sets, colours and float
// lists, and builds such values again for saving. The readers check the kind first, then the text,
// and report a mismatch through the load context at the position of the value or element. The
// writers go the other way and leave positions unset. Enumerations and sets work by position in a
// caller's name list, so both directions need the same list in the same order. Colours use the
// table below, searched from the top both ways.
constexpr std::array<std::pair<std::string_view, TColor>, 47> kColorNames{{
    {"clScrollBar", clScrollBar}, {"clBackground", clBackground}, {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption}, {"clMenu", clMenu}, {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame}, {"clMenuText", clMenuText}, {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText}, {"clActiveBorder", clActiveBorder},
    {"clInactiveBorder", clInactiveBorder}, {"clAppWorkSpace", clAppWorkSpace},
    {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace},
    {"clBtnShadow", clBtnShadow}, {"clGrayText", clGrayText}, {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText}, {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight}, {"clInfoText", clInfoText},
    {"clInfoBk", clInfoBk}, {"clHotLight", clHotLight}, {"clGradientActiveCaption", clGradientActiveCaption},
    {"clGradientInactiveCaption", clGradientInactiveCaption}, {"clMenuHighlight", clMenuHighlight},
    {"clMenuBar", clMenuBar}, {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen},
    {"clOlive", clOlive}, {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal},
    {"clGray", clGray}, {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime},
    {"clYellow", clYellow}, {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua},
    {"clWhite", clWhite}, {"clNone", clNone},
}};

const char* KindName(TKind kind) {
  switch (kind) {
    case TKind::Integer: return "an integer";
    case TKind::Float: return "a number";
    case TKind::String: return "a string";
    case TKind::Identifier: return "a name";
    case TKind::Set: return "a set";
    case TKind::Tuple: return "a tuple";
    case TKind::Collection: return "a collection";
  }
  return "a value";
}

// Fail has to leave by an exception, because returning from a [[noreturn]] function is undefined.
// The readers rely on this and go on to use the value with no return after the call.
[[noreturn]] void WrongKind(const TDescValue& value, const TLoadContext& context, const std::string& expected) {
  context.Fail(value.Position, "expected " + expected + ", found " + KindName(value.Kind));
}

// Joins the names for a message: three names give "a, b or c", two give "a or b", and one stands
// alone.
std::string NameChoice(TNameList names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The comparison is exact, including case, and the first match wins. The result doubles as enum
// value and bit number, so callers must test for -1 before using it.
int IndexOf(TNameList names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

template <class F>
F ReadReal(const std::string& text, TTextPosition at, const TLoadContext& context) {
  F result{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, result);
  // from_chars also accepts texts such as "inf" and "nan" without an error, so the isfinite test
  // is what keeps them out of stored values. 1e50 fails here for a float but loads as a double.
  if (error == std::errc::result_out_of_range || (error == std::errc{} && !std::isfinite(result)))
    context.Fail(at, "expected a number within the range of a " + std::string(sizeof(F) == 4 ? "float" : "double") +
                         ", found " + text);
  // from_chars stops at the first character it cannot use and still reports success, so "1.5x" is
  // caught only by comparing stop with end.
  if (error != std::errc{} || stop != end) context.Fail(at, "expected a number, found " + text);
  return result;
}

template <class F>
F ReadNumber(const TDescValue& value, const TLoadContext& context) {
  // Whole numbers are welcome where a real is expected. FloatValue(2.0f) yields the text "2", so
  // reading must not insist on the Float kind.
  if (value.Kind != TKind::Integer && value.Kind != TKind::Float) WrongKind(value, context, "a number");
  return ReadReal<F>(value.Text, value.Position, context);
}

template <class F>
std::string ShortestText(F value) {
  // to_chars without a precision writes the fewest digits that read back exactly, whatever the
  // locale: 0.1f gives "0.1". The shortest form of a double stays well below 64 characters, so the
  // error code is not consulted.
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

TDescValue Make(TKind kind, std::string text) {
  TDescValue value;
  value.Kind = kind;
  value.Text = std::move(text);
  return value;
}

}  // namespace

long long ReadInteger(const TDescValue& Value, const TLoadContext& Context, long long Min, long long Max) {
  if (Value.Kind != TKind::Integer) WrongKind(Value, Context, "an integer");
  long long result = 0;
  const char* end = Value.Text.data() + Value.Text.size();
  const auto [stop, error] = std::from_chars(Value.Text.data(), end, result);
  // Overflow of long long, trailing characters and a value outside Min to Max share one message.
  // Both bounds are inclusive. On overflow result stays 0, so the error test is needed even when 0
  // lies in range.
  if (error != std::errc{} || stop != end || result < Min || result > Max)
    Context.Fail(Value.Position, "expected an integer from " + std::to_string(Min) + " to " + std::to_string(Max) +
                                     ", found " + Value.Text);
  return result;
}

float ReadFloat(const TDescValue& Value, const TLoadContext& Context) { return ReadNumber<float>(Value, Context); }
double ReadDouble(const TDescValue& Value, const TLoadContext& Context) { return ReadNumber<double>(Value, Context); }

bool ReadBool(const TDescValue& Value, const TLoadContext& Context) {
  // Only these two spellings count; "true" or the integer 1 fails. For another identifier the
  // message quotes its text, otherwise it names the kind.
  if (Value.Kind == TKind::Identifier && Value.Text == "True") return true;
  if (Value.Kind == TKind::Identifier && Value.Text == "False") return false;
  Context.Fail(Value.Position, "expected True or False, found " +
                                   (Value.Kind == TKind::Identifier ? Value.Text : std::string(KindName(Value.Kind))));
}

const std::string& ReadString(const TDescValue& Value, const TLoadContext& Context) {
  if (Value.Kind != TKind::String) WrongKind(Value, Context, "a string");
  // The reference points into Value, so a caller that needs the text after the value is gone must
  // copy it.
  return Value.Text;
}

int ReadEnum(const TDescValue& Value, const TLoadContext& Context, TNameList Names) {
  if (Value.Kind != TKind::Identifier) WrongKind(Value, Context, NameChoice(Names));
  // The position in Names is the enum's number, so a list must follow the enum's order from 0
  // without gaps.
  const int index = IndexOf(Names, Value.Text);
  if (index < 0) Context.Fail(Value.Position, "expected " + NameChoice(Names) + ", found " + Value.Text);
  return index;
}

std::uint64_t ReadSet(const TDescValue& Value, const TLoadContext& Context, TNameList Names) {
  if (Value.Kind != TKind::Set) WrongKind(Value, Context, "a set [" + NameChoice(Names) + "]");
  std::uint64_t bits = 0;
  for (size_t i = 0; i < Value.Elements.size(); ++i) {
    const int index = IndexOf(Names, Value.Elements[i]);
    if (index < 0)
      Context.Fail(Value.ElementPositions[i], "expected " + NameChoice(Names) + ", found " + Value.Elements[i]);
    // Each name sets the bit of its position: the first and third names give 1 + 4 = 5. Repeating
    // a name changes nothing, and an empty set gives 0.
    bits |= std::uint64_t{1} << static_cast<unsigned>(index);
  }
  return bits;
}

TColor ReadColor(const TDescValue& Value, const TLoadContext& Context) {
  if (Value.Kind == TKind::Identifier) {
    // An unknown name fails after the loop instead of falling through to the integer branch.
    for (const auto& [name, color] : kColorNames)
      if (name == Value.Text) return color;
    Context.Fail(Value.Position, "expected a colour name or an integer, found " + Value.Text);
  }
  if (Value.Kind != TKind::Integer) WrongKind(Value, Context, "a colour name or an integer");
  // The range spans both the signed and the unsigned reading of 32 bits, from -2147483648 to
  // 4294967295.
  return static_cast<TColor>(ReadInteger(Value, Context, INT32_MIN, UINT32_MAX));
}

std::vector<float> ReadFloats(const TDescValue& Value, const TLoadContext& Context, size_t Count, size_t Group) {
  const std::string expected =
      Count > 0 ? "a tuple of " + std::to_string(Count) + " numbers"
                : "a tuple of numbers in groups of " + std::to_string(Group);
  if (Value.Kind != TKind::Tuple) WrongKind(Value, Context, expected);
  const size_t n = Value.Elements.size();
  // With Count 0 and Group 3, six elements pass and seven fail, as 7 % 3 is 1. An empty tuple
  // passes too and gives an empty vector. Group must not be 0 when Count is 0.
  if ((Count > 0 && n != Count) || (Count == 0 && n % Group != 0))
    Context.Fail(Value.Position, "expected " + expected + ", found " + std::to_string(n));
  std::vector<float> result(n);
  for (size_t i = 0; i < n; ++i) result[i] = ReadReal<float>(Value.Elements[i], Value.ElementPositions[i], Context);
  return result;
}

const std::string& ReadIdentifier(const TDescValue& Value, const TLoadContext& Context, const char* What) {
  if (Value.Kind != TKind::Identifier) WrongKind(Value, Context, What);
  return Value.Text;
}

TDescValue IntegerValue(long long Value) { return Make(TKind::Integer, std::to_string(Value)); }
TDescValue FloatValue(float Value) {
  return Make(TKind::Float, ShortestText(Value));
}
TDescValue DoubleValue(double Value) { return Make(TKind::Float, ShortestText(Value)); }
TDescValue BoolValue(bool Value) { return Make(TKind::Identifier, Value ? "True" : "False"); }
TDescValue StringValue(std::string Value) { return Make(TKind::String, std::move(Value)); }
TDescValue IdentifierValue(std::string Name) { return Make(TKind::Identifier, std::move(Name)); }

TDescValue EnumValue(int Value, TNameList Names) {
  // The counterpart of ReadEnum: 2 becomes the third name of the list.
  if (Value >= 0 && static_cast<size_t>(Value) < Names.size())
    return IdentifierValue(std::string(Names[static_cast<size_t>(Value)]));
  return IntegerValue(Value);  // not a named value: reading it back fails, saying so
}

TDescValue SetValue(std::uint64_t Bits, TNameList Names) {
  TDescValue value = Make(TKind::Set, {});
  // The limit of 64 keeps the shift defined, since shifting a 64-bit value by 64 or more is not.
  // Names come out in list order, whatever order they were read in.
  for (size_t i = 0; i < Names.size() && i < 64; ++i)
    if ((Bits & (std::uint64_t{1} << i)) != 0) value.Elements.emplace_back(Names[i]);
  return value;
}

TDescValue ColorValue(TColor Value) {
  // Should two names share a colour value, the earlier entry is the one written, so the table's
  // order affects saved text.
  for (const auto& [name, color] : kColorNames)
    if (color == Value) return IdentifierValue(std::string(name));
  return IntegerValue(Value);
}

TDescValue FloatsValue(std::span<const float> Values) {
  // ElementPositions is not filled here, while ReadFloats looks up a position for every element,
  // so this result is not fit to pass straight to it.
  TDescValue value = Make(TKind::Tuple, {});
  for (const float v : Values) value.Elements.push_back(ShortestText(v));
  return value;
}

}  // namespace WaterBasin
