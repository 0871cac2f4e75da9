// The texture in a real GL context: lazy upload and re-upload after changes, sampling and
// environment parameters, internal formats, texture-coordinate generation, cube maps with
// their faces and texture matrix, image post-processing, errors during upload, handles,
// texture units and the change flags of the setters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BitmapTestKit.h"
#include "Core/GLContext.h"
#include "Platform/GLGLXContext.h"
#include "Core/GLState.h"
#include "Materials/GLTexture.h"
#include "GLTestKit.h"
#include "PictureTestFiles.h"
#include "Base/VectorGeometry.h"
#include "Base/XOpenGL.h"
#include "ValuePrinters.h"
#include "TestDisplay.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

using ::testing::StartsWith;

// Counts the change signals that reach the texture's owner.
class TRecordingOwner : public TGLUpdateAbleObject {
public:
  TRecordingOwner() : TGLUpdateAbleObject(nullptr) {}
  void SignalChange(TObject*) override { ++signals; }
  int signals = 0;
};

// Sets a process-wide flag for the lifetime of the object.
class TFlagOverride {
public:
  // The old value is saved before the new one is written: the initialisers run before the body.
  // Nested overrides of one flag restore correctly because they are destroyed in reverse order.
  TFlagOverride(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  // Runs also when an ASSERT leaves the test early or an exception passes, so a forced extension
  // flag does not leak into later tests.
  ~TFlagOverride() { flag_ = saved_; }

private:
  // A reference to the real flag, which must outlive this object.
  bool& flag_;
  bool saved_;
};

// Reads from the texture currently bound to the target, so call it after Apply. OpenGL leaves the
// variable alone when a query fails, so -1 means that nothing was read.
GLint TexParam(GLenum target, GLenum pname) {
  GLint v = -1;
  glGetTexParameteriv(target, pname, &v);
  return v;
}

// Coordinate generation belongs to the active texture unit, not to the texture, so the result
// depends on which unit is active.
GLint TexGenMode(GLenum coord) {
  GLint v = -1;
  glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &v);
  return v;
}

// OpenGL writes four floats from X onwards, which relies on X, Y, Z and W lying next to each
// other.
TVector4f TexGenPlane(GLenum coord, GLenum plane) {
  TVector4f v;
  glGetTexGenfv(coord, plane, &v.X);
  return v;
}

// Exact comparison is intended: it is used for values that are handed over and read back
// unchanged, or that come out as exact zeros and ones.
bool SameVector(const TVector4f& a, const TVector4f& b) {
  return a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.W == b.W;
}

// OpenGL stores matrices by column, so m[r] holds OpenGL's column r. The callers compare with
// transposed matrices for that reason.
TMatrix TextureMatrix() {
  TMatrix m;
  glGetFloatv(GL_TEXTURE_MATRIX, &m[0].X);
  return m;
}

// Takes the matrix by value, so the in-place transpose does not change the caller's matrix.
TMatrix Transposed(TMatrix m) {
  MatTranspose(m);
  return m;
}

// The tolerance absorbs the rounding of the orthonormalisation and the products; the message names
// the element that differs.
void ExpectMatrixNear(const TMatrix& actual, const TMatrix& expected) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[r][c], expected[r][c], 1e-6f) << "[" << r << "][" << c << "]";
}

