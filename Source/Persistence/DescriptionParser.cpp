// Reads description text into its syntax tree: a small lexer over the bytes, then a
// recursive reader of objects, properties, values and collection items.
#include <cstdint>
#include <string>

#include "DescriptionSyntax.h"
#include "SceneFile.h"

namespace WaterBasin {

namespace {

// Turns description text into a TDescObject tree in one forward pass, without backing up.
// ParseDescription checks the size, then TParser pulls lexemes from TLexer one at a time into
// current_ and decides each step on that lexeme. Line ends are lexemes of their own, since they
// close an object's header, a property and an 'end'; blanks and comments never leave the lexer.
// Both classes report a fault by throwing ESceneFile with a position, so a caller gets a whole
// tree or an exception.
enum class TToken { Identifier, Integer, Float, String, Symbol, LineEnd, End };

// Kind starts as End, so a lexeme returned untouched at the end of the text already means End.
// Text stays empty for LineEnd and End.
struct TLexeme {
  TToken Kind = TToken::End;
  std::string Text;  // the identifier, the number as written, the decoded string, the symbol
  TTextPosition Position;
};

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }

// Whether Text is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) { ++i; continue; }
    // C0 and C1 could only start overlong two-byte forms, so the range opens at C2; F5 and above
    // would pass U+10FFFF and fall to the final else. The masks keep the payload bits of the lead
    // byte.
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; code = c & 0x1Fu; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; code = c & 0x0Fu; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; code = c & 0x07u; }
    else return false;
    // The last byte of the sequence sits at i + extra and must lie inside the text. With two bytes
    // left and the lead byte E2, i + 2 equals the size and the text is refused as cut short.
    if (i + static_cast<size_t>(extra) >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xC0u) != 0x80u) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (next & 0x3Fu);
    }
    // The lead byte cannot rule these out alone: E0 80 80 decodes to 0, ED A0 80 to the surrogate
    // 0xD800, and F4 90 80 80 to 0x110000.
    if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// Holds a view of the text and a reference to the file name, so both must outlive it. pos_ only
// moves forward, and line_ and lineStart_ change together at a line end, which keeps a column a
// plain difference.
class TLexer {
public:
  TLexer(std::string_view text, const std::string& fileName) : text_(text), fileName_(fileName) {}

  [[noreturn]] void Fail(TTextPosition at, const std::string& message) const {
    throw ESceneFile(fileName_, at.Line, at.Column, message);
  }

  // Returns one lexeme and leaves pos_ just after it. The position is taken after the blanks, so
  // it points at the lexeme itself. At the end of the text, each further call returns End again.
  TLexeme Next() {
    SkipBlanks();
    TLexeme lexeme;
    lexeme.Position = Here();
    if (pos_ >= text_.size()) return lexeme;
    const char c = text_[pos_];
    if (c == '\n' || c == '\r') {
      // CR LF counts as one line end, like a lone CR or a lone LF. Without this step such a pair
      // would raise line_ twice.
      if (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
      ++pos_;
      ++line_;
      lineStart_ = pos_;
      lexeme.Kind = TToken::LineEnd;
      return lexeme;
    }
    if (IsIdentStart(c)) {
      const size_t start = pos_;
      while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
      lexeme.Kind = TToken::Identifier;
      lexeme.Text = std::string(text_.substr(start, pos_ - start));
      return lexeme;
    }
    // A minus belongs to a number only when a digit follows at once. It is not among the symbols,
    // so a lone one ends as an unexpected character.
    if (IsDigit(c) || (c == '-' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) return Number(lexeme);
    if (c == '\'' || c == '#') return String(lexeme);
    static constexpr std::string_view kSymbols = ":=.[]()<>,";
    if (kSymbols.find(c) != std::string_view::npos) {
      ++pos_;
      lexeme.Kind = TToken::Symbol;
      lexeme.Text = std::string(1, c);
      return lexeme;
    }
    Fail(lexeme.Position, "unexpected character " + Describe(c));
  }

private:
  static std::string Describe(char c) {
    // char may be signed, so the byte goes through unsigned char first: 0xC3 is reported as #195
    // and not as a negative number.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      std::string code = std::to_string(byte);
      code.insert(code.begin(), '#');
      return code;
    }
    std::string quoted(3, '\'');
    quoted[1] = c;
    return quoted;
  }

  TTextPosition Here() const {
    return {line_, static_cast<int>(pos_ - lineStart_) + 1};
  }

  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  TLexeme Number(TLexeme& lexeme) {
    const size_t start = pos_;
    bool isFloat = false;
    if (text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    // The point counts only with a digit after it: 1.5 is one Float, while 1. gives the Integer 1
    // and leaves the point for the next call.
    if (pos_ < text_.size() && text_[pos_] == '.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])) {
      isFloat = true;
      ++pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    // An exponent makes a Float even without a point, as in 2e3.
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      isFloat = true;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (pos_ >= text_.size() || !IsDigit(text_[pos_])) Fail(Here(), "expected the digits of an exponent");
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    }
    // Keeps 12abc from splitting into a number and an identifier with nothing between them.
    if (pos_ < text_.size() && IsIdentChar(text_[pos_])) Fail(Here(), "expected a separator after a number");
    lexeme.Kind = isFloat ? TToken::Float : TToken::Integer;
    // The number is kept as written and not converted, so a long one cannot overflow here.
    lexeme.Text = std::string(text_.substr(start, pos_ - start));
    return lexeme;
  }

  // Quoted pieces and #NN characters, written without space between them.
  TLexeme String(TLexeme& lexeme) {
    std::string value;
    while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
      if (text_[pos_] == '#') {
        const TTextPosition at = Here();
        ++pos_;
        int code = 0;
        int digits = 0;
        // At most four digits are taken, so code stays below 10000. A fifth digit is caught by the
        // test below: #0065 is 65, #00065 a fault.
        while (pos_ < text_.size() && IsDigit(text_[pos_]) && digits < 4) {
          code = code * 10 + (text_[pos_] - '0');
          ++pos_;
          ++digits;
        }
        if (digits == 0 || code > 127 || (pos_ < text_.size() && IsDigit(text_[pos_])))
          Fail(at, "expected a character code from #0 to #127");
        value += static_cast<char>(code);
        continue;
      }
      const TTextPosition open = Here();
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r')
          Fail(open, "expected a closing quote on the same line");
        if (text_[pos_] == '\'') {
          // Two quotes in a row inside a piece stand for one quote, and the piece goes on: 'it''s'
          // gives it's.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            value += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        value += text_[pos_++];
      }
    }
    // Checked once over the joined value; the fault is reported at the start of the whole string,
    // not at the bad byte.
    if (!IsUtf8(value)) Fail(lexeme.Position, "expected UTF-8 text in the string");
    lexeme.Kind = TToken::String;
    lexeme.Text = std::move(value);
    return lexeme;
  }

  std::string_view text_;
  const std::string& fileName_;
  size_t pos_ = 0;
  size_t lineStart_ = 0;
  int line_ = 1;
};

// A recursive descent reader in which current_ is the one lexeme not yet consumed. Each reader
// starts with current_ on the first lexeme of its part and leaves it on the first one after;
// Object and Property also consume the line ends that follow them.
class TParser {
public:
  TParser(std::string_view text, const std::string& fileName) : lexer_(text, fileName) { Advance(); }

