// The material library: naming and lookup of library materials, linking materials to
// them (with the refused cycles), what deleting a library material or freeing the library
// does to the materials that use them, change propagation through the link, the texture
// matrix, the second-texture name, texture file search and the shader link.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Scene/GLCustomSceneObject.h"
#include "Framework/Bitmaps.h"
#include "Materials/GLMaterialLibrary.h"
#include "Materials/GLTexture.h"
#include "Materials/GLUserShader.h"

using namespace WaterBasin;

namespace {

struct TFreeComponent {
  void operator()(TComponent* c) const { TComponent::Free(c); }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeComponent>;

// A scene object that records change signals and structure changes.
class TRecordingSceneObject : public TGLSceneObject {
public:
  using TGLSceneObject::TGLSceneObject;
  void SignalChange(TObject* Sender) override {
    ++signals;
    TGLSceneObject::SignalChange(Sender);
  }
  void MarkStructureChanged() override {
    ++structureChanges;
    TGLSceneObject::MarkStructureChanged();
  }
  int signals = 0;
  int structureChanges = 0;
};

class MaterialLibraryTest : public ::testing::Test {
protected:
  TGLLibMaterial* AddNamed(const std::string& name) {
    TGLLibMaterial* item = library->Materials()->Add();
    item->SetName(name);
    return item;
  }
  TRecordingSceneObject* NewObject() {
    objects.emplace_back(new TRecordingSceneObject(nullptr));
    return objects.back().get();
  }

