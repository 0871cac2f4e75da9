// The engine's objects in descriptions: dummy cube, direct OpenGL, sphere, height field,
// water plane, plane, cube, sprite, points, lines and grid.
#include <array>
#include <string_view>
#include <vector>

#include "../Objects/GLCube.h"
#include "../Objects/GLGraph.h"
#include "../Objects/GLGrid.h"
#include "../Objects/GLLines.h"
#include "../Objects/GLObjects.h"
#include "../Objects/GLPlane.h"
#include "../Objects/GLPoints.h"
#include "../Objects/GLSphere.h"
#include "../Objects/GLSprite.h"
#include "../Objects/GLWaterPlane.h"
#include "PropertyBuilder.h"

namespace WaterBasin {

namespace {

// Describes the engine's drawable objects to the class registry, so that a description can create
// them by name and read or write their properties. RegisterObjectClasses adds a class under its
// own name and its parent's, gives the ones that can be created a factory, then chains builder
// calls that tie a property name to a getter and a setter. The tables of names give enums and sets
// their text form. Lists of vectors and grid ranges need custom properties, which turn the
// engine's types into plain runs of floats and back.
constexpr std::array<std::string_view, 3> kInvariance{"cimNone", "cimPosition", "cimOrientation"};
// Like the other tables here, this one carries names and no values, so a name's position is all
// that ties it to an enumerator: "nsNone" stands at index 2. Inserting or reordering names without
// the same change in the enum would shift the meaning of the ones after it.
constexpr std::array<std::string_view, 3> kNormals{"nsFlat", "nsSmooth", "nsNone"};
// Serves both TGLQuadricObject and TGLCube, so a change to the names alters what descriptions of
// spheres and cubes accept.
constexpr std::array<std::string_view, 2> kNormalDirection{"ndInside", "ndOutside"};
constexpr std::array<std::string_view, 3> kCap{"ctNone", "ctCenter", "ctFlat"};
constexpr std::array<std::string_view, 5> kColorMode{"hfcmNone", "hfcmEmission", "hfcmAmbient", "hfcmDiffuse",
                                                    "hfcmAmbientAndDiffuse"};
// Used with Set, not Enum: an object may have both options on at once, or neither.
constexpr std::array<std::string_view, 2> kHeightFieldOption{"hfoTextureCoordinates", "hfoTwoSided"};
constexpr std::array<std::string_view, 1> kWaterOption{"wpoTextured"};
constexpr std::array<std::string_view, 3> kMeshMode{"wmmGrid", "wmmFixed", "wmmAutomatic"};
// Names the faces for a set property, so a cube can be described with some of its sides left out.
constexpr std::array<std::string_view, 6> kCubePart{"cpTop", "cpBottom", "cpFront", "cpBack", "cpLeft", "cpRight"};
constexpr std::array<std::string_view, 2> kPointStyle{"psSquare", "psRound"};
constexpr std::array<std::string_view, 2> kLinesMode{"lmStraight", "lmSmooth"};
constexpr std::array<std::string_view, 3> kGridAxis{"gaX", "gaY", "gaZ"};

// One factory for the classes below. Being a template function, it yields a plain function per
// class, such as Make<TGLSphere>, that can be stored in Create. The owner goes on to the
// constructor and the new object is returned as a raw pointer to its base type.
template <class C>
TComponent* Make(TComponent* owner) {
  return new C(owner);
}

// Lays the vectors end to end in X, Y, Z order, so two vectors give six floats. An empty list
// gives an empty result, which VectorList takes as the sign to write no value.
std::vector<float> Flatten(const std::vector<TAffineVector>& vectors) {
  std::vector<float> flat;
  flat.reserve(vectors.size() * 3);
  for (const TAffineVector& v : vectors) flat.insert(flat.end(), {v.X, v.Y, v.Z});
  return flat;
}

// The inverse of Flatten: each run of three floats becomes one vector, in the same order.
std::vector<TAffineVector> Vectors3(const std::vector<float>& flat) {
  std::vector<TAffineVector> vectors;
  // The test needs a whole triple to be left, so seven floats give two vectors and the seventh is
  // dropped. Writing i + 2 < size instead of i < size - 2 matters because size_t is unsigned: with
  // an empty list the subtraction would wrap to a huge number and the loop would read past the
  // end.
  for (size_t i = 0; i + 2 < flat.size(); i += 3) vectors.push_back({flat[i], flat[i + 1], flat[i + 2]});
  return vectors;
}

// A list of vectors as one tuple of Group numbers per vector; nothing is written for an
// empty list.
template <class C, class G, class S>
TPropertyInfo VectorList(std::string Name, size_t Group, G get, S set) {
  TPropertyInfo property;
  property.Name = std::move(Name);
  // The accessor and Group are captured by value because the property is returned and its closures
  // run long after this call has ended. Group tells the reader the size of a tuple, but the setter
  // receives one flat list and does the splitting itself.
  property.Load = [set, Group](TObject& target, const TDescValue& value, TLoadContext& context) {
    // The cast to C is unchecked, so the property must be added to the class named as C.
    // std::invoke lets the setter be a lambda or a member function pointer.
    std::invoke(set, static_cast<C&>(target), ReadFloats(value, context, 0, Group));
  };
  property.Save = [get](const TObject& target, const TSaveContext&) -> std::optional<TDescValue> {
    const std::vector<float> flat = std::invoke(get, static_cast<const C&>(target));
    if (flat.empty()) return std::nullopt;
    return FloatsValue(flat);
  };
  return property;
}

// The axis is a template argument, so the two closures can use it without capturing anything, and
// the X, Y and Z ranges share one body. The value is three numbers; "-5 5 1" on XRange reaches
// SetRange as gaX with -5, 5 and 1.
template <TGLGridAxis Axis>
TPropertyInfo GridRange(std::string Name) {
  TPropertyInfo property;
  property.Name = std::move(Name);
  property.Load = [](TObject& target, const TDescValue& value, TLoadContext& context) {
    const auto f = ReadFloats(value, context, 3);
    // Exactly three numbers are asked for, which is what makes f[0] to f[2] valid to read. They
    // are handed over in one call, so the grid does not see a new minimum paired with an old
    // maximum.
    static_cast<TGLGrid&>(target).SetRange(Axis, TGLGridRange{f[0], f[1], f[2]});
  };
  property.Save = [](const TObject& target, const TSaveContext&) -> std::optional<TDescValue> {
    const TGLGridRange& range = static_cast<const TGLGrid&>(target).Range(Axis);
    // Minimum, maximum, step: this order has to stay the same as the one Load reads, or a saved
    // grid would come back with its numbers swapped.
    const float f[3] = {range.Min, range.Max, range.Step};
    return FloatsValue(f);
  };
  return property;
}

}  // namespace

// Adds parents ahead of the classes that name them: TGLCameraInvariantObject before the dummy
// cube, TGLQuadricObject before the sphere. TGLCustomSceneObject, the parent of nearly all the
// rest, is added by RegisterSceneClasses.
void RegisterObjectClasses(TClassRegistry& Registry) {
  // No Create is set here, as this class is present to hold a property for its descendants.
  // CamInvarianceMode is therefore not repeated in the dummy cube's block.
  TPropertyBuilder<TGLCameraInvariantObject>(
      Registry.Add<TGLCameraInvariantObject>("TGLCameraInvariantObject", "TGLCustomSceneObject"))
      .Enum("CamInvarianceMode", kInvariance, &TGLCameraInvariantObject::CamInvarianceMode,
            &TGLCameraInvariantObject::SetCamInvarianceMode);

  // The returned entry is kept just long enough to set its factory and feed the builder. Each such
  // reference is finished with before the next Add, so the code does not depend on earlier entries
  // staying in place while the registry grows.
  TClassInfo& dummy = Registry.Add<TGLDummyCube>("TGLDummyCube", "TGLCameraInvariantObject");
  dummy.Create = Make<TGLDummyCube>;
  // EdgeColor has no setter: the lambda hands out a modifiable reference and the colour is changed
  // in place. The lambda spells out its return type because a plain return would copy the colour.
  TPropertyBuilder<TGLDummyCube>(dummy)
      .Float("CubeSize", &TGLDummyCube::CubeSize, &TGLDummyCube::SetCubeSize)
      .GLColor("EdgeColor", [](TGLDummyCube& d) -> TGLColor& { return d.EdgeColor(); })
      .Boolean("VisibleAtRunTime", &TGLDummyCube::VisibleAtRunTime, &TGLDummyCube::SetVisibleAtRunTime)
      .Boolean("Amalgamate", &TGLDummyCube::Amalgamate, &TGLDummyCube::SetAmalgamate)
      .Event<TGLVisibilityDeterminationEvent>("OnVisibilityDetermination", &TGLDummyCube::OnVisibilityDetermination,
                                              &TGLDummyCube::SetOnVisibilityDetermination);

  TClassInfo& direct = Registry.Add<TGLDirectOpenGL>("TGLDirectOpenGL", "TGLCustomSceneObject");
  direct.Create = Make<TGLDirectOpenGL>;
  TPropertyBuilder<TGLDirectOpenGL>(direct)
      .Boolean("UseBuildList", &TGLDirectOpenGL::UseBuildList, &TGLDirectOpenGL::SetUseBuildList)
      .Event<TDirectRenderEvent>("OnRender", &TGLDirectOpenGL::OnRender, &TGLDirectOpenGL::SetOnRender);

  // With no factory to set, the new entry goes straight into the builder. The normals settings
  // live here and the sphere gets them by naming this class as its parent.
  TPropertyBuilder<TGLQuadricObject>(Registry.Add<TGLQuadricObject>("TGLQuadricObject", "TGLCustomSceneObject"))
      .Enum("Normals", kNormals, &TGLQuadricObject::Normals, &TGLQuadricObject::SetNormals)
      .Enum("NormalDirection", kNormalDirection, &TGLQuadricObject::NormalDirection,
            &TGLQuadricObject::SetNormalDirection);

  TClassInfo& sphere = Registry.Add<TGLSphere>("TGLSphere", "TGLQuadricObject");
  sphere.Create = Make<TGLSphere>;
  TPropertyBuilder<TGLSphere>(sphere)
      .Float("Radius", &TGLSphere::Radius, &TGLSphere::SetRadius)
      .Int("Slices", &TGLSphere::Slices, &TGLSphere::SetSlices)
      .Int("Stacks", &TGLSphere::Stacks, &TGLSphere::SetStacks)
      .Int("Top", &TGLSphere::Top, &TGLSphere::SetTop)
      .Int("Bottom", &TGLSphere::Bottom, &TGLSphere::SetBottom)
      .Int("Start", &TGLSphere::Start, &TGLSphere::SetStart)
      .Int("Stop", &TGLSphere::Stop, &TGLSphere::SetStop)
      .Enum("TopCap", kCap, &TGLSphere::TopCap, &TGLSphere::SetTopCap)
      .Enum("BottomCap", kCap, &TGLSphere::BottomCap, &TGLSphere::SetBottomCap);

  // The scales are not scene objects and have no factory. They are registered so that the height
  // field's two nested properties have a described class behind them.
  TPropertyBuilder<TGLSamplingScale>(Registry.Add<TGLSamplingScale>("TGLSamplingScale", ""))
      .Float("Min", &TGLSamplingScale::Min, &TGLSamplingScale::SetMin)
      .Float("Max", &TGLSamplingScale::Max, &TGLSamplingScale::SetMax)
      .Float("Origin", &TGLSamplingScale::Origin, &TGLSamplingScale::SetOrigin)
      .Float("Step", &TGLSamplingScale::Step, &TGLSamplingScale::SetStep);

  TClassInfo& field = Registry.Add<TGLHeightField>("TGLHeightField", "TGLCustomSceneObject");
  field.Create = Make<TGLHeightField>;
  // The two scales belong to the field already; the lambdas return pointers to them and ignore the
  // flag, so loading fills existing objects and replaces none. The two height events have
  // different handler types and are registered as separate properties.
  TPropertyBuilder<TGLHeightField>(field)
      .Nested("XSamplingScale", [](TGLHeightField& f, bool) -> TObject* { return f.XSamplingScale(); })
      .Nested("YSamplingScale", [](TGLHeightField& f, bool) -> TObject* { return f.YSamplingScale(); })
      .Enum("ColorMode", kColorMode, &TGLHeightField::ColorMode, &TGLHeightField::SetColorMode)
      .Set("Options", kHeightFieldOption, &TGLHeightField::Options, &TGLHeightField::SetOptions)
      .Event<THeightFieldGetHeightEvent>("OnGetHeight", &TGLHeightField::OnGetHeight, &TGLHeightField::SetOnGetHeight)
      .Event<THeightFieldGetHeight2Event>("OnGetHeight2", &TGLHeightField::OnGetHeight2,
                                          &TGLHeightField::SetOnGetHeight2);

  TClassInfo& water = Registry.Add<TGLWaterPlane>("TGLWaterPlane", "TGLCustomSceneObject");
  water.Create = Make<TGLWaterPlane>;
  // Options is a set even though its table has a single name, so it is either empty or holds
  // wpoTextured. MeshMode, by contrast, picks exactly one of three names.
  TPropertyBuilder<TGLWaterPlane>(water)
      .Boolean("Active", &TGLWaterPlane::Active, &TGLWaterPlane::SetActive)
      .Int("RainTimeInterval", &TGLWaterPlane::RainTimeInterval, &TGLWaterPlane::SetRainTimeInterval)
      .Float("RainForce", &TGLWaterPlane::RainForce, &TGLWaterPlane::SetRainForce)
      .Float("Viscosity", &TGLWaterPlane::Viscosity, &TGLWaterPlane::SetViscosity)
      .Float("Elastic", &TGLWaterPlane::Elastic, &TGLWaterPlane::SetElastic)
      .Int("Resolution", &TGLWaterPlane::Resolution, &TGLWaterPlane::SetResolution)
      .Set("Options", kWaterOption, &TGLWaterPlane::Options, &TGLWaterPlane::SetOptions)
      .Float("SimulationFrequency", &TGLWaterPlane::SimulationFrequency, &TGLWaterPlane::SetSimulationFrequency)
      .Int("MaximumCatchupIterations", &TGLWaterPlane::MaximumCatchupIterations,
           &TGLWaterPlane::SetMaximumCatchupIterations)
      .Enum("MeshMode", kMeshMode, &TGLWaterPlane::MeshMode, &TGLWaterPlane::SetMeshMode)
      .Int("MeshResolution", &TGLWaterPlane::MeshResolution, &TGLWaterPlane::SetMeshResolution)
      .Float("MeshPixelsPerQuad", &TGLWaterPlane::MeshPixelsPerQuad, &TGLWaterPlane::SetMeshPixelsPerQuad);

  TClassInfo& plane = Registry.Add<TGLPlane>("TGLPlane", "TGLCustomSceneObject");
  plane.Create = Make<TGLPlane>;
  // Subdivisions are whole numbers but tiles are floats, so a texture may repeat 2.5 times across
  // a plane while its mesh may not be cut that way.
  TPropertyBuilder<TGLPlane>(plane)
      .Float("Width", &TGLPlane::Width, &TGLPlane::SetWidth)
      .Float("Height", &TGLPlane::Height, &TGLPlane::SetHeight)
      .Int("XSubdivisions", &TGLPlane::XSubdivisions, &TGLPlane::SetXSubdivisions)
      .Int("YSubdivisions", &TGLPlane::YSubdivisions, &TGLPlane::SetYSubdivisions)
      .Float("XTiles", &TGLPlane::XTiles, &TGLPlane::SetXTiles)
      .Float("YTiles", &TGLPlane::YTiles, &TGLPlane::SetYTiles);

  TClassInfo& cube = Registry.Add<TGLCube>("TGLCube", "TGLCustomSceneObject");
  cube.Create = Make<TGLCube>;
  // The cube descends from TGLCustomSceneObject and not from TGLQuadricObject, so it has to
  // register NormalDirection for itself, through its own accessors.
  TPropertyBuilder<TGLCube>(cube)
      .Float("CubeWidth", &TGLCube::CubeWidth, &TGLCube::SetCubeWidth)
      .Float("CubeHeight", &TGLCube::CubeHeight, &TGLCube::SetCubeHeight)
      .Float("CubeDepth", &TGLCube::CubeDepth, &TGLCube::SetCubeDepth)
      .Set("Parts", kCubePart, &TGLCube::Parts, &TGLCube::SetParts)
      .Enum("NormalDirection", kNormalDirection, &TGLCube::NormalDirection, &TGLCube::SetNormalDirection);

  TClassInfo& sprite = Registry.Add<TGLSprite>("TGLSprite", "TGLCustomSceneObject");
  sprite.Create = Make<TGLSprite>;
  TPropertyBuilder<TGLSprite>(sprite)
      .Float("Width", &TGLSprite::Width, &TGLSprite::SetWidth)
      .Float("Height", &TGLSprite::Height, &TGLSprite::SetHeight)
      .Float("Rotation", &TGLSprite::Rotation, &TGLSprite::SetRotation);

  TClassInfo& points = Registry.Add<TGLPoints>("TGLPoints", "TGLCustomSceneObject");
  points.Create = Make<TGLPoints>;
  // Positions and Colors are separate lists with different tuple sizes: two coloured points take
  // six numbers in one and eight in the other. Color, in the singular, is a single vector with its
  // own accessors.
  TPropertyBuilder<TGLPoints>(points)
      .Custom(VectorList<TGLPoints>(
          "Positions", 3,
          [](const TGLPoints& p) {
            // Positions are read one at a time by index and collected, because Flatten works on a
            // whole vector list.
            std::vector<TAffineVector> v;
            for (int i = 0; i < p.Count(); ++i) v.push_back(p.Position(i));
            return Flatten(v);
          },
          [](TGLPoints& p, const std::vector<float>& flat) { p.SetPositions(Vectors3(flat)); }))
      .Custom(VectorList<TGLPoints>(
          "Colors", 4,
          [](const TGLPoints& p) {
            std::vector<float> flat;
            for (const TVector4f& c : p.Colors()) flat.insert(flat.end(), {c.X, c.Y, c.Z, c.W});
            return flat;
          },
          [](TGLPoints& p, const std::vector<float>& flat) {
            std::vector<TVector4f> colors;
            // Same whole-tuple test as in Vectors3, with four floats to a colour: nine floats give
            // two colours and the ninth is dropped.
            for (size_t i = 0; i + 3 < flat.size(); i += 4) colors.push_back({flat[i], flat[i + 1], flat[i + 2], flat[i + 3]});
            // The list is passed on complete in one call, so the previous colours are replaced
            // together and not one by one.
            p.SetColors(colors);
          }))
      .Vector4("Color", &TGLPoints::Color, &TGLPoints::SetColor)
      .Float("Size", &TGLPoints::Size, &TGLPoints::SetSize)
      .Enum("Style", kPointStyle, &TGLPoints::Style, &TGLPoints::SetStyle);

  TClassInfo& lines = Registry.Add<TGLLines>("TGLLines", "TGLCustomSceneObject");
  lines.Create = Make<TGLLines>;
  // Nodes use the same three-float form as the positions of points, and share Flatten and Vectors3
  // with them.
  TPropertyBuilder<TGLLines>(lines)
      .Custom(VectorList<TGLLines>(
          "Nodes", 3,
          [](const TGLLines& l) {
            std::vector<TAffineVector> v;
            for (int i = 0; i < l.NodeCount(); ++i) v.push_back(l.Node(i));
            return Flatten(v);
          },
          [](TGLLines& l, const std::vector<float>& flat) { l.SetNodes(Vectors3(flat)); }))
      .Enum("Mode", kLinesMode, &TGLLines::Mode, &TGLLines::SetMode)
      .Int("Divisions", &TGLLines::Divisions, &TGLLines::SetDivisions)
      .Float("LineWidth", &TGLLines::LineWidth, &TGLLines::SetLineWidth)
      .Vector4("LineColor", &TGLLines::LineColor, &TGLLines::SetLineColor);

  TClassInfo& grid = Registry.Add<TGLGrid>("TGLGrid", "TGLCustomSceneObject");
  grid.Create = Make<TGLGrid>;
  // Each range property is made from the same template with its axis fixed at compile time.
  // LinesAlong is a set, so lines can run along several axes at once.
  TPropertyBuilder<TGLGrid>(grid)
      .Custom(GridRange<gaX>("XRange"))
      .Custom(GridRange<gaY>("YRange"))
      .Custom(GridRange<gaZ>("ZRange"))
      .Set("LinesAlong", kGridAxis, &TGLGrid::LinesAlong, &TGLGrid::SetLinesAlong)
      .Float("LineWidth", &TGLGrid::LineWidth, &TGLGrid::SetLineWidth)
      .Vector4("LineColor", &TGLGrid::LineColor, &TGLGrid::SetLineColor);
}

}  // namespace WaterBasin
