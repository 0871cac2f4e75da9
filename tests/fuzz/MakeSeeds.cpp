// Writes the fuzzers' seed files: small BMP files of every layout the reader takes (and a few
// it refuses), small JPEG and PNG files, picture inputs (an extension selector byte, then
// a file) and scene descriptions.
//   make_fuzz_seeds <folder>   ->  <folder>/bmp, <folder>/jpeg, <folder>/png, <folder>/picture,
//                                  <folder>/scene
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "SampleImages.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

namespace fs = std::filesystem;

// Opens in binary mode so that bytes such as 0x0A reach the file untranslated. An existing file of
// the same name is replaced, and the folder must already exist.
void Write(const fs::path& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state and the write then does nothing, so this one
  // check covers a missing folder as well as a refused write.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Each name becomes both bmp/<name>.bmp and picture/bmp-<name>, so names must be unique within the
// list: a duplicate would overwrite the earlier seed.
std::vector<std::pair<std::string, TBytes>> BmpSeeds() {
  // With a 40-byte header the masks follow it as 12 extra bytes, so the pixels start at 14 + 40 +
  // 12 = 66; 4 rows of 20 bytes make a file of 146 bytes.
  TBmpLayout bitFields{.headerSize = 40, .width = 5, .height = 4, .bitCount = 32, .compression = 3};
  // Here the masks lie inside the header, so nothing is inserted after it and the pixels start at
  // 14 + 108 = 122. The negative height marks three rows stored from the top.
  TBmpLayout v4Alpha{.headerSize = 108, .width = 3, .height = -3, .bitCount = 32, .compression = 3};
  TBmpLayout v5Narrow{.headerSize = 124, .width = 4, .height = 2, .bitCount = 32, .compression = 3};
  // All four masks stay within the low 16 bits of a 32-bit pixel, so the upper half of each pixel
  // belongs to no channel. The last mask leaves alpha a single bit.
  v5Narrow.masks[0] = 0x7C00u;  // five bits per channel
  v5Narrow.masks[1] = 0x03E0u;
  v5Narrow.masks[2] = 0x001Fu;
  v5Narrow.masks[3] = 0x8000u;
  // In "pal8" the palette has 12 entries while the pixel bytes run over the whole pattern, so many
  // indices point past its end. "rle8" differs only in its header field, as BuildBmp writes plain
  // rows under it. The last entry declares 1048576 bytes, but its real size is 14 + 40 + 4 * 12 =
  // 102.
  return {
      {"rgb24", BuildBmp({.width = 7, .height = 5, .bitCount = 24})},
      {"rgb24-topdown", BuildBmp({.width = 6, .height = -4, .bitCount = 24, .variant = 1})},
      {"rgb32", BuildBmp({.width = 4, .height = 4, .bitCount = 32, .variant = 2})},
      {"bitfields32", BuildBmp(bitFields)},
      {"v4-alpha", BuildBmp(v4Alpha)},
      {"v5-555", BuildBmp(v5Narrow)},
      {"pal8", BuildBmp({.width = 9, .height = 3, .bitCount = 8, .colorsUsed = 12, .variant = 3})},
      {"pal4", BuildBmp({.width = 5, .height = 5, .bitCount = 4, .variant = 4})},
      {"pal1", BuildBmp({.width = 11, .height = 2, .bitCount = 1, .variant = 5})},
      {"core8", BuildBmp({.headerSize = 12, .width = 6, .height = 3, .bitCount = 8, .variant = 6})},
      {"v3-52", BuildBmp({.headerSize = 52, .width = 2, .height = 2, .bitCount = 24})},
      {"rle8", BuildBmp({.width = 4, .height = 2, .bitCount = 8, .compression = 1})},
      {"rgb16", BuildBmp({.width = 4, .height = 2, .bitCount = 16})},
      // Declares far more bytes than its pixels take: read up to the pixels only.
      {"size-field-beyond-pixels", BuildBmp({.width = 4, .height = 4, .bitCount = 24, .fileSizeField = 1u << 20})},
  };
}

// The order of this list matters as well as its names: main pairs entries with selector bytes by
// position, so a seed inserted in the middle changes the selector of those after it.
std::vector<std::pair<std::string, TBytes>> JpegSeeds() {
  // "scan-per-coefficient" is grey, which keeps it to 64 scans: one for DC and 63 for AC.
  // "progressive-cut" keeps only the first scan of a progressive file, so it is well formed but
  // lacks later detail. The 300 comment bytes fit in one segment.
  return {
      {"colour", EncodeJpeg({})},
      {"grey", EncodeJpeg({.width = 8, .height = 8, .grey = true})},
      {"progressive", EncodeJpeg({.width = 16, .height = 8, .progressive = true, .variant = 1})},
      {"odd-size", EncodeJpeg({.width = 13, .height = 7, .quality = 40, .variant = 2})},
      {"restarts", EncodeJpeg({.width = 24, .height = 24, .quality = 90, .restartRows = 1, .variant = 3})},
      {"scan-per-component", EncodeJpeg({.width = 16, .height = 16, .variant = 4, .componentScans = true})},
      {"scan-per-coefficient", EncodeJpeg({.width = 8, .height = 8, .grey = true, .variant = 5, .coefficientScans = true})},
      {"progressive-cut", EncodeJpeg({.width = 16, .height = 16, .progressive = true, .variant = 6, .keepScans = 1})},
      {"commented", EncodeJpeg({.width = 8, .height = 8, .grey = true, .variant = 7, .commentBytes = 300})},
  };
}

// As with the JPEG list, position decides the selector byte each entry gets in main. Together the
// entries use all five colour types, with depths from 1 to 16 bits.
std::vector<std::pair<std::string, TBytes>> PngSeeds() {
  return {
      {"grey1", EncodePng({.width = 9, .height = 3, .colorType = 0, .bitDepth = 1})},
      {"grey4-transparent", EncodePng({.width = 5, .height = 4, .colorType = 0, .bitDepth = 4, .transparency = true})},
      {"grey16-interlaced", EncodePng({.width = 7, .height = 5, .colorType = 0, .bitDepth = 16, .interlaced = true})},
      {"grey-alpha", EncodePng({.width = 4, .height = 4, .colorType = 4, .variant = 1})},
      {"rgb", EncodePng({.variant = 2})},
      {"rgb-transparent", EncodePng({.width = 6, .height = 3, .transparency = true, .variant = 3})},
      {"rgb16-interlaced", EncodePng({.width = 9, .height = 9, .bitDepth = 16, .interlaced = true})},
      {"rgba", EncodePng({.width = 5, .height = 6, .colorType = 6, .variant = 4})},
      {"palette2", EncodePng({.width = 10, .height = 3, .colorType = 3, .bitDepth = 2})},
      {"palette8-alpha-interlaced",
       EncodePng({.width = 11, .height = 7, .colorType = 3, .interlaced = true, .transparency = true, .variant = 5})},
  };
}

// Descriptions for a root of class TComponent: a scene with objects of every kind, materials,
// a cadencer, and a few faults.
std::vector<std::pair<std::string, std::string>> SceneSeeds() {
  // The first two texts refer to objects declared further down, such as MasterObject = Box and
  // Shader = Shader, so names have to be resolved after the whole text is read. Progress is a
  // handler the scene fuzzer registers; Nobody, in "faults", is not. That last text also repeats
  // the name S and gives a huge negative width. The sequence )" inside a raw text would end its
  // literal early.
  return {
      {"scene", R"(object Root: TComponent
  object Scene: TGLScene
    object Spinner: TGLDummyCube
      Position = (0, 1, 0, 1)
      Behaviours = <
        item: TGLInertia
          AngularVelocity = (0, 90, 0)
          AngularDamping = 0.5
        end>
      OnProgress = Progress
      object Ball: TGLSphere
        Radius = 0.25
        Top = 45
        TopCap = ctFlat
        Material.FrontProperties.Diffuse = (1, 0, 0, 1)
        Material.Texture.ImageClassName = 'TGLPicFileImage'
        Material.Texture.Image.PictureFileName = 'ball'#10'.jpg'
      end
    end
    object Cam: TGLCamera
      TargetObject = Spinner
    end
    object Field: TGLHeightField
      XSamplingScale.Min = -2
      XSamplingScale.Step = 0.5
      Options = [hfoTextureCoordinates, hfoTwoSided]
    end
    object Water: TGLWaterPlane
      Resolution = 16
      MeshMode = wmmFixed
    end
    object Light: TGLLightSource
      LightStyle = lsOmni
      SpotDirection = (0, -1, 0, 0)
    end
    object Proxy: TGLProxyObject
      MasterObject = Box
    end
    object Box: TGLCube
      Parts = [cpTop, cpBottom]
    end
    object Stars: TGLPoints
      Positions = (0, 0, 0, 1, 1, 1)
      Colors = (1, 1, 0, 1)
    end
    object Path: TGLLines
      Nodes = (0, 0, 0, 1, 0, 0)
      Mode = lmSmooth
    end
    object Ground: TGLGrid
      XRange = (-2, 2, 0.5)
    end
    object Floor: TGLPlane
      XTiles = 4
    end
    object Flare: TGLSprite
      Rotation = 30
    end
    object Direct: TGLDirectOpenGL
      UseBuildList = True
    end
  end
end
)"},
      {"library", R"(object Root: TComponent
  object Library: TGLMaterialLibrary
    Materials = <
      item
        Name = 'Plain'
        Material.BlendingMode = bmTransparency
        Material.MaterialOptions = [moNoLighting]
      end
      item
        Name = 'It''s'
        Material.Texture.ImageClassName = 'TGLBlankImage'
        Material.Texture.Image.Width = 64
        Material.Texture.MappingSCoordinates = (0.05, 0, 0, 0)
        Texture2Name = 'Plain'
        Shader = Shader
      end>
  end
  object Shader: TGLUserShader
    ShaderStyle = ssReplace
  end
  object Cadencer: TGLCadencer
    Scene = Scene
    Mode = cmManual
    TimeMultiplier = 0.5
    OnProgress = Progress
  end
  object Scene: TGLScene
    ObjectsSorting = osNone
  end
  object Offscreen: TGLMemoryViewer
    Width = 64
    Buffer.BackgroundColor = clBlack
    Buffer.FogEnvironment.FogEnd = 50
  end
end
)"},
      {"faults", "object Root: TComponent\n  object S: TGLScene\n    object B: TGLCube\n      CubeWidth = -1e99\n"
                 "    end\n  end\n  object S: TTimer\n    OnTimer = Nobody\n  end\nend\n"},
  };
}

}  // namespace