  TOwned<TGLMaterialLibrary> library{new TGLMaterialLibrary(nullptr)};
  // Declared after the library: freed before it, unless a test frees the library first.
  std::vector<TOwned<TRecordingSceneObject>> objects;
};

// ---------------------------------------------------------------------------------------
// Names

TEST_F(MaterialLibraryTest, NewItemsGetUniqueNamesAndTheirDefaults) {
  TGLLibMaterial* first = library->Materials()->Add();
  TGLLibMaterial* second = library->Materials()->Add();
  EXPECT_EQ(first->Name(), "LibMaterial");
  EXPECT_EQ(second->Name(), "LibMaterial1");
  EXPECT_EQ(library->Materials()->Add()->Name(), "LibMaterial2");
  EXPECT_EQ(second->Index(), 1);
  EXPECT_EQ(second->MaterialLibrary(), library.get());

  EXPECT_EQ(first->Tag(), 0);
  EXPECT_TRUE(first->TextureOffset()->Equals({0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(first->TextureScale()->Equals({1.0f, 1.0f, 1.0f, 0.0f}));
  EXPECT_TRUE(first->TextureMatrixIsIdentity());
  EXPECT_EQ(first->Shader(), nullptr);
  EXPECT_EQ(first->Texture2Name(), "");
  ASSERT_TRUE(first->Material()->HasTexture());
  EXPECT_TRUE(first->Material()->Texture()->Disabled());

  // Renaming onto a taken name makes it unique among all items (its own old name
  // included); the same name is kept.
  second->SetName("LibMaterial");
  EXPECT_EQ(second->Name(), "LibMaterial3");
  second->SetName("LibMaterial3");
  EXPECT_EQ(second->Name(), "LibMaterial3");
  second->SetName("Sky");
  EXPECT_EQ(second->Name(), "Sky");
}

TEST_F(MaterialLibraryTest, NamesAreTakenAsTheyAreWhileLoading) {
  AddNamed("CubeMap");
  library->BeginLoading();
  TGLLibMaterial* loaded = AddNamed("CubeMap");
  library->Loaded();
  EXPECT_EQ(loaded->Name(), "CubeMap");
  // The first one still wins lookups.
  EXPECT_EQ(library->LibMaterialByName("CubeMap"), library->Materials()->Items(0));
}

TEST_F(MaterialLibraryTest, LookupIsExactAndCaseSensitive) {
  TGLLibMaterial* cube = AddNamed("CubeMap");
  AddNamed("Floor");
  EXPECT_EQ(library->LibMaterialByName("CubeMap"), cube);
  EXPECT_EQ(library->LibMaterialByName("cubemap"), nullptr);
  EXPECT_EQ(library->LibMaterialByName("CubeMap "), nullptr);
  EXPECT_EQ(library->LibMaterialByName(""), nullptr);
  // Length, then h := 2h + byte for each byte.
  EXPECT_EQ(LibMaterialNameHash("ab"), (2 * 2 + 'a') * 2 + 'b');
  EXPECT_EQ(cube->NameHash(), LibMaterialNameHash("CubeMap"));
  // 40 doublings wrap in 32 bits.
  const std::string longName(40, 'x');
  std::uint32_t h = 40;
  for (int i = 0; i < 40; ++i) h = 2u * h + 'x';
  EXPECT_EQ(LibMaterialNameHash(longName), static_cast<std::int32_t>(h));

  EXPECT_THROW(library->Materials()->Items(2), EListError);
  EXPECT_THROW(library->Materials()->Delete(-1), EListError);
}

TEST_F(MaterialLibraryTest, AddTextureMaterialMakesAnEnabledTextureFromTheGraphic) {
  AddNamed("Floor");
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(8, 4);
  TGLLibMaterial* item = library->AddTextureMaterial("Floor", &bitmap);
  EXPECT_EQ(item->Name(), "Floor1");
  EXPECT_EQ(item->Index(), 1);
  TGLTexture* texture = item->Material()->Texture();
  EXPECT_FALSE(texture->Disabled());
  EXPECT_EQ(texture->MinFilter(), miLinearMipmapLinear);
  EXPECT_EQ(texture->MagFilter(), maLinear);
  EXPECT_EQ(texture->TextureMode(), tmModulate);
  EXPECT_EQ(texture->Image()->Width(), 8);
  EXPECT_EQ(texture->Image()->Height(), 4);
}

// ---------------------------------------------------------------------------------------
// Linking

TEST_F(MaterialLibraryTest, LinkIsMadeWhenTheNameResolvesAndRebuildsTheDisplayList) {
  TRecordingSceneObject* object = NewObject();
  TGLMaterial* material = object->Material();

  // Name first, library later: the loading order of a stored description.
  material->SetLibMaterialName("CubeMap");
  EXPECT_EQ(material->CurrentLibMaterial(), nullptr);
  material->SetMaterialLibrary(library.get());
  EXPECT_EQ(material->CurrentLibMaterial(), nullptr);  // no such item yet
  EXPECT_EQ(object->structureChanges, 0);

  TGLLibMaterial* cube = AddNamed("CubeMap");
  material->SetLibMaterialName("CubeMap");
  EXPECT_EQ(material->CurrentLibMaterial(), cube);
  EXPECT_FALSE(material->StoreMaterialProps());
  EXPECT_EQ(object->structureChanges, 1);

  // The same link again changes nothing.
  material->SetLibMaterialName("CubeMap");
  EXPECT_EQ(object->structureChanges, 1);

  // Blended follows the library material, not the own blending mode.
  material->SetBlendingMode(bmTransparency);
  EXPECT_FALSE(object->IsBlended());
  cube->Material()->SetBlendingMode(bmAdditive);
  material->SetBlendingMode(bmOpaque);
  EXPECT_TRUE(object->IsBlended());

  material->SetLibMaterialName("Nothing");
  EXPECT_EQ(material->CurrentLibMaterial(), nullptr);
  EXPECT_EQ(object->structureChanges, 2);
}

TEST_F(MaterialLibraryTest, ChangesOfALibraryMaterialReachEveryLinkedObject) {
  TGLLibMaterial* cube = AddNamed("CubeMap");
  TRecordingSceneObject* sphere = NewObject();
  TRecordingSceneObject* water = NewObject();
  for (TRecordingSceneObject* object : {sphere, water}) {
    object->Material()->SetMaterialLibrary(library.get());
    object->Material()->SetLibMaterialName("CubeMap");
  }
  sphere->signals = water->signals = 0;
  sphere->structureChanges = water->structureChanges = 0;

  cube->Material()->FrontProperties()->Diffuse()->SetAlpha(0.3815f);
  EXPECT_EQ(sphere->signals, 1);
  EXPECT_EQ(water->signals, 1);

  // Mapping changes of the shared texture rebuild both display lists.
  cube->Material()->Texture()->SetDisabled(false);
  EXPECT_EQ(sphere->structureChanges, 1);
  EXPECT_EQ(water->structureChanges, 1);

  cube->TextureScale()->SetX(2.0f);
  EXPECT_FALSE(cube->TextureMatrixIsIdentity());
  EXPECT_GE(sphere->signals, 2);
}

TEST_F(MaterialLibraryTest, CyclesAndOverlongChainsAreRefusedAndChangeNothing) {
  TGLLibMaterial* a = AddNamed("A");
  TGLLibMaterial* b = AddNamed("B");
  a->Material()->SetMaterialLibrary(library.get());
  a->Material()->SetLibMaterialName("B");
  ASSERT_EQ(a->Material()->CurrentLibMaterial(), b);

  // B -> A -> B, and A -> A.
  b->Material()->SetMaterialLibrary(library.get());
  try {
    b->Material()->SetLibMaterialName("A");
    ADD_FAILURE() << "cycle accepted";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Error: Cyclic material reference detected!", 0), 0u)
        << e.what();
  }
  EXPECT_EQ(b->Material()->LibMaterialName(), "");
  EXPECT_EQ(b->Material()->CurrentLibMaterial(), nullptr);
  EXPECT_THROW(a->Material()->SetLibMaterialName("A"), EAssertionFailed);
  EXPECT_EQ(a->Material()->LibMaterialName(), "B");
  EXPECT_EQ(a->Material()->CurrentLibMaterial(), b);

  // A straight chain: 15 library materials are accepted, 16 are not.
  TOwned<TGLMaterialLibrary> chainLibrary(new TGLMaterialLibrary(nullptr));
  // Names are built by appending: GCC 12 at -O3 reports a false -Wrestrict overlap in
  // the inlined insert of "M" + std::to_string(i).
  std::vector<TGLLibMaterial*> chain;
  for (int i = 0; i < 16; ++i) {
    chain.push_back(chainLibrary->Materials()->Add());
    chain.back()->SetName(std::string("M").append(std::to_string(i)));
    if (i > 0) {
      chain[i]->Material()->SetMaterialLibrary(chainLibrary.get());
      chain[i]->Material()->SetLibMaterialName(std::string("M").append(std::to_string(i - 1)));
    }
  }
  TGLMaterial user(nullptr);
  user.SetMaterialLibrary(chainLibrary.get());
  user.SetLibMaterialName("M14");
  EXPECT_EQ(user.CurrentLibMaterial(), chain[14]);
  EXPECT_THROW(user.SetLibMaterialName("M15"), EAssertionFailed);
  EXPECT_EQ(user.CurrentLibMaterial(), chain[14]);
  EXPECT_EQ(user.LibMaterialName(), "M14");
}

TEST_F(MaterialLibraryTest, DeletingALibraryMaterialUnlinksItsUsers) {
  TRecordingSceneObject* object = NewObject();
  TGLMaterial* material = object->Material();
  AddNamed("Floor");
  AddNamed("CubeMap");
  TGLLibMaterial* detail = AddNamed("Detail");
  material->SetMaterialLibrary(library.get());
  material->SetLibMaterialName("CubeMap");

  library->Materials()->Delete(1);
  EXPECT_EQ(material->CurrentLibMaterial(), nullptr);
  EXPECT_EQ(material->MaterialLibrary(), nullptr);
  EXPECT_EQ(material->LibMaterialName(), "");
  EXPECT_EQ(library->Materials()->Count(), 2);
  EXPECT_EQ(detail->Index(), 1);
  // The object renders with its own properties again.
  EXPECT_TRUE(material->StoreMaterialProps());
}

TEST_F(MaterialLibraryTest, FreeingTheLibraryClearsEveryReferenceToIt) {
  TRecordingSceneObject* linked = NewObject();
  TRecordingSceneObject* unresolved = NewObject();
  AddNamed("CubeMap");
  linked->Material()->SetMaterialLibrary(library.get());
  linked->Material()->SetLibMaterialName("CubeMap");
  unresolved->Material()->SetLibMaterialName("Missing");
  unresolved->Material()->SetMaterialLibrary(library.get());
  auto* shader = new TGLUserShader(nullptr);
  TOwned<TGLUserShader> shaderOwner(shader);
  library->Materials()->Items(0)->SetShader(shader);

  library.reset();
  EXPECT_EQ(linked->Material()->MaterialLibrary(), nullptr);
  EXPECT_EQ(linked->Material()->CurrentLibMaterial(), nullptr);
  EXPECT_EQ(unresolved->Material()->MaterialLibrary(), nullptr);
  EXPECT_EQ(unresolved->Material()->LibMaterialName(), "Missing");
  // Setting a library afterwards works on live references only (the sanitizer run checks).
  TOwned<TGLMaterialLibrary> other(new TGLMaterialLibrary(nullptr));
  other->Materials()->Add()->SetName("Missing");
  unresolved->Material()->SetMaterialLibrary(other.get());
  EXPECT_EQ(unresolved->Material()->CurrentLibMaterial(), other->Materials()->Items(0));
  // The shader no longer knows the freed item: changing it notifies nobody.
  EXPECT_NO_THROW(shader->SetEnabled(false));
}

TEST_F(MaterialLibraryTest, FreeingAShaderDetachesItFromItsLibraryMaterials) {
  TGLLibMaterial* cube = AddNamed("CubeMap");
  TGLLibMaterial* sky = AddNamed("Sky");
  auto* shader = new TGLUserShader(nullptr);
  cube->SetShader(shader);
  sky->SetShader(shader);
  TComponent::Free(shader);
  EXPECT_EQ(cube->Shader(), nullptr);
  EXPECT_EQ(sky->Shader(), nullptr);
}

TEST_F(MaterialLibraryTest, MaterialAssignCopiesTheLinkAndResolvesItAgainstTheCopiedLibrary) {
  TGLLibMaterial* cube = AddNamed("CubeMap");
  TGLMaterial source(nullptr);
  source.SetMaterialLibrary(library.get());
  source.SetLibMaterialName("CubeMap");
  TRecordingSceneObject* object = NewObject();
  object->Material()->Assign(&source);
  EXPECT_EQ(object->Material()->MaterialLibrary(), library.get());
  EXPECT_EQ(object->Material()->CurrentLibMaterial(), cube);
  EXPECT_EQ(object->structureChanges, 1);

  // The copy is a user of its own: deleting the item unlinks both.
  library->Materials()->Delete(0);
  EXPECT_EQ(source.CurrentLibMaterial(), nullptr);
  EXPECT_EQ(object->Material()->CurrentLibMaterial(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Texture matrix, assignment, second texture

TEST_F(MaterialLibraryTest, TextureMatrixIsScaleThenOffsetAndIdentityAtTheDefaults) {
  TGLLibMaterial* item = AddNamed("Tiles");
  TRecordingSceneObject* object = NewObject();
  object->Material()->SetMaterialLibrary(library.get());
  object->Material()->SetLibMaterialName("Tiles");
  object->signals = 0;

  TGLCoordinates offset(nullptr, {0.5f, 0.25f, 0.0f, 0.0f}, cstFree);
  TGLCoordinates scale(nullptr, {2.0f, 3.0f, 1.0f, 0.0f}, cstFree);
  item->SetTextureOffset(offset);
  item->SetTextureScale(scale);
  EXPECT_FALSE(item->TextureMatrixIsIdentity());
  const TMatrix& m = item->TextureMatrix();
  EXPECT_FLOAT_EQ(m[0][0], 2.0f);
  EXPECT_FLOAT_EQ(m[1][1], 3.0f);
  EXPECT_FLOAT_EQ(m[2][2], 1.0f);
  EXPECT_FLOAT_EQ(m[3][0], 0.5f);
  EXPECT_FLOAT_EQ(m[3][1], 0.25f);
  EXPECT_EQ(object->signals, 2);

  // Back to the defaults through the coordinates' own setters.
  item->TextureOffset()->SetX(0.0f);
  item->TextureOffset()->SetY(0.0f);
  item->TextureScale()->SetAsVector({1.0f, 1.0f, 1.0f, 0.0f});
  EXPECT_TRUE(item->TextureMatrixIsIdentity());
}

TEST_F(MaterialLibraryTest, LibMaterialAssignCopiesAllButTagAndShader) {
  TGLLibMaterial* source = AddNamed("Source");
  source->SetTag(5);
  source->TextureOffset()->SetX(0.5f);
  source->SetTexture2Name("Detail");
  source->Material()->SetBlendingMode(bmAdditive);
  TGLUserShader shader(nullptr);
  source->SetShader(&shader);

  TGLLibMaterial* copy = library->Materials()->Add();
  copy->Assign(source);
  EXPECT_EQ(copy->Name(), "Source1");
  EXPECT_EQ(copy->NameHash(), LibMaterialNameHash("Source1"));
  EXPECT_EQ(copy->Tag(), 0);
  EXPECT_EQ(copy->Shader(), nullptr);
  EXPECT_EQ(copy->Texture2Name(), "Detail");
  EXPECT_EQ(copy->Material()->BlendingMode(), bmAdditive);
  EXPECT_FLOAT_EQ(copy->TextureOffset()->X(), 0.5f);
  EXPECT_FALSE(copy->TextureMatrixIsIdentity());
  source->SetShader(nullptr);

  EXPECT_THROW(copy->Assign(source->Material()), EConvertError);

  // A whole collection.
  TOwned<TGLMaterialLibrary> other(new TGLMaterialLibrary(nullptr));
  other->SetMaterials(*library->Materials());
  ASSERT_EQ(other->Materials()->Count(), 2);
  EXPECT_EQ(other->Materials()->Items(1)->Name(), "Source1");
}

TEST_F(MaterialLibraryTest, LibraryMaterialUsersLoseTheirSecondTextureWithItsSource) {
  TGLLibMaterial* detail = AddNamed("Detail");
  TGLLibMaterial* floor = AddNamed("Floor");
  floor->SetTexture2Name("Detail");
  // A library material registers as user of its second texture's source when it resolves
  // the name (at Apply, see the rendering tests); registering twice is refused.
  detail->RegisterUser(floor);
  EXPECT_THROW(detail->RegisterUser(floor), EAssertionFailed);

  library->Materials()->Delete(0);
  EXPECT_EQ(floor->Texture2Name(), "");
  EXPECT_EQ(floor->Texture2LibMaterial(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Texture files

TEST_F(MaterialLibraryTest, TexturePathsAreSplitTrimmedAndEndInASeparator) {
  library->SetTexturePaths("a; ;b;;c");
  EXPECT_EQ(library->TexturePathList(), (std::vector<std::string>{"a/", "b/", "c/"}));
  library->SetTexturePaths(" textures/ ");
  EXPECT_EQ(library->TexturePathList(), std::vector<std::string>{"textures/"});
  library->SetTexturePaths("");
  EXPECT_TRUE(library->TexturePathList().empty());
  EXPECT_EQ(library->TexturePaths(), "");
}

TEST_F(MaterialLibraryTest, TextureFilesAreSearchedInTheFoldersAfterTheEventHadItsSay) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("wb_texpaths_" + std::to_string(getpid()));
  fs::create_directories(root / "one");
  fs::create_directories(root / "two");
  std::ofstream(root / "two" / "clover.jpg") << "x";
  std::ofstream(root / "one" / "sky.jpg") << "x";
  library->SetTexturePaths((root / "one").string() + ";" + (root / "two").string());

  std::string name = "clover.jpg";
  library->FindTextureFile(name);
  EXPECT_EQ(name, (root / "two" / "clover.jpg").string());

  name = "missing.jpg";
  library->FindTextureFile(name);
  EXPECT_EQ(name, "missing.jpg");

  // Absolute names are left as they are.
  name = "/nowhere/sky.jpg";
  library->FindTextureFile(name);
  EXPECT_EQ(name, "/nowhere/sky.jpg");

  // The event may rename first; the search uses the new name.
  library->SetOnTextureNeeded([&](TObject* Sender, std::string& fileName) {
    EXPECT_EQ(Sender, library.get());
    if (fileName == "clouds.jpg") fileName = "sky.jpg";
  });
  name = "clouds.jpg";
  library->FindTextureFile(name);
  EXPECT_EQ(name, (root / "one" / "sky.jpg").string());

  // A library material's texture asks the library.
  TGLTexture* texture = AddNamed("Sky")->Material()->Texture();
  ASSERT_TRUE(bool(texture->OnFileNeeded()));
  name = "clover.jpg";
  texture->OnFileNeeded()(texture->Image(), name);
  EXPECT_EQ(name, (root / "two" / "clover.jpg").string());

  fs::remove_all(root);
}

}  // namespace
