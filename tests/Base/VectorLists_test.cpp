// Growable contiguous lists of vectors, texture points and indices.
#include "Base/VectorLists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Framework/SysUtils.h"

using namespace WaterBasin;

namespace {

// Runs `action` and checks it raises an assertion failure that names this unit.
template <typename F>
void ExpectListAssertion(F action, const std::string& what) {
  // Only EAssertionFailed is caught, so any other exception type escapes to gtest and fails the
  // test. Both searches must succeed: the unit path rules out an assertion raised elsewhere, and
  // the text rules out a different check in the same unit.
  try {
    action();
    ADD_FAILURE() << "no exception for " << what;
  } catch (const EAssertionFailed& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("Source/Base/VectorLists"), std::string::npos) << message;
    EXPECT_NE(message.find(what), std::string::npos) << message;
  }
}

}  // namespace

TEST(VectorLists, AddAppendsAndKeepsEveryElementAcrossGrowth) {
  TAffineVectorList list;
  EXPECT_EQ(list.Count(), 0);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(list.Add(float(i), float(-i), float(2 * i)), i);
  // A fatal check, because the loop below indexes up to 999 and would raise on a shorter list.
  ASSERT_EQ(list.Count(), 1000);
  EXPECT_GE(list.Capacity(), 1000);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(list[i].X, float(i));
    EXPECT_EQ(list[i].Y, float(-i));
    EXPECT_EQ(list[i].Z, float(2 * i));
  }
}

TEST(VectorLists, StorageIsTightlyPackedForVertexArrays) {
  // What glVertexPointer(3, GL_FLOAT, 0, ...) and glTexCoordPointer(2, ...) read.
  TAffineVectorList vertices;
  vertices.Add(1, 2, 3);
  vertices.Add(4, 5, 6);
  // Two vectors give 24 bytes. With padding after Z, floats[3] would not be the 4 that starts the
  // second vector.
  float floats[6];
  std::memcpy(floats, vertices.List(), sizeof floats);
  const float expected[6] = {1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(floats[i], expected[i]) << i;

  TTexPointList points;
  points.Add(0.25f, 0.5f);
  points.Add(TTexPoint{0.75f, 1});
  float st[4];
  std::memcpy(st, points.List(), sizeof st);
  EXPECT_EQ(st[0], 0.25f);
  EXPECT_EQ(st[1], 0.5f);
  EXPECT_EQ(st[2], 0.75f);
  EXPECT_EQ(st[3], 1.0f);

  TIntegerList indices;
  indices.Add(7);
  indices.Add(-1);
  std::int32_t ints[2];
  std::memcpy(ints, indices.List(), sizeof ints);
  EXPECT_EQ(ints[0], 7);
  EXPECT_EQ(ints[1], -1);
}

TEST(VectorLists, AddWithinReservedCapacityNeverMovesTheStorage) {
  TAffineVectorList list;
  list.SetCapacity(500);
  // Taken after the reservation, so the later pointer comparison detects a reallocation made by
  // any of the 500 Adds.
  const TAffineVector* storage = list.List();
  ASSERT_NE(storage, nullptr);
  for (int i = 0; i < 500; ++i) list.Add(float(i), 0, 0);
  EXPECT_EQ(list.List(), storage);
  EXPECT_EQ(list.Capacity(), 500);

  // Clearing keeps the storage, so refilling allocates nothing either.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Capacity(), 500);
  for (int i = 0; i < 500; ++i) list.Add(float(-i), 0, 0);
  EXPECT_EQ(list.List(), storage);
  // The first fill left 499 here, so -499 shows that the refill wrote over the kept storage.
  EXPECT_EQ(list[499].X, -499.0f);
}

TEST(VectorLists, AddingAnElementOfTheListItselfWhileGrowing) {
  TIntegerList list;
  // 42 differs from the filler value 1, so reading the argument from the wrong slot or from
  // released storage is likely to show up below.
  list.Add(42);
  while (list.Count() < list.Capacity()) list.Add(1);
  // The list is full: this Add moves the storage that the argument refers to.
  list.Add(list[0]);
  EXPECT_EQ(list[list.Count() - 1], 42);
}

TEST(VectorLists, SetCountZeroFillsNewElementsAndKeepsOldOnes) {
  TAffineVectorList normals;
  normals.Add(1, 2, 3);
  normals.SetCount(4);
  ASSERT_EQ(normals.Count(), 4);
  EXPECT_EQ(normals[0].Z, 3.0f);
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(normals[i].X == 0 && normals[i].Y == 0 && normals[i].Z == 0) << i;

  // Shrinking then growing again must not bring back the old values.
  normals[3] = {9, 9, 9};
  // Slot 3 holds 9 when the count drops to 1. Growing back to 4 must zero slots 1 to 3 again,
  // while slot 0, which never left the list, keeps its 1.
  normals.SetCount(1);
  normals.SetCount(4);
  EXPECT_EQ(normals[3].X, 0.0f);
  EXPECT_EQ(normals[0].X, 1.0f);
}

TEST(VectorLists, SetCapacityBelowCountDropsTheTail) {
  TIntegerList list;
  // The values 0 to 9 equal their indices, so after the cut to four elements list[3] must still be
  // 3.
  for (int i = 0; i < 10; ++i) list.Add(i);
  list.SetCapacity(4);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list[3], 3);
  list.SetCapacity(0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.List(), nullptr);
  list.Add(5);  // usable again after releasing the storage
  EXPECT_EQ(list[0], 5);
}