  // Takes one top object, with blank or comment lines around it. Nesting is counted from 1.
  TDescObject Description() {
    SkipLineEnds();
    TDescObject top = Object(1);
    SkipLineEnds();
    if (current_.Kind != TToken::End) Fail("expected the end of the text after the top object's 'end'");
    return top;
  }

private:
  void Advance() { current_ = lexer_.Next(); }

  // Found reads current_, so a reader that moves Text out must call Advance before anything can
  // fail.
  [[noreturn]] void Fail(const std::string& message) const { lexer_.Fail(current_.Position, message + Found()); }

  std::string Found() const {
    switch (current_.Kind) {
      case TToken::End: return ", found the end of the text";
      case TToken::LineEnd: return ", found the end of the line";
      case TToken::String: return ", found a string";
      default: break;
    }
    // Identifiers, numbers and symbols come here, all plain ASCII, so the cut at 40 bytes cannot
    // split a character.
    std::string text = current_.Text.size() > 40 ? current_.Text.substr(0, 40) + "..." : current_.Text;
    return ", found '" + text + "'";
  }

  bool IsWord(std::string_view word) const { return current_.Kind == TToken::Identifier && current_.Text == word; }
  bool IsSymbol(char c) const { return current_.Kind == TToken::Symbol && current_.Text[0] == c; }

  void SkipLineEnds() {
    while (current_.Kind == TToken::LineEnd) Advance();
  }

  void ExpectSymbol(char c, const char* what) {
    if (!IsSymbol(c)) Fail(std::string("expected ") + what);
    Advance();
  }

  // The end of the text serves as a line end too, so the last 'end' needs no newline. Blank lines
  // that follow are consumed as well.
  void ExpectLineEnd(const char* after) {
    if (current_.Kind != TToken::LineEnd && current_.Kind != TToken::End)
      Fail(std::string("expected the end of the line after ") + after);
    SkipLineEnds();
  }

  std::string Identifier(const char* what, TTextPosition* at = nullptr) {
    if (current_.Kind != TToken::Identifier) Fail(std::string("expected ") + what);
    if (at != nullptr) *at = current_.Position;
    std::string name = std::move(current_.Text);
    Advance();
    return name;
  }

  // Bounds the recursion through Object and Collection, so the stack does not grow with the
  // nesting of the input.
  void CheckDepth(int depth) {
    if (depth > kMaxDescriptionDepth)
      Fail("expected at most " + std::to_string(kMaxDescriptionDepth) + " levels of nesting");
  }