// Returns the bound texture's pixels as RGBA bytes in the order they were uploaded. A row takes 4
// * width bytes, a multiple of 4, so OpenGL's default pack alignment adds no padding.
std::vector<std::uint8_t> ReadLevel0(GLenum target, int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Gives each test its own GL context, state cache and render context. Textures local to a test are
// destroyed when its body returns, before TearDown, so their GL names are released while the
// context is still active.
class GLTextureTest : public ::testing::Test {
protected:
  void SetUp() override {
    // GTEST_FAIL returns from SetUp and the test body is skipped. TearDown still runs, with no
    // context.
    if (display_ == nullptr) GTEST_FAIL() << "no X display";
    context_ = std::make_unique<TGLXTestContext<>>();
    (*context_)->Activate();
    // Mipmaps are built by GLU here, not by the driver: llvmpipe generates them with JIT
    // code whose allocations LeakSanitizer reports without a stack to suppress. The driver
    // path is covered by the 32-bit bitmap's upload test.
    savedDriverMipmaps_ = GL_SGIS_generate_mipmap;
    GL_SGIS_generate_mipmap = false;
    // The render context holds pointers to fixture members, so a test that changes modelView_
    // affects the next Apply without setting rci_ again.
    rci_.States = &states_;
    rci_.ModelViewMatrix = &modelView_;
    // The camera looks along -Z with Y up, which matches the identity modelview matrix.
    rci_.CameraDirection = TVector4f{0.0f, 0.0f, -1.0f, 0.0f};
    rci_.CameraUp = TVector4f{0.0f, 1.0f, 0.0f, 0.0f};
    // Errors left by creating the context are dropped here, so that the check in TearDown sees
    // those of the test alone.
    ClearGLErrors();
  }
  void TearDown() override {
    // Without a context there is no GL to query and no saved flag to restore.
    if (!context_) return;
    // Part of every test in this fixture: a test that leaves a GL error pending fails here even if
    // its own checks passed.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The flag is process-wide and outlives the context, so it must be put back by hand.
    GL_SGIS_generate_mipmap = savedDriverMipmaps_;
    (*context_)->Deactivate();
    context_.reset();
  }

  // An enabled texture whose persistent image holds `bitmap`.
  static std::unique_ptr<TGLTexture> MakeTexture(const TBitmap& bitmap, TPersistent* owner = nullptr) {
    // `owner` receives the change signals and must outlive the returned texture; nullptr means
    // that no one is told.
    auto texture = std::make_unique<TGLTexture>(owner);
    // The cast relies on a new texture starting with a persistent image.
    static_cast<TGLPersistentImage*>(texture->Image())->Picture()->SetGraphic(&bitmap);
    // Textures start disabled, and Apply uploads nothing for a disabled one.
    texture->SetDisabled(false);
    return texture;
  }

  // Six 4 x 4 faces (or `oddSize` for face `oddFace`): blue = 10*(face+1), red and green
  // from the position.
  static void LoadFaces(TGLTexture& texture, int oddFace = -1, int oddSize = 0) {
    // Must come first: it replaces the default image, and the cast on the next line is valid only
    // for the cube-map class.
    texture.SetImageClassName("TGLCubeMapImage");
    auto& cube = static_cast<TGLCubeMapImage&>(*texture.Image());
    for (int i = 0; i < TGLCubeMapImage::cFaceCount; ++i) {
      // The default of -1 matches no face index, so all six faces are 4 x 4 unless a caller names
      // one.
      const int size = i == oddFace ? oddSize : 4;
      const auto face = MakeBitmap(size, size, pf24bit, [i](int x, int y) {
        TRgba c = PositionColor(x, y);
        c.B = static_cast<std::uint8_t>(10 * (i + 1));
        return c;
      });
      cube.Pictures(i)->SetGraphic(face.get());
    }
  }

  // Null when no X display is available; SetUp then reports a failure.
  Display* const display_ = SharedTestDisplay();
  std::unique_ptr<TGLXTestContext<>> context_;
  bool savedDriverMipmaps_ = false;
  TGLStateCache states_;
  TMatrix modelView_ = IdentityHmgMatrix;
  TRenderContextInfo rci_;
};

TEST_F(GLTextureTest, UploadsAtFirstUseAndAgainOnlyAfterAChange) {
  const auto bitmap = MakeBitmap(4, 2, pf32bit, PositionColor);
  auto texture = MakeTexture(*bitmap);
  EXPECT_EQ(texture->HandleValue(), 0u) << "nothing before the first use";

  texture->Apply(rci_);
  const GLuint name = texture->HandleValue();
  // ASSERT, because the remaining checks query OpenGL about this name.
  ASSERT_NE(name, 0u);
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_EQ(texture->TextureHandle().RenderingContext(), CurrentContext());
  // The upload clears the pending changes; an empty set is what lets the next Apply skip the work.
  EXPECT_TRUE(texture->TextureChanges().Empty());
  EXPECT_EQ(texture->TexWidth(), 4);
  EXPECT_EQ(texture->TexHeight(), 2);
  // The reference for the later comparison, read back through OpenGL so that both sides went
  // through the same conversion.
  const auto uploaded = ReadLevel0(GL_TEXTURE_2D, 4, 2);

  // Level 0 is overwritten behind the texture's back: only an upload can restore it.
  const std::vector<std::uint8_t> zeros(4 * 2 * 4, 0);
  // Reaches this texture because Apply left it bound to the 2D target.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
  texture->UnApply(rci_);
  texture->Apply(rci_);  // the next frame
  EXPECT_EQ(texture->HandleValue(), name);
  EXPECT_EQ(ReadLevel0(GL_TEXTURE_2D, 4, 2), zeros) << "no upload without a change";

  // A parameter change alone re-sends the parameters and the whole image.
  texture->SetMagFilter(maNearest);
  texture->Apply(rci_);
  EXPECT_EQ(texture->HandleValue(), name) << "the name is kept";
  // The zeros are gone although only a filter changed: parameters and pixels are sent together.
  EXPECT_EQ(ReadLevel0(GL_TEXTURE_2D, 4, 2), uploaded);
  EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);

  // A new picture is uploaded at the next use.
  const auto other = MakeBitmap(4, 2, pf32bit, [](int, int) { return TRgba{9, 8, 7, 6}; });
  static_cast<TGLPersistentImage*>(texture->Image())->Picture()->SetGraphic(other.get());
  // The setter only records the change. The pixels travel at the next Apply, when a context is
  // sure to be active.
  EXPECT_TRUE(texture->TextureChanges().Contains(txImageChanged));
  texture->Apply(rci_);
  EXPECT_EQ(ReadLevel0(GL_TEXTURE_2D, 4, 2)[0], 9);
  texture->UnApply(rci_);
}

