// Scene description files: the demo's description and one with every object class read and
// written back byte for byte, the loading order, and a table of bad descriptions that each
// fail at their place and leave the root as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FrameworkTestSupport.h"
#include "WaterBasin.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace WaterBasin::Testing {

// The program's form class: descriptions name it, and the class check accepts it as a TForm.
class TForm1 : public TForm {
public:
  using TForm::TForm;
  // What the root sees when it gets its own Loaded(): the last step of a load.
  std::function<void()> OnLoaded;
  // The hook runs before the base class's Loaded(), so it sees the root as it stands when the call
  // arrives. Tests that set no hook skip it, because calling an empty std::function throws.
  void Loaded() override {
    if (OnLoaded) OnLoaded();
    TForm::Loaded();
  }
};

}  // namespace WaterBasin::Testing

namespace {

// Binary mode keeps line ends as they are on disk, which the byte for byte comparisons rest on. A
// file that can't be opened gives an empty string, so a wrong path shows up later, in the load or
// the comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SourceFile(const std::string& name) { return ReadFile(std::string(WB_SOURCE_DIR) + "/tests/Persistence/" + name); }

// Every handler the demo's description names, each of its event's own type, counting calls.
TEventTable DemoEvents(int* calls) {
  TEventTable events;
  // The lambda keeps the caller's pointer, so that int has to be alive whenever one of these
  // handlers runs.
  const TNotifyEvent notify = [calls](TObject*) { ++*calls; };
  // Three names share one counter: the total tells how many of these handlers ran, not which.
  for (const char* name : {"FormCreate", "GLSceneViewer1BeforeRender", "Timer1Timer"}) events.Add(name, notify);
  // Each handler is wrapped in its event's exact type because a load checks it: the
  // HandlerOfAnotherType case below names a TNotifyEvent for OnKeyDown and is refused.
  events.Add("FormKeyDown", TKeyEvent([](TObject*, WORD&, TShiftState) {}));
  events.Add("GLSceneViewer1MouseDown", TMouseEvent([](TObject*, TMouseButton, TShiftState, int, int) {}));
  events.Add("GLSceneViewer1MouseMove", TMouseMoveEvent([](TObject*, TShiftState, int, int) {}));
  events.Add("GLCadencer1Progress", TGLProgressEvent([](TObject*, double, double) {}));
  events.Add("GLDirectOpenGL1Render", TDirectRenderEvent([](TObject*, TRenderContextInfo&) {}));
  events.Add("GLUserShader1DoApply", TOnDoApplyEvent([](TObject*, TRenderContextInfo&) {}));
  events.Add("GLUserShader1DoUnApply", TOnDoUnApplyEvent([](TObject*, int, TRenderContextInfo&, bool&) {}));
  events.Add("GLHeightField1GetHeight",
             THeightFieldGetHeightEvent([](float, float, float&, TVector4f&, TTexPoint&) {}));
  return events;
}

// Gives null both for an unknown name and for a component that isn't a T, so one null check covers
// presence and class. Check the result before using it wherever a missing component should fail
// the test in an orderly way.
template <class T>
T* Find(const TComponent& root, const std::string& name) {
  return dynamic_cast<T*>(root.FindComponent(name));
}

// Holds at most one root form per test. The form owns the components loaded into it, so freeing it
// ends them too, along with every pointer a test took from it.
class SceneFileTest : public FrameworkTest {
protected:
  // The form goes first, while the base fixture is still set up; the base is taken down after it.
  void TearDown() override {
    FreeRoot();
    FrameworkTest::TearDown();
  }
  // Frees the previous root before making the next, so pointers into the old form are invalid
  // after this call. Calls such as LoadDescription(NewRoot(), ...) are therefore followed by uses
  // of root_, not of an earlier local.
  TForm1* NewRoot() {
    FreeRoot();
    root_ = new TForm1(nullptr);
    return root_;
  }
  // Clearing the pointer makes a second call harmless: a test may free the root itself and
  // TearDown() then passes null to Free(), as the first NewRoot() of each test does too.
  void FreeRoot() {
    TComponent::Free(root_);
    root_ = nullptr;
  }
  TForm1* root_ = nullptr;
};

// Links are compared by address, values one by one, and at the end the saved text with the file
// itself. The scene file must therefore stay in exactly the layout the saver writes: one edited by
// hand with other spacing or a comment may load well and still fail here.
TEST_F(SceneFileTest, DemoDescriptionLoadsWithItsValuesAndLinksAndSavesBackByteForByte) {
  const std::string text = ReadFile(std::string(WB_SOURCE_DIR) + "/app/Unit1.scene");
  int calls = 0;
  const TEventTable events = DemoEvents(&calls);
  TForm1* form = NewRoot();
  LoadDescription(form, text, "Unit1.scene", events);

  auto* viewer = Find<TGLSceneViewer>(*form, "GLSceneViewer1");
  auto* camera = Find<TGLCamera>(*form, "GLCamera1");
  auto* scene = Find<TGLScene>(*form, "GLScene1");
  auto* library = Find<TGLMaterialLibrary>(*form, "GLMaterialLibrary1");
  auto* sphere = Find<TGLSphere>(*form, "GLSphere1");
  // Stops the test here if a name or class is wrong, before the lines below follow these pointers.
  ASSERT_TRUE(viewer && camera && scene && library && sphere);
  EXPECT_EQ(viewer->Camera(), camera);
  EXPECT_EQ(viewer->Parent(), form);
  EXPECT_FALSE(viewer->Buffer().FaceCulling());
  EXPECT_EQ(camera->Parent(), scene->CameraRoot());
  EXPECT_EQ(camera->TargetObject(), Find<TGLDummyCube>(*form, "DCTarget"));
  EXPECT_EQ(Find<TGLCadencer>(*form, "GLCadencer1")->Scene(), scene);
  EXPECT_EQ(scene->ObjectRoot()->Child(0), sphere);
  EXPECT_EQ(sphere->Radius(), 50.0f);
  EXPECT_EQ(sphere->Material()->MaterialLibrary(), library);
  EXPECT_EQ(sphere->Material()->CurrentLibMaterial(), library->Materials()->Items(0));
  EXPECT_EQ(library->Materials()->Items(0)->Shader(), Find<TGLShader>(*form, "GLUserShader1"));
  EXPECT_EQ(library->Materials()->Items(0)->Material()->FrontProperties()->Diffuse()->ColorVector().W, 0.5f);
  // An exact comparison with no tolerance: the loader has to arrive at the same float the compiler
  // makes of the literal.
  EXPECT_EQ(Find<TGLHeightField>(*form, "GLHeightField1")->Scale()->X(), 0.115f);
  // Covers letters outside ASCII and a run of spaces inside a string. The literal is compared as
  // bytes, so this source has to stay UTF-8.
  EXPECT_EQ(Find<TPanel>(*form, "Panel1")->Caption(), "ШЕЙДЕРЫ!!!!!!!!!!         НАЖМИ F1  для справки");
  EXPECT_EQ(form->Caption(), "Form1");
  EXPECT_EQ(form->Font()->Height(), -11);
  // The handler is called by hand here. A count of exactly 1 afterwards shows both that the name
  // was bound to the right function and that loading ran none of the three counting handlers.
  ASSERT_TRUE(form->OnCreate());
  form->OnCreate()(form);
  EXPECT_EQ(calls, 1);
  for (int i = 0; i < form->ComponentCount(); ++i)
    EXPECT_FALSE(form->Components(i)->ComponentState().Contains(csLoading)) << form->Components(i)->Name();

  const std::string saved = SaveDescription(form);
  EXPECT_EQ(saved, text);
  // Loads the saver's own output into a fresh form and saves again. NewRoot() frees the first
  // form, so form, viewer and the other pointers above must not be used from here on.
  LoadDescription(NewRoot(), saved, "saved", events);
  EXPECT_EQ(SaveDescription(root_), saved);
}

// Equal text alone can't show that a value reached the right object, since reader and writer could
// share a mistake. So a proxy's link and an inertia's velocity are also read through the objects.
TEST_F(SceneFileTest, EveryObjectClassRoundTripsByteForByte) {
  const std::string text = SourceFile("AllObjects.scene");
  TEventTable events;
  events.Add("Moved", TGLProgressEvent([](TObject*, double, double) {}));
  LoadDescription(NewRoot(), text, "AllObjects.scene", events);
  const std::string saved = SaveDescription(root_);
  EXPECT_EQ(saved, text);
  LoadDescription(NewRoot(), saved, "saved", events);
  EXPECT_EQ(SaveDescription(root_), saved);

  // These checks look at the second form, the one loaded from the saved text, so they cover the
  // written description as well as the file.
  auto* proxy = Find<TGLProxyObject>(*root_, "Proxy");
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->MasterObject(), Find<TGLCube>(*root_, "Box"));
  auto* spinner = Find<TGLBaseSceneObject>(*root_, "Spinner");
  ASSERT_NE(spinner, nullptr);
  ASSERT_TRUE(spinner->HasBehaviours());
  auto* inertia = spinner->Behaviours().Find<TGLInertia>();
  ASSERT_NE(inertia, nullptr);
  EXPECT_EQ(inertia->AngularVelocity().Y, 90.0f);
}

