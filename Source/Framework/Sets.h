// A small set of enumeration values, standing in for the original platform's set types.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace WaterBasin {

// Keeps a set of enumeration values as one bit per value in a 64-bit word, so union, difference
// and intersection are single bitwise operations and two sets are equal when their words are. Bit
// shifts a one left by the enumerator's value, so values must lie in 0 to 63.
template <typename E>
class TSet {
  static_assert(std::is_enum_v<E>, "TSet holds enumeration values");

public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> values) {
    for (E v : values) bits_ |= Bit(v);
  }

  constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E v) { bits_ |= Bit(v); return *this; }
  constexpr TSet& Exclude(E v) { bits_ &= ~Bit(v); return *this; }

  constexpr TSet operator+(TSet o) const { return FromBits(bits_ | o.bits_); }
  // Values in o that this set lacks have no effect: {0, 1, 3} - {1, 2} is 1011 & ~0110 = 1001,
  // which is {0, 3}.
  constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
  constexpr TSet operator*(TSet o) const { return FromBits(bits_ & o.bits_); }
  constexpr bool operator==(const TSet&) const = default;

  constexpr std::uint64_t Bits() const { return bits_; }
  static constexpr TSet FromBits(std::uint64_t bits) { TSet s; s.bits_ = bits; return s; }

private:
  static constexpr std::uint64_t Bit(E v) {
    return std::uint64_t{1} << static_cast<unsigned>(v);
  }
  std::uint64_t bits_ = 0;
};

}  // namespace WaterBasin