TEST_F(GLTextureTest, SamplingAndEnvironmentParameters) {
  // Without OpenGL 1.2 or the edge-clamp extension the clamped rows would read back GL_CLAMP and
  // the table would not hold.
  ASSERT_TRUE(GL_VERSION_1_2);  // so clamping is to the edge
  struct Case {
    TGLTextureWrap wrap;
    TGLMinFilter min;
    TGLMagFilter mag;
    TGLTextureMode mode;
    GLint wrapS, wrapT, minGL, magGL, envGL;
  };
  // Wrap is split by direction: twVertical repeats T and clamps S, twHorizontal does the reverse.
  // The rows cover the six minifying filters, both magnifying filters and four environment modes.
  const Case cases[] = {
      {twBoth, miLinearMipmapLinear, maLinear, tmDecal, GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_DECAL},
      {twNone, miNearest, maNearest, tmModulate, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST, GL_MODULATE},
      {twVertical, miLinear, maLinear, tmBlend, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_LINEAR, GL_LINEAR, GL_BLEND},
      {twHorizontal, miNearestMipmapNearest, maLinear, tmReplace, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, GL_REPLACE},
      {twBoth, miLinearMipmapNearest, maLinear, tmDecal, GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_DECAL},
      {twBoth, miNearestMipmapLinear, maLinear, tmDecal, GL_REPEAT, GL_REPEAT, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, GL_DECAL},
  };
  const auto bitmap = MakeBitmap(4, 4, pf24bit, PositionColor);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "wrap " << int(c.wrap) << " min " << int(c.min));
    // A new texture for each row, so no setting is carried over from the row before.
    auto texture = MakeTexture(*bitmap);
    texture->SetTextureWrap(c.wrap);
    texture->SetMinFilter(c.min);
    texture->SetMagFilter(c.mag);
    texture->SetTextureMode(c.mode);
    texture->Apply(rci_);
    EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), c.wrapS);
    EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), c.wrapT);
    EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.minGL);
    EXPECT_EQ(TexParam(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), c.magGL);
    GLint env = -1;
    // The environment mode is state of the texture unit and not of the texture, so it is read
    // while the texture is applied.
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(env, c.envGL);
    texture->UnApply(rci_);
  }

  auto texture = MakeTexture(*bitmap);
  // The components differ, so a swapped order would show in the values read back.
  texture->EnvColor()->SetColorVector(TVector4f{0.25f, 0.5f, 0.75f, 1.0f});
  texture->SetFilteringQuality(tfAnisotropic);
  texture->Apply(rci_);
  TVector4f envColor;
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, &envColor.X);
  EXPECT_FLOAT_EQ(envColor.Y, 0.5f);
  EXPECT_FLOAT_EQ(envColor.Z, 0.75f);
  // The anisotropy query is valid only with the extension; without it the query would leave an
  // error for TearDown to find.
  if (GL_EXT_texture_filter_anisotropic) {
    GLfloat anisotropy = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_FLOAT_EQ(anisotropy, 2.0f);
  }
  GLint hint = -1;
  glGetIntegerv(GL_PERSPECTIVE_CORRECTION_HINT, &hint);
  EXPECT_EQ(hint, GL_NICEST);
  texture->UnApply(rci_);
}

TEST_F(GLTextureTest, ClampIsToTheEdgeOnlyWhenTheDriverHasIt) {
  {
    // Both flags are forced, so the result does not depend on the driver. The block ends the
    // overrides before the next pair begins.
    TFlagOverride v12(GL_VERSION_1_2, false);
    TFlagOverride edge(GL_EXT_texture_edge_clamp, false);
    EXPECT_EQ(ClampModeToGL(), GLenum(GL_CLAMP));
  }
  {
    TFlagOverride v12(GL_VERSION_1_2, false);
    // The extension alone is enough for clamping to the edge, even when version 1.2 is reported as
    // absent.
    TFlagOverride edge(GL_EXT_texture_edge_clamp, true);
    EXPECT_EQ(ClampModeToGL(), GLenum(GL_CLAMP_TO_EDGE));
  }
}

TEST_F(GLTextureTest, InternalFormats) {
  struct Case {
    TGLTextureFormat format;
    GLenum plain, compressed;
  };
  // Compression keeps the channels but not the depth: tfRGB16 compresses like tfRGB and tfRGBA16
  // like tfRGBA. Normal maps use the RGB formats, and the default format is that of tfRGBA.
  const Case cases[] = {
      {tfDefault, GL_RGBA8, GL_COMPRESSED_RGBA_ARB},
      {tfRGB, GL_RGB8, GL_COMPRESSED_RGB_ARB},
      {tfRGBA, GL_RGBA8, GL_COMPRESSED_RGBA_ARB},
      {tfRGB16, GL_RGB5, GL_COMPRESSED_RGB_ARB},
      {tfRGBA16, GL_RGBA4, GL_COMPRESSED_RGBA_ARB},
      {tfAlpha, GL_ALPHA8, GL_COMPRESSED_ALPHA_ARB},
      {tfLuminance, GL_LUMINANCE8, GL_COMPRESSED_LUMINANCE_ARB},
      {tfLuminanceAlpha, GL_LUMINANCE8_ALPHA8, GL_COMPRESSED_LUMINANCE_ALPHA_ARB},
      {tfIntensity, GL_INTENSITY8, GL_COMPRESSED_INTENSITY_ARB},
      {tfNormalMap, GL_RGB8, GL_COMPRESSED_RGB_ARB},
  };
  TGLTexture texture(nullptr);
  for (const Case& c : cases) {
    texture.SetTextureFormat(c.format);
    {
      // Forces the extension on so that the choice of format can be tested on any driver. The
      // block must end before the flag is forced off below.
      TFlagOverride compression(GL_ARB_texture_compression, true);
      texture.SetCompression(tcDefault);  // the default compression is none
      EXPECT_EQ(texture.InternalFormat(), c.plain) << int(c.format);
      texture.SetCompression(tcStandard);
      EXPECT_EQ(texture.InternalFormat(), c.compressed) << int(c.format);
    }
    TFlagOverride compression(GL_ARB_texture_compression, false);
    // The compression is still tcStandard here, so the missing extension is what brings back the
    // plain format.
    EXPECT_EQ(texture.InternalFormat(), c.plain) << int(c.format) << " without the extension";
  }

  TFlagOverride compression(GL_ARB_texture_compression, true);
  const std::pair<TGLTextureCompression, GLint> hints[] = {
      {tcStandard, GL_DONT_CARE}, {tcHighQuality, GL_NICEST}, {tcHighSpeed, GL_FASTEST}};
  for (const auto& [mode, hint] : hints) {
    texture.SetCompression(mode);
    // Called for its side effect: choosing a compressed format also sets OpenGL's compression
    // hint, so the returned value is ignored.
    texture.InternalFormat();
    GLint value = -1;
    glGetIntegerv(GL_TEXTURE_COMPRESSION_HINT_ARB, &value);
    EXPECT_EQ(value, hint) << int(mode);
  }
}

