// Textures from image files through a material library: the library holds two textured
// materials, "Bricks" from a BMP file and "Tiles" from a PNG file, found in the library's
// texture folder; a floor and two spheres use them by name, so the image files are loaded
// once however many objects show them. The program writes the two image files itself on its
// first run (into ./textures), so that it carries no binary files.
//
//   textures              runs until the window is closed
//   textures --frames N   draws N frames, checks that the last one shows both textures (exit
//                         status 0 if it does, 1 if not) and ends
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <WaterBasin/WaterBasin.h>

using namespace WaterBasin;

namespace {

// Brick-red courses with light mortar, 64 x 64.
void PaintBricks(TBitmap& bitmap) {
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(64, 64);
  for (int y = 0; y < 64; ++y) {
    std::uint8_t* bgr = bitmap.ScanLine(y);
    for (int x = 0; x < 64; ++x, bgr += 3) {
      const int shift = (y / 16) % 2 != 0 ? 16 : 0;
      const bool mortar = y % 16 < 2 || (x + shift) % 32 < 2;
      bgr[0] = mortar ? 200 : 40;
      bgr[1] = mortar ? 210 : 50;
      bgr[2] = mortar ? 215 : 170;
    }
  }
}

// Blue and white tiles, 64 x 64.
void PaintTiles(TBitmap& bitmap) {
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(64, 64);
  for (int y = 0; y < 64; ++y) {
    std::uint8_t* bgr = bitmap.ScanLine(y);
    for (int x = 0; x < 64; ++x, bgr += 3) {
      const bool blue = (x / 16 + y / 16) % 2 != 0;
      bgr[0] = blue ? 190 : 245;
      bgr[1] = blue ? 90 : 245;
      bgr[2] = blue ? 30 : 245;
    }
  }
}

// Writes the example's image files into `folder` unless they are there already.
void WriteImageFiles(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  TBitmap bitmap;
  if (!std::filesystem::exists(folder / "bricks.bmp")) {
    PaintBricks(bitmap);
    std::ofstream file(folder / "bricks.bmp", std::ios::binary);
    bitmap.SaveToStream(file);
  }
  if (!std::filesystem::exists(folder / "tiles.png")) {
    PaintTiles(bitmap);
    SaveBitmapAsPngFile(bitmap, (folder / "tiles.png").string());
  }
}

}  // namespace

class TTexturesForm : public TForm {
public:
  explicit TTexturesForm(TComponent* AOwner) : TForm(AOwner) {
    SetCaption("WaterBasin textures");
    SetBounds(100, 100, 640, 480);

    // The library: file names are looked up in its texture folders.
    auto* library = new TGLMaterialLibrary(this);
    library->SetTexturePaths("textures");
    AddFileMaterial(library, "Bricks", "bricks.bmp");
    AddFileMaterial(library, "Tiles", "tiles.png");

    auto* scene = new TGLScene(this);
    scene->ObjectRoot()->NewChild<TGLLightSource>()->Position()->SetPoint(2.0f, 6.0f, 5.0f);
    auto* floor = scene->ObjectRoot()->NewChild<TGLHeightField>();
    floor->SetPitchAngle(90.0f);
    for (TGLSamplingScale* scale : {floor->XSamplingScale(), floor->YSamplingScale()}) {
      scale->SetMin(-3.0f);
      scale->SetMax(3.0f);
      scale->SetStep(0.25f);
    }
    floor->SetOnGetHeight([](float x, float y, float& z, TVector4f&, TTexPoint& tex) {
      z = 0.0f;
      tex.S = x * 0.5f;  // one tile image every two units
      tex.T = y * 0.5f;
    });
    floor->SetOptions({hfoTextureCoordinates, hfoTwoSided});
    UseMaterial(floor, library, "Tiles");
    for (const float x : {-1.2f, 1.2f}) {
      auto* ball = scene->ObjectRoot()->NewChild<TGLSphere>();
      ball->Position()->SetPoint(x, 1.0f, 0.0f);
      ball->SetRadius(1.0f);
      UseMaterial(ball, library, "Bricks");
      balls_.push_back(ball);
    }

    auto* camera = scene->CameraRoot()->NewChild<TGLCamera>();
    camera->Position()->SetPoint(0.0f, 3.0f, 6.0f);
    camera->SetTargetObject(scene->ObjectRoot()->NewChild<TGLDummyCube>());

    viewer_ = new TGLSceneViewer(this);
    viewer_->SetParent(this);
    viewer_->SetAlign(alClient);
    viewer_->SetCamera(camera);
    viewer_->Buffer().SetBackgroundColor(RGB(0, 0, 0));

    auto* cadencer = new TGLCadencer(this);
    cadencer->SetScene(scene);
    cadencer->SetOnProgress([this](TObject*, double deltaTime, double) {
      for (TGLSphere* ball : balls_)
        ball->SetTurnAngle(static_cast<float>(std::fmod(ball->TurnAngle() + 40.0 * deltaTime, 360.0)));
    });
  }

