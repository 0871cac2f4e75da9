// Common mistakes of a program using the engine, one row each: every one either raises an
// error whose message names the cause and the fix, is reported through the diagnostics
// channel with such a message, or (a freed object used again, with the checks of freed
// objects on) stops the program with a message that says so. None crashes or hangs. ctest
// runs every row in a process of its own, so a row without a platform really has none.
// gtest first: Xlib defines a None macro that clashes with gtest internals.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "Framework/Bitmaps.h"
#include "Framework/Diagnostics.h"
#include "Materials/GLMaterial.h"
#include "Materials/GLMaterialLibrary.h"
#include "Materials/GLTexture.h"
#include "Objects/GLObjects.h"
#include "Objects/GLSphere.h"
#include "Platform/GLPlatform.h"
#include "Runtime/GLCadencer.h"
#include "Runtime/GLMemoryViewer.h"
#include "SceneGraph.h"
#include "TestDisplay.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

// A scene with a light, a sphere and a camera in it, and a small memory viewer on that
// camera; the program's mistakes are made on it.
struct TMisuseScene {
  explicit TMisuseScene(bool withPlatform) {
    if (withPlatform) {
      SharedTestDisplay();  // keeps the GL driver loaded for the leak checker
      UseGLPlatform(TGLPlatform::GLX);
    }
    owner = std::make_unique<TComponent>(nullptr);
    scene = new TGLScene(owner.get());
    scene->ObjectRoot()->NewChild<TGLLightSource>()->Position()->SetPoint(0.0f, 4.0f, 4.0f);
    sphere = scene->ObjectRoot()->NewChild<TGLSphere>();
    camera = scene->CameraRoot()->NewChild<TGLCamera>();
    camera->Position()->SetPoint(0.0f, 0.0f, 4.0f);
    camera->SetTargetObject(sphere);
    viewer = new TGLMemoryViewer(owner.get());
    viewer->SetSize(32, 32);
  }

  std::unique_ptr<TComponent> owner;
  TGLScene* scene = nullptr;
  TGLSphere* sphere = nullptr;
  TGLCamera* camera = nullptr;
  TGLMemoryViewer* viewer = nullptr;
};

enum class TOutcome {
  Diagnoses,  // a report of kind `expected` through the diagnostics channel, nothing thrown
  Raises,     // an exception whose message holds `expected`
  Stops,      // the program ends with `expected` on stderr (the checks of freed objects on)
};

struct TMisuse {
  const char* name;
  TOutcome outcome;
  const char* expected;
  // A part of the message that tells the program what to do instead.
  const char* fix;
  bool withPlatform;
  std::function<void(TMisuseScene&)> commit;
};

void PrintTo(const TMisuse& misuse, std::ostream* out) { *out << misuse.name; }

void PaintGrey(TBitmap& bitmap) {
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8 * 3; ++x) bitmap.ScanLine(y)[x] = 128;
}

