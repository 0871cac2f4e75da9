// The demo's form as the program builds it from its stored description: the text built into
// the program is the file in app/, and an altered description that the form cannot use fails
// with an error that names what is wrong, leaving nothing behind.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "FrameworkTestSupport.h"
#include "Objects/GLObjects.h"
#include "Objects/GLWaterPlane.h"
#include "Persistence/SceneFile.h"
#include "Platform/GLSceneViewer.h"
#include "Scene/GLCamera.h"
#include "TestDisplay.h"
#include "Unit1.h"
#include "Unit1StoredDescription.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

std::string SourceDescription() {
  std::ifstream in(std::string(WB_SOURCE_DIR) + "/app/Unit1.scene", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `text` with its one occurrence of `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) {
    ADD_FAILURE() << "the description does not hold \"" << from << "\" exactly once";
    return text;
  }
  return text.replace(at, from.size(), to);
}

class DemoDescription : public FrameworkTest {
protected:
  void SetUp() override {
    SharedTestDisplay();  // keeps the GL driver loaded for the leak checker
    FrameworkTest::SetUp();
  }
};

TEST_F(DemoDescription, TheProgramHoldsTheFileAndBuildsTheFormFromIt) {
  const std::string text = SourceDescription();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(Unit1StoredDescription(), text) << "the program was built from another Unit1.scene";

  auto* form = new TForm1(app_.get());
  // Fields filled from their components, and links made after the whole description.
  ASSERT_NE(form->GLCamera1, nullptr);
  EXPECT_EQ(form->GLCamera1->Name(), "GLCamera1");
  EXPECT_EQ(form->GLSceneViewer1->Camera(), form->GLCamera1);
  EXPECT_EQ(form->GLCamera1->TargetObject(), static_cast<TGLBaseSceneObject*>(form->DCTarget));
  EXPECT_EQ(form->GLWaterPlane1->Resolution(), 128);
  EXPECT_EQ(form->Panel1->Caption(), "ШЕЙДЕРЫ!!!!!!!!!!         НАЖМИ F1  для справки");
  // The file is what the saver writes of the form it builds.
  EXPECT_EQ(SaveDescription(form), text);
  TComponent::Free(form);
}

struct BadDescription {
  const char* name;
  const char* from;
  const char* to;
  const char* error;  // the start of the error's message
};

void PrintTo(const BadDescription& c, std::ostream* out) { *out << c.name; }

class DemoBadDescription : public DemoDescription, public ::testing::WithParamInterface<BadDescription> {};

TEST_P(DemoBadDescription, FailsWithAnErrorThatSaysWhat) {
  const BadDescription& c = GetParam();
  const std::string text = Replaced(SourceDescription(), c.from, c.to);
  try {
    auto* form = new TForm1(app_.get(), text);
    TComponent::Free(form);
    FAIL() << "the form was built";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
  }
  EXPECT_EQ(app_->ComponentCount(), 0) << "nothing is left of the form";
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoBadDescription,
    ::testing::Values(
        // A component of the form's fields that the description does not make.
        BadDescription{"ComponentMissing", "  object Timer1: TTimer\n    OnTimer = Timer1Timer\n  end\n", "",
                       "Unit1.scene: the form has no component Timer1"},
        // One of another class than its field's.
        BadDescription{"ComponentOfAnotherClass", "  object Timer1: TTimer\n    OnTimer = Timer1Timer\n  end\n",
                       "  object Timer1: TPanel\n  end\n", "Unit1.scene: Timer1 is a TPanel, not a TTimer"},
        // A handler name the form does not know, and a value of the wrong kind: the loader's
        // errors, with their place.
        BadDescription{"UnknownHandler", "OnTimer = Timer1Timer", "OnTimer = Timer2Timer", "Unit1.scene:"},
        BadDescription{"WrongValue", "Radius = 50", "Radius = fifty", "Unit1.scene:32:16: "}),
    [](const ::testing::TestParamInfo<BadDescription>& info) { return std::string(info.param.name); });

}  // namespace
