// The syntax tree of a scene description, with the position of every part, and its reader
// and writer. The tree knows nothing of classes: the loader gives it meaning.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace WaterBasin {

// A place in the text: line and column (in bytes) from 1.
struct TTextPosition {
  int Line = 0;
  int Column = 0;
};

struct TDescItem;

struct TDescValue {
  enum class TKind { Integer, Float, String, Identifier, Set, Tuple, Collection };
  TKind Kind = TKind::Integer;
  TTextPosition Position;
  // Integer and Float: the number as written; String: the decoded text; Identifier: the name.
  std::string Text;
  // Set: the names; Tuple: the numbers (as written), each with its position.
  std::vector<std::string> Elements;
  std::vector<TTextPosition> ElementPositions;
  // Collection: the items.
  std::vector<TDescItem> Items;
};

struct TDescProperty {
  std::string Path;  // "Material.FrontProperties.Diffuse"
  TTextPosition Position;
  TDescValue Value;
};

struct TDescItem {
  std::string ClassName;  // empty when the item names no class
  TTextPosition Position;
  std::vector<TDescProperty> Properties;
};

struct TDescObject {
  std::string Name;
  std::string ClassName;
  TTextPosition Position;       // of the keyword "object"
  TTextPosition NamePosition;
  TTextPosition ClassPosition;
  std::vector<TDescProperty> Properties;
  std::vector<TDescObject> Children;
};

// Reads a whole description; raises ESceneFile at the first fault, naming what was expected.
TDescObject ParseDescription(std::string_view Text, const std::string& FileName);

// Writes the tree back as text, two spaces per level; the inverse of ParseDescription for
// the trees the saver makes.
std::string WriteDescription(const TDescObject& Object);
// One value as it is written (a collection on several lines, indented by Indent levels).
std::string WriteValue(const TDescValue& Value, int Indent);

}  // namespace WaterBasin
