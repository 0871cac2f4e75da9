// The context manager and class registry, without any window system: this program does not
// link the GLX context, so no context class is registered until a test registers one.
#include <gtest/gtest.h>

#include "Core/GLContext.h"
#include "ValuePrinters.h"

using namespace WaterBasin;

namespace {

class TFakeContext : public TGLContext {
public:
  ~TFakeContext() override { DestroyBeforeFree(); }
  bool IsValid() const override { return created_; }
  void SwapBuffers() override {}
  TGLOutputDevice OutputDevice() const override { return device_; }

protected:
  void DoCreateContext(const TGLOutputDevice& device) override {
    device_ = device;
    created_ = true;
  }
  void DoCreateMemoryContext(const TGLOutputDevice& device, int, int) override {
    DoCreateContext(device);
  }
  void DoShareLists(TGLContext*) override {}
  void DoDestroyContext() override { created_ = false; }
  void DoActivate() override {}
  void DoDeactivate() override {}

private:
  bool created_ = false;
  TGLOutputDevice device_;
};

std::unique_ptr<TGLContext> NewFakeContext() { return std::make_unique<TFakeContext>(); }

TEST(ContextManager, NewContextWithoutARegisteredClassGivesNull) {
  ASSERT_NE(ContextManager(), nullptr);
  EXPECT_EQ(ContextManager()->NewContext(), nullptr);
  RegisterContextClass(&NewFakeContext);
  auto context = ContextManager()->NewContext();
  ASSERT_NE(context, nullptr);
  EXPECT_NE(dynamic_cast<TFakeContext*>(context.get()), nullptr);
  EXPECT_FALSE(context->IsValid());  // made, not created
}

TEST(ContextManager, KeepsTheRegistryOfLiveContexts) {
  const int before = ContextManager()->ContextCount();
  {
    TFakeContext a;
    TFakeContext b;
    EXPECT_EQ(ContextManager()->ContextCount(), before + 2);
    try {
      ContextManager()->RegisterContext(&a);
      ADD_FAILURE() << "double registration accepted";
    } catch (const EGLContext& e) {
      EXPECT_EQ(e.Message(), "Invalid context registration");
    }
    ContextManager()->UnregisterContext(&b);
    EXPECT_THROW(ContextManager()->UnregisterContext(&b), EGLContext);
    ContextManager()->RegisterContext(&b);  // back, so that its destructor finds it
  }
  EXPECT_EQ(ContextManager()->ContextCount(), before);
}

TEST(ContextManager, TerminateFreesTheManagerOnlyWhenNoContextIsLeft) {
  {
    TFakeContext alive;
    ContextManager()->Terminate();
    ASSERT_NE(ContextManager(), nullptr);  // a context is left: kept
  }
  ContextManager()->Terminate();
  EXPECT_EQ(ContextManager(), nullptr);
  TFakeContext late;  // made after the end: not registered anywhere, no crash
  late.CreateContext({});
  EXPECT_TRUE(late.IsValid());
}

}  // namespace