TEST_F(GLTextureTest, CoordinateGenerationModesAndPlanes) {
  // The cube modes in the table depend on this extension; without it they generate nothing.
  ASSERT_TRUE(GL_ARB_texture_cube_map);
  struct Case {
    TGLTextureMappingMode mode;
    GLint genMode;  // 0: no generation
    bool withR;
  };
  // The cube modes look a texel up by a three-component direction and need R as well; the flat
  // modes generate S and T alone.
  const Case cases[] = {
      {tmmUser, 0, false},
      {tmmObjectLinear, GL_OBJECT_LINEAR, false},
      {tmmEyeLinear, GL_EYE_LINEAR, false},
      {tmmSphere, GL_SPHERE_MAP, false},
      {tmmCubeMapReflection, GL_REFLECTION_MAP_ARB, true},
      {tmmCubeMapCamera, GL_REFLECTION_MAP_ARB, true},
      {tmmCubeMapNormal, GL_NORMAL_MAP_ARB, true},
      {tmmCubeMapLight0, GL_NORMAL_MAP_ARB, true},
  };
  const auto bitmap = MakeBitmap(4, 4, pf24bit, PositionColor);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mapping mode " << int(c.mode));
    auto texture = MakeTexture(*bitmap);
    texture->SetMappingMode(c.mode);
    // Both planes differ from the default (1, 0, 0, 0) and from each other, so a default or a swap
    // would be noticed.
    texture->MappingSCoordinates()->SetVector(0.05f, 0.0f, 0.0f, 0.0f);
    texture->MappingTCoordinates()->SetVector(0.0f, 0.05f, 0.0f, 0.0f);
    // Puts a fixed mode in place before Apply. Otherwise a mode left by the row before could
    // satisfy the check, as with the two neighbouring reflection rows.
    for (GLenum coord : {GL_S, GL_T, GL_R}) glTexGeni(coord, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);

    texture->Apply(rci_);
    if (c.genMode != 0) {
      EXPECT_EQ(TexGenMode(GL_S), c.genMode);
      EXPECT_EQ(TexGenMode(GL_T), c.genMode);
      if (c.withR) {
        EXPECT_EQ(TexGenMode(GL_R), c.genMode);
      }
    }
    // tmmUser must leave all three generators off, so that the coordinates sent with the vertices
    // are used.
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_S), c.genMode != 0);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_T), c.genMode != 0);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_GEN_R), c.withR);
    if (c.mode == tmmObjectLinear || c.mode == tmmEyeLinear) {
      // The modelview is the identity, so eye planes read back unchanged too.
      const GLenum plane = c.mode == tmmObjectLinear ? GL_OBJECT_PLANE : GL_EYE_PLANE;
      EXPECT_TRUE(SameVector(TexGenPlane(GL_S, plane), TVector4f{0.05f, 0.0f, 0.0f, 0.0f}));
      EXPECT_TRUE(SameVector(TexGenPlane(GL_T, plane), TVector4f{0.0f, 0.05f, 0.0f, 0.0f}));
    }
    // Generation is state of the texture unit and would distort the coordinates of whatever is
    // drawn next, so UnApply has to switch off all three.
    texture->UnApply(rci_);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
  }

  // Both planes default to (1, 0, 0, 0): S and T both follow x.
  auto texture = MakeTexture(*bitmap);
  texture->SetMappingMode(tmmObjectLinear);
  texture->Apply(rci_);
  EXPECT_TRUE(SameVector(TexGenPlane(GL_S, GL_OBJECT_PLANE), TVector4f{1.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(SameVector(TexGenPlane(GL_T, GL_OBJECT_PLANE), TVector4f{1.0f, 0.0f, 0.0f, 0.0f}));
  texture->UnApply(rci_);

  // Without the cube-map extension the cube modes generate nothing.
  TFlagOverride cubeMaps(GL_ARB_texture_cube_map, false);
  texture->SetMappingMode(tmmCubeMapReflection);
  // Called directly, without an upload. UnApply has switched the generators off before, so an
  // enabled one would come from this call.
  texture->ApplyTexGen();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
}

TEST_F(GLTextureTest, CubeMapUploadsSixFacesTopRowFirst) {
  ASSERT_TRUE(GL_ARB_texture_cube_map);
  TGLTexture texture(nullptr);
  LoadFaces(texture);
  // The uploads happen in Apply, which skips a disabled texture.
  texture.SetDisabled(false);
  texture.SetMappingMode(tmmCubeMapReflection);
  texture.SetTextureWrap(twNone);
  texture.Apply(rci_);

  // The state cache and OpenGL are both checked, here and after UnApply. If the two disagreed,
  // later state changes through the cache would be wrong.
  EXPECT_TRUE(states_.States().Contains(gsTextureCubeMap));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP_ARB, &bound);
  EXPECT_EQ(GLuint(bound), texture.HandleValue());
  // twNone matters for cube maps, where repeating at a face's border would bring in texels from
  // its opposite side.
  EXPECT_EQ(TexParam(GL_TEXTURE_CUBE_MAP_ARB, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  for (int i = 0; i < 6; ++i) {
    const auto pixels = ReadLevel0(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + i, 4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // Four bytes per pixel and four pixels per row: x = 1, y = 2 starts at byte (2 * 4 + 1) *
        // 4 = 36.
        const std::uint8_t* p = &pixels[static_cast<std::size_t>(y * 4 + x) * 4];
        EXPECT_EQ(p[0], PositionColor(x, y).R) << "face " << i;
        // Row y in OpenGL equals row y of the picture, so no vertical flip happened; 2D textures
        // are uploaded bottom row first.
        EXPECT_EQ(p[1], PositionColor(x, y).G) << "face " << i << ": row " << y << " is the picture's row " << y;
        EXPECT_EQ(p[2], 10 * (i + 1)) << "face " << i;
      }
  }
  texture.UnApply(rci_);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB));
  EXPECT_FALSE(states_.States().Contains(gsTextureCubeMap));
}

// A face of another size, or one that is not square, would leave the cube map incomplete
// (white when sampled): no face is uploaded and the texture says which face is wrong, once.
TEST_F(GLTextureTest, CubeMapWithAFaceOfAnotherSizeIsRefused) {
  // Face 3 is square but too large, and face 5 has the right width but not the height. Face 0 is
  // the one the others are measured by, so its message speaks of squareness and gives no reference
  // size.
  const struct {
    int face, width, height;
    const char* message;
  } cases[] = {
      {3, 8, 8, "Cube map face PictureNY is 8 x 8; every face must be square and of PicturePX's size, 4 x 4"},
      {5, 4, 2, "Cube map face PictureNZ is 4 x 2; every face must be square and of PicturePX's size, 4 x 4"},
      {0, 8, 4, "Cube map face PicturePX is 8 x 4; faces must be square"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TGLTexture texture(nullptr);
    LoadFaces(texture);
    const auto odd = MakeBitmap(c.width, c.height, pf24bit, PositionColor);
    // Replaces one of the six valid faces, so the refusal is due to this face alone.
    static_cast<TGLCubeMapImage&>(*texture.Image()).Pictures(c.face)->SetGraphic(odd.get());
    texture.SetDisabled(false);
    try {
      texture.Apply(rci_);
      ADD_FAILURE() << "no error";
    } catch (const ETexture& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    GLint width = -1;
    // The refused texture is still bound. OpenGL reports a width of 0 for a level that has no
    // image, which shows that not even the first, valid faces were sent.
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 0);
    // The flags are cleared although the upload failed. Otherwise the same exception would be
    // raised at each frame.
    EXPECT_TRUE(texture.TextureChanges().Empty()) << "not retried until the next change";
    EXPECT_NO_THROW(texture.Apply(rci_));
    texture.UnApply(rci_);
  }
  // A face that was never loaded (its load failed and said so) uploads nothing, silently.
  TGLTexture texture(nullptr);
  LoadFaces(texture);
  // A null graphic empties the face. The check on face 0 below shows that a single empty face
  // holds back the whole cube map.
  static_cast<TGLCubeMapImage&>(*texture.Image()).Pictures(2)->SetGraphic(nullptr);
  texture.SetDisabled(false);
  EXPECT_NO_THROW(texture.Apply(rci_));
  GLint width = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 0);
  texture.UnApply(rci_);
}

TEST_F(GLTextureTest, CubeMapTextureMatrixIsTheViewRotation) {
  // A view turned 30 degrees about Y, with a translation and a little skew that the
  // orthonormalisation removes.
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  // Vectors are rows here, so the translation (5, 6, 7) stands in the last row and the skew of
  // 0.02 in the second.
  modelView_ = TMatrix{{{c, 0.0f, -s, 0.0f}, {0.02f, 1.0f, 0.0f, 0.0f}, {s, 0.0f, c, 0.0f}, {5.0f, 6.0f, 7.0f, 1.0f}}};
  TMatrix rotation = modelView_;
  // Also drops the translation, as the next check shows. A direction into a cube map must turn
  // with the view but not move with it.
  MatOrthonormalize(rotation);
  EXPECT_TRUE(SameVector(rotation[3], TVector4f{0.0f, 0.0f, 0.0f, 1.0f}));

  for (const bool transposeExtension : {true, false}) {
    SCOPED_TRACE(transposeExtension ? "glLoadTransposeMatrixfARB" : "glLoadMatrixf");
    // Both ways of loading must give the same matrix in OpenGL, so the expectation below is shared
    // by the two passes.
    TFlagOverride transpose(GL_ARB_transpose_matrix, transposeExtension);
    TGLTexture texture(nullptr);
    LoadFaces(texture);
    texture.SetDisabled(false);
    texture.SetMappingMode(tmmCubeMapNormal);
    texture.Apply(rci_);
    // Loaded so that OpenGL's matrix has V's rows: reading back gives V transposed.
    ExpectMatrixNear(TextureMatrix(), Transposed(rotation));
    // Code that runs after Apply expects to work on the modelview matrix, so the switch to the
    // texture matrix has to be undone.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    // The texture matrix must go back to the identity, or the next texture's coordinates would be
    // rotated.
    texture.UnApply(rci_);
    ExpectMatrixNear(TextureMatrix(), IdentityHmgMatrix);
  }

  // Camera frame: rows up x direction, -direction, up, then the view rotation.
  TGLTexture texture(nullptr);
  LoadFaces(texture);
  texture.SetDisabled(false);
  texture.SetMappingMode(tmmCubeMapCamera);
  rci_.CameraDirection = TVector4f{0.0f, 0.0f, -1.0f, 0.0f};
  rci_.CameraUp = TVector4f{0.0f, 1.0f, 0.0f, 0.0f};
  // Worked from the camera vectors: up x direction is (0, 1, 0) x (0, 0, -1) = (-1, 0, 0), then
  // minus the direction (0, 0, 1), then up (0, 1, 0).
  const TMatrix camera{{{-1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
  texture.Apply(rci_);
  ExpectMatrixNear(TextureMatrix(), Transposed(MatMultiply(camera, rotation)));
  texture.UnApply(rci_);

  // Light 0 without a scene (or without a light): the texture matrix stays as it was.
  texture.SetMappingMode(tmmCubeMapLight0);
  // Scales of 2, 3 and 4 cannot come from a rotation, so finding them again shows that nothing was
  // loaded. The matrix is diagonal and so equals its transpose.
  const TMatrix marker{{{2.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 4.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(&marker[0].X);
  // Back to the modelview matrix before Apply, which is the mode that rendering code leaves
  // active.
  glMatrixMode(GL_MODELVIEW);
  texture.Apply(rci_);
  ExpectMatrixNear(TextureMatrix(), marker);
  texture.UnApply(rci_);

  // With a light in slot 0: its orthonormalized world matrix, then the view rotation.
  const TMatrix light{{{0.0f, 2.0f, 0.0f, 0.0f}, {-2.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f, 0.0f}, {5.0f, 6.0f, 7.0f, 1.0f}}};
  // The axes of the light's matrix have length 2 and become unit vectors, (0, 2, 0) turning into
  // (0, 1, 0), and its position is dropped.
  const TMatrix lightFrame{{{0.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
  rci_.Light0WorldMatrix = &light;
  texture.Apply(rci_);
  ExpectMatrixNear(TextureMatrix(), Transposed(MatMultiply(lightFrame, rotation)));
  texture.UnApply(rci_);
  // The render context is a fixture member and outlives `light`, so the pointer to the local
  // matrix is cleared.
  rci_.Light0WorldMatrix = nullptr;
}

TEST_F(GLTextureTest, DisabledTextureSwitchesOnly2DTexturingOff) {
  const auto bitmap = MakeBitmap(4, 4, pf24bit, PositionColor);
  TGLTexture texture(nullptr);
  static_cast<TGLPersistentImage*>(texture.Image())->Picture()->SetGraphic(bitmap.get());
  ASSERT_TRUE(texture.Disabled()) << "textures start disabled";
  // Enabled through the cache and not with glEnable, so that its record and OpenGL agree when
  // Apply switches one of them off.
  states_.EnableState(gsTexture2D);
  states_.EnableState(gsTextureCubeMap);
  // Moves the texture-coordinate mapping away from the main mode, so the later check shows that
  // Apply restores it for a disabled texture too.
  MapTexCoordToNull();
  texture.Apply(rci_);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB));
  EXPECT_EQ(CurrentMapTexCoordMode(), mtcmMain);
  EXPECT_EQ(texture.HandleValue(), 0u) << "nothing uploaded";
  texture.UnApply(rci_);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_ARB)) << "unapplying a disabled texture does nothing";
  // The texture leaves this state alone, so the test switches off what it switched on.
  states_.DisableState(gsTextureCubeMap);
}

TEST_F(GLTextureTest, ImageProcessingBeforeTheUpload) {
  // Picture rows from the top: row 0 holds (5, 5, 5) at x = 3, row 1 holds it at x = 0.
  const auto bitmap = MakeBitmap(4, 2, pf32bit, [](int x, int y) {
    if ((y == 1 && x == 0) || (y == 0 && x == 3)) return TRgba{5, 5, 5, 100};
    if (x == 1) return TRgba{0, 0, 0, 100};
    // The channels differ and average to 60, which is the value the inverse-luminance row relies
    // on.
    return TRgba{30, 60, 90, 100};
  });
  struct Case {
    TGLTextureImageAlpha alpha;
    // Alpha expected in memory row 0 (the picture's bottom row) at x = 0, 1, 2, then
    // memory row 1 (the top row) at x = 3.
    std::uint8_t a0, a1, a2, topRight;
  };
  // In the super-black row only the pure black pixel at x = 1 becomes transparent. The colour-key
  // row takes memory pixel 0, (5, 5, 5), as its key, so the equal pixel at the top right goes too.
  // Inverse luminance is 255 minus the channel average: 255 - 5 = 250, 255 - 0 = 255 and 255 - 60
  // = 195.
  const Case cases[] = {
      {tiaDefault, 100, 100, 100, 100},
      {tiaOpaque, 255, 255, 255, 255},
      {tiaSuperBlackTransparent, 255, 0, 255, 255},
      {tiaTopLeftPointColorTransparent, 0, 255, 255, 0},  // the lower-left pixel's colour
      {tiaInverseLuminance, 250, 255, 195, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "image alpha " << int(c.alpha));
    auto texture = MakeTexture(*bitmap);
    texture->SetImageAlpha(c.alpha);
    texture->Apply(rci_);
    const auto pixels = ReadLevel0(GL_TEXTURE_2D, 4, 2);
    EXPECT_EQ(pixels[0 * 4 + 3], c.a0);
    EXPECT_EQ(pixels[1 * 4 + 3], c.a1);
    EXPECT_EQ(pixels[2 * 4 + 3], c.a2);
    // Pixel 7 is memory row 1, x = 3: one row of 4 pixels plus 3. Adding 3 to the byte offset
    // selects alpha.
    EXPECT_EQ(pixels[7 * 4 + 3], c.topRight);
    texture->UnApply(rci_);
  }
  auto texture = MakeTexture(*bitmap);
  texture->SetImageBrightness(2.0f);
  texture->Apply(rci_);
  const auto pixels = ReadLevel0(GL_TEXTURE_2D, 4, 2);
  // The pixel at x = 2 is (30, 60, 90), so a brightness of 2 gives red 60 and blue 180.
  EXPECT_EQ(pixels[2 * 4 + 0], 60);
  EXPECT_EQ(pixels[2 * 4 + 2], 180);
  texture->UnApply(rci_);
  // The image's own pixels were not touched: a second upload starts from the picture again.
  texture->SetImageBrightness(1.0f);
  // Had the first upload scaled the image's own pixels, red would still be 60 here and not 30.
  texture->Apply(rci_);
  EXPECT_EQ(ReadLevel0(GL_TEXTURE_2D, 4, 2)[2 * 4 + 0], 30);
  texture->UnApply(rci_);
}

TEST_F(GLTextureTest, PendingGLErrorAbandonsTheUpload) {
  const auto bitmap = MakeBitmap(4, 4, pf24bit, PositionColor);
  auto texture = MakeTexture(*bitmap);
  // Stands for an error left by unrelated GL code before the texture is used.
  glEnable(0x7FFF);  // GL_INVALID_ENUM, left pending
  EXPECT_THROW(texture->Handle(), EOpenGLError);
  // The fixture's TearDown also depends on this: a remaining error would fail the test there.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the error queue was drained";
  // The texture name was created before the error was noticed and is kept, so a later upload can
  // reuse it.
  EXPECT_NE(texture->HandleValue(), 0u);
  EXPECT_TRUE(texture->TextureChanges().Empty());
  EXPECT_NO_THROW(texture->Handle());
  GLint width = -1;
  // Handle leaves the texture bound, so this query concerns the texture under test.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 0) << "not retried without a change";
  // Any setter that records a change is enough to start a new upload, which now finds a clean
  // error queue and succeeds.
  texture->SetMinFilter(miLinear);
  texture->Handle();
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 4);
}

TEST_F(GLTextureTest, MissingPictureFileWarnsOnceDuringRendering) {
  TScratchFolder folder;
  TGLTexture texture(nullptr);
  texture.SetImageClassName("TGLPicFileImage");
  texture.SetDisabled(false);
  const std::string missing = folder.File("floor.jpg");
  // The setter only stores the name. The file is opened during Apply, so that is where the error
  // appears.
  static_cast<TGLPicFileImage*>(texture.Image())->SetPictureFileName(missing);
  try {
    texture.Apply(rci_);
    FAIL() << "no error";
  } catch (const EAssertionFailed& e) {
    EXPECT_THAT(e.Message(), StartsWith("Could not open file: " + missing));
  }
  texture.SetMagFilter(maNearest);  // force another upload
  // The image remembers that it has already warned about this name, so the second upload goes
  // through with an empty bitmap.
  EXPECT_NO_THROW(texture.Apply(rci_));
  GLint width = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 0) << "no pixels, nothing uploaded";
  texture.UnApply(rci_);
}

TEST_F(GLTextureTest, DestroyHandlesDeletesTheTextureAndAsksForANewUpload) {
  const auto bitmap = MakeBitmap(4, 4, pf24bit, PositionColor);
  auto texture = MakeTexture(*bitmap);
  const GLuint name = texture->Handle();
  // The failed size query must also clear its own GL error, since TearDown checks that none is
  // left.
  EXPECT_EQ(texture->RequiredMemorySize(), -1) << "uncompressed: the size query fails";
  texture->DestroyHandles();
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(texture->HandleValue(), 0u);
  // Both flags are set because a new GL name starts without pixels and with default parameters.
  EXPECT_EQ(texture->TextureChanges(), (TGLTextureChanges{txImageChanged, txParamsChanged}));
  // Compared with 0 and not with the old name, because OpenGL may hand out a deleted name again.
  EXPECT_NE(texture->Handle(), 0u);
}

TEST_F(GLTextureTest, SecondTextureUnit) {
  ASSERT_TRUE(GL_ARB_multitexture);
  const auto bitmap = MakeBitmap(4, 4, pf24bit, PositionColor);
  auto texture = MakeTexture(*bitmap);
  texture->SetMappingMode(tmmObjectLinear);
  // Units are counted from 1 in this call, so 2 means GL_TEXTURE1_ARB.
  texture->ApplyOnUnit(2, rci_, nullptr);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  // Code that knows nothing of multitexturing works on unit 0, so the call must not leave another
  // unit active.
  EXPECT_EQ(active, GL_TEXTURE0_ARB) << "unit 0 is active again";
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unit 0 untouched";
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));

  // Enable flags, generators and bindings are kept per unit and queries answer for the active one,
  // so the test has to switch units to look.
  OpenGL1x::glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), texture->HandleValue());
  // UnApplyOnUnit has to select the unit by itself, so the test goes back to unit 0 first.
  OpenGL1x::glActiveTextureARB(GL_TEXTURE0_ARB);

  texture->UnApplyOnUnit(2, rci_, nullptr);
  OpenGL1x::glActiveTextureARB(GL_TEXTURE1_ARB);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  // Leaves unit 0 active for the texture's destruction and for TearDown.
  OpenGL1x::glActiveTextureARB(GL_TEXTURE0_ARB);
}

