// Proxy objects: the master drawn at the proxy's place with or without its children, one
// display list shared by every proxy, a master freed while proxied, a proxy of itself, of
// its own parent or of another proxy that proxies it back, assignment and change signals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SceneGraph.h"
#include "SceneTestKit.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

struct TFreeComponent {
  void operator()(TComponent* c) const { TComponent::Free(c); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeComponent>;

TVector4f Translation(const TMatrix& m) { return m[3]; }

class ProxyTest : public ::testing::Test {
protected:
  void SetUp() override { WB_REQUIRE_GL(gl); }
  TRecordingObject* AddRecording(TGLBaseSceneObject* parent, const std::string& name) {
    auto* object = parent->NewChild<TRecordingObject>();
    object->SetName(name);
    object->log = &log;
    return object;
  }
  TGLBaseSceneObject* Root() const { return scene->ObjectRoot(); }
  void Render() { buffer.Frame(*scene); }

  TTestBuffer buffer;
  TBufferGL gl{buffer};
  TOwned<TGLScene> scene{new TGLScene(nullptr)};
  std::vector<std::string> log;
};

TEST_F(ProxyTest, DrawsAHiddenMasterAtItsOwnPlaceWithOrWithoutItsChildren) {
  auto* master = AddRecording(Root(), "master");
  master->Position()->SetPoint(50.0f, 0.0f, 0.0f);
  master->SetVisible(false);
  auto* child = AddRecording(master, "child");
  child->Position()->SetPoint(0.0f, 1.0f, 0.0f);
  auto* proxy = Root()->NewChild<TGLProxyObject>();
  proxy->Position()->SetPoint(1.0f, 2.0f, -3.0f);
  proxy->SetMasterObject(master);

  Render();
  EXPECT_EQ(log, (std::vector<std::string>{"master", "child"}));
  const TVector4f at = Translation(master->modelViewAtEmit);
  EXPECT_FLOAT_EQ(at.X, 1.0f);
  EXPECT_FLOAT_EQ(at.Y, 2.0f);
  EXPECT_FLOAT_EQ(at.Z, -3.0f);
  EXPECT_FLOAT_EQ(Translation(child->modelViewAtEmit).Y, 3.0f) << "the child relative to it";

  struct TCase {
    TGLProxyObjectOptions options;
    std::vector<std::string> drawn;
  };
  const TCase cases[] = {
      {{pooObjects}, {"master"}},
      {{pooChildren}, {"child"}},
      {{}, {}},
  };
  for (const TCase& c : cases) {
    proxy->SetProxyOptions(c.options);
    log.clear();
    // Display lists are replayed without emitting: recompile both to see what is drawn.
    master->MarkStructureChanged();
    child->MarkStructureChanged();
    Render();
    EXPECT_EQ(log, c.drawn);
  }
}

TEST_F(ProxyTest, ManyProxiesReplayTheMastersOneDisplayList) {
  auto* master = AddRecording(Root(), "master");
  master->SetVisible(false);
  for (int i = 0; i < 5; ++i) {
    auto* proxy = Root()->NewChild<TGLProxyObject>();
    proxy->Position()->SetX(static_cast<float>(i));
    proxy->SetMasterObject(master);
  }
  Render();
  Render();
  EXPECT_EQ(master->emitCount, 1);
  master->SetObjectStyle({sfDirectDraw});  // drawn directly: once per proxy and frame
  Render();
  EXPECT_EQ(master->emitCount, 6);
}

TEST_F(ProxyTest, AFreedMasterLeavesItsProxiesDrawingNothing) {
  auto* master = AddRecording(Root(), "master");
  auto* sibling = AddRecording(Root(), "sibling");
  sibling->SetObjectStyle({sfDirectDraw});
  TGLProxyObject* proxies[2];
  for (auto*& proxy : proxies) {
    proxy = Root()->NewChild<TGLProxyObject>();
    proxy->SetMasterObject(master);
  }
  Render();
  const int changesBefore = buffer.changeRequests;
  TComponent::Free(master);
  for (auto* proxy : proxies) EXPECT_EQ(proxy->MasterObject(), nullptr);
  EXPECT_GT(buffer.changeRequests, changesBefore) << "the scene is told to repaint";
  log.clear();
  Render();
  EXPECT_EQ(log, (std::vector<std::string>{"sibling"}));
  // A new master works again.
  proxies[0]->SetMasterObject(sibling);
  log.clear();
  Render();
  EXPECT_EQ(log, (std::vector<std::string>{"sibling", "sibling"}));
}

TEST_F(ProxyTest, AProxyFreedBeforeItsMasterLeavesNoNotificationBehind) {
  auto* master = AddRecording(Root(), "master");
  auto* proxy = Root()->NewChild<TGLProxyObject>();
  proxy->SetMasterObject(master);
  TComponent::Free(proxy);
  TComponent::Free(master);  // would tell a freed proxy if the link were left
  Render();
  EXPECT_TRUE(log.empty());
}

TEST_F(ProxyTest, AProxyCannotBeItsOwnMaster) {
  auto* master = AddRecording(Root(), "master");
  auto* proxy = Root()->NewChild<TGLProxyObject>();
  proxy->SetMasterObject(master);
  EXPECT_THROW(proxy->SetMasterObject(proxy), EInvalidOperation);
  EXPECT_EQ(proxy->MasterObject(), master);
}

TEST_F(ProxyTest, AProxyOfItsOwnParentDrawsTheParentOnceMoreAndStops) {
  auto* parent = AddRecording(Root(), "parent");
  parent->SetObjectStyle({sfDirectDraw});
  auto* proxy = parent->NewChild<TGLProxyObject>();
  proxy->SetMasterObject(parent);
  Render();
  // The parent; inside it the proxy draws the parent with its children, the proxy among
  // them, which is reached again and draws nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"parent", "parent"}));
}

TEST_F(ProxyTest, TwoProxiesOfEachOtherDrawNothingAndEnd) {
  auto* a = Root()->NewChild<TGLProxyObject>();
  auto* b = Root()->NewChild<TGLProxyObject>();
  a->SetMasterObject(b);
  b->SetMasterObject(a);
  auto* after = AddRecording(Root(), "after");
  after->SetObjectStyle({sfDirectDraw});
  Render();
  EXPECT_EQ(log, (std::vector<std::string>{"after"}));
  EXPECT_FALSE(a->IsBlended());
  EXPECT_EQ(a->HalfExtents().X, 0.5f);
}

TEST_F(ProxyTest, TheMastersSubtreeIsDrawnWithoutCullingByItsOwnPlace) {
  scene->SetVisibilityCulling(vcObjectBased);
  auto* master = AddRecording(Root(), "master");
  master->SetObjectStyle({sfDirectDraw});
  master->Position()->SetPoint(0.0f, 0.0f, 1000.0f);  // far behind the camera
  auto* child = AddRecording(master, "child");
  child->SetObjectStyle({sfDirectDraw});
  auto* proxy = Root()->NewChild<TGLProxyObject>();
  proxy->Position()->SetPoint(0.0f, 0.0f, -40.0f);  // in front of it
  proxy->SetMasterObject(master);
  Render();
  // The master itself is culled at its place; through the proxy both are drawn.
  EXPECT_EQ(log, (std::vector<std::string>{"master", "child"}));
  EXPECT_FALSE(proxy->IsBlended());
  EXPECT_FLOAT_EQ(proxy->HalfExtents().X, master->HalfExtents().X);
}

TEST_F(ProxyTest, AssignCopiesMasterAndOptions) {
  auto* master = AddRecording(Root(), "master");
  auto* source = Root()->NewChild<TGLProxyObject>();
  source->SetMasterObject(master);
  source->SetProxyOptions({pooChildren});
  auto* copy = Root()->NewChild<TGLProxyObject>();
  copy->Assign(source);
  EXPECT_EQ(copy->MasterObject(), master);
  EXPECT_EQ(copy->ProxyOptions(), TGLProxyObjectOptions{pooChildren});
  // A copy of a proxy of the copy itself would be its own master: it gets none.
  auto* selfSource = Root()->NewChild<TGLProxyObject>();
  selfSource->SetMasterObject(copy);
  copy->Assign(selfSource);
  EXPECT_EQ(copy->MasterObject(), nullptr);
  TComponent::Free(master);
  EXPECT_EQ(source->MasterObject(), nullptr);
}

}  // namespace
