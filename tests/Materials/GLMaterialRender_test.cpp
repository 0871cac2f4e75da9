// Library materials and shaders in a rendered frame: the order of the shader's events
// relative to the material for each shader style, further passes, the balance checks, the
// shader's per-context life, the second texture and the texture matrix, and scene objects
// drawing with their own or a shared material.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CaseNames.h"
#include "Materials/GLMaterialLibrary.h"
#include "Scene/GLScene.h"
#include "Scene/GLSceneRootObject.h"
#include "Materials/GLTexture.h"
#include "Materials/GLUserShader.h"
#include "SceneTestKit.h"
#include "Base/XOpenGL.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using TLog = std::vector<std::string>;

// Lets unique_ptr release components through TComponent::Free instead of a plain delete.
struct TFreeComponent {
  void operator()(TComponent* c) const { TComponent::Free(c); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeComponent>;

// Asks OpenGL itself rather than the state cache, so a log entry records the lighting in force at
// that very moment. A context must be current.
std::string Lit() { return glIsEnabled(GL_LIGHTING) ? "lit" : "unlit"; }

// An object that logs "<name> <lighting>" each time its geometry is drawn.
class TLoggingObject : public TGLSceneObject {
public:
  using TGLSceneObject::TGLSceneObject;
  void EmitGeometry(TRenderContextInfo& rci) override {
    // Gives one entry for each time the geometry is emitted, such as "water unlit". A shader that
    // asks for further passes therefore shows up as repeated entries.
    if (log != nullptr) log->push_back(Name() + " " + Lit());
    // Runs while the object's material is still applied, so a callback can read back the OpenGL
    // state the geometry is drawn with.
    if (onEmit) onEmit(rci);
  }
  // Not owned. Null keeps the object silent; AddObject points it at the fixture's log.
  TLog* log = nullptr;
  std::function<void(TRenderContextInfo&)> onEmit;
};

class MaterialRenderTest : public ::testing::Test {
protected:
  // Builds a library with one unlit material, "CubeMap", whose shader logs its events. TearDown
  // also runs when this method stops early, which is why it tests the context again.
  void SetUp() override {
    WB_REQUIRE_GL(gl);
    // glGetError hands out one recorded error at a time, so it takes a loop to clear them. An
    // error left here would be blamed on the test by TearDown.
    while (glGetError() != GL_NO_ERROR) {
    }
    scene.reset(new TGLScene(nullptr));
    cube = library->Materials()->Add();
    cube->SetName("CubeMap");
    // Switching lighting off is the material's visible mark: "unlit" in the log means it was
    // applied at that point, "lit" that it was not.
    cube->Material()->SetMaterialOptions({moNoLighting});
    cube->Material()->FrontProperties()->Diffuse()->SetColorVector({1.0f, 1.0f, 1.0f, 0.5f});
    cube->SetShader(shader.get());
    shader->SetOnDoApply([this](TObject* Sender, TRenderContextInfo&) {
      EXPECT_EQ(Sender, shader.get());
      log.push_back("apply " + Lit());
    });
    shader->SetOnDoUnApply([this](TObject*, int Pass, TRenderContextInfo&, bool& Continue) {
      log.push_back("unapply " + std::to_string(Pass) + " " + Lit());
      // Pass counts from 1. With passes = 3, passes 1 and 2 ask for another and pass 3 ends it, so
      // the geometry is drawn three times.
      Continue = Pass < passes;
    });
  }
  void TearDown() override {
    if (gl.Valid()) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  }

  // Adds an object under the scene root, to be drawn in the order of the calls. The returned
  // pointer is for further set-up only; no test frees it.
  TLoggingObject* AddObject(const std::string& name, const std::string& libMaterialName) {
    auto* object = new TLoggingObject(nullptr);
    object->SetName(name);
    // Each frame and pass must reach EmitGeometry. A compiled display list would replay the OpenGL
    // calls without running it, and the log would miss entries.
    object->SetObjectStyle({sfDirectDraw});
    object->log = &log;
    // With an empty name the object keeps its own default material, which leaves lighting on, so
    // it logs "lit".
    if (!libMaterialName.empty()) {
      object->Material()->SetMaterialLibrary(library.get());
      object->Material()->SetLibMaterialName(libMaterialName);
    }
    scene->ObjectRoot()->AddChild(object);
    return object;
  }
  void Render() { buffer.Frame(*scene); }

  // Members are destroyed in reverse order: scene, library and shader go first, while the context
  // and its buffer still exist. The buffer comes before gl because gl is constructed from it.
  TTestBuffer buffer;
  TBufferGL gl{buffer};
  TOwned<TGLUserShader> shader{new TGLUserShader(nullptr)};
  TOwned<TGLMaterialLibrary> library{new TGLMaterialLibrary(nullptr)};
  TOwned<TGLScene> scene;
  // Points at an item of the library, so it must not be used once that item is deleted.
  TGLLibMaterial* cube = nullptr;
  TLog log;
  int passes = 1;  // the pass whose unapply stops asking for more
};

// ---------------------------------------------------------------------------------------
// Shader styles

struct TStyleCase {
  const char* name;
  TGLShaderStyle style;
  // Copied to the fixture's passes, so it is the number of times the geometry is drawn in a frame.
  int passes;
  TLog expected;  // the material switches lighting off, the shader events log what they see
};
// GoogleTest finds this by argument lookup and shows the case's name instead of the raw bytes of
// the struct.
void PrintTo(const TStyleCase& c, std::ostream* os) { *os << c.name; }

class ShaderStyleTest : public MaterialRenderTest, public ::testing::WithParamInterface<TStyleCase> {};

// The lighting seen by each event tells on which side of the material it ran. "apply lit" comes
// before the material switched lighting off, "apply unlit" after it.
TEST_P(ShaderStyleTest, EventsRunWhereTheStylePutsThemAroundTheMaterial) {
  const TStyleCase& c = GetParam();
  shader->SetShaderStyle(c.style);
  passes = c.passes;
  AddObject("water", "CubeMap");

  Render();
  EXPECT_EQ(log, c.expected);
  // Every frame ends balanced: lighting back on, the shader inactive.
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(shader->ShaderActive());

  // A second frame must give the same log. State left over from the first, such as lighting still
  // off or a pass count not restarted, would change it.
  log.clear();
  Render();
  EXPECT_EQ(log, c.expected);
}

// Replace logs "lit" throughout although the material has moNoLighting, which shows that the
// material is never applied in that style.
INSTANTIATE_TEST_SUITE_P(
    Styles, ShaderStyleTest,
    ::testing::Values(
        // After the material, undone before it; further passes keep the material applied.
        TStyleCase{"LowLevel", ssLowLevel, 1, {"apply unlit", "water unlit", "unapply 1 unlit"}},
        TStyleCase{"LowLevelThreePasses", ssLowLevel, 3,
                   {"apply unlit", "water unlit", "unapply 1 unlit", "water unlit", "unapply 2 unlit",
                    "water unlit", "unapply 3 unlit"}},
        // Before the material, undone after it; a further pass draws after the material was
        // undone.
        TStyleCase{"HighLevel", ssHighLevel, 1, {"apply lit", "water unlit", "unapply 1 lit"}},
        TStyleCase{"HighLevelTwoPasses", ssHighLevel, 2,
                   {"apply lit", "water unlit", "unapply 1 lit", "water lit", "unapply 2 lit"}},
        // Instead of the material.
        TStyleCase{"Replace", ssReplace, 2,
                   {"apply lit", "water lit", "unapply 1 lit", "water lit", "unapply 2 lit"}}),
    PrintedCaseName());

// The plain floor stands between two users of the same material. Its "lit" entry shows that the
// sphere's application was undone before the water applied the material again.
TEST_F(MaterialRenderTest, ASharedLibraryMaterialIsAppliedOncePerObjectWithItsDiffuseAlpha) {
  TVector4f colorAtDraw{};
  AddObject("sphere", "CubeMap");
  AddObject("floor", "");
  TLoggingObject* water = AddObject("water", "CubeMap");
  water->onEmit = [&](TRenderContextInfo& rci) {
    // With lighting off the material sends its diffuse colour as the current colour, so the alpha
    // can be read back from there.
    glGetFloatv(GL_CURRENT_COLOR, colorAtDraw.Data());
    // The one count belongs to the water's own application; the sphere's was given back when its
    // material was undone.
    EXPECT_EQ(rci.LightingDisabledCount, 1);
  };
  // Changed on the library item after both objects refer to it, so the frame must use this value
  // and not the 0.5 from SetUp.
  cube->Material()->FrontProperties()->Diffuse()->SetAlpha(0.3815f);

  Render();
  EXPECT_EQ(log, (TLog{"apply unlit", "sphere unlit", "unapply 1 unlit", "floor lit", "apply unlit",
                       "water unlit", "unapply 1 unlit"}));
  EXPECT_NEAR(colorAtDraw.W, 0.3815f, 1e-6f);
  // The scene still names the last object drawn once the frame is over.
  EXPECT_EQ(scene->CurrentObject(), water);
}

TEST_F(MaterialRenderTest, ADisabledShaderStillBalancesButFiresNoEvent) {
  shader->SetEnabled(false);
  AddObject("water", "CubeMap");
  Render();
  // The material is applied as usual, hence "unlit"; only the shader's events stay away.
  EXPECT_EQ(log, TLog{"water unlit"});
  EXPECT_FALSE(shader->ShaderActive());

  TRenderContextInfo rci;
  // Called directly to show that a disabled shader still turns active and inactive, so callers
  // pair Apply and UnApply without asking whether it is enabled. UnApply returns false, meaning no
  // further pass.
  shader->Apply(rci, cube);
  EXPECT_TRUE(shader->ShaderActive());
  EXPECT_FALSE(shader->UnApply(rci));
  EXPECT_FALSE(shader->ShaderActive());
  EXPECT_EQ(log, TLog{"water unlit"});
}

TEST_F(MaterialRenderTest, UnbalancedApplicationAndEnablingWhileActiveAreAssertionFailures) {
  TRenderContextInfo rci;
  const auto expectAssertion = [](const auto& call, const std::string& message) {
    try {
      call();
      // ADD_FAILURE only records the failure and does not throw, so the remaining checks still
      // run.
      ADD_FAILURE() << "no assertion failure: " << message;
    } catch (const EAssertionFailed& e) {
      // rfind with position 0 can match only at the start, so this is a prefix test. The
      // exception's text may go on after the message.
      EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
    }
  };
  expectAssertion([&] { shader->UnApply(rci); }, "Unbalanced shader application.");
  shader->Apply(rci, cube);
  // The refused second Apply does not count: the single UnApply below is enough to make the shader
  // inactive again.
  expectAssertion([&] { shader->Apply(rci, cube); }, "Unbalanced shader application.");
  // The refused change must leave the property as it was, and the same call is accepted further
  // down once the shader is inactive.
  expectAssertion([&] { shader->SetEnabled(false); }, "Shader is active.");
  EXPECT_TRUE(shader->Enabled());
  EXPECT_FALSE(shader->UnApply(rci));
  shader->SetEnabled(false);
  EXPECT_FALSE(shader->Enabled());
}

// ---------------------------------------------------------------------------------------
// Shader life per context

class TCountingShader : public TGLShader {
public:
  using TGLShader::TGLShader;
  // The apply hooks below do nothing, so these two counts show purely when the base class decides
  // to initialize and finalize.
  int initializations = 0;
  int finalizations = 0;

protected:
  void DoApply(TRenderContextInfo&, TObject*) override {}
  bool DoUnApply(TRenderContextInfo&) override { return false; }
  void DoInitialize() override { ++initializations; }
  void DoFinalize() override { ++finalizations; }
};

TEST(ShaderLifeTest, InitializedOnFirstUseFinalizedOnChangeAndWithItsContext) {
  // Declared outside the block because the shader has to outlive its first context.
  TOwned<TCountingShader> shader(new TCountingShader(nullptr));
  TRenderContextInfo rci;
  {
    TTestBuffer buffer;
    // Held by pointer so that the context can be destroyed in the middle of the test while its
    // buffer and the shader live on.
    auto gl = std::make_unique<TBufferGL>(buffer);
    WB_REQUIRE_GL(*gl);
    // Two rounds show that a later Apply in the same context does not initialize again.
    for (int i = 0; i < 2; ++i) {
      shader->Apply(rci, nullptr);
      shader->UnApply(rci);
    }
    EXPECT_EQ(shader->initializations, 1);
    EXPECT_TRUE(shader->ShaderInitialized());

    // A change finalizes; the next use initializes again.
    shader->SetEnabled(false);
    EXPECT_EQ(shader->finalizations, 1);
    EXPECT_FALSE(shader->ShaderInitialized());
    shader->SetEnabled(true);
    // Enabling is a change too, but the shader is not initialized at this point, so there is
    // nothing to finalize and the count stays at 1.
    EXPECT_EQ(shader->finalizations, 1);
    shader->Apply(rci, nullptr);
    shader->UnApply(rci);
    EXPECT_EQ(shader->initializations, 2);

    // The context goes away with the shader's resource in it.
    gl.reset();
    // Nobody touched the shader here; the end of the context alone finalized it. The object stays
    // usable, as the next context shows.
    EXPECT_EQ(shader->finalizations, 2);
    EXPECT_FALSE(shader->ShaderInitialized());
  }
  // A new context: initialized there.
  TTestBuffer otherBuffer;
  TBufferGL other(otherBuffer);
  shader->Apply(rci, nullptr);
  shader->UnApply(rci);
  EXPECT_EQ(shader->initializations, 3);
  // Releases the shader while the second context still exists. Left to the end of the scope it
  // would go last, since it was declared first.
  shader.reset();
}

// ---------------------------------------------------------------------------------------
// Texture matrix and second texture

TEST_F(MaterialRenderTest, TheTextureMatrixIsLoadedWhileTheOwnTextureIsEnabled) {
  // The fixture's logging shader is not wanted here; the material's own texture is what counts.
  cube->SetShader(nullptr);
  // Textures start disabled, and the offset and scale are loaded only when the own texture is
  // enabled.
  cube->Material()->Texture()->SetDisabled(false);
  cube->TextureOffset()->SetX(0.5f);
  cube->TextureScale()->SetY(2.0f);
  TMatrix atDraw{};
  AddObject("water", "CubeMap")->onEmit = [&](TRenderContextInfo&) {
    glGetFloatv(GL_TEXTURE_MATRIX, atDraw.Data());
  };

  Render();
  // OpenGL returns the matrix column by column, so [3][0] is the translation in x, here the offset
  // 0.5. The diagonal holds the scale: x was left at 1, y was set to 2.
  EXPECT_FLOAT_EQ(atDraw[0][0], 1.0f);
  EXPECT_FLOAT_EQ(atDraw[1][1], 2.0f);
  EXPECT_FLOAT_EQ(atDraw[3][0], 0.5f);
  // Once the frame is over the matrix is back to identity, so the next object's texture
  // coordinates are not shifted or scaled.
  TMatrix after{};
  glGetFloatv(GL_TEXTURE_MATRIX, after.Data());
  EXPECT_FLOAT_EQ(after[3][0], 0.0f);
  EXPECT_FLOAT_EQ(after[1][1], 1.0f);
}

TEST_F(MaterialRenderTest, TheSecondTextureIsResolvedAtApplyAndRoutesCoordinates) {
  ASSERT_TRUE(GL_ARB_multitexture) << "llvmpipe offers GL_ARB_multitexture";
  cube->SetShader(nullptr);
  TGLLibMaterial* detail = library->Materials()->Add();
  detail->SetName("Detail");
  detail->Material()->Texture()->SetDisabled(false);
  TGLLibMaterial* floor = library->Materials()->Add();
  floor->SetName("Floor");
  // Stores a name only. The item behind it is looked up at the first Apply, so the order in which
  // items are added or named does not matter here.
  floor->SetTexture2Name("Detail");
  TGLLibMaterial* broken = library->Materials()->Add();
  broken->SetName("Broken");
  broken->SetTexture2Name("NoSuchItem");

  // Starts at a value the frame is not expected to give, so a callback that never runs fails the
  // check too.
  TMapTexCoordMode modeAtDraw = mtcmUndefined;
  AddObject("floor", "Floor")->onEmit = [&](TRenderContextInfo&) { modeAtDraw = CurrentMapTexCoordMode(); };
  AddObject("broken", "Broken");
  EXPECT_EQ(floor->Texture2LibMaterial(), nullptr);  // not before the first Apply

  Render();
  EXPECT_EQ(floor->Texture2LibMaterial(), detail);
  // Own texture disabled, the second one takes the geometry's coordinates.
  EXPECT_EQ(modeAtDraw, mtcmSecond);
  // The routing lasts only as long as the material is applied; afterwards coordinates go to the
  // main texture again.
  EXPECT_EQ(CurrentMapTexCoordMode(), mtcmMain);
  // A name that matches no item is cleared when the lookup at Apply fails, and the frame still
  // goes on.
  EXPECT_EQ(broken->Texture2Name(), "");

  // Deleting the source clears the user's second texture.
  library->Materials()->Delete(detail->Index());
  EXPECT_EQ(floor->Texture2LibMaterial(), nullptr);
  EXPECT_EQ(floor->Texture2Name(), "");
  // Both objects must still draw after the deletion. They log "lit" because their materials,
  // unlike "CubeMap", have no moNoLighting.
  log.clear();
  Render();
  EXPECT_EQ(log, (TLog{"floor lit", "broken lit"}));
}

// ---------------------------------------------------------------------------------------
// Scene objects with their own material

TEST_F(MaterialRenderTest, BlendedMaterialsAreDrawnLastAndFreeHandlesReleasesTheTexture) {
  scene->SetObjectsSorting(osRenderBlendedLast);
  // The glass is added first and yet expected last, so the order in the log comes from the sorting
  // and not from the order of the children.
  TLoggingObject* glass = AddObject("glass", "");
  glass->Material()->SetBlendingMode(bmTransparency);
  TLoggingObject* stone = AddObject("stone", "");
  // Enabled so that drawing the stone gives its texture an OpenGL handle, which FreeHandles can
  // then release.
  stone->Material()->Texture()->SetDisabled(false);
  bool blendAtGlass = false;
  glass->onEmit = [&](TRenderContextInfo&) { blendAtGlass = glIsEnabled(GL_BLEND); };

  Render();
  EXPECT_EQ(log, (TLog{"stone lit", "glass lit"}));
  EXPECT_TRUE(blendAtGlass);
  EXPECT_NE(stone->Material()->Texture()->HandleValue(), 0u);
  stone->FreeHandles();
  EXPECT_EQ(stone->Material()->Texture()->HandleValue(), 0u);
}

}  // namespace