// References resolve after the whole description (the camera names a target written after
// it), the root's Loaded() comes last, after every other component's, no loading component
// signals a change, and a camera written among the objects goes
// under the camera root while the saver writes it after them.
TEST_F(SceneFileTest, LoadingOrderForwardReferencesLoadedLastNoSignalsWhileLoading) {
  // Forward references come in two steps: MV names Cam, which is made after it, and Cam names
  // Target, which follows it again. Cam also stands first among the scene's objects, so the child
  // order checked below shows that it doesn't take a place there.
  const std::string text = R"(object Root: TForm1
  object MV: TGLMemoryViewer
    Camera = Cam
    Buffer.OnChange = Changed
  end
  object Scene: TGLScene
    object Cam: TGLCamera
      TargetObject = Target
    end
    object Target: TGLDummyCube
      Position = (1, 2, 3, 0)
    end
    object Ball: TGLSphere
      Radius = 2
    end
  end
end
)";
  TForm1* root = NewRoot();
  int changes = 0;
  int changesWhileLoading = 0;
  TEventTable events;
  bool loading = true;
  // The handler captures locals by reference and counts only until the load returns; signals from
  // later steps, such as freeing the form, are ignored.
  events.Add("Changed", TNotifyEvent([&](TObject*) {
    if (!loading) return;
    ++changes;
    // MV is made first, so it gets the first Loaded(): while it is loading, so is all else.
    if (root->FindComponent("MV")->ComponentState().Contains(csLoading)) ++changesWhileLoading;
  }));
  // Both start at values that fail the checks, false and -1, so a root whose Loaded() never ran
  // can't pass.
  bool linkedAtRootLoaded = false;
  int stillLoadingAtRootLoaded = -1;
  // Records what it sees and leaves the checking until after the load. The loop goes over the
  // root's components only, so the root's own loading state isn't counted.
  root->OnLoaded = [&] {
    auto* cam = Find<TGLCamera>(*root, "Cam");
    linkedAtRootLoaded = cam->TargetObject() == root->FindComponent("Target") &&
                         Find<TGLMemoryViewer>(*root, "MV")->Camera() == cam;
    stillLoadingAtRootLoaded = 0;
    for (int i = 0; i < root->ComponentCount(); ++i)
      if (root->Components(i)->ComponentState().Contains(csLoading)) ++stillLoadingAtRootLoaded;
  };
  LoadDescription(root, text, "order", events);
  loading = false;

  EXPECT_TRUE(linkedAtRootLoaded);
  EXPECT_EQ(stillLoadingAtRootLoaded, 0);
  // One signal only: the buffer's own, when its camera is set as the references resolve
  // (MV's reference is the first). The target set after it, the stored coordinates and the
  // radius signal nothing.
  EXPECT_EQ(changesWhileLoading, 1);
  // Equal to the count above, so no signal came between MV's own Loaded() and the end of the load.
  EXPECT_EQ(changes, 1);
  auto* scene = Find<TGLScene>(*root, "Scene");
  EXPECT_EQ(Find<TGLCamera>(*root, "Cam")->Parent(), scene->CameraRoot());
  ASSERT_EQ(scene->ObjectRoot()->ChildCount(), 2);
  // Target and Ball keep their written order and move up to places 0 and 1, as Cam has gone to the
  // camera root.
  EXPECT_EQ(scene->ObjectRoot()->Child(0)->Name(), "Target");
  EXPECT_EQ(scene->ObjectRoot()->Child(1)->Name(), "Ball");
  // The text gives W as 0, and 1 is expected here: positions are made points after reading, not
  // while the tuple is stored.
  EXPECT_EQ(Find<TGLDummyCube>(*root, "Target")->Position()->AsVector().W, 1.0f);  // the object's Loaded()

  const std::string saved = SaveDescription(root);
  EXPECT_LT(saved.find("object Ball"), saved.find("object Cam"));
  // A handler of a nested object is written back under its dotted path.
  EXPECT_NE(saved.find("Buffer.OnChange = Changed"), std::string::npos);
  FreeRoot();  // while the handler's counters still exist
}