  TDescObject Object(int depth) {
    CheckDepth(depth);
    TDescObject object;
    object.Position = current_.Position;
    if (!IsWord("object")) Fail("expected 'object'");
    Advance();
    object.Name = Identifier("the object's name", &object.NamePosition);
    ExpectSymbol(':', "':' and the object's class");
    object.ClassName = Identifier("the object's class", &object.ClassPosition);
    ExpectLineEnd("the object's class");
    // 'object' and 'end' are tested as keywords, so neither can begin a property path here.
    // Properties and children may be mixed in the text but land in separate lists, so their order
    // relative to each other is not kept. The end of the text fails in the last branch, which ends
    // the loop.
    while (!IsWord("end")) {
      if (IsWord("object")) {
        object.Children.push_back(Object(depth + 1));
      } else if (current_.Kind == TToken::Identifier) {
        object.Properties.push_back(Property(depth));
      } else {
        Fail("expected a property, 'object' or 'end'");
      }
    }
    Advance();
    ExpectLineEnd("'end'");
    return object;
  }

  TDescProperty Property(int depth) {
    TDescProperty property;
    property.Position = current_.Position;
    property.Path = Identifier("a property name");
    // The lexer drops blanks around the dots, so A . B is stored as A.B.
    while (IsSymbol('.')) {
      Advance();
      property.Path += '.';
      property.Path += Identifier("a property name after '.'");
    }
    ExpectSymbol('=', "'=' after the property name");
    property.Value = Value(depth);
    ExpectLineEnd("the value");
    return property;
  }

  TDescValue Value(int depth) {
    TDescValue value;
    value.Position = current_.Position;
    switch (current_.Kind) {
      case TToken::Integer: value.Kind = TDescValue::TKind::Integer; break;
      case TToken::Float: value.Kind = TDescValue::TKind::Float; break;
      case TToken::String: value.Kind = TDescValue::TKind::String; break;
      case TToken::Identifier: value.Kind = TDescValue::TKind::Identifier; break;
      case TToken::Symbol:
        // The three bracket readers are entered with current_ still on the opening symbol and
        // consume up to and including the closing one. Another symbol starts no value and falls
        // through to the failure.
        if (IsSymbol('[')) return Set(value);
        if (IsSymbol('(')) return Tuple(value);
        if (IsSymbol('<')) return Collection(value, depth);
        [[fallthrough]];
      default: Fail("expected a value");
    }
    value.Text = std::move(current_.Text);
    Advance();
    return value;
  }

  TDescValue Set(TDescValue& value) {
    value.Kind = TDescValue::TKind::Set;
    Advance();
    // An empty set is accepted. After a comma a name must follow, so a trailing comma is a fault.
    if (!IsSymbol(']')) {
      for (;;) {
        TTextPosition at;
        value.Elements.push_back(Identifier("a set element's name", &at));
        value.ElementPositions.push_back(at);
        if (IsSymbol(']')) break;
        ExpectSymbol(',', "',' or ']'");
      }
    }
    Advance();
    return value;
  }

  TDescValue Tuple(TDescValue& value) {
    value.Kind = TDescValue::TKind::Tuple;
    Advance();
    // Unlike a set, a tuple needs at least one number: () fails on the closing bracket.
    for (;;) {
      if (current_.Kind != TToken::Integer && current_.Kind != TToken::Float) Fail("expected a number");
      value.Elements.push_back(std::move(current_.Text));
      value.ElementPositions.push_back(current_.Position);
      Advance();
      if (IsSymbol(')')) break;
      ExpectSymbol(',', "',' or ')'");
    }
    Advance();
    return value;
  }

  TDescValue Collection(TDescValue& value, int depth) {
    value.Kind = TDescValue::TKind::Collection;
    Advance();
    SkipLineEnds();
    while (!IsSymbol('>')) {
      // An item counts as a nesting level like an object: items in a property of the top object
      // are at level 2, and items of a collection inside those at level 3.
      CheckDepth(depth + 1);
      TDescItem item;
      item.Position = current_.Position;
      if (!IsWord("item")) Fail("expected 'item' or '>'");
      Advance();
      if (IsSymbol(':')) {
        Advance();
        item.ClassName = Identifier("the item's class");
      }
      ExpectLineEnd("'item'");
      while (!IsWord("end")) {
        if (current_.Kind != TToken::Identifier) Fail("expected a property or 'end'");
        item.Properties.push_back(Property(depth + 1));
      }
      Advance();
      value.Items.push_back(std::move(item));
      // '>' may stand right after the last 'end', which is how the writer puts it. Otherwise a
      // line end must follow, and the loop's test accepts '>' on a later line.
      if (IsSymbol('>')) break;
      ExpectLineEnd("the item's 'end'");
    }
    Advance();
    return value;
  }

  TLexer lexer_;
  TLexeme current_;
};

}  // namespace

TDescObject ParseDescription(std::string_view Text, const std::string& FileName) {
  // Checked before the parser is made, since its constructor already reads the first lexeme.
  if (Text.size() > kMaxDescriptionSize)
    throw ESceneFile(FileName, 1, 1,
                     "expected at most " + std::to_string(kMaxDescriptionSize) + " bytes of text, found " +
                         std::to_string(Text.size()));
  TParser parser(Text, FileName);
  return parser.Description();
}

}  // namespace WaterBasin