// Two results are separate: a flag asks for a new upload, a signal tells the owner to redraw. The
// last rows signal without a flag, because neither change concerns the pixels or parameters held
// by the texture object.
TEST_F(GLTextureTest, SettersSetTheirFlagAndSignal) {
  struct Case {
    const char* name;
    std::function<void(TGLTexture&)> change;
    TGLTextureChanges flags;
    bool signals;
  };
  // Captured by reference in the table, so it must live as long as the cases.
  TGLColor color(nullptr, TVector4f{0.1f, 0.2f, 0.3f, 0.4f});
  const Case cases[] = {
      {"MagFilter", [](TGLTexture& t) { t.SetMagFilter(maNearest); }, {txParamsChanged}, true},
      {"MagFilter unchanged", [](TGLTexture& t) { t.SetMagFilter(maLinear); }, {}, false},
      {"TextureWrap", [](TGLTexture& t) { t.SetTextureWrap(twNone); }, {txParamsChanged}, true},
      {"Compression", [](TGLTexture& t) { t.SetCompression(tcHighSpeed); }, {txParamsChanged}, true},
      {"EnvColor", [&](TGLTexture& t) { t.SetEnvColor(&color); }, {txParamsChanged}, true},
      {"ImageAlpha", [](TGLTexture& t) { t.SetImageAlpha(tiaOpaque); }, {txImageChanged}, true},
      {"ImageGamma", [](TGLTexture& t) { t.SetImageGamma(1.5f); }, {txImageChanged}, true},
      {"NormalMapScale outside tfNormalMap", [](TGLTexture& t) { t.SetNormalMapScale(0.5f); }, {}, false},
      {"NormalMapScale with tfNormalMap",
       [](TGLTexture& t) {
         t.SetTextureFormat(tfNormalMap);
         // Changing the format records a change of its own. This upload clears it, so what remains
         // is the flag set by the scale.
         t.Handle();
         t.SetNormalMapScale(0.5f);
       },
       {txImageChanged}, true},
      // Without a material owner, starting coordinate generation tells no one.
      {"MappingMode user to generated", [](TGLTexture& t) { t.SetMappingMode(tmmSphere); }, {}, false},
      {"Disabled", [](TGLTexture& t) { t.SetDisabled(true); }, {}, true},
      {"MappingSCoordinates", [](TGLTexture& t) { t.MappingSCoordinates()->SetX(2.0f); }, {}, true},
  };
  const auto bitmap = MakeBitmap(4, 4, pf24bit, PositionColor);
  for (const Case& c : cases) {
    // Declared before the texture and so destroyed after it, because the texture keeps a pointer
    // to its owner.
    TRecordingOwner owner;
    auto texture = MakeTexture(*bitmap, &owner);
    // MakeTexture has already recorded changes. The upload clears them, and the counter is reset
    // next, so the row is measured from a settled state.
    texture->Handle();
    owner.signals = 0;
    c.change(*texture);
    EXPECT_EQ(texture->TextureChanges(), c.flags) << c.name;
    EXPECT_EQ(owner.signals > 0, c.signals) << c.name;
  }

  TRecordingOwner owner;
  auto texture = MakeTexture(*bitmap, &owner);
  // Leaves tmmUser first, so that the next call moves between two generated modes.
  texture->SetMappingMode(tmmObjectLinear);
  owner.signals = 0;
  texture->SetMappingMode(tmmEyeLinear);  // between two generated modes: a plain signal
  EXPECT_EQ(owner.signals, 1);
  EXPECT_EQ(texture->MappingMode(), tmmEyeLinear);
}