TEST(VectorLists, BadIndicesAndSizesRaiseAssertions) {
  TTexPointList list;
  list.Add(1, 2);
  list.Add(3, 4);
  const TTexPointList& constList = list;
  // With two elements, 2 is the first index past the end, -1 lies below the range and 1000 is far
  // beyond it.
  for (int index : {2, -1, 1000}) {
    ExpectListAssertion([&] { (void)list[index]; }, "List index out of bounds (" + std::to_string(index) + ")");
    // The const overload has its own bounds check to prove; here only the start of the message is
    // compared.
    ExpectListAssertion([&] { (void)constList[index]; }, "List index out of bounds");
  }
  ExpectListAssertion([&] { list.SetCount(-1); }, "Invalid list count");
  ExpectListAssertion([&] { list.SetCapacity(-5); }, "Invalid list capacity");
  EXPECT_EQ(list.Count(), 2);  // a rejected call changes nothing
  EXPECT_EQ(list[1].T, 4.0f);

  TIntegerList empty;
  ExpectListAssertion([&] { (void)empty[0]; }, "List index out of bounds (0)");
}

TEST(VectorLists, CopiesAreDeepAndMovesTransferTheStorage) {
  TAffineVectorList a;
  a.Add(1, 1, 1);
  a.Add(2, 2, 2);
  TAffineVectorList copy = a;
  // Writing through the copy would change a[0] as well if the two lists shared storage.
  copy[0].X = 100;
  EXPECT_EQ(a[0].X, 1.0f);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy[1].Y, 2.0f);

  TAffineVectorList assigned;
  assigned.Add(7, 7, 7);
  assigned = a;
  EXPECT_EQ(assigned.Count(), 2);
  EXPECT_EQ(assigned[0].X, 1.0f);

  // Remembered before the move, since the moved-from list no longer gives this pointer.
  const TAffineVector* storage = a.List();
  TAffineVectorList moved = std::move(a);
  EXPECT_EQ(moved.List(), storage);
  EXPECT_EQ(moved.Count(), 2);
  EXPECT_EQ(a.Count(), 0);  // NOLINT(bugprone-use-after-move): a moved-from list is empty
  EXPECT_EQ(a.Capacity(), 0);
}

TEST(VectorLists, IterationCoversCountNotCapacityAfterMoves) {
  // As a mesh keeps its strips: index lists moved into an owning container.
  std::vector<TIntegerList> strips;
  for (int s = 0; s < 3; ++s) {
    TIntegerList strip;
    for (int i = 0; i < 4; ++i) strip.Add(s * 10 + i);
    strips.push_back(std::move(strip));
  }
  int sum = 0;
  for (const TIntegerList& strip : strips)
    for (std::int32_t index : strip) sum += index;
  // The strips hold 0 to 3, 10 to 13 and 20 to 23, which sum to 6 + 46 + 86 = 138. Visiting spare
  // capacity beyond the count could add stray values to this.
  EXPECT_EQ(sum, (0 + 10 + 20) * 4 + 3 * 6);
}
