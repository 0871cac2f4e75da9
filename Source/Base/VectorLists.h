// Growable lists of vectors, texture points and integers in contiguous storage.
//
// Meshes keep their vertices, normals, texture points and strip indices in these lists and
// hand the storage (List()) straight to OpenGL vertex-array calls. Appending within the
// capacity reserved up front never reallocates, so a pointer taken after SetCapacity stays
// valid while the list is filled. Only growing past the capacity, SetCapacity and
// destruction move or free the storage. Indexing outside [0, Count) raises EAssertionFailed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "../Framework/SysUtils.h"
#include "VectorTypes.h"

namespace WaterBasin {

// Raises EAssertionFailed "<what> (<value>)" at the caller's line. Kept out of line so that
// the checks in the accessors stay small.
[[noreturn]] void RaiseListError(const char* what, int value, TSourceLocation where = TSourceLocation::Current());

// The shared implementation: a counted array of trivially copyable elements.
template <typename T>
class TBaseVectorList {
  static_assert(std::is_trivially_copyable_v<T>, "list storage is handed to OpenGL as raw memory");

public:
  TBaseVectorList() = default;
  TBaseVectorList(const TBaseVectorList& other) { Assign(other); }
  TBaseVectorList(TBaseVectorList&& other) noexcept
      : data_(std::move(other.data_)), count_(other.count_), capacity_(other.capacity_) {
    other.count_ = other.capacity_ = 0;
  }
  TBaseVectorList& operator=(const TBaseVectorList& other) {
    if (this != &other) Assign(other);
    return *this;
  }
  TBaseVectorList& operator=(TBaseVectorList&& other) noexcept {
    data_ = std::move(other.data_);
    count_ = other.count_;
    capacity_ = other.capacity_;
    other.count_ = other.capacity_ = 0;
    return *this;
  }
  ~TBaseVectorList() = default;

  int Count() const { return count_; }
  // Sets the number of elements; new elements are value-initialised (zero).
  void SetCount(int count) {
    if (count < 0) RaiseListError("Invalid list count", count);
    if (count > capacity_) SetCapacity(count);
    std::fill(data_.get() + std::min(count_, count), data_.get() + count, T{});
    count_ = count;
  }

  int Capacity() const { return capacity_; }
  // Reserves room for `capacity` elements, keeping the current ones (a capacity below the
  // count drops the elements past it). Storage pointers taken before are invalidated when
  // the capacity changes.
  void SetCapacity(int capacity) {
    if (capacity < 0) RaiseListError("Invalid list capacity", capacity);
    if (capacity == capacity_) return;
    std::unique_ptr<T[]> grown;
    if (capacity > 0) {
      grown = std::make_unique_for_overwrite<T[]>(static_cast<std::size_t>(capacity));
      std::copy_n(data_.get(), std::min(count_, capacity), grown.get());
    }
    data_ = std::move(grown);
    capacity_ = capacity;
    count_ = std::min(count_, capacity);
  }

  // Appends one element and returns its index. Reallocates only when the list is full.
  int Add(const T& item) {
    const T copy = item;  // item may live in this list's storage, which Grow moves
    if (count_ == capacity_) Grow();
    data_[count_] = copy;
    return count_++;
  }

  // Empties the list. The storage is kept, so refilling up to the old capacity allocates
  // nothing; SetCapacity(0) releases it.
  void Clear() { count_ = 0; }

  T& operator[](int index) {
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(count_))
      RaiseListError("List index out of bounds", index);
    return data_[index];
  }
  const T& operator[](int index) const {
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(count_))
      RaiseListError("List index out of bounds", index);
    return data_[index];
  }

  // The contiguous storage, Count() elements long, for OpenGL array calls; nullptr while no
  // storage has been reserved.
  T* List() { return data_.get(); }
  const T* List() const { return data_.get(); }

  T* begin() { return data_.get(); }
  T* end() { return data_.get() + count_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + count_; }

private:
  void Assign(const TBaseVectorList& other) {
    Clear();
    if (capacity_ < other.count_) SetCapacity(other.count_);
    std::copy_n(other.data_.get(), other.count_, data_.get());
    count_ = other.count_;
  }
  // Half again as large, at least 16 elements, at most the largest int.
  void Grow() {
    constexpr int cMaxCapacity = 0x7FFFFFFF;
    if (capacity_ == cMaxCapacity) RaiseListError("List capacity exhausted", capacity_);
    const std::int64_t wanted = std::max<std::int64_t>(16, std::int64_t(capacity_) + capacity_ / 2);
    SetCapacity(static_cast<int>(std::min<std::int64_t>(wanted, cMaxCapacity)));
  }

  std::unique_ptr<T[]> data_;
  int count_ = 0;
  int capacity_ = 0;
};

// Vertices and normals: glVertexPointer(3, GL_FLOAT, 0, List()) / glNormalPointer.
class TAffineVectorList : public TBaseVectorList<TAffineVector> {
public:
  using TBaseVectorList::Add;
  int Add(float x, float y, float z) { return Add(TAffineVector{x, y, z}); }
};

// Texture coordinates: glTexCoordPointer(2, GL_FLOAT, 0, List()).
class TTexPointList : public TBaseVectorList<TTexPoint> {
public:
  using TBaseVectorList::Add;
  int Add(float s, float t) { return Add(TTexPoint{s, t}); }
};

// Vertex indices: glDrawElements(..., GL_UNSIGNED_INT, List()).
class TIntegerList : public TBaseVectorList<std::int32_t> {};

static_assert(sizeof(std::int32_t) == 4, "indices go to OpenGL as GL_UNSIGNED_INT");

}  // namespace WaterBasin