// Handler names are written as a load gave them; a handler set in code has no name and is
// not written.
TEST_F(SceneFileTest, HandlersSetInCodeAreNotSaved) {
  TForm1* root = NewRoot();
  TEventTable events;
  events.Add("Tick", TNotifyEvent([](TObject*) {}));
  LoadDescription(root, "object Root: TForm1\n  object T1: TTimer\n    OnTimer = Tick\n  end\n  object T2: TTimer\n  end\nend\n", "t", events);
  Find<TTimer>(*root, "T2")->SetOnTimer([](TObject*) {});
  const std::string saved = SaveDescription(root);
  EXPECT_NE(saved.find("OnTimer = Tick"), std::string::npos);
  // The search starts at T2 because T1, written before it, has an OnTimer line of its own.
  EXPECT_EQ(saved.find("OnTimer", saved.find("object T2")), std::string::npos);
}

// A successful load replaces what the root owned; the root's values not in the description
// stay.
TEST_F(SceneFileTest, ASecondLoadReplacesTheRootsComponents) {
  TForm1* root = NewRoot();
  LoadDescription(root, "object Root: TForm1\n  Caption = 'first'\n  object A: TGLScene\n  end\nend\n", "a");
  // This description names the base class TForm although the root is a TForm1, which the class
  // check also accepts.
  LoadDescription(root, "object Root: TForm\n  object B: TGLScene\n  end\nend\n", "b");
  EXPECT_EQ(root->FindComponent("A"), nullptr);
  EXPECT_NE(root->FindComponent("B"), nullptr);
  EXPECT_EQ(root->ComponentCount(), 1);
  EXPECT_EQ(root->Caption(), "first");
}

