// Writes a syntax tree as description text: two spaces per level, one property per line.
#include <string>

#include "DescriptionSyntax.h"

namespace WaterBasin {

namespace {

// Appends the tree to one string, depth first. WriteObject writes the header line, the properties,
// the children and 'end', while WriteProperties and WriteValue call each other, since the items of
// a collection hold properties again.
void Indent(std::string& out, int level) { out.append(static_cast<size_t>(level) * 2, ' '); }

// Quoted pieces for printable text, #NN for control characters: 'two'#10'lines'.
std::string QuoteString(const std::string& text) {
  if (text.empty()) return "''";
  std::string out;
  bool inQuotes = false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up stay inside the quotes, so UTF-8 passes unchanged. A digit after a
    // control character opens a new quoted piece: a line feed and 5 become #10'5', which cannot be
    // read as #105.
    if (byte < 0x20 || byte == 0x7F) {
      if (inQuotes) out += '\'';
      inQuotes = false;
      out += '#';
      out += std::to_string(byte);
      continue;
    }
    if (!inQuotes) out += '\'';
    inQuotes = true;
    out += c;
    // A quote in the text is doubled, which the lexer reads back as one.
    if (c == '\'') out += '\'';
  }
  if (inQuotes) out += '\'';
  return out;
}

void WriteProperties(std::string& out, const std::vector<TDescProperty>& properties, int level) {
  for (const TDescProperty& property : properties) {
    Indent(out, level);
    out += property.Path;
    out += " = ";
    out += WriteValue(property.Value, level);
    out += '\n';
  }
}

void WriteObject(std::string& out, const TDescObject& object, int level) {
  Indent(out, level);
  out += "object " + object.Name + ": " + object.ClassName + "\n";
  WriteProperties(out, object.Properties, level + 1);
  for (const TDescObject& child : object.Children) WriteObject(out, child, level + 1);
  Indent(out, level);
  out += "end\n";
}

}  // namespace

// The parameter is not called Indent here, as that would hide the function of that name.
std::string WriteValue(const TDescValue& Value, int IndentLevel) {
  using TKind = TDescValue::TKind;
  switch (Value.Kind) {
    case TKind::Integer:
    case TKind::Float:
    case TKind::Identifier: return Value.Text;
    case TKind::String: return QuoteString(Value.Text);
    case TKind::Set:
    case TKind::Tuple: {
      std::string out(1, Value.Kind == TKind::Set ? '[' : '(');
      for (size_t i = 0; i < Value.Elements.size(); ++i) {
        if (i > 0) out += ", ";
        out += Value.Elements[i];
      }
      out += Value.Kind == TKind::Set ? ']' : ')';
      return out;
    }
    // No items give <>. For a property at level 1, 'item' and its 'end' are indented by four
    // spaces and the item's properties by six; '>' follows the last 'end' directly.
    case TKind::Collection: {
      std::string out = "<";
      for (const TDescItem& item : Value.Items) {
        out += '\n';
        Indent(out, IndentLevel + 1);
        out += "item";
        if (!item.ClassName.empty()) out += ": " + item.ClassName;
        out += '\n';
        WriteProperties(out, item.Properties, IndentLevel + 2);
        Indent(out, IndentLevel + 1);
        out += "end";
      }
      out += '>';
      return out;
    }
  }
  return {};
}

std::string WriteDescription(const TDescObject& Object) {
  std::string out;
  WriteObject(out, Object, 0);
  return out;
}

}  // namespace WaterBasin
