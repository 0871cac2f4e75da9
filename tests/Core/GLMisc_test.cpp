/*
 * Checks how a change to a coordinate travels to its owners and how coordinates store, convert and
 * protect their four components. A setter stores the value and then tells the owner: a plain
 * update-able owner passes the signal up its own chain, while a coordinates owner is told which
 * coordinates changed. The recording classes below note these calls, so the tests can compare both
 * their order and their senders. Coordinates without an owner are used where only the stored value
 * matters. The style given at construction decides which setters are accepted and what W becomes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Core/GLMisc.h"

using namespace WaterBasin;

namespace {

// Records every signal it receives, then passes it on as the base class does.
class RecordingComponent : public TGLUpdateAbleComponent {
public:
  // The log is held by reference and shared by several components, so it shows the order across
  // them. It has to be declared before the components and outlive them.
  RecordingComponent(TComponent* owner, std::string name, std::vector<std::string>& log)
      : TGLUpdateAbleComponent(owner), name_(std::move(name)), log_(log) {}
  // Logging comes before the base call, which climbs to the owner. The other way round, the log
  // would list the top component first.
  void SignalChange(TObject* Sender) override {
    senders.push_back(Sender);
    log_.push_back(name_);
    TGLUpdateAbleComponent::SignalChange(Sender);
  }
  std::vector<TObject*> senders;

private:
  std::string name_;
  std::vector<std::string>& log_;
};

// Owns coordinates and counts which of them changed.
class CoordinatesOwner : public TGLCoordinatesUpdateAbleComponent {
public:
  CoordinatesOwner() : TGLCoordinatesUpdateAbleComponent(nullptr) {}
  // Does not call the base class, so the signal ends here and each entry stands for exactly one
  // notification.
  void CoordinatesChanged(TGLCoordinates* Sender) override { changed.push_back(Sender); }
  void SignalChange(TObject*) override { ++plainSignals; }
  std::vector<TGLCoordinates*> changed;
  int plainSignals = 0;
};

// A persistent of no class the chain knows.
class PlainPersistent : public TPersistent {};

TEST(UpdateAbleChain, ChangeClimbsOwnersAndFiresOnChangedLast) {
  std::vector<std::string> log;
  RecordingComponent top(nullptr, "top", log);
  // Made with new and never deleted here, because the owner frees it. A local object would be
  // destroyed twice.
  auto* middle = new RecordingComponent(&top, "middle", log);  // owned by `top`
  TGLUpdateAbleObject holder(middle);
  TGLCoordinates coords(&holder, {1, 2, 3, 1}, cstPoint);
  holder.SetOnChanged([&](TObject* sender) {
    EXPECT_EQ(sender, &holder);
    log.push_back("holder.OnChanged");
  });
  coords.SetOnChanged([&](TObject* sender) {
    EXPECT_EQ(sender, &coords);
    log.push_back("coords.OnChanged");
  });

  // The call goes from coords to holder, middle and top. The OnChanged events fire on the way
  // back, so the holder's comes before that of the coordinates, which started the chain.
  coords.SetX(5.0f);

  const std::vector<std::string> expected = {"middle", "top", "holder.OnChanged",
                                             "coords.OnChanged"};
  EXPECT_EQ(log, expected);
  ASSERT_EQ(middle->senders.size(), 1u);
  // Each link passes itself on as the sender, so top sees middle and not the coordinates where the
  // change began.
  EXPECT_EQ(middle->senders[0], &holder);
  ASSERT_EQ(top.senders.size(), 1u);
  EXPECT_EQ(top.senders[0], middle);
}

TEST(UpdateAbleChain, NoOwnerMeansSilenceEvenForOnChanged) {
  int calls = 0;
  TGLCoordinates coords(nullptr, {0, 0, 0, 0}, cstFree);
  coords.SetOnChanged([&](TObject*) { ++calls; });
  // Three different ways to change the value, none of which may fire the event without an owner.
  // The value itself is still stored, as the last check shows.
  coords.SetVector(1, 2, 3, 4);
  coords.Normalize();
  coords.SetAsVector({1, 1, 1, 1});
  EXPECT_EQ(calls, 0);
  EXPECT_FLOAT_EQ(coords.X(), 1.0f);
}

TEST(UpdateAbleChain, OwnerOfUnknownClassIsNotToldButOnChangedFires) {
  PlainPersistent owner;
  int calls = 0;
  TGLUpdateAbleObject object(&owner);
  object.SetOnChanged([&](TObject*) { ++calls; });
  // The owner is neither an update-able object nor a component, so there is nobody to tell, but
  // having an owner at all is enough for OnChanged to fire.
  object.SignalChange(&object);
  EXPECT_EQ(calls, 1);
}

TEST(UpdateAbleChain, ComponentWithoutUpdateAbleOwnerStopsTheChain) {
  std::vector<std::string> log;
  TComponent plainOwner(nullptr);
  auto* component = new RecordingComponent(&plainOwner, "c", log);
  // The plain owner cannot take the signal, so the log ends after one entry. The null sender is
  // only recorded and passed on.
  component->SignalChange(nullptr);
  EXPECT_EQ(log, std::vector<std::string>{"c"});
}

TEST(Coordinates, CoordinateOwnerLearnsWhichCoordinatesChangedAndNothingElse) {
  CoordinatesOwner owner;
  TGLCoordinates a(&owner, {0, 0, 0, 1}, cstPoint);
  TGLCoordinates b(&owner, {0, 0, 1, 0}, cstVector);
  int onChanged = 0;
  a.SetOnChanged([&](TObject*) { ++onChanged; });

  a.SetPoint(1, 2, 3);
  b.SetVector(0, 1, 0);
  b.SetVector(0, 1, 0);  // the same value again still signals
  a.SetQuiet({9, 9, 9, 1});

  // Compares addresses, in order: one entry for a, two for b and none for SetQuiet. A coordinates
  // owner gets this call in place of the plain signal, and OnChanged stays silent as well.
  EXPECT_EQ(owner.changed, (std::vector<TGLCoordinates*>{&a, &b, &b}));
  EXPECT_EQ(onChanged, 0);
  EXPECT_EQ(owner.plainSignals, 0);
}

struct StyleCase {
  TGLCoordStyle style;
  float expectedW;
};

TEST(Coordinates, SetAsVectorForcesWByStyle) {
  // The input W is 7, which no style forces, so the result shows which rule was applied: 1 for a
  // point, 0 for a vector and 7 left alone for a free one.
  const StyleCase cases[] = {{cstPoint, 1.0f}, {cstVector, 0.0f}, {cstFree, 7.0f}};
  for (const StyleCase& c : cases) {
    CoordinatesOwner owner;
    TGLCoordinates coords(&owner, {0, 0, 0, 0}, c.style);
    coords.SetAsVector({1, 2, 3, 7});
    EXPECT_EQ(coords.AsVector().W, c.expectedW) << "style " << int(c.style);
    EXPECT_EQ(coords.AsAffineVector().Y, 2.0f);
    EXPECT_EQ(owner.changed.size(), 1u);
  }
}

TEST(Coordinates, SettersStoreTheDocumentedW) {
  TGLCoordinates point(nullptr, {0, 0, 0, 0}, cstPoint);
  point.SetPoint(4, 5, 6);
  EXPECT_TRUE(point.Equals({4, 5, 6, 1}));

  // W starts at 0.5, neither 0 nor 1, so that a setter which forced W would be noticed.
  TGLCoordinates vector(nullptr, {0, 0, 0, 0.5f}, cstVector);
  vector.SetX(3.0f);  // the published X leaves W alone
  EXPECT_TRUE(vector.Equals({3, 0, 0, 0.5f}));
  vector.SetVector(1, 2, 3);
  EXPECT_TRUE(vector.Equals({1, 2, 3, 0}));
  // With four arguments the given W is stored even for a vector. The form with three arguments
  // puts 0 there.
  vector.SetVector(1, 2, 3, 4);
  EXPECT_TRUE(vector.Equals({1, 2, 3, 4}));
  vector.SetByIndex(3, 9.0f);  // whatever the style
  EXPECT_EQ(vector.AsVector().W, 9.0f);

  TGLCoordinates4 free(nullptr, {0, 0, 0, 0}, cstFree);
  free.SetW(2.5f);
  EXPECT_EQ(free.W(), 2.5f);
}

TEST(Coordinates, StyleViolationsRaiseAndKeepTheValue) {
  CoordinatesOwner owner;
  TGLCoordinates vector(&owner, {1, 2, 3, 0}, cstVector);
  TGLCoordinates point(&owner, {4, 5, 6, 1}, cstPoint);
  try {
    vector.SetPoint(7, 8, 9);
    FAIL() << "SetPoint on a vector must raise";
  } catch (const EAssertionFailed& e) {
    // The assertion text has to name the unit, so that a failure can be traced to its source.
    EXPECT_NE(std::string(e.what()).find("GLMisc"), std::string::npos) << e.what();
  }
  EXPECT_THROW(point.SetVector(7, 8, 9), EAssertionFailed);
  EXPECT_THROW(point.SetVector(7, 8, 9, 0), EAssertionFailed);
  // The style is checked before anything is stored or signalled, so a refused setter leaves both
  // the value and the owner untouched.
  EXPECT_TRUE(vector.Equals({1, 2, 3, 0}));
  EXPECT_TRUE(point.Equals({4, 5, 6, 1}));
  EXPECT_TRUE(owner.changed.empty());
  // A free coordinate accepts both.
  TGLCoordinates free(nullptr, {}, cstFree);
  free.SetPoint(1, 1, 1);
  free.SetVector(2, 2, 2);
  EXPECT_TRUE(free.Equals({2, 2, 2, 0}));
}

TEST(Coordinates, NormalizeAndLength) {
  CoordinatesOwner owner;
  // The length is the root of 9 + 0 + 16, which is 5. W is 5 on purpose: if it were included, the
  // result would be about 7.07.
  TGLCoordinates c(&owner, {3, 0, 4, 5}, cstFree);
  EXPECT_FLOAT_EQ(c.Length(), 5.0f);
  c.Normalize();
  EXPECT_NEAR(c.X(), 0.6f, 1e-6f);
  EXPECT_NEAR(c.Z(), 0.8f, 1e-6f);
  // Normalizing also sets W to 0, so the 5 does not survive, and the whole change is signalled
  // once.
  EXPECT_EQ(c.AsVector().W, 0.0f);
  EXPECT_EQ(owner.changed.size(), 1u);
}

TEST(Coordinates, AssignCopiesAllFourQuietlyAndRejectsOtherClasses) {
  CoordinatesOwner owner;
  TGLCoordinates source(nullptr, {1, 2, 3, 4}, cstFree);
  TGLCoordinates target(&owner, {0, 0, 0, 1}, cstPoint);
  // W becomes 4 although the target is a point: Assign copies the value as it is, without the
  // correction that SetAsVector makes.
  target.Assign(&source);
  EXPECT_TRUE(target.Equals({1, 2, 3, 4}));
  EXPECT_EQ(target.Style(), cstPoint);  // the style is the receiver's own
  EXPECT_TRUE(owner.changed.empty());

  PlainPersistent other;
  EXPECT_THROW(target.Assign(&other), EConvertError);
}

TEST(Coordinates, StoredFormIsSixteenLittleEndianSingles) {
  CoordinatesOwner owner;
  TGLCoordinates c(&owner, {}, cstPoint);
  const std::uint8_t bytes[16] = {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F};
  c.ReadData(bytes);
  EXPECT_TRUE(c.Equals({2.0f, 0.0f, 1.0f, 1.0f}));
  // Loading stored data does not count as a change, so the owner hears nothing.
  EXPECT_TRUE(owner.changed.empty());

  const auto written = c.WriteData();
  EXPECT_TRUE(std::equal(written.begin(), written.end(), std::begin(bytes)));

  TGLCoordinates4 negative(nullptr, {-1.5f, 0.25f, 1e-3f, -0.0f}, cstFree);
  TGLCoordinates4 back(nullptr, {}, cstFree);
  back.ReadData(negative.WriteData());
  EXPECT_TRUE(back.Equals(negative.AsVector()));
  // Negative zero compares equal to zero, so Equals could not tell whether the sign was lost. Only
  // the sign bit shows that the bytes were kept exactly.
  EXPECT_TRUE(std::signbit(back.W()));
}

TEST(Coordinates, StoredDataOfWrongSizeIsRejected) {
  TGLCoordinates c(nullptr, {1, 2, 3, 1}, cstPoint);
  // Room for three and for five singles. Only the exact size of 16 bytes is accepted, and empty
  // data is refused too.
  const std::uint8_t tooShort[12] = {};
  const std::uint8_t tooLong[20] = {};
  EXPECT_THROW(c.ReadData(tooShort), EReadError);
  EXPECT_THROW(c.ReadData(tooLong), EReadError);
  EXPECT_THROW(c.ReadData({}), EReadError);
  // The size is checked before the first component is written, so a failed read leaves no
  // half-loaded value.
  EXPECT_TRUE(c.Equals({1, 2, 3, 1}));
}

}  // namespace