// One row of the table below. Line and Column count from 1, and Message needs to be only a part of
// the text, so wording around it can change without touching the table.
struct TBadCase {
  // Becomes the test's name, so it must be unique and made of letters, digits or underscores, as
  // GoogleTest demands.
  const char* Name;
  std::string Text;
  int Line;
  int Column;
  const char* Message;  // a part of what() after the position
};

// The root before each bad load: a scene with an object, a caption and a handler.
const char* kExisting = R"(object Root: TForm1
  Caption = 'kept'
  OnCreate = Create
  object Scene: TGLScene
    object Ball: TGLSphere
      Radius = 3
    end
  end
end
)";

// Opens the root and then depth objects, each inside the one before, and closes them all at the
// end. Nest(2) is Root, the scene S0, the cube S1 and three ends. Object Si stands on line i + 2,
// so Nest(kMaxDescriptionDepth) has its innermost object on line kMaxDescriptionDepth + 1, where
// the TooDeep case expects the error: the root counts as a level.
std::string Nest(int depth) {
  std::string text = "object Root: TForm1\n";
  for (int i = 0; i < depth; ++i) text += "object S" + std::to_string(i) + (i == 0 ? ": TGLScene\n" : ": TGLDummyCube\n");
  // Runs one time more than the loop above, for the root's own end.
  for (int i = 0; i <= depth; ++i) text += "end\n";
  return text;
}

// Takes the parameter interface alone, not TestWithParam, which would bring in a second
// ::testing::Test base beside the fixture's.
class BadDescriptionTest : public SceneFileTest, public ::testing::WithParamInterface<TBadCase> {};

