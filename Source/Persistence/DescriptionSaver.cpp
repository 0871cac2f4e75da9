// The saver: each component with the values that differ from those of a default-constructed
// component of its class, nested values by dotted paths, in the loader's order: the root's
// values, then the components it owns in creation order, a scene's object-root children
// before its camera-root children, a scene object's children inside it, a control's child
// controls inside it.
#include "DescriptionSaver.h"

#include <map>
#include <memory>

#include "../Framework/Controls.h"
#include "../Scene/GLScene.h"
#include "../Scene/GLSceneObject.h"
#include "../Scene/GLSceneRootObject.h"
#include "HandlerNames.h"

namespace WaterBasin {

namespace {

// Builds the description tree of a live root by walking its registered properties and the
// components it owns. Save handles the root, then SaveNested and SaveObject call each other down
// the tree, while SaveValues compares each property with the same one on a default component and
// keeps what differs. The saver is also the TSaveContext passed to each property's Save:
// component_ and path_ tell which property is being saved, so both are set before that call.
struct TFreeComponent {
  void operator()(TComponent* component) const { TComponent::Free(component); }
};

// The context for default components. It names no handler, so a remembered handler finds no equal
// default and is written.
class TNoNames final : public TSaveContext {
public:
  const std::string* HandlerName() const override { return nullptr; }
  void SaveProperties(const TObject&, const TObject&, std::vector<TDescProperty>&) const override {}
};

class TSaver final : public TSaveContext {
public:
  TSaver(const TClassRegistry& registry, const TComponent* root)
      : registry_(registry), root_(root), names_(TDescriptionHandlerNames::Of(root)),
        scratch_(new TComponent(nullptr)) {}

  // A root whose class the registry does not know still gets its name, class and nested
  // components, but no property values.
  TDescObject Save() {
    TDescObject top;
    top.Name = root_->Name();
    top.ClassName = root_->ClassName();
    const TClassInfo* cls = registry_.ClassOf(*root_);
    if (cls != nullptr) SaveComponent(*root_, *cls, top);
    SaveNested(*root_, top, true);
    return top;
  }

  const std::string* HandlerName() const override {
    return names_ == nullptr || component_ == nullptr ? nullptr : names_->Find(component_, path_);
  }

  // Lets a property's Save collect the properties of an object inside its value. Paths start
  // afresh from an empty prefix, and path_ is put back afterwards because SaveValues overwrites
  // it.
  void SaveProperties(const TObject& target, const TObject& defaults, std::vector<TDescProperty>& out) const override {
    const TClassInfo* cls = registry_.ClassOf(target);
    if (cls == nullptr) return;
    const std::string outerPath = path_;
    const_cast<TSaver*>(this)->SaveValues(target, const_cast<TObject*>(&defaults), *cls, "", out);
    path_ = outerPath;
  }

private:
  // The default component of a class, made once per save.
  TObject* DefaultOf(const TClassInfo& cls) {
    const auto found = defaults_.find(&cls);
    if (found != defaults_.end()) return found->second;
    TComponent* made = cls.Create ? cls.Create(scratch_.get()) : nullptr;
    // A null result is cached too. SaveValues then has nothing to compare with and keeps each
    // value it is given.
    defaults_[&cls] = made;
    return made;
  }

  void SaveComponent(const TComponent& component, const TClassInfo& cls, TDescObject& out) {
    // Set just while this component's own values are saved. Nested components follow after the
    // return, so one pointer is enough.
    component_ = &component;
    SaveValues(component, DefaultOf(cls), cls, "", out.Properties);
    component_ = nullptr;
  }

