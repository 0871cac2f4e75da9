// Assertion failures end with "(<unit>, line <n>)": the unit is the file that holds the check
// and line n of that file is the check, for checks in every part of the engine.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>

#include "Base/VectorLists.h"
#include "Materials/GLMaterial.h"
#include "Materials/GLMaterialLibrary.h"
#include "Core/GLRenderContextInfo.h"
#include "Scene/GLScene.h"
#include "Runtime/GLSceneBuffer.h"
#include "Scene/GLSceneObject.h"
#include "Materials/GLUserShader.h"
#include "Objects/GLSphere.h"
#include "Materials/GLTextureImages.h"

using namespace WaterBasin;

namespace {

// unique_ptr would call plain delete on its own; this deleter hands the component to
// TComponent::Free instead, also when a raised assertion unwinds the check.
struct TFreeComponent {
  void operator()(TComponent* component) const { TComponent::Free(component); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeComponent>;

// The text of line `number` of the unit's source file (the unit names a header with its
// extension), empty when there is none.
std::string SourceLine(const std::string& unit, int number) {
  // Only a header's unit name carries its extension, so ".cpp" is added for all others:
  // "Source/Objects/GLSphere" opens GLSphere.cpp.
  const bool header = unit.ends_with(".h");
  std::ifstream file(std::string(WB_SOURCE_DIR) + "/" + unit + (header ? "" : ".cpp"));
  std::string line;
  // The loop has no body because getline itself does the work: number 3 calls it three times and
  // leaves the third line in `line`. A file that cannot be opened fails the first call and leaves
  // the text empty.
  for (int i = 0; i < number && std::getline(file, line); ++i) {
  }
  return line;
}

// One provoked failure: `fail` has to raise EAssertionFailed, `message` is the whole text before
// the location, and `unit` is the path below WB_SOURCE_DIR.
struct TCheck {
  const char* unit;
  const char* message;
  std::function<void()> fail;
};

TEST(Assertions, NameTheFileAndLineOfTheCheck) {
  const TCheck checks[] = {
      {"Source/Scene/GLScene", "Unbalanced Begin/EndUpdate",
       [] { TOwned<TGLScene>(new TGLScene(nullptr))->EndUpdate(); }},
      {"Source/Scene/GLSceneObject", "Unbalanced Begin/EndUpdate",
       [] { TOwned<TGLSceneObject>(new TGLSceneObject(nullptr))->EndUpdate(); }},
      {"Source/Scene/GLSceneObject", "List index out of bounds (3)",
       [] {
         TOwned<TGLSceneObject> parent(new TGLSceneObject(nullptr));
         TOwned<TGLSceneObject> child(new TGLSceneObject(nullptr));
         // The parent has no children yet, so position 3 lies past the end of its list.
         parent->InsertChild(3, child.get());
       }},
      // A check written over two lines is located at its first.
      {"Source/Scene/GLSceneObject", "Cannot assign between an object and its own ancestor or descendant",
       [] {
         TOwned<TGLSceneObject> parent(new TGLSceneObject(nullptr));
         auto* child = new TGLSceneObject(nullptr);
         parent->AddChild(child);
         parent->Assign(child);
       }},
      {"Source/Runtime/GLSceneBuffer", "Unbalanced PopModelViewMatrix",
       [] { TGLSceneBuffer(nullptr).PopModelViewMatrix(); }},
      {"Source/Materials/GLShader", "Unbalanced shader application.",
       [] {
         TRenderContextInfo rci;
         // No Apply came before, so there is nothing for UnApply to undo.
         TOwned<TGLUserShader>(new TGLUserShader(nullptr))->UnApply(rci);
       }},
      {"Source/Materials/GLMaterial", "Shininess out of range 0..128", [] { TGLFaceProperties(nullptr).SetShininess(129); }},
      {"Source/Materials/GLMaterialLibrary", "Assertion failure",
       [] {
         TOwned<TGLSceneObject> user(new TGLSceneObject(nullptr));  // outlives the library
         TOwned<TGLMaterialLibrary> library(new TGLMaterialLibrary(nullptr));
         TGLLibMaterial* material = library->Materials()->Add();
         material->RegisterUser(user.get());
         // The same user a second time: a material accepts each user once.
         material->RegisterUser(user.get());
       }},
      {"Source/Objects/GLSphere", "Assertion failure",
       [] {
         TOwned<TGLSphere> sphere(new TGLSphere(nullptr));
         sphere->SetStop(180);
         // A start of 200 would lie beyond the stop of 180 set just before.
         sphere->SetStart(200);
       }},
      {"Source/Materials/GLTextureImages", "Could not open file: no/such/file",
       [] { TGLBlankImage(nullptr).LoadFromFile("no/such/file"); }},
      {"Source/Base/VectorLists.h", "List index out of bounds (5)", [] { (void)TIntegerList()[5]; }},
  };
  // The location is anchored at the end, so a message with brackets of its own, such as "List
  // index out of bounds (3)", still lands whole in the first group.
  const std::regex location(R"(^(.*) \(([^,]+), line (\d+)\)$)");
  for (const TCheck& check : checks) {
    SCOPED_TRACE(std::string(check.unit) + ": " + check.message);
    try {
      check.fail();
      ADD_FAILURE() << "no assertion failure";
    } catch (const EAssertionFailed& e) {
      std::smatch parts;
      // The match results point into this string, so it has to be a named variable that outlives
      // them.
      const std::string text = e.Message();
      // A text without a location ends the test here, since the lines below read the groups.
      ASSERT_TRUE(std::regex_match(text, parts, location)) << text;
      EXPECT_EQ(parts[1].str(), check.message);
      EXPECT_EQ(parts[2].str(), check.unit);
      const std::string line = SourceLine(parts[2].str(), std::stoi(parts[3].str()));
      // The reported line must itself hold a WB_ASSERT or a call whose name continues after
      // "Raise"; a number that is off by one line normally lands on other code and fails.
      EXPECT_TRUE(std::regex_search(line, std::regex(R"(WB_ASSERT|Raise\w+\()"))) << "line " << parts[3] << ": " << line;
    }
  }
}

}  // namespace