// Writes every seed in one run and returns 0, or 2 when the folder argument is missing. Exceptions
// from Write or the filesystem calls are not caught here, so the first failure ends the program
// and leaves the files already written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const fs::path root(argv[1]);
  // Must come before any Write, which creates no folders. Folders that already exist are accepted,
  // so a second run replaces files of the same name and leaves others alone.
  for (const char* kind : {"bmp", "jpeg", "png", "picture", "scene"}) fs::create_directories(root / kind);
  // The scene fuzzer reads its whole input as text, so these files carry no selector byte.
  for (const auto& [name, text] : SceneSeeds()) Write(root / "scene" / (name + ".scene"), TBytes(text.begin(), text.end()));

  // Picture inputs: selector byte 0 is ".bmp" over an empty picture, 1 ".jpg" over an empty
  // picture, 9 ".jpg" over a 24-bit bitmap, 27 ".BMP" over a JPEG image, 5 ".png" over an
  // empty picture, 13 ".png" over a 24-bit bitmap, 29 ".png" over a JPEG image.
  for (const auto& [name, bytes] : BmpSeeds()) {
    Write(root / "bmp" / (name + ".bmp"), bytes);
    // Braces make this a vector holding one byte of value 0; parentheses would make it empty, and
    // the first byte of the BMP would be taken as the selector.
    TBytes input{0};
    input.insert(input.end(), bytes.begin(), bytes.end());
    // All formats share the picture folder, so the prefix keeps equal names from different lists
    // apart.
    Write(root / "picture" / ("bmp-" + name), input);
  }
  unsigned selector = 0;
  for (const auto& [name, bytes] : JpegSeeds()) {
    Write(root / "jpeg" / (name + ".jpg"), bytes);
    // The picture fuzzer takes the byte modulo 8 as the extension and the byte divided by 8,
    // modulo 4, as the earlier content: 27 gives 3 (".BMP") and 3 (a JPEG image). The last two
    // choices put JPEG bytes under another format's extension, so mismatched files are seeded too.
    const std::uint8_t choices[] = {1, 9, 27, 5};
    TBytes input{choices[selector++ % 4]};
    input.insert(input.end(), bytes.begin(), bytes.end());
    Write(root / "picture" / ("jpeg-" + name), input);
  }
  // Restarting makes the PNG choices independent of the number of JPEG seeds; carrying on from 9
  // would begin with 13 instead of 5.
  selector = 0;
  for (const auto& [name, bytes] : PngSeeds()) {
    Write(root / "png" / (name + ".png"), bytes);
    // 29 splits into 5 (".png") and 3 (a JPEG image). The final choice, 1, hands PNG bytes to the
    // JPEG decoder.
    const std::uint8_t choices[] = {5, 13, 29, 1};
    TBytes input{choices[selector++ % 4]};
    input.insert(input.end(), bytes.begin(), bytes.end());
    Write(root / "picture" / ("png-" + name), input);
  }
  return 0;
}