// Loads a good description, notes the root's text, count and objects, then loads the bad one and
// compares. The error's position is checked in its fields and again in its message.
TEST_P(BadDescriptionTest, FailsAtItsPlaceAndLeavesTheRootAsItWas) {
  const TBadCase& bad = GetParam();
  int created = 0;
  int ticked = 0;
  TEventTable events;
  events.Add("Create", TNotifyEvent([&created](TObject*) { ++created; }));
  // The bad texts built on kHead switch OnCreate to Tick, so a handler left over from a failed
  // load would raise ticked instead of created.
  events.Add("Tick", TNotifyEvent([&ticked](TObject*) { ++ticked; }));
  TForm1* root = NewRoot();
  LoadDescription(root, kExisting, "existing", events);
  const std::string before = SaveDescription(root);
  const int count = root->ComponentCount();
  // Addresses from before the bad load: afterwards the same objects must still be there, not new
  // ones with equal values.
  auto* scene = Find<TGLScene>(*root, "Scene");
  auto* ball = Find<TGLSphere>(*root, "Ball");

  try {
    LoadDescription(root, bad.Text, "bad.scene", events);
    // Leaves the test at once, since a load that went through has replaced the components the
    // checks below refer to.
    FAIL() << "no error";
  } catch (const ESceneFile& error) {
    EXPECT_EQ(error.FileName(), "bad.scene");
    EXPECT_EQ(error.Line(), bad.Line) << error.what();
    EXPECT_EQ(error.Column(), bad.Column) << error.what();
    const std::string prefix = "bad.scene:" + std::to_string(bad.Line) + ":" + std::to_string(bad.Column) + ": ";
    // rfind with position 0 can match only at the very start, so this is a "begins with" check;
    // the MissingEnd case must begin with "bad.scene:6:1: ".
    EXPECT_EQ(std::string(error.what()).rfind(prefix, 0), 0u) << error.what();
    EXPECT_NE(std::string(error.what()).find(bad.Message), std::string::npos) << error.what();
  }
  EXPECT_EQ(root->ComponentCount(), count);
  EXPECT_EQ(Find<TGLScene>(*root, "Scene"), scene);
  EXPECT_EQ(scene->ObjectRoot()->ChildCount(), 1);
  EXPECT_EQ(ball->Radius(), 3.0f);
  EXPECT_EQ(root->Caption(), "kept");
  EXPECT_EQ(root->Name(), "Root");
  ASSERT_TRUE(root->OnCreate());
  root->OnCreate()(root);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(ticked, 0);
  // Compares the whole saved form, which also catches changes to properties not checked singly
  // above.
  EXPECT_EQ(SaveDescription(root), before);
  FreeRoot();  // while the handlers' counters still exist
}

// Each case changes the root's caption and handler first, where it can, so that an
// unrestored root shows.
const std::string kHead = "object Root: TForm1\n  Caption = 'changed'\n  OnCreate = Tick\n";