  void SaveValues(const TObject& target, TObject* defaults, const TClassInfo& cls, const std::string& prefix,
                  std::vector<TDescProperty>& out) {
    static const TNoNames noNames;
    for (const TPropertyInfo* property : registry_.Properties(cls)) {
      const std::string path = prefix + property->Name;
      if (property->Nested) {
        // Asked with create false, so saving does not bring a missing part into being; the part is
        // left out. The default component is asked with true below, to have something to compare
        // with.
        TObject* nested = property->Nested(const_cast<TObject&>(target), false);
        if (nested == nullptr) continue;
        const TClassInfo* nestedClass = registry_.ClassOf(*nested);
        if (nestedClass == nullptr) continue;
        TObject* nestedDefaults = defaults == nullptr ? nullptr : property->Nested(*defaults, true);
        std::shared_ptr<TObject> holder;
        // A part of another class cannot serve as the standard. NestedDefault may supply one for
        // the actual class, which holder keeps alive through the recursive call; without it the
        // part's values are written in full.
        if (nestedDefaults != nullptr && nestedDefaults->ClassName() != nested->ClassName()) {
          nestedDefaults = nullptr;
          if (property->NestedDefault) {
            holder = property->NestedDefault(*nested);
            nestedDefaults = holder.get();
          }
        }
        SaveValues(*nested, nestedDefaults, *nestedClass, path + ".", out);
        continue;
      }
      path_ = path;
      std::optional<TDescValue> value = property->Save(target, *this);
      if (!value) continue;
      if (defaults != nullptr) {
        const std::optional<TDescValue> standard = property->Save(*defaults, noNames);
        // Compared as written text, so positions do not count and two numbers that print alike are
        // equal.
        if (standard && WriteValue(*standard, 0) == WriteValue(*value, 0)) continue;
      }
      out.push_back({path, {}, std::move(*value)});
    }
  }

  void SaveObject(const TComponent& component, std::vector<TDescObject>& out) {
    const TClassInfo* cls = registry_.ClassOf(component);
    // A component of an unregistered class is left out together with what nests in it.
    if (cls == nullptr) return;
    TDescObject object;
    object.Name = component.Name();
    object.ClassName = cls->Name;
    SaveComponent(component, *cls, object);
    SaveNested(component, object, false);
    out.push_back(std::move(object));
  }

  void SaveSceneChildren(const TGLBaseSceneObject& parent, TDescObject& out) {
    for (int i = 0; i < parent.ChildCount(); ++i) SaveObject(*parent.Child(i), out.Children);
  }

  // What nests inside a component: a scene's objects, an object's children, a control's
  // child controls; for the root, also every other component it owns.
  void SaveNested(const TComponent& component, TDescObject& out, bool isRoot) {
    if (const auto* scene = dynamic_cast<const TGLScene*>(&component)) {
      SaveSceneChildren(*scene->ObjectRoot(), out);
      SaveSceneChildren(*scene->CameraRoot(), out);
    } else if (const auto* object = dynamic_cast<const TGLBaseSceneObject*>(&component)) {
      SaveSceneChildren(*object, out);
    }
    const auto* control = dynamic_cast<const TWinControl*>(&component);
    if (!isRoot && control == nullptr) return;
    for (int i = 0; i < root_->ComponentCount(); ++i) {
      const TComponent* owned = root_->Components(i);
      if (dynamic_cast<const TDescriptionHandlerNames*>(owned) != nullptr) continue;
      // Scene objects are reached through the tree of their scene, so listing them here would
      // write them twice.
      if (dynamic_cast<const TGLBaseSceneObject*>(owned) != nullptr) continue;
      const auto* ownedControl = dynamic_cast<const TControl*>(owned);
      const TWinControl* parent = ownedControl == nullptr ? nullptr : ownedControl->Parent();
      // Decides which pass writes a control. Take a panel on the root and a button on the panel,
      // both owned by the root: the root's pass writes the panel and skips the button, and the
      // panel's pass finds the button by its parent. A control whose parent the root does not own
      // stays directly under the root.
      const bool nestedInOwned = parent != nullptr && parent != root_ && parent->Owner() == root_;
      if (isRoot ? nestedInOwned : parent != control) continue;
      SaveObject(*owned, out.Children);
    }
  }

  const TClassRegistry& registry_;
  const TComponent* root_;
  const TDescriptionHandlerNames* names_;
  std::unique_ptr<TComponent, TFreeComponent> scratch_;
  // Plain pointers: the map frees nothing.
  std::map<const TClassInfo*, TObject*> defaults_;
  const TComponent* component_ = nullptr;
  mutable std::string path_;
};

}  // namespace

TDescObject SaveDescriptionTree(const TClassRegistry& Registry, const TComponent* Root) {
  return TSaver(Registry, Root).Save();
}

}  // namespace WaterBasin
