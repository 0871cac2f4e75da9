// The scene tree in descriptions: scene objects with their coordinates and behaviours,
// cameras, light sources, proxies and the scene.
#include <array>
#include <string_view>

#include "../Framework/Controls.h"
#include "../Materials/GLMaterial.h"
#include "../Scene/GLBehaviours.h"
#include "../Scene/GLCamera.h"
#include "../Scene/GLInertia.h"
#include "../Scene/GLLightSource.h"
#include "../Scene/GLProxyObjects.h"
#include "../Scene/GLScene.h"
#include "PropertyBuilder.h"

namespace WaterBasin {

namespace {

// Describes the scene tree: the base scene object, the objects with a material, cameras, lights,
// proxies and the scene itself. RegisterSceneClasses starts with the base class, whose properties
// the other object classes share by naming it as their parent. Behaviours do not fit a simple
// getter and setter, so they are a custom property that turns a collection of items into inertias
// and back through LoadInertia and SaveInertia. A proxy's master also takes a detour, through a
// check that refuses the proxy itself and its parents.
constexpr std::array<std::string_view, 5> kSorting{"osInherited", "osNone", "osRenderFarthestFirst",
                                                  "osRenderBlendedLast", "osRenderNearestFirst"};
// Like the sorting names above, this table serves both scene objects and the scene, so the two
// accept the same words.
constexpr std::array<std::string_view, 4> kCulling{"vcInherited", "vcNone", "vcObjectBased", "vcHierarchical"};
constexpr std::array<std::string_view, 5> kCameraStyle{"csPerspective", "csOrthogonal", "csOrtho2D", "csCustom",
                                                      "csInfinitePerspective"};
constexpr std::array<std::string_view, 3> kLightStyle{"lsSpot", "lsOmni", "lsParallel"};
// Used as a set, so a proxy can show its master's objects, its children, both or neither.
constexpr std::array<std::string_view, 2> kProxyOption{"pooObjects", "pooChildren"};

// An inertia's stored values, one property per line of its item.
void LoadInertia(TGLInertia& inertia, const TDescItem& item, TLoadContext& context) {
  // Properties are applied in the order they are written, so a repeated name ends with its last
  // value. Names are compared exactly, including case. Ones that are not mentioned leave the
  // inertia as it was constructed.
  for (const TDescProperty& property : item.Properties) {
    const TDescValue& value = property.Value;
    if (property.Path == "LinearVelocity" || property.Path == "AngularVelocity") {
      // Both velocities have the same form, so the three numbers are read once and the name then
      // decides which setter gets them.
      const auto f = ReadFloats(value, context, 3);
      const TAffineVector v{f[0], f[1], f[2]};
      if (property.Path == "LinearVelocity") inertia.SetLinearVelocity(v);
      else inertia.SetAngularVelocity(v);
    } else if (property.Path == "LinearDamping" || property.Path == "AngularDamping") {
      // Read outside the try block, so a failure to parse the number keeps its own message and is
      // not reported as a value the property refused.
      const float f = ReadFloat(value, context);
      try {
        if (property.Path == "LinearDamping") inertia.SetLinearDamping(f);
        else inertia.SetAngularDamping(f);
      } catch (const std::exception& error) {
        // The damping setters can throw, and their exceptions know nothing of the description.
        // Reporting through the context adds the place of the value to the reason given by the
        // setter.
        context.Fail(value.Position, std::string("expected a value the property accepts: ") + error.what());
      }
    } else {
      context.Fail(property.Position, "expected a property of TGLInertia, found " + property.Path);
    }
  }
}

// Compares an inertia with a freshly made one and stores just the values that differ. An inertia
// left at its defaults still gives an item, without properties, so the object gets the behaviour
// back on loading.
TDescItem SaveInertia(const TGLInertia& inertia, const TGLInertia& defaults) {
  TDescItem item;
  item.ClassName = "TGLInertia";
  const auto vector = [&item](const char* name, const TAffineVector& v, const TAffineVector& d) {
    // The vector is skipped when all three components match exactly. One difference is enough to
    // store it whole: against a default of 0 0 0, a velocity of 0 2 0 is written with all three
    // numbers, which is what LoadInertia expects.
    if (v.X == d.X && v.Y == d.Y && v.Z == d.Z) return;
    const float f[3] = {v.X, v.Y, v.Z};
    item.Properties.push_back({name, {}, FloatsValue(f)});
  };
  const auto number = [&item](const char* name, float v, float d) {
    // Compares the numbers as they would be written. Two floats that come out as the same text
    // count as equal, because writing that text could not preserve the difference anyway.
    if (FloatValue(v).Text != FloatValue(d).Text) item.Properties.push_back({name, {}, FloatValue(v)});
  };
  vector("LinearVelocity", inertia.LinearVelocity(), defaults.LinearVelocity());
  vector("AngularVelocity", inertia.AngularVelocity(), defaults.AngularVelocity());
  number("LinearDamping", inertia.LinearDamping(), defaults.LinearDamping());
  number("AngularDamping", inertia.AngularDamping(), defaults.AngularDamping());
  return item;
}

// The behaviours of a scene object: items of a behaviour class (TGLInertia).
TPropertyInfo Behaviours() {
  TPropertyInfo property;
  property.Name = "Behaviours";
  property.Load = [](TObject& target, const TDescValue& value, TLoadContext& context) {
    auto& object = static_cast<TGLBaseSceneObject&>(target);
    // Checked before the items are touched, since a value of another kind, such as a number, has
    // no items to read.
    if (value.Kind != TDescValue::TKind::Collection) context.Fail(value.Position, "expected a collection < item ... >");
    for (const TDescItem& item : value.Items) {
      // The class is tested before anything is added, so an item of another class is reported at
      // its own position and not loaded as an inertia.
      if (item.ClassName != "TGLInertia")
        context.Fail(item.Position, "expected an item of a behaviour class (item: TGLInertia)");
      LoadInertia(object.Behaviours().Add<TGLInertia>(), item, context);
    }
  };
  property.Save = [](const TObject& target, const TSaveContext&) -> std::optional<TDescValue> {
    const auto& object = static_cast<const TGLBaseSceneObject&>(target);
    // Asked before the list itself is fetched, so saving an object that reports no behaviours does
    // not touch its list. Both this case and an empty list write no property at all.
    if (!object.HasBehaviours()) return std::nullopt;
    // Saving works on a const object, but the list is fetched through the non-const accessor. It
    // is only read below.
    auto& behaviours = const_cast<TGLBaseSceneObject&>(object).Behaviours();
    if (behaviours.Count() == 0) return std::nullopt;
    // An inertia needs an object to be built on, so a throwaway one without an owner is made. This
    // takes the defaults from the constructor itself, with no second copy of the numbers to keep
    // in step. Being declared first, the host is also destroyed last, after the inertia built on
    // it.
    TGLBaseSceneObject host(nullptr);
    const TGLInertia defaults(host);
    TDescValue value;
    value.Kind = TDescValue::TKind::Collection;
    // Behaviours of other classes are passed over, matching what Load accepts. The items keep
    // their order in the list.
    for (int i = 0; i < behaviours.Count(); ++i)
      if (const auto* inertia = dynamic_cast<const TGLInertia*>(&behaviours.Item(i)))
        value.Items.push_back(SaveInertia(*inertia, defaults));
    return value;
  };
  return property;
}

// A proxy's master may be neither the proxy nor one of its parents: it would draw itself.
void SetMaster(TGLProxyObject& proxy, TGLBaseSceneObject* master) {
  // The walk starts at the proxy, so naming itself is caught too, and climbs until there is no
  // parent. With a proxy inside A, master A is refused but a sibling of A is accepted. A null
  // master matches nothing, as the loop stops before comparing null, so clearing the master works.
  // The check comes before the assignment, so a refused master leaves the old one in place.
  for (const TGLBaseSceneObject* p = &proxy; p != nullptr; p = p->Parent())
    if (p == master) throw EInvalidOperation("a proxy cannot show itself or one of its parents");
  proxy.SetMasterObject(master);
}

}  // namespace

// Puts the base class first and the classes that name it as parent after it. The scene comes last
// and stands outside that family.
void RegisterSceneClasses(TClassRegistry& Registry) {
  TClassInfo& base = Registry.Add<TGLBaseSceneObject>("TGLBaseSceneObject", "");
  // Marks where such objects belong in a description; the scene gets a different mark below. The
  // base class has a placement but no factory.
  base.Placement = TPlacement::SceneObject;
  // Coordinates are given by a single accessor, without a setter: the vector objects belong to the
  // scene object and are changed in place.
  TPropertyBuilder<TGLBaseSceneObject>(base)
      .Coordinates("Direction", &TGLBaseSceneObject::Direction)
      .Coordinates("Position", &TGLBaseSceneObject::Position)
      .Coordinates("Scale", &TGLBaseSceneObject::Scale)
      .Coordinates("Up", &TGLBaseSceneObject::Up)
      .Enum("ObjectsSorting", kSorting, &TGLBaseSceneObject::ObjectsSorting, &TGLBaseSceneObject::SetObjectsSorting)
      .Enum("VisibilityCulling", kCulling, &TGLBaseSceneObject::VisibilityCulling,
            &TGLBaseSceneObject::SetVisibilityCulling)
      .Boolean("Visible", &TGLBaseSceneObject::Visible, &TGLBaseSceneObject::SetVisible)
      .Boolean("ShowAxes", &TGLBaseSceneObject::ShowAxes, &TGLBaseSceneObject::SetShowAxes)
      .Int("Tag", &TGLBaseSceneObject::Tag, &TGLBaseSceneObject::SetTag)
      .Custom(Behaviours())
      .Event<TGLProgressEvent>("OnProgress", &TGLBaseSceneObject::OnProgress, &TGLBaseSceneObject::SetOnProgress);

  // Adds what drawable objects have beyond the base, a material and a hint. Cameras, lights and
  // proxies are registered directly under the base class and so do not list a material.
  TPropertyBuilder<TGLCustomSceneObject>(Registry.Add<TGLCustomSceneObject>("TGLCustomSceneObject", "TGLBaseSceneObject"))
      .Nested("Material", [](TGLCustomSceneObject& o, bool) -> TObject* { return o.Material(); })
      .String("Hint", &TGLCustomSceneObject::Hint, &TGLCustomSceneObject::SetHint);

  TClassInfo& camera = Registry.Add<TGLCamera>("TGLCamera", "TGLBaseSceneObject");
  camera.Create = [](TComponent* owner) -> TComponent* { return new TGLCamera(owner); };
  // The target may be any scene object, since the reference asks for the base class. The class is
  // given twice, as a type for the accessors and as a name for the description, and the two must
  // agree.
  TPropertyBuilder<TGLCamera>(camera)
      .Enum("CameraStyle", kCameraStyle, &TGLCamera::CameraStyle, &TGLCamera::SetCameraStyle)
      .Float("DepthOfView", &TGLCamera::DepthOfView, &TGLCamera::SetDepthOfView)
      .Float("FocalLength", &TGLCamera::FocalLength, &TGLCamera::SetFocalLength)
      .Float("NearPlaneBias", &TGLCamera::NearPlaneBias, &TGLCamera::SetNearPlaneBias)
      .Float("SceneScale", &TGLCamera::SceneScale, &TGLCamera::SetSceneScale)
      .Reference<TGLBaseSceneObject>("TargetObject", "TGLBaseSceneObject", &TGLCamera::TargetObject,
                                     &TGLCamera::SetTargetObject)
      .Event<TNotifyEvent>("OnDeferredApply", &TGLCamera::OnDeferredApply, &TGLCamera::SetOnDeferredApply)
      .Event<TOnCustomPerspective>("OnCustomPerspective", &TGLCamera::OnCustomPerspective,
                                   &TGLCamera::SetOnCustomPerspective);

  TClassInfo& light = Registry.Add<TGLLightSource>("TGLLightSource", "TGLBaseSceneObject");
  light.Create = [](TComponent* owner) -> TComponent* { return new TGLLightSource(owner); };
  // The three colours and the spot direction are changed in place through their accessors, while
  // the plain numbers go through setters.
  TPropertyBuilder<TGLLightSource>(light)
      .GLColor("Ambient", &TGLLightSource::Ambient)
      .GLColor("Diffuse", &TGLLightSource::Diffuse)
      .GLColor("Specular", &TGLLightSource::Specular)
      .Float("ConstAttenuation", &TGLLightSource::ConstAttenuation, &TGLLightSource::SetConstAttenuation)
      .Float("LinearAttenuation", &TGLLightSource::LinearAttenuation, &TGLLightSource::SetLinearAttenuation)
      .Float("QuadraticAttenuation", &TGLLightSource::QuadraticAttenuation, &TGLLightSource::SetQuadraticAttenuation)
      .Enum("LightStyle", kLightStyle, &TGLLightSource::LightStyle, &TGLLightSource::SetLightStyle)
      .Boolean("Shining", &TGLLightSource::Shining, &TGLLightSource::SetShining)
      .Float("SpotCutOff", &TGLLightSource::SpotCutOff, &TGLLightSource::SetSpotCutOff)
      .Coordinates("SpotDirection", &TGLLightSource::SpotDirection)
      .Float("SpotExponent", &TGLLightSource::SpotExponent, &TGLLightSource::SetSpotExponent);

  TClassInfo& proxy = Registry.Add<TGLProxyObject>("TGLProxyObject", "TGLBaseSceneObject");
  proxy.Create = [](TComponent* owner) -> TComponent* { return new TGLProxyObject(owner); };
  // MasterObject is set through SetMaster and not the proxy's own setter, so that a description
  // passes the check on parents. Pointing it at SetMasterObject would let a proxy be loaded that
  // contains itself.
  TPropertyBuilder<TGLProxyObject>(proxy)
      .Reference<TGLBaseSceneObject>("MasterObject", "TGLBaseSceneObject", &TGLProxyObject::MasterObject, SetMaster)
      .Set("ProxyOptions", kProxyOption, &TGLProxyObject::ProxyOptions, &TGLProxyObject::SetProxyOptions);

  TClassInfo& scene = Registry.Add<TGLScene>("TGLScene", "");
  scene.Create = [](TComponent* owner) -> TComponent* { return new TGLScene(owner); };
  // The scene is not a scene object and has its own placement. For the same reason it registers
  // sorting, culling, tag and progress event again, with its own accessors.
  scene.Placement = TPlacement::Scene;
  TPropertyBuilder<TGLScene>(scene)
      .Enum("ObjectsSorting", kSorting, &TGLScene::ObjectsSorting, &TGLScene::SetObjectsSorting)
      .Enum("VisibilityCulling", kCulling, &TGLScene::VisibilityCulling, &TGLScene::SetVisibilityCulling)
      .Int("Tag", &TGLScene::Tag, &TGLScene::SetTag)
      .Event<TGLProgressEvent>("OnProgress", &TGLScene::OnProgress, &TGLScene::SetOnProgress);
}

}  // namespace WaterBasin
