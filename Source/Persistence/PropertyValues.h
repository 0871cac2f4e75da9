// Conversions between the values of the syntax tree and the stored values of objects:
// numbers, switches, strings, enumerations, sets, colours and raw tuples. A value of the wrong
// kind or out of the type's range fails through the load context at the value's position.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../Framework/Graphics.h"
#include "ClassRegistry.h"

namespace WaterBasin {

using TNameList = std::span<const std::string_view>;

long long ReadInteger(const TDescValue& Value, const TLoadContext& Context, long long Min, long long Max);
float ReadFloat(const TDescValue& Value, const TLoadContext& Context);
double ReadDouble(const TDescValue& Value, const TLoadContext& Context);
bool ReadBool(const TDescValue& Value, const TLoadContext& Context);
const std::string& ReadString(const TDescValue& Value, const TLoadContext& Context);
int ReadEnum(const TDescValue& Value, const TLoadContext& Context, TNameList Names);
std::uint64_t ReadSet(const TDescValue& Value, const TLoadContext& Context, TNameList Names);
TColor ReadColor(const TDescValue& Value, const TLoadContext& Context);
// A tuple of Count numbers, or, with Count 0, of any multiple of Group numbers (a list).
std::vector<float> ReadFloats(const TDescValue& Value, const TLoadContext& Context, size_t Count,
                              size_t Group = 1);
// An identifier: a reference or a handler name.
const std::string& ReadIdentifier(const TDescValue& Value, const TLoadContext& Context, const char* What);

TDescValue IntegerValue(long long Value);
// The shortest text that reads back to the same float or double.
TDescValue FloatValue(float Value);
TDescValue DoubleValue(double Value);
TDescValue BoolValue(bool Value);
TDescValue StringValue(std::string Value);
TDescValue IdentifierValue(std::string Name);
TDescValue EnumValue(int Value, TNameList Names);
TDescValue SetValue(std::uint64_t Bits, TNameList Names);
TDescValue ColorValue(TColor Value);
TDescValue FloatsValue(std::span<const float> Values);

}  // namespace WaterBasin