  // Asks for a check of frame number `frames`; the program ends after it.
  void CheckFrame(int frames, int& exitCode) {
    viewer_->SetPostRender([this, frames, &exitCode](TObject*) {
      if (viewer_->Buffer().FrameCount() + 1 < frames) return;
      exitCode = ShowsBothTextures() ? 0 : 1;
      Application->Terminate();
    });
  }

private:
  // A library material whose texture comes from an image file in the library's folders.
  static void AddFileMaterial(TGLMaterialLibrary* library, const std::string& name,
                              const std::string& fileName) {
    TGLLibMaterial* item = library->Materials()->Add();
    item->SetName(name);
    TGLTexture* texture = item->Material()->Texture();
    texture->Image()->LoadFromFile(fileName);
    texture->SetTextureMode(tmModulate);
    texture->SetDisabled(false);
  }

  static void UseMaterial(TGLSceneObject* object, TGLMaterialLibrary* library, const std::string& name) {
    object->Material()->SetMaterialLibrary(library);
    object->Material()->SetLibMaterialName(name);
  }

  // Brick red (red well above blue) and tile blue (blue well above red) both cover a part
  // of the view.
  bool ShowsBothTextures() const {
    const TRectangle& view = viewer_->Buffer().ViewPort();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(view.Width) * view.Height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, view.Width, view.Height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    std::size_t brick = 0, tile = 0;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      if (rgb[i] > rgb[i + 2] + 60) ++brick;
      if (rgb[i + 2] > rgb[i] + 60) ++tile;
    }
    std::printf("textures: frame %d, brick pixels %zu, tile pixels %zu\n",
                viewer_->Buffer().FrameCount() + 1, brick, tile);
    const std::size_t enough = rgb.size() / 3 / 50;  // 2 % of the view each
    return brick >= enough && tile >= enough;
  }

  std::vector<TGLSphere*> balls_;
  TGLSceneViewer* viewer_ = nullptr;
};

int main(int argc, char** argv) {
  int frames = 0;
  if (argc == 3 && std::string(argv[1]) == "--frames") frames = std::atoi(argv[2]);
  if (argc != 1 && frames <= 0) {
    std::fprintf(stderr, "usage: textures [--frames N]\n");
    return 2;
  }
  SetFloatingPointControl();  // drivers and divisions by zero give infinities, never traps
  std::unique_ptr<TApplication> application;
  try {
    WriteImageFiles("textures");
    application = std::make_unique<TApplication>();
  } catch (const EDisplayError& e) {
    std::fprintf(stderr, "textures: %s\n", e.what());
    return 1;
  }
  TTexturesForm* form = nullptr;
  try {
    application->CreateForm(form);
  } catch (const std::exception& e) {  // an image file that cannot be read, for one
    std::fprintf(stderr, "textures: %s\n", e.what());
    return 1;
  }
  int exitCode = 0;
  if (frames > 0) form->CheckFrame(frames, exitCode);
  application->Run();
  return exitCode;
}