INSTANTIATE_TEST_SUITE_P(
    Table, BadDescriptionTest,
    ::testing::Values(
        TBadCase{"MissingEnd", kHead + "  object S: TGLScene\n  end\n", 6, 1, "expected a property, 'object' or 'end'"},
        TBadCase{"NoEquals", kHead + "  Left 3\nend\n", 4, 8, "expected '=' after the property name"},
        TBadCase{"UnclosedString", kHead + "  Hint = 'abc\nend\n", 4, 10, "expected a closing quote"},
        TBadCase{"TextAfterTheEnd", kHead + "end\nobject\n", 5, 1, "expected the end of the text"},
        TBadCase{"BadCharacter", kHead + "  Left = $3\nend\n", 4, 10, "unexpected character '$'"},
        TBadCase{"RootOfAnotherClass", "object Root: TGLScene\nend\n", 1, 14, "expected the root's class TForm1"},
        TBadCase{"UnknownClass", kHead + "  object X: TGLTeapot\n  end\nend\n", 4, 13, "unknown class TGLTeapot"},
        TBadCase{"UnknownProperty", kHead + "  Colour = clRed\nend\n", 4, 3, "unknown property Colour"},
        TBadCase{"UnknownNestedProperty", kHead + "  Font.Size2 = 3\nend\n", 4, 3, "unknown property Size2"},
        TBadCase{"WrongType", kHead + "  Left = 'left'\nend\n", 4, 10, "expected an integer, found a string"},
        TBadCase{"WrongEnumeration", kHead + "  Align = alMiddle\nend\n", 4, 11, "found alMiddle"},
        TBadCase{"WrongSetElement",
                 kHead + "  object L: TGLMaterialLibrary\n    Materials = <\n      item\n        "
                         "Material.MaterialOptions = [moShiny]\n      end>\n  end\nend\n",
                 7, 37, "found moShiny"},
        TBadCase{"TupleTooShort", kHead + "  object S: TGLScene\n    object B: TGLCube\n      Position = (1, 2)\n    end\n  end\nend\n",
                 6, 18, "expected a tuple of 4 numbers"},
        TBadCase{"IntegerOutOfTheTypesRange", kHead + "  Left = 99999999999\nend\n", 4, 10, "expected an integer from"},
        TBadCase{"FloatOutOfRange", kHead + "  object S: TGLScene\n    object B: TGLSphere\n      Radius = 1e99\n    end\n  end\nend\n",
                 6, 16, "within the range of a float"},
        TBadCase{"SetterRefusesTheValue", kHead + "  object S: TGLScene\n    object G: TGLGrid\n      LineWidth = 0\n    end\n  end\nend\n",
                 6, 19, "expected a value LineWidth accepts"},
        TBadCase{"UnresolvedReference", kHead + "  object C: TGLCadencer\n    Scene = Nowhere\n  end\nend\n", 5, 13,
                 "expected the name of a component of the description, found Nowhere"},
        TBadCase{"ReferenceOfTheWrongClass", kHead + "  object C: TGLCadencer\n    Scene = C\n  end\nend\n", 5, 13,
                 "expected a component of class TGLScene"},
        TBadCase{"UnknownHandler", kHead + "  object T: TTimer\n    OnTimer = Nobody\n  end\nend\n", 5, 15,
                 "expected the name of a handler of the event table"},
        TBadCase{"HandlerOfAnotherType", kHead + "  OnKeyDown = Tick\nend\n", 4, 15, "of another type"},
        TBadCase{"DuplicateName", kHead + "  object T: TTimer\n  end\n  object T: TTimer\n  end\nend\n", 6, 10,
                 "duplicate name T"},
        TBadCase{"ProxyOfItsParent",
                 kHead + "  object S: TGLScene\n    object D: TGLDummyCube\n      object P: TGLProxyObject\n"
                         "        MasterObject = D\n      end\n    end\n  end\nend\n",
                 7, 24, "a proxy cannot show itself or one of its parents"},
        TBadCase{"ProxyOfItself",
                 kHead + "  object S: TGLScene\n    object P: TGLProxyObject\n      MasterObject = P\n    end\n  end\nend\n",
                 6, 22, "expected a reference the property accepts"},
        TBadCase{"SceneObjectOutsideAScene", kHead + "  object B: TGLCube\n  end\nend\n", 4, 13, "inside a TGLScene"},
        TBadCase{"ComponentInsideAScene", kHead + "  object S: TGLScene\n    object T: TTimer\n    end\n  end\nend\n", 5, 15,
                 "expected a scene object class inside S"},
        TBadCase{"CollectionItemOfAnotherClass",
                 kHead + "  object L: TGLMaterialLibrary\n    Materials = <\n      item: TGLInertia\n      end>\n  end\nend\n",
                 6, 7, "expected an item of class TGLLibMaterial"},
        TBadCase{"BehaviourWithoutItsClass",
                 kHead + "  object S: TGLScene\n    object D: TGLDummyCube\n      Behaviours = <\n        item\n"
                         "        end>\n    end\n  end\nend\n",
                 7, 9, "expected an item of a behaviour class"},
        TBadCase{"TooDeep", Nest(kMaxDescriptionDepth), kMaxDescriptionDepth + 1, 1, "levels of nesting"},
        TBadCase{"OverTheSizeLimit", std::string(kMaxDescriptionSize + 1, ' '), 1, 1, "bytes of text"},
        TBadCase{"NotUtf8", kHead + "  Caption = '\xC3\x28'\nend\n", 4, 13, "expected UTF-8 text"},
        TBadCase{"CharacterCodeAbove127", kHead + "  Caption = #200\nend\n", 4, 13, "from #0 to #127"}),
    [](const ::testing::TestParamInfo<TBadCase>& info) { return std::string(info.param.Name); });

