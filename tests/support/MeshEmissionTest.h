// Fixture for the mesh objects' tests: a current context, a render record with its
// state cache, and the object's emitted geometry captured in feedback mode.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "FeedbackCapture.h"
#include "Scene/GLSceneObject.h"
#include "Core/GLState.h"
#include "SceneTestKit.h"
#include "Base/XOpenGL.h"

namespace WaterBasin::Testing {

class MeshEmissionTest : public ::testing::Test {
protected:
  void SetUp() override {
    WB_REQUIRE_GL(gl);
    while (glGetError() != GL_NO_ERROR) {
    }
    rci.States = &states;
    rci.IgnoreMaterials = true;
    rci.VisibilityCulling = vcNone;
    rci.ObjectsSorting = osNone;
    MapTexCoordToMain();
  }
  void TearDown() override {
    if (gl.Valid()) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }

  // The object's geometry emitted directly (no display list), seen within +-halfSize.
  std::vector<TFeedbackTriangle> CaptureEmitted(TGLBaseSceneObject& object, float halfSize, TCaptureKind kind) {
    const TFeedbackCapture capture(halfSize, gl.Width(), gl.Height());
    return capture.Capture([&] { object.EmitGeometry(rci); }, kind);
  }

  TGLTestContext gl;
  TGLStateCache states;
  TRenderContextInfo rci;
};

}  // namespace WaterBasin::Testing