TEST_F(GLTextureTest, AssignCopiesSettingsAndImage) {
  const auto bitmap = MakeBitmap(8, 4, pf24bit, PositionColor);
  auto source = MakeTexture(*bitmap);
  source->SetTextureMode(tmModulate);
  source->SetTextureWrap(twNone);
  source->SetMappingMode(tmmObjectLinear);
  source->MappingTCoordinates()->SetVector(0.0f, 0.05f, 0.0f, 0.0f);
  // A value other than the default of 1, so the check below can tell a copied gamma from an
  // untouched one.
  source->SetImageGamma(2.0f);  // not copied

  TGLTexture texture(nullptr);
  // The target starts with another image class than the source, so Assign must replace the image
  // object and not just its content.
  texture.SetImageClassName("TGLCubeMapImage");
  texture.Assign(source.get());
  EXPECT_EQ(texture.TextureMode(), tmModulate);
  EXPECT_EQ(texture.TextureWrap(), twNone);
  EXPECT_EQ(texture.MappingMode(), tmmObjectLinear);
  EXPECT_TRUE(SameVector(texture.MappingTCoordinates()->AsVector(), TVector4f{0.0f, 0.05f, 0.0f, 0.0f}));
  // The source is enabled and a new texture is not, so this shows that the flag was copied.
  EXPECT_FALSE(texture.Disabled());
  EXPECT_FLOAT_EQ(texture.ImageGamma(), 1.0f);
  EXPECT_EQ(texture.ImageClassName(), "TGLPersistentImage");
  EXPECT_EQ(texture.Image()->Width(), 8);

  // Null is accepted and empties the texture: it is disabled and its image has no size.
  texture.Assign(nullptr);
  EXPECT_TRUE(texture.Disabled());
  EXPECT_EQ(texture.Image()->Width(), 0);
  // A plain bitmap is passed on to the image, so a texture can be filled without going through its
  // picture.
  texture.Assign(bitmap.get());
  EXPECT_EQ(texture.Image()->Width(), 8);
}

}  // namespace