// Inside quotes a single quote is doubled and a double quote stays as it is. A control character
// closes the quoted part and is written as its code, so a tab becomes #9 and a line feed #10, with
// no blanks between the parts.
TEST_F(SceneFileTest, StringsWithQuotesAndControlCharactersRoundTrip) {
  TForm1* root = NewRoot();
  root->SetName("Root");
  root->SetCaption("it's\ta \"test\"\nline");
  const std::string saved = SaveDescription(root);
  EXPECT_NE(saved.find("Caption = 'it''s'#9'a \"test\"'#10'line'\n"), std::string::npos) << saved;
  // Frees the first form; saved is a separate string and outlives it.
  TForm1* other = NewRoot();
  LoadDescription(other, saved, "s");
  EXPECT_EQ(other->Caption(), "it's\ta \"test\"\nline");
}

// Comments, tabs and CRLF line ends read as the plain text does.
TEST_F(SceneFileTest, CommentsTabsAndCrlfLineEndsReadAsPlainText) {
  // The caption holds two slashes inside quotes, which must stay text and not begin a comment.
  const std::string plain = "object Root: TForm1\n  Caption = 'a // b'\n  object S: TGLScene\n  end\nend\n";
  LoadDescription(NewRoot(), plain, "plain");
  // The variants are measured against what the saver makes of the plain text, so the test depends
  // on what was read and not on the saver's layout.
  const std::string expected = SaveDescription(root_);
  // The first variant also has an empty line and no line end after the last end; the second puts
  // tabs around the colon and the equals sign as well.
  for (const std::string& variant :
       {std::string("// heading\nobject Root: TForm1 // the form\n\n  Caption = 'a // b'\n  object S: TGLScene\n  end\nend"),
        std::string("object\tRoot\t:\tTForm1\r\n\tCaption\t=\t'a // b'\r\n\tobject S: TGLScene\r\n\tend\r\nend\r\n")}) {
    LoadDescription(NewRoot(), variant, "variant");
    EXPECT_EQ(SaveDescription(root_), expected) << variant;
  }
}

// A scene or a viewer owns parts of its own that a load would replace: as roots they are
// refused, and keep those parts.
TEST_F(SceneFileTest, OnlyFormsAndPlainComponentsAreRoots) {
  TForm1* form = NewRoot();
  auto* scene = new TGLScene(form);
  auto* viewer = new TGLSceneViewer(form);
  // Each text names its root's true class, so the refusal can't come from a class mismatch. Both
  // have a one-letter name, which puts the class in column 11 each time.
  const struct {
    TComponent* root;
    std::string text;
  } cases[] = {{scene, "object S: TGLScene\nend\n"}, {viewer, "object V: TGLSceneViewer\nend\n"}};
  for (const auto& c : cases) {
    const int owned = c.root->ComponentCount();
    try {
      LoadDescription(c.root, c.text, "root");
      // Records the failure without leaving the test, so the other root is still tried.
      ADD_FAILURE() << c.text << ": no error";
    } catch (const ESceneFile& error) {
      EXPECT_EQ(error.Line(), 1);
      EXPECT_EQ(error.Column(), 11);
      EXPECT_NE(std::string(error.what()).find("expected a form or a plain TComponent"), std::string::npos)
          << error.what();
    }
    EXPECT_EQ(c.root->ComponentCount(), owned) << c.text;
  }
  EXPECT_NE(scene->ObjectRoot(), nullptr);
  // A plain component can be a root, and what is loaded belongs to it: S is looked up in plain,
  // not in the form that owns plain.
  auto* plain = new TComponent(form);
  LoadDescription(plain, "object P: TComponent\n  object S: TGLScene\n  end\nend\n", "plain");
  EXPECT_NE(dynamic_cast<TGLScene*>(plain->FindComponent("S")), nullptr);
}

TEST_F(SceneFileTest, FilesAreReadWholeAndAMissingOneIsAnError) {
  const std::string path = testing::TempDir() + "scene_file_test.scene";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path) << "object Root: TForm1\n  Caption = 'from a file'\nend\n";
  TForm1* root = NewRoot();
  LoadDescriptionFile(root, path);
  EXPECT_EQ(root->Caption(), "from a file");
  // Removing the file makes the same path the missing one for the second load.
  std::remove(path.c_str());
  try {
    LoadDescriptionFile(root, path);
    FAIL() << "no error";
  } catch (const ESceneFile& error) {
    // When a description comes from a file, the error carries the path exactly as it was passed
    // in.
    EXPECT_EQ(error.FileName(), path);
    EXPECT_NE(std::string(error.what()).find("expected a readable file"), std::string::npos);
  }
  EXPECT_EQ(root->Caption(), "from a file");
}

}  // namespace