const TMisuse kMisuses[] = {
    {"CameraInNoScene", TOutcome::Diagnoses, "camera-not-in-scene", "CameraRoot", true,
     [](TMisuseScene& s) {
       auto* loose = new TGLCamera(s.owner.get());
       s.viewer->SetCamera(loose);
       // The viewer keeps no camera, as before; the report says why.
       EXPECT_EQ(s.viewer->Camera(), nullptr);
     }},
    {"RenderWithoutCamera", TOutcome::Diagnoses, "render-without-camera", "SetCamera", true,
     [](TMisuseScene& s) { s.viewer->Render(); }},
    {"BufferRenderedBeforeItHasAContext", TOutcome::Diagnoses, "render-without-context",
     "CreateRenderingContext", true,
     [](TMisuseScene& s) {
       s.viewer->SetCamera(s.camera);
       s.viewer->Buffer().Render();
     }},
    {"NinthLight", TOutcome::Diagnoses, "too-many-lights", "free or switch off another", true,
     [](TMisuseScene& s) {
       for (int i = 0; i < 8; ++i) s.scene->ObjectRoot()->NewChild<TGLLightSource>();
     }},
    {"TextureLeftDisabled", TOutcome::Diagnoses, "texture-disabled", "SetDisabled(false)", true,
     [](TMisuseScene& s) {
       TBitmap grey;
       PaintGrey(grey);
       s.sphere->Material()->Texture()->Image()->Assign(&grey);
       s.viewer->SetCamera(s.camera);
       s.viewer->Render();
     }},
    {"UnknownLibraryMaterial", TOutcome::Diagnoses, "unknown-library-material", "Materials()->Add()",
     true,
     [](TMisuseScene& s) {
       auto* library = new TGLMaterialLibrary(s.owner.get());
       library->Materials()->Add()->SetName("Stone");
       s.sphere->Material()->SetMaterialLibrary(library);
       s.sphere->Material()->SetLibMaterialName("stone");
     }},
    {"RenderWithNoPlatform", TOutcome::Raises, "Failed to create RenderingContext",
     "UseGLPlatform()", false,
     [](TMisuseScene& s) {
       s.viewer->SetCamera(s.camera);
       s.viewer->Render();
     }},
    {"ExternalClockBeforeTheOrigin", TOutcome::Raises, "before", "StartExternalClock()", true,
     [](TMisuseScene& s) {
       auto* cadencer = new TGLCadencer(s.owner.get());
       cadencer->SetScene(s.scene);
       cadencer->SetMode(cmManual);
       cadencer->SetTimeReference(cmExternal);
       cadencer->SetCurrentTime(-1.0);
       cadencer->Progress();
     }},
    {"ObjectDeletedAfterItsSceneFreedIt", TOutcome::Stops, "already been freed", "Who frees what",
     true,
     [](TMisuseScene& s) {
       TGLSphere* held = s.sphere;
       TComponent::Free(s.scene);
       delete held;
     }},
    {"ComponentDeletedAfterItsOwnerFreedIt", TOutcome::Stops, "already been freed",
     "Who frees what", true,
     [](TMisuseScene& s) {
       TGLMemoryViewer* held = s.viewer;
       s.owner.reset();
       delete held;
     }},
    {"FreedObjectAddedToATree", TOutcome::Stops, "AddChild got the object", "Who frees what", true,
     [](TMisuseScene& s) {
       TGLSphere* held = s.sphere;
       TComponent::Free(held);
       s.scene->ObjectRoot()->AddChild(held);
     }},
};

// Under UndefinedBehaviorSanitizer its check of an object's type before a call finds the
// freed object first, and stops the program with this report instead.
constexpr const char* kSanitizerFindsTheFreedObject = "does not point to an object of type";

class Misuses : public ::testing::TestWithParam<TMisuse> {
protected:
  void SetUp() override {
    previous_ = SetDiagnosticHandler([this](const TDiagnostic& d) {
      reports_.push_back({std::string(d.Kind), std::string(d.Message)});
    });
  }
  void TearDown() override { SetDiagnosticHandler(previous_); }

  struct TReport {
    std::string kind;
    std::string message;
  };
  std::vector<TReport> reports_;
  TDiagnosticHandler previous_;
};

TEST_P(Misuses, SayWhatIsWrongAndWhatToDo) {
  const TMisuse& misuse = GetParam();
  if (misuse.withPlatform && SharedTestDisplay() == nullptr) GTEST_FAIL() << "no X display";
  TMisuseScene scene(misuse.withPlatform);
  switch (misuse.outcome) {
    case TOutcome::Diagnoses: {
      ASSERT_NO_THROW(misuse.commit(scene));
      ASSERT_FALSE(reports_.empty()) << "nothing reported";
      EXPECT_EQ(reports_.front().kind, misuse.expected);
      EXPECT_NE(reports_.front().message.find(misuse.fix), std::string::npos) << reports_.front().message;
      break;
    }
    case TOutcome::Raises:
      try {
        misuse.commit(scene);
        ADD_FAILURE() << "nothing raised";
      } catch (const std::exception& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(misuse.expected), std::string::npos) << message;
        EXPECT_NE(message.find(misuse.fix), std::string::npos) << message;
      }
      break;
    case TOutcome::Stops:
      // Any build: the checks of freed objects are turned on for the dying process.
      GTEST_FLAG_SET(death_test_style, "threadsafe");
      EXPECT_DEATH(
          {
            SetFreedObjectChecks(true);
            TMisuseScene fresh(misuse.withPlatform);
            misuse.commit(fresh);
          },
          std::string("(") + misuse.expected + ".*" + misuse.fix + "|" + kSanitizerFindsTheFreedObject +
              ")");
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(, Misuses, ::testing::ValuesIn(kMisuses), PrintedCaseName());

// A misuse repeated every frame costs one line on stderr: the default handler writes the
// first report of each kind only.
TEST(DiagnosticsChannel, TheDefaultHandlerWritesEachKindOnce) {
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    ReportDiagnostic("first-kind", "first message");
    ReportDiagnostic("second-kind", "second message");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "WaterBasin: first message\nWaterBasin: second message\n");
}

}  // namespace
