/*
 * Exercises the scene object tree without drawing anything: objects are linked, moved, turned,
 * copied and freed, and the effects are read back from them and from a recording scene. A change
 * marks a matrix or the structure as pending, a getter such as ModelMatrix rebuilds what it needs,
 * and the change reaches the scene as a SignalChange call that the recording scene stores. A
 * matrix that is already pending signals nothing more, so tests that count signals of a move or a
 * turn build the matrix first and then clear the list. In the fixture a form owns the objects and
 * is destroyed before the scene, so no test has to free what NewObject returns.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SceneGraph.h"
#include "ValuePrinters.h"

using namespace WaterBasin;

namespace {

// An absolute tolerance for results that went through trigonometry or a normalization. Checks that
// expect a value to be taken over unchanged pass 0.0f instead, and those that go through a matrix
// inversion pass 1e-4f.
constexpr float cEps = 1e-5f;

// Stands in for the scene component: records what the object tree asks of its scene.
class RecordingScene : public TGLSceneHost {
public:
  // The scene has no owner because it is a local, a fixture member or deleted by the test itself;
  // an owning component would free it a second time.
  RecordingScene() : TGLSceneHost(nullptr) {}
  // Only the object handed over is stored, not its descendants, so a test can tell one call for a
  // whole subtree from a call for each object.
  void RegisterLightsOf(TGLBaseSceneObject* obj) override { registered.push_back(obj); }
  void UnregisterLightsOf(TGLBaseSceneObject* obj) override { unregistered.push_back(obj); }
  void BeginUpdate() override { ++updateCount; }
  // Closing the outermost bracket sends a single signal with the scene itself as sender. What
  // objects signalled inside the bracket is dropped, not replayed: nested brackets count 1, 2, 1,
  // 0 and only the step to 0 signals.
  void EndUpdate() override {
    if (--updateCount == 0) SignalChange(this);
  }
  // EndUpdate lowers the count before it calls this, so its own signal passes the check while
  // those raised inside the bracket do not.
  void SignalChange(TObject* Sender) override {
    if (updateCount == 0) signals.push_back(Sender);
  }
  // Counting by sender keeps the signals of other objects, or of the scene's own bracket, out of
  // an expectation about one object.
  int SignalsFrom(const TObject* sender) const {
    return static_cast<int>(std::count(signals.begin(), signals.end(), sender));
  }

  // Senders in order of arrival with repeats kept, so both the number and the order of signals can
  // be checked.
  std::vector<TObject*> signals;
  std::vector<TGLBaseSceneObject*> registered;
  std::vector<TGLBaseSceneObject*> unregistered;
  // Depth of the open brackets; signals are recorded only while it is 0.
  int updateCount = 0;
};

// Writes its name into a shared log when it is destroyed.
class LoggedObject : public TGLSceneObject {
public:
  // The log is kept by reference and written to in the destructor, so it has to be declared before
  // the objects and outlive them.
  LoggedObject(TComponent* owner, std::string name, std::vector<std::string>& log,
               bool camera = false)
      : TGLSceneObject(owner), name_(std::move(name)), log_(log), camera_(camera) {}
  // A derived destructor body runs before that of its base, so an object logs itself before the
  // base class starts on its children.
  ~LoggedObject() override { log_.push_back(name_); }
  // Lets a plain object pass for a camera, which is what the order of freeing depends on.
  bool IsCamera() const override { return camera_; }

private:
  std::string name_;
  std::vector<std::string>& log_;
  bool camera_;
};

// A scene with its object root, and a form that owns the objects of a test.
class SceneFixture : public ::testing::Test {
protected:
  // The root gets the scene as its owner and is freed with it, so the fixture never deletes it. It
  // is declared after the scene, which is therefore already constructed when its address is passed
  // on.
  SceneFixture() : root(new TGLSceneRootObject(&scene)) {}

  // The result has no parent and no scene yet; a test links it where it needs it. The form owns
  // it, so it is freed even when a call that should have taken it throws.
  TGLSceneObject* NewObject(float x = 0, float y = 0, float z = 0) {
    auto* obj = new TGLSceneObject(&form);
    obj->Position()->SetPoint(x, y, z);
    return obj;
  }

  // Members are destroyed in reverse order. The form must free its objects while the root and the
  // scene still exist, because an object that leaves the tree takes itself out of its parent and
  // tells the scene.
  RecordingScene scene;   // destroyed last
  TComponent form{nullptr};  // owns the objects; destroyed first
  TGLSceneRootObject* root;  // owned by the scene
};

// W is compared too, so a point with W 1 does not match a vector with W 0 even if X, Y and Z
// agree. The expectations are not fatal, so one run reports each component that is off.
void ExpectVectorNear(const TVector4f& actual, const TVector4f& expected, float eps = cEps) {
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(actual[i], expected[i], eps) << "component " << i << " of (" << actual.X << ", "
                                              << actual.Y << ", " << actual.Z << ", " << actual.W
                                              << ")";
}

void ExpectMatrixNear(const TMatrix& actual, const TMatrix& expected, float eps = cEps) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[r][c], expected[r][c], eps) << r << "," << c;
}

// Checks both lengths against 1 and the dot product against 0. It says nothing about where the two
// axes point, so tests compare that separately.
void ExpectOrthonormal(const TGLBaseSceneObject& obj) {
  EXPECT_NEAR(obj.Direction()->Length(), 1.0f, cEps);
  EXPECT_NEAR(obj.Up()->Length(), 1.0f, cEps);
  EXPECT_NEAR(Vec3Dot(obj.Direction()->AsVector(), obj.Up()->AsVector()), 0.0f, cEps);
}

// ---------------------------------------------------------------------------------------
// Tree

TEST_F(SceneFixture, AddChildJoinsTheSceneWithItsSubtree) {
  TGLSceneObject* parent = NewObject();
  TGLSceneObject* child = NewObject();
  // Linked while both are detached: there is no scene to take over yet, and it has to reach the
  // child later through its parent.
  parent->AddChild(child);
  EXPECT_EQ(child->Scene(), nullptr);

  root->AddChild(parent);
  EXPECT_EQ(parent->Parent(), root);
  EXPECT_EQ(parent->Scene(), &scene);
  EXPECT_EQ(child->Scene(), &scene);
  // One registration for the top of the subtree is enough; the child must not appear as a second
  // entry.
  EXPECT_EQ(scene.registered, std::vector<TGLBaseSceneObject*>{parent});
  EXPECT_EQ(root->ChildCount(), 1);
  EXPECT_EQ(root->Child(0), parent);
  EXPECT_EQ(parent->IndexInParent(), 0);
  // The root has no parent whose list could hold it, hence -1 rather than 0.
  EXPECT_EQ(root->IndexInParent(), -1);
}

// Before a child list exists, Child answers with null for the valid-looking index 0 as well as for
// 1 and -1. Once the list has been created the same call checks its range, as the next test shows.
TEST_F(SceneFixture, ChildOfAnObjectThatNeverHadChildrenIsNil) {
  TGLSceneObject* leaf = NewObject();
  for (const int index : {0, 1, -1}) EXPECT_EQ(leaf->Child(index), nullptr) << index;
  EXPECT_EQ(root->Child(0), nullptr);
}

TEST_F(SceneFixture, ChildIndexOutOfRangeRaisesOnceAChildListExists) {
  TGLSceneObject* parent = NewObject();
  TGLSceneObject* only = NewObject();
  parent->AddChild(only);
  for (const int index : {1, -1}) EXPECT_THROW(parent->Child(index), EAssertionFailed) << index;
  // With one child, 0 and 1 are the positions to insert at, so 3 is refused. The count of 1
  // afterwards shows that the refused call left the list alone.
  EXPECT_THROW(parent->InsertChild(3, NewObject()), EAssertionFailed);
  EXPECT_EQ(parent->ChildCount(), 1);
  // The list stays once created: emptied again, it still answers out of range.
  parent->RemoveChild(only, false);
  EXPECT_THROW(parent->Child(0), EAssertionFailed);
}

TEST_F(SceneFixture, AnObjectCannotBeAddedUnderItself) {
  TGLSceneObject* a = NewObject();
  TGLSceneObject* b = NewObject();
  a->AddChild(b);
  // b already sits below a, so this would close a cycle in the tree; adding a to itself is the
  // shortest such cycle.
  EXPECT_THROW(b->AddChild(a), EAssertionFailed);
  EXPECT_THROW(a->AddChild(a), EAssertionFailed);
  EXPECT_THROW(b->InsertChild(0, a), EAssertionFailed);
  EXPECT_THROW(a->AddChild(nullptr), EAssertionFailed);
  // The refused calls must not have moved anything halfway: both parent links are as they were
  // before.
  EXPECT_EQ(b->Parent(), a);
  EXPECT_EQ(a->Parent(), nullptr);
}

TEST_F(SceneFixture, AddingAChildOfAnotherParentMovesIt) {
  TGLSceneObject* first = NewObject();
  TGLSceneObject* second = NewObject();
  TGLSceneObject* child = NewObject();
  first->AddChild(child);
  // The child has to leave its first parent on the way. A parent frees its children, so an object
  // left in two lists would be freed twice.
  second->AddChild(child);
  EXPECT_EQ(first->ChildCount(), 0);
  EXPECT_EQ(second->ChildCount(), 1);
  EXPECT_EQ(child->Parent(), second);
}

TEST_F(SceneFixture, InsertChildPlacesAndLeavesThePreviousParent) {
  TGLSceneObject* a = NewObject();
  TGLSceneObject* b = NewObject();
  TGLSceneObject* c = NewObject();
  TGLSceneObject* other = NewObject();
  root->AddChild(a);
  root->AddChild(b);
  other->AddChild(c);
  // The index counts in the new parent's list: a, b becomes a, c, b.
  root->InsertChild(1, c);
  EXPECT_EQ(other->ChildCount(), 0);
  ASSERT_EQ(root->ChildCount(), 3);
  EXPECT_EQ(root->Child(0), a);
  EXPECT_EQ(root->Child(1), c);
  EXPECT_EQ(root->Child(2), b);
  EXPECT_EQ(c->Scene(), &scene);
  // The former parent was outside the scene, so this move is what first brings c in, and it must
  // be registered like any added child.
  EXPECT_EQ(scene.registered.back(), c);
}

TEST_F(SceneFixture, RemoveChildKeepingChildrenMovesThemInOrderAndSignalsOnce) {
  TGLSceneObject* parent = NewObject();
  TGLSceneObject* middle = NewObject();
  TGLSceneObject* other = NewObject();
  root->AddChild(parent);
  // This child goes in first so that the ones moved up later land behind it at indices 1 to 3,
  // which shows that they are appended and not put at the front.
  parent->AddChild(other);
  parent->AddChild(middle);
  std::vector<TGLSceneObject*> kids;
  for (int i = 0; i < 3; ++i) {
    kids.push_back(NewObject(float(i), 0, 0));
    middle->AddChild(kids.back());
  }
  // Building the tree has already signalled; from here on only the removal counts.
  scene.signals.clear();

  parent->RemoveChild(middle, true);

  EXPECT_EQ(middle->Parent(), nullptr);
  EXPECT_EQ(middle->ChildCount(), 0);
  ASSERT_EQ(parent->ChildCount(), 4);
  EXPECT_EQ(parent->Child(0), other);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(parent->Child(i + 1), kids[static_cast<size_t>(i)]);
    EXPECT_EQ(kids[static_cast<size_t>(i)]->Parent(), parent);
  }
  // Three children move up and one object leaves, but the parent reports all of it as a single
  // change.
  EXPECT_EQ(scene.SignalsFrom(parent), 1);
  EXPECT_EQ(std::count(scene.unregistered.begin(), scene.unregistered.end(), middle), 1);
}

TEST_F(SceneFixture, RemoveChildWithoutKeepingTakesTheSubtreeAlong) {
  TGLSceneObject* parent = NewObject();
  TGLSceneObject* child = NewObject();
  TGLSceneObject* grandchild = NewObject();
  root->AddChild(parent);
  parent->AddChild(child);
  child->AddChild(grandchild);
  scene.signals.clear();

  // With false the removed object keeps its own children, so the grandchild leaves the scene's
  // tree together with it.
  parent->RemoveChild(child, false);
  EXPECT_EQ(parent->ChildCount(), 0);
  EXPECT_EQ(child->ChildCount(), 1);
  EXPECT_EQ(grandchild->Parent(), child);
  EXPECT_EQ(scene.SignalsFrom(parent), 1);

  // Removing an object that is not a child changes nothing.
  TGLSceneObject* stranger = NewObject();
  // The stranger hangs below an object that the parent no longer holds, so it is not in the
  // parent's list when the next call looks for it.
  child->AddChild(stranger);
  parent->RemoveChild(stranger, false);
  EXPECT_EQ(stranger->Parent(), child);
}

TEST_F(SceneFixture, RemoveChildGivesUpPlatformOwnershipOfTheParent) {
  TGLSceneObject* parent = NewObject();
  auto* child = new TGLSceneObject(parent);  // owned by the parent as a component
  parent->AddChild(child);
  ASSERT_EQ(child->Owner(), parent);
  // Owning a component and being its parent in the tree are separate links. If the parent stayed
  // the owner, it would later free an object that is no longer its child.
  parent->RemoveChild(child, false);
  EXPECT_EQ(child->Owner(), nullptr);
  EXPECT_EQ(parent->ComponentCount(), 0);
  form.InsertComponent(child);  // let the form free it
}

TEST_F(SceneFixture, MoveToAndMoveToIndex) {
  TGLSceneObject* a = NewObject();
  TGLSceneObject* b = NewObject();
  TGLSceneObject* c = NewObject();
  root->AddChild(a);
  root->AddChild(b);
  root->AddChild(c);

  scene.signals.clear();
  // The last index is 2, so 10 is taken as 2 and a, b, c becomes b, c, a.
  a->MoveToIndex(10);  // clamped to the last index
  EXPECT_EQ(root->Child(2), a);
  EXPECT_EQ(root->Child(0), b);
  // The total is checked instead of a count by sender, because the one signal left comes from the
  // scene's EndUpdate and not from the moved object.
  EXPECT_EQ(scene.signals.size(), 1u);  // the scene's update bracket collapses them

  scene.signals.clear();
  a->MoveToIndex(2);  // already there
  EXPECT_TRUE(scene.signals.empty());

  c->MoveTo(b);
  EXPECT_EQ(c->Parent(), b);
  EXPECT_EQ(c->Scene(), &scene);
  // Moving to no parent also clears the scene. That differs from a plain RemoveChild, after which
  // the object still remembers its scene.
  c->MoveTo(nullptr);
  EXPECT_EQ(c->Parent(), nullptr);
  EXPECT_EQ(c->Scene(), nullptr);
  c->MoveToIndex(0);  // no parent: nothing
  EXPECT_EQ(c->Parent(), nullptr);
}

TEST_F(SceneFixture, NewChildUsesThePlatformOwner) {
  TGLSceneObject* parent = NewObject();
  // The new child takes over the parent's owner, not the parent itself, so the form frees it like
  // any other object here.
  auto* last = parent->NewChild<TGLSceneObject>();
  // Created second but placed in front, and of another class, so both the position and the
  // requested type can be checked.
  auto* first = parent->NewChildFirst<TGLImmaterialSceneObject>();
  EXPECT_EQ(last->Owner(), &form);
  EXPECT_EQ(first->Owner(), &form);
  EXPECT_EQ(parent->Child(0), first);
  EXPECT_EQ(parent->Child(1), last);
}

TEST(SceneObjectLifetime, FreeingAParentFreesChildrenCamerasFirst) {
  std::vector<std::string> log;
  auto* parent = new LoggedObject(nullptr, "parent", log);
  auto* a = new LoggedObject(nullptr, "a", log);
  auto* cam1 = new LoggedObject(nullptr, "cam1", log, true);
  auto* b = new LoggedObject(nullptr, "b", log);
  auto* cam2 = new LoggedObject(nullptr, "cam2", log, true);
  auto* c = new LoggedObject(nullptr, "c", log);
  parent->AddChild(a);
  parent->AddChild(cam1);
  parent->AddChild(b);
  b->AddChild(cam2);
  b->AddChild(c);

  TComponent::Free(parent);

  // A fatal check, because the iterator arithmetic below would run past the end of a shorter log.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0], "parent");  // its own destructor body runs before the base frees the tree
  const std::vector<std::string> cameras(log.begin() + 1, log.begin() + 3);
  // Cameras go before the other descendants at whatever depth they sit: cam2 is a child of b and
  // still precedes a and c.
  EXPECT_EQ(cameras, (std::vector<std::string>{"cam2", "cam1"}));
  const std::vector<std::string> children(log.begin() + 3, log.end());
  // The order among the objects that are not cameras is left open on purpose; only their presence
  // after the cameras counts.
  EXPECT_THAT(children, ::testing::UnorderedElementsAre("a", "b", "c"));
}

TEST_F(SceneFixture, FreeingAChildLeavesItsParent) {
  TGLSceneObject* parent = NewObject();
  TGLSceneObject* child = NewObject();
  root->AddChild(parent);
  parent->AddChild(child);
  scene.signals.clear();
  // Freed directly and not through its parent, the child has to take itself out of the parent's
  // list, or a dangling pointer would stay there.
  TComponent::Free(child);
  EXPECT_EQ(parent->ChildCount(), 0);
  EXPECT_EQ(scene.SignalsFrom(parent), 1);
  // The form's list has shrunk as well and holds only the parent, so the child is not freed again
  // when the form goes.
  EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(SceneObjectLifetime, DetachedObjectForgetsAFreedScene) {
  TComponent form(nullptr);
  // On the heap, because here the scene must die before the object, the reverse of the fixture's
  // order.
  auto* scene = new RecordingScene();
  auto* root = new TGLSceneRootObject(scene);
  auto* obj = new TGLSceneObject(&form);
  root->AddChild(obj);
  root->RemoveChild(obj, false);
  ASSERT_EQ(obj->Scene(), scene);  // a plain removal keeps the scene
  delete scene;                    // frees its root too
  // The object is in no tree any more, so it cannot hear of the scene's end through a parent; its
  // scene pointer must be cleared all the same.
  EXPECT_EQ(obj->Scene(), nullptr);
  obj->SetVisible(false);  // must not reach the freed scene
  EXPECT_FALSE(obj->Visible());
}

TEST(SceneRootObject, OnlyASceneCanOwnARoot) {
  TComponent form(nullptr);
  EXPECT_THROW(TGLSceneRootObject{&form}, EAssertionFailed);
  EXPECT_THROW(TGLSceneRootObject{nullptr}, EAssertionFailed);
  // A constructor that throws must not stay listed with the owner, which would later free an
  // object that never came to be.
  EXPECT_EQ(form.ComponentCount(), 0);

  RecordingScene scene;
  auto* root = new TGLSceneRootObject(&scene);
  EXPECT_EQ(root->Scene(), &scene);
  EXPECT_TRUE(root->ObjectStyle().Contains(sfDirectDraw));
}

// ---------------------------------------------------------------------------------------
// Matrices

TEST_F(SceneFixture, FreshObjectHasEverythingPendingAndAnIdentityModel) {
  // No owner, as a component must not free an object that lives on the stack.
  TGLSceneObject fresh(nullptr);
  EXPECT_EQ(fresh.PendingChanges(),
            (TSceneObjectChanges{ckModelMatrix, ckWorldMatrix, ckInverseWorldMatrix, ckStructure}));
  ExpectMatrixNear(fresh.ModelMatrix(), IdentityHmgMatrix, 0.0f);
  // Reading the model matrix clears that one flag only; the structure stays pending until
  // ClearStructureFlag.
  EXPECT_FALSE(fresh.PendingChanges().Contains(ckModelMatrix));
  EXPECT_TRUE(fresh.PendingChanges().Contains(ckStructure));
}

TEST_F(SceneFixture, ModelMatrixRowsComeFromOrientationScaleAndPosition) {
  TGLSceneObject* obj = NewObject(1, 2, 3);
  obj->Direction()->SetVector(1, 0, 0);  // Up stays (0, 1, 0)
  obj->Scale()->SetVector(2, 3, 4);
  // The rows are right, up and direction, each times its own scale, then the position. Scale X 2
  // turns right (0, 0, -1) into (0, 0, -2), scale Y 3 turns up into (0, 3, 0), and scale Z 4 turns
  // direction (1, 0, 0) into (4, 0, 0).
  const TMatrix& m = obj->ModelMatrix();
  // Right = Up x Direction = (0, 0, -1).
  ExpectVectorNear(m[0], {0, 0, -2, 0});
  ExpectVectorNear(m[1], {0, 3, 0, 0});
  ExpectVectorNear(m[2], {4, 0, 0, 0});
  ExpectVectorNear(m[3], {1, 2, 3, 1});
  // The scale of 2 from row 0 must not show here: the right and left vectors are unit axes.
  ExpectVectorNear(obj->RightVector(), {0, 0, -1, 0});
  ExpectVectorNear(obj->LeftVector(), {0, 0, 1, 0});
}

TEST_F(SceneFixture, ParentMoveDirtiesOnlyDescendantWorldMatrices) {
  TGLSceneObject* parent = NewObject(1, 0, 0);
  TGLSceneObject* child = NewObject(0, 2, 0);
  TGLSceneObject* grandchild = NewObject(0, 0, 3);
  TGLSceneObject* sibling = NewObject(5, 5, 5);
  root->AddChild(parent);
  root->AddChild(sibling);
  parent->AddChild(child);
  child->AddChild(grandchild);
  // Without turns or scales the world position is the sum of the three offsets. Asking for it also
  // builds the matrices of the chain, so the flags are clear before the parent moves.
  ExpectVectorNear(grandchild->WorldPosition(), {1, 2, 3, 1});
  (void)grandchild->InverseWorldMatrix();
  (void)sibling->WorldMatrix();
  EXPECT_FALSE(grandchild->PendingChanges().Contains(ckWorldMatrix));
  EXPECT_FALSE(grandchild->PendingChanges().Contains(ckInverseWorldMatrix));

  parent->Position()->SetPoint(10, 0, 0);

  EXPECT_TRUE(parent->PendingChanges().Contains(ckModelMatrix));
  for (TGLBaseSceneObject* obj : {static_cast<TGLBaseSceneObject*>(child), static_cast<TGLBaseSceneObject*>(grandchild)}) {
    // A model matrix is relative to the parent, so moving the parent leaves it valid; only the two
    // world matrices below go stale.
    EXPECT_FALSE(obj->PendingChanges().Contains(ckModelMatrix));
    EXPECT_TRUE(obj->PendingChanges().Contains(ckWorldMatrix));
    EXPECT_TRUE(obj->PendingChanges().Contains(ckInverseWorldMatrix));
  }
  // The sibling's world matrix was built above, so a clear flag here means that the move did not
  // spread sideways.
  EXPECT_FALSE(sibling->PendingChanges().Contains(ckWorldMatrix));

  // Asking the grandchild recomputes the chain above it.
  ExpectVectorNear(grandchild->WorldPosition(), {10, 2, 3, 1});
  EXPECT_FALSE(parent->PendingChanges().Contains(ckModelMatrix));
  EXPECT_FALSE(parent->PendingChanges().Contains(ckWorldMatrix));
  EXPECT_FALSE(child->PendingChanges().Contains(ckWorldMatrix));
  ExpectVectorNear(grandchild->WorldToLocal({10, 2, 3, 1}), {0, 0, 0, 1});
}

TEST_F(SceneFixture, WorldMatrixIsTheChainOfModelMatrices) {
  TGLSceneObject* parent = NewObject(1, 2, 3);
  parent->SetTurnAngle(30);
  parent->Scale()->SetVector(2, 1, 0.5f);
  TGLSceneObject* child = NewObject(0, 1, 0);
  child->SetPitchAngle(45);
  TGLSceneObject* grandchild = NewObject(4, 0, 0);
  grandchild->SetRollAngle(-60);
  root->AddChild(parent);
  parent->AddChild(child);
  child->AddChild(grandchild);

  // Row vectors pass through the grandchild's matrix first and the parent's last, so the child
  // stands on the left. The turns and unequal scales in the chain make the products depend on
  // order, and a swapped one would fail.
  const TMatrix expected = MatMultiply(
      MatMultiply(grandchild->ModelMatrix(), child->ModelMatrix()), parent->ModelMatrix());
  ExpectMatrixNear(grandchild->WorldMatrix(), expected);
  // Non-uniform scale above: the general inversion path.
  ExpectMatrixNear(MatMultiply(grandchild->WorldMatrix(), grandchild->InverseWorldMatrix()),
                   IdentityHmgMatrix, 1e-4f);
  // W is 1, so the translations take part in the way out and back.
  const TVector4f local{0.3f, -2, 7, 1};
  ExpectVectorNear(grandchild->WorldToLocal(grandchild->LocalToWorld(local)), local, 1e-4f);
}

// The root's 1 in X is missing from the world position (0, 2, 0), yet the inverse takes it off:
// the world origin becomes (-1, -2, 0), that is 0 - 1 in X and 0 - 2 in Y.
TEST_F(SceneFixture, RootParentIsSkippedInWorldButNotInInverse) {
  root->Position()->SetPoint(1, 0, 0);
  TGLSceneObject* obj = NewObject(0, 2, 0);
  root->AddChild(obj);
  // Compared exactly, because right under the root the model matrix serves as the world matrix
  // without a multiplication.
  ExpectMatrixNear(obj->WorldMatrix(), obj->ModelMatrix(), 0.0f);
  ExpectVectorNear(obj->WorldPosition(), {0, 2, 0, 1});
  // Unit scale: the inverse multiplies the root's inverse, which undoes its translation.
  ExpectVectorNear(obj->WorldToLocal({0, 0, 0, 1}), {-1, -2, 0, 1});
}

TEST_F(SceneFixture, JoiningOrLeavingAParentInvalidatesTheWorldMatrix) {
  TGLSceneObject* parent = NewObject(5, 0, 0);  // model matrix still pending
  TGLSceneObject* child = NewObject(0, 1, 0);
  ExpectVectorNear(child->WorldPosition(), {0, 1, 0, 1});  // computed while detached
  // The parent's matrix is pending already and will announce nothing, so the join itself has to
  // mark the child's world matrix stale. Otherwise the position computed while detached would be
  // returned again.
  parent->AddChild(child);
  ExpectVectorNear(child->WorldPosition(), {5, 1, 0, 1});
  parent->RemoveChild(child, false);
  ExpectVectorNear(child->WorldPosition(), {0, 1, 0, 1});
  ExpectVectorNear(child->WorldToLocal({0, 1, 0, 1}), {0, 0, 0, 1});
}

TEST_F(SceneFixture, SetFromMatrixReproducesAnotherObjectsModel) {
  TGLSceneObject* source = NewObject(3, -1, 2);
  source->SetTurnAngle(40);
  source->SetPitchAngle(-20);
  source->Scale()->SetVector(2, 3, 0.5f);
  TGLSceneObject* target = NewObject();
  // Only the matrix is handed over, so position, unit axes and scale have to be split out of it
  // again; the checks below look at the rebuilt matrix, the scale and the axes separately.
  target->SetFromMatrix(source->ModelMatrix());
  ExpectMatrixNear(target->ModelMatrix(), source->ModelMatrix(), 1e-5f);
  ExpectVectorNear(target->Scale()->AsVector(), {2, 3, 0.5f, 0});
  ExpectOrthonormal(*target);
}

TEST_F(SceneFixture, BoundingRadiusRayHitAndContainsPoint) {
  TGLSceneObject* obj = NewObject(0, 0, 0);
  obj->Scale()->SetVector(2, 2, 2);
  root->AddChild(obj);
  // The unscaled box reaches 0.5 from the centre on each axis. A scale of 2 makes that 1, and the
  // distance to a corner is sqrt(1 + 1 + 1).
  EXPECT_NEAR(obj->BoundingRadius(), std::sqrt(3.0f), cEps);

  TVector4f hit, normal;
  // The ray is tested against the bounding sphere and not the box, so it hits at X = -1.732 and
  // not at -1. The second ray further down runs 5 off the axis and misses.
  ASSERT_TRUE(obj->RayHit({-10, 0, 0, 1}, {1, 0, 0, 0}, &hit, &normal));
  ExpectVectorNear(hit, {-std::sqrt(3.0f), 0, 0, 1}, 1e-4f);
  ExpectVectorNear(normal, {-1, 0, 0, 0}, 1e-4f);
  EXPECT_TRUE(obj->RayHit({-10, 0, 0, 1}, {1, 0, 0, 0}));  // results not requested
  EXPECT_FALSE(obj->RayHit({-10, 5, 0, 1}, {1, 0, 0, 0}, &hit, &normal));

  EXPECT_TRUE(obj->ContainsPoint({0.9f, -0.9f, 0.5f, 1}));
  // ContainsPoint uses the scaled box: 1.1 is outside its half size of 1 although it lies well
  // within the sphere's 1.732.
  EXPECT_FALSE(obj->ContainsPoint({1.1f, 0, 0, 1}));
  EXPECT_NEAR(obj->SquaredDistanceTo({3, 4, 0, 1}), 25.0f, 1e-4f);
}

// In the parent's frame its own box covers -0.5 to 0.5 in X and the child's 2.5 to 3.5, so
// together they span -0.5 to 3.5. Y and Z do not grow, because the child is shifted in X only.
TEST_F(SceneFixture, HierarchicalBoxCoversChildrenInParentFrame) {
  TGLSceneObject* parent = NewObject();
  TGLSceneObject* child = NewObject(3, 0, 0);
  parent->AddChild(child);
  TAffineVector min, max;
  parent->HierarchicalBoundingBox(min, max);
  EXPECT_NEAR(min.X, -0.5f, cEps);
  EXPECT_NEAR(max.X, 3.5f, cEps);
  EXPECT_NEAR(min.Y, -0.5f, cEps);
  EXPECT_NEAR(max.Z, 0.5f, cEps);
}

// ---------------------------------------------------------------------------------------
// Re-orthogonalization and angles

struct ReorthoCase {
  const char* name;
  bool setDirection;  // else Up
  // The first two are the axes before the step; value is then written to the one that setDirection
  // selects.
  TVector4f startDirection, startUp, value;
  TVector4f expectedDirection, expectedUp;
};

TEST_F(SceneFixture, DirectionAndUpStayUnitAndOrthogonal) {
  // For the tilted case, (0, 1, 1) becomes (0, 0.7071, 0.7071). Taking its share out of the old up
  // leaves (0, 0.5, -0.5), which normalizes to (0, 0.7071, -0.7071). In the parallel cases nothing
  // would be left of the other axis, so a substitute is expected.
  const ReorthoCase cases[] = {
      {"direction parallel to up", true, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 1, 0, 0},
       {0, 1, 0, 0}, {0, 0, -1, 0}},
      {"direction sideways keeps up", true, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0},
       {1, 0, 0, 0}, {0, 1, 0, 0}},
      {"direction is normalized", true, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 2, 0},
       {0, 0, 1, 0}, {0, 1, 0, 0}},
      {"direction tilted re-aims up", true, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 1, 1, 0},
       {0, 0.70710677f, 0.70710677f, 0}, {0, 0.70710677f, -0.70710677f, 0}},
      {"up parallel to direction and Z", false, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 3, 0},
       {1, 0, 0, 0}, {0, 0, 1, 0}},
      {"zero direction falls back to Z", true, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0},
       {0, 0, 1, 0}, {0, 1, 0, 0}},
      {"zero up falls back to Y", false, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 0},
       {0, 0, 1, 0}, {0, 1, 0, 0}},
  };
  for (const ReorthoCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGLSceneObject obj(nullptr);
    // The start pair is put in quietly, so that it stands exactly as the table has it and only the
    // later SetVector triggers the re-aiming.
    obj.Direction()->SetQuiet(c.startDirection);
    obj.Up()->SetQuiet(c.startUp);
    (void)obj.ModelMatrix();
    // Through the coordinate itself, so that zero vectors arrive as well.
    TGLCoordinates* target = c.setDirection ? obj.Direction() : obj.Up();
    target->SetVector(c.value.X, c.value.Y, c.value.Z);
    ExpectVectorNear(obj.Direction()->AsVector(), c.expectedDirection);
    ExpectVectorNear(obj.Up()->AsVector(), c.expectedUp);
    // The matrix was built just before, so a pending flag can only come from the write under test.
    EXPECT_TRUE(obj.PendingChanges().Contains(ckModelMatrix));
  }
}

TEST_F(SceneFixture, PublishedSettersIgnoreZeroVectors) {
  TGLSceneObject* obj = NewObject();
  TGLCoordinates zero(nullptr, {0, 0, 0, 0}, cstVector);
  // The object's setters leave the axis alone when given a zero vector, whereas a zero written
  // straight to the coordinate falls back to a default axis, as in the table above.
  obj->SetUp(zero);
  obj->SetDirection(zero);
  ExpectVectorNear(obj->Up()->AsVector(), {0, 1, 0, 0}, 0.0f);
  ExpectVectorNear(obj->Direction()->AsVector(), {0, 0, 1, 0}, 0.0f);

  TGLCoordinates value(nullptr, {7, 8, 9, 0}, cstFree);
  obj->SetPosition(value);
  // The value came in with W 0, but a position keeps W 1, or it would no longer behave as a point.
  ExpectVectorNear(obj->Position()->AsVector(), {7, 8, 9, 1}, 0.0f);
  TGLCoordinates scale(nullptr, {2, 2, 2, 0}, cstVector);
  obj->SetScale(scale);
  EXPECT_NEAR(obj->ModelMatrix()[0][0], 2.0f, cEps);
}

struct AngleCase {
  const char* name;
  int which;  // 0 pitch, 1 turn, 2 roll
  float value;
  TVector4f expectedDirection, expectedUp;
};

TEST_F(SceneFixture, AngleSettersTurnDirectionAndUp) {
  // With direction on Z and up on Y, a turn of 90 swings the direction to X, a pitch of 90 raises
  // it to Y and tips up to -Z, and a roll of 90 tips up to -X. At 45 degrees both shares are
  // 0.7071.
  const AngleCase cases[] = {
      {"turn 90", 1, 90, {1, 0, 0, 0}, {0, 1, 0, 0}},
      {"pitch 90", 0, 90, {0, 1, 0, 0}, {0, 0, -1, 0}},
      {"roll 90", 2, 90, {0, 0, 1, 0}, {-1, 0, 0, 0}},
      {"turn -45", 1, -45, {-0.70710677f, 0, 0.70710677f, 0}, {0, 1, 0, 0}},
  };
  for (const AngleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A scene for each case keeps the signal counts apart. The object has no owner and is freed by
    // its parent, the root, when the scene goes out of scope.
    RecordingScene localScene;
    auto* localRoot = new TGLSceneRootObject(&localScene);
    auto* obj = new TGLSceneObject(nullptr);
    localRoot->AddChild(obj);
    (void)obj->ModelMatrix();
    localScene.signals.clear();
    if (c.which == 0) obj->SetPitchAngle(c.value);
    if (c.which == 1) obj->SetTurnAngle(c.value);
    if (c.which == 2) obj->SetRollAngle(c.value);
    ExpectVectorNear(obj->Direction()->AsVector(), c.expectedDirection);
    ExpectVectorNear(obj->Up()->AsVector(), c.expectedUp);
    // A setter may re-aim both axes, but the scene must hear of it once.
    EXPECT_EQ(localScene.SignalsFrom(obj), 1);
    const float angles[3] = {obj->PitchAngle(), obj->TurnAngle(), obj->RollAngle()};
    // Angles within 180 degrees either way are stored as given, so an exact comparison holds.
    EXPECT_EQ(angles[c.which], c.value);
  }
}

TEST_F(SceneFixture, AnglesAreStoredWrappedAndTheSameValueDoesNothing) {
  TGLSceneObject* obj = NewObject();
  obj->SetTurnAngle(270);
  // 270 is stored as 270 - 360 = -90, the same orientation, which is why the later call with -90
  // finds nothing to change.
  EXPECT_FLOAT_EQ(obj->TurnAngle(), -90.0f);
  ExpectVectorNear(obj->Direction()->AsVector(), {-1, 0, 0, 0});
  ExpectOrthonormal(*obj);
  (void)obj->ModelMatrix();
  obj->SetTurnAngle(-90);  // equal to the stored angle
  EXPECT_FALSE(obj->PendingChanges().Contains(ckModelMatrix));
}

// ---------------------------------------------------------------------------------------
// Orbiting

struct OrbitCase {
  const char* name;
  TVector4f start;
  float pitch, turn;
  TVector4f expected;
};

TEST_F(SceneFixture, OrbitAroundMovesOnTheSphereAndStopsShortOfThePoles) {
  // The orbit stops 0.025 radians from a pole. At distance 5 that leaves a height of about 4.998
  // and a sideways offset of about 0.125.
  const float nearPole = 5.0f * std::cos(0.025f);
  const float nearPoleSide = 5.0f * std::sin(0.025f);
  // From (0, 0, 5) the top pole is 90 degrees away, so a pitch of -100 is cut short. From (0, 5,
  // 0) a pitch of 30 degrees, 0.5236 radians, gives height 4.330 and Z 2.5.
  const OrbitCase cases[] = {
      {"no change", {0, 0, 5, 1}, 0, 0, {0, 0, 5, 1}},
      {"full turn", {3, 1, 4, 1}, 0, 360, {3, 1, 4, 1}},
      {"quarter turn", {0, 0, 5, 1}, 0, 90, {5, 0, 0, 1}},
      {"pitch past the top pole", {0, 0, 5, 1}, -100, 0, {0, nearPole, nearPoleSide, 1}},
      {"pitch past the bottom pole", {0, 0, 5, 1}, 100, 0, {0, -nearPole, nearPoleSide, 1}},
      {"up points from the target: X is the pitch axis", {0, 5, 0, 1}, 30, 0,
       {0, 5 * std::cos(0.5235988f), 5 * std::sin(0.5235988f), 1}},
  };
  for (const OrbitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TGLSceneObject* target = NewObject(0, 0, 0);
    TGLSceneObject* obj = NewObject(c.start.X, c.start.Y, c.start.Z);
    root->AddChild(target);
    root->AddChild(obj);
    obj->OrbitAround(target, c.pitch, c.turn);
    ExpectVectorNear(obj->Position()->AsVector(), c.expected, 1e-4f);
    ExpectVectorNear(obj->Direction()->AsVector(), {0, 0, 1, 0}, 0.0f);  // untouched
  }
}

TEST_F(SceneFixture, OrbitAroundUnderAMovedParentKeepsTheWorldDistance) {
  TGLSceneObject* target = NewObject(1, 2, 3);
  TGLSceneObject* holder = NewObject(-4, 0, 0);
  // With the holder shifted and turned, the new place found in world space has to be brought into
  // the holder's frame before it can be stored as the local position.
  holder->SetTurnAngle(30);
  TGLSceneObject* obj = NewObject(0, 0, 0);
  root->AddChild(target);
  root->AddChild(holder);
  holder->AddChild(obj);
  const float before = Vec3Length(Vec4Sub(obj->WorldPosition(), target->WorldPosition()));
  obj->OrbitAround(target, 10, 25);
  const float after = Vec3Length(Vec4Sub(obj->WorldPosition(), target->WorldPosition()));
  EXPECT_NEAR(after, before, 1e-4f);
  // An orbit that did nothing would keep the distance too; this makes sure that the object has
  // left the holder's origin.
  EXPECT_GT(Vec3Length(obj->Position()->AsVector()), 0.1f);
}

TEST_F(SceneFixture, OrbitAroundWithoutTargetOrAtTheTargetDoesNothing) {
  TGLSceneObject* target = NewObject(1, 1, 1);
  TGLSceneObject* obj = NewObject(1, 1, 1);
  root->AddChild(target);
  root->AddChild(obj);
  obj->OrbitAround(nullptr, 10, 10);
  // At the target's own position there is no arm to swing, so the call must leave the position
  // exactly as it is.
  obj->OrbitAround(target, 10, 10);
  ExpectVectorNear(obj->Position()->AsVector(), {1, 1, 1, 1}, 0.0f);
}

// ---------------------------------------------------------------------------------------
// Change signals

TEST_F(SceneFixture, ChangesReachTheSceneUnlessUpdating) {
  TGLSceneObject* obj = NewObject();
  root->AddChild(obj);
  (void)obj->ModelMatrix();
  scene.signals.clear();

  obj->BeginUpdate();
  obj->Position()->SetPoint(1, 0, 0);
  obj->SetVisible(false);
  EXPECT_TRUE(scene.signals.empty());
  obj->BeginUpdate();
  // The inner end only lowers the depth; the changes stay held back until the outer bracket
  // closes.
  obj->EndUpdate();
  EXPECT_TRUE(scene.signals.empty());
  obj->EndUpdate();
  // Two changes give one signal, and its sender is the object, unlike the scene's bracket, which
  // reports the scene.
  EXPECT_EQ(scene.signals, std::vector<TObject*>{obj});

  // A try block instead of EXPECT_THROW, because the message of the exception is checked as well.
  try {
    obj->EndUpdate();
    FAIL() << "unbalanced EndUpdate must raise";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Unbalanced Begin/EndUpdate"), std::string::npos);
  }
}

TEST_F(SceneFixture, SettersSignalOnlyRealChanges) {
  TGLSceneObject* obj = NewObject();
  root->AddChild(obj);
  scene.signals.clear();
  // These four calls repeat the values a new object already has, so none of them may reach the
  // scene.
  obj->SetVisible(true);
  obj->SetShowAxes(false);
  obj->SetObjectsSorting(osInherited);
  obj->SetVisibilityCulling(vcInherited);
  EXPECT_TRUE(scene.signals.empty());
  obj->SetVisible(false);
  obj->SetShowAxes(true);
  obj->SetObjectsSorting(osNone);
  obj->SetVisibilityCulling(vcObjectBased);
  EXPECT_EQ(scene.SignalsFrom(obj), 4);
}

TEST_F(SceneFixture, StructureChangeSignalsOnceUnlessDrawnDirectly) {
  TGLSceneObject* obj = NewObject();
  root->AddChild(obj);
  // A new object has its structure pending already, so the flag is cleared to let the first mark
  // count as a change.
  obj->ClearStructureFlag();
  scene.signals.clear();
  obj->MarkStructureChanged();
  obj->MarkStructureChanged();
  EXPECT_EQ(scene.SignalsFrom(obj), 1);
  obj->SetObjectStyle(TGLObjectStyle{sfDirectDraw});
  // The flag is still pending from the marks above, yet the count goes from 1 to 2: for a directly
  // drawn object a pending flag does not hold the signal back.
  obj->MarkStructureChanged();
  EXPECT_EQ(scene.SignalsFrom(obj), 2);
}

TEST_F(SceneFixture, ModelChangeSignalsOnlyWhenTheMatrixWasBuilt) {
  TGLSceneObject* obj = NewObject();
  root->AddChild(obj);
  scene.signals.clear();
  obj->Position()->SetPoint(1, 2, 3);  // model matrix never built: already pending
  EXPECT_EQ(scene.SignalsFrom(obj), 0);
  (void)obj->ModelMatrix();
  // The matrix was rebuilt in between, so this write turns a valid matrix stale and is worth a
  // signal.
  obj->Position()->SetPoint(1, 2, 4);
  EXPECT_EQ(scene.SignalsFrom(obj), 1);
}

TEST_F(SceneFixture, LoadedForcesPositionWToOne) {
  TGLSceneObject* obj = NewObject();
  obj->BeginLoading();
  // Written quietly during loading so that W really stays 0 until Loaded puts it right.
  obj->Position()->SetQuiet({1, 2, 3, 0});
  obj->Loaded();
  ExpectVectorNear(obj->Position()->AsVector(), {1, 2, 3, 1}, 0.0f);
  EXPECT_FALSE(obj->ComponentState().Contains(csLoading));
}

// ---------------------------------------------------------------------------------------
// Progress and assignment

TEST_F(SceneFixture, AdvanceReachesChildrenLastFirstThenTheObject) {
  TGLSceneObject* parent = NewObject();
  std::vector<TObject*> order;
  std::vector<TGLSceneObject*> children;
  for (int i = 0; i < 3; ++i) {
    children.push_back(parent->NewChild<TGLSceneObject>());
    children.back()->SetOnProgress([&](TObject* sender, double delta, double now) {
      EXPECT_EQ(delta, 0.25);
      EXPECT_EQ(now, 2.0);
      order.push_back(sender);
    });
  }
  parent->SetOnProgress([&](TObject* sender, double, double) { order.push_back(sender); });
  parent->Advance({0.25, 2.0});
  // Each parent calls its children from the last to the first and its own handler after them, so a
  // handler on the parent sees children that have already advanced.
  EXPECT_EQ(order, (std::vector<TObject*>{children[2], children[1], children[0], parent}));
}

TEST_F(SceneFixture, AssignCopiesStateAndSubtreeClassByClass) {
  TGLSceneObject* source = NewObject(1, 2, 3);
  source->SetTurnAngle(30);
  source->Scale()->SetVector(2, 2, 2);
  source->SetVisible(false);
  source->SetShowAxes(true);
  source->SetObjectsSorting(osNone);
  source->SetHint("hint");
  source->SetTag(42);
  source->SetUserFloat(1.5f);
  // A child of another class with a plain one below it shows that copying keeps the class of each
  // object at more than one level.
  auto* immaterial = source->NewChild<TGLImmaterialSceneObject>();
  immaterial->Position()->SetPoint(0, 1, 0);
  immaterial->NewChild<TGLSceneObject>();
  root->AddChild(source);

  TGLSceneObject* target = NewObject();
  target->NewChild<TGLSceneObject>();  // replaced by the copies
  target->Assign(source);

  ExpectMatrixNear(target->ModelMatrix(), source->ModelMatrix());
  EXPECT_FALSE(target->Visible());
  EXPECT_TRUE(target->ShowAxes());
  EXPECT_EQ(target->ObjectsSorting(), osNone);
  EXPECT_FLOAT_EQ(target->TurnAngle(), 30.0f);
  EXPECT_EQ(target->Hint(), "hint");
  EXPECT_EQ(target->Tag(), 42);
  EXPECT_EQ(target->UserFloat(), 1.5f);
  // The target was never added to the tree; it has its scene from the source.
  EXPECT_EQ(target->Scene(), &scene);
  ASSERT_EQ(target->ChildCount(), 1);
  auto* copy = dynamic_cast<TGLImmaterialSceneObject*>(target->Child(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, immaterial);
  ExpectVectorNear(copy->Position()->AsVector(), {0, 1, 0, 1});
  ASSERT_EQ(copy->ChildCount(), 1);
  EXPECT_NE(dynamic_cast<TGLSceneObject*>(copy->Child(0)), nullptr);

  // Objects of different classes refuse each other in both directions. Something that is no scene
  // object at all fails differently, with EConvertError.
  EXPECT_THROW(immaterial->Assign(source), EAssertionFailed);
  EXPECT_THROW(source->Assign(immaterial), EAssertionFailed);
  TGLCoordinates notAnObject(nullptr);
  EXPECT_THROW(target->Assign(&notAnObject), EConvertError);
}

}  // namespace
