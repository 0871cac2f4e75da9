// The loader. Every component of the description is made with the root as its owner (each
// with its defaults, marked as loading so that nothing signals), named, placed and given its
// stored values in order; the root's own values are applied where they stand, remembering
// what they replace. References resolve once everything exists. Any error frees what the load
// made, in reverse order, and puts the root's values back. Then the new controls go on the
// root and every new component gets Loaded() (a failure there is undone the same way); only
// then are the components the root owned before freed, and the root gets Loaded().
//
// The components are not made under a separate owner and moved afterwards: moving a
// component tells its former siblings that it was removed, and they drop their references to
// it (a camera its target, a scene object its scene).
#include "DescriptionLoader.h"

#include <algorithm>
#include <exception>
#include <map>
#include <tuple>
#include <vector>

#include "../Framework/Controls.h"
#include "../Framework/Forms.h"
#include "../Scene/GLCamera.h"
#include "../Scene/GLScene.h"
#include "../Scene/GLSceneObject.h"
#include "../Scene/GLSceneRootObject.h"
#include "HandlerNames.h"
#include "SceneFile.h"

namespace WaterBasin {

namespace {

// Where the objects nested in an object go.
struct TContainer {
  TPlacement Placement = TPlacement::Component;  // of the enclosing object
  TComponent* Component = nullptr;
  bool IsRoot = false;
};

class TLoader final : public TLoadContext {
public:
  TLoader(const TClassRegistry& registry, TComponent* root, const std::string& fileName, const TEventTable& events)
      : registry_(registry), root_(root), fileName_(fileName), events_(events) {}

  void Load(const TDescObject& top) {
    const TClassInfo* rootClass = RootClass(top);
    const std::vector<TComponent*> previous = OwnedComponents();
    try {
      names_[top.Name] = root_;
      undo_ = &rootUndo_;
      if (root_->Name() != top.Name) {
        const std::string oldName = root_->Name();
        rootUndo_.push_back([this, oldName]() { root_->SetName(oldName); });
        root_->SetName(top.Name);
      }
      current_ = root_;
      ApplyComponentProperties(*root_, *rootClass, top.Properties);
      undo_ = nullptr;
      BuildChildren(top, TContainer{rootClass->Placement, root_, true});
      for (size_t i = 0; i < deferred_.size(); ++i) deferred_[i]();
    } catch (...) {
      Rollback();
      throw;
    }
    Commit(previous);
  }

  const std::string& FileName() const override { return fileName_; }
  void Defer(std::function<void()> action) override { deferred_.push_back(std::move(action)); }
  TComponent* FindComponent(const std::string& name) const override {
    const auto found = names_.find(name);
    return found == names_.end() ? nullptr : found->second;
  }
  const TEventTable& Events() const override { return events_; }
  void RememberHandler(const std::string& name) override { handlers_.emplace_back(current_, path_, name); }
  std::vector<std::function<void()>>* UndoList() override { return undo_; }

  void ApplyProperties(TObject& target, const std::vector<TDescProperty>& properties) override {
    const TClassInfo* cls = registry_.ClassOf(target);
    if (cls == nullptr) Fail(properties.empty() ? TTextPosition{} : properties.front().Position, "expected no values here");
    const std::string outerPath = path_;
    for (const TDescProperty& property : properties) Apply(target, *cls, property);
    path_ = outerPath;
  }

private:
  const TClassInfo* RootClass(const TDescObject& top) const {
    const TClassInfo* rootClass = registry_.ClassOf(*root_);
    if (rootClass == nullptr) Fail(top.ClassPosition, "expected a root of a class descriptions can hold");
    // A successful load replaces what the root owned; only a form or a plain component owns
    // nothing but what descriptions make (a scene owns its roots, a viewer its buffer).
    if (dynamic_cast<TCustomForm*>(root_) == nullptr && root_->ClassName() != "TComponent")
      Fail(top.ClassPosition, "expected a form or a plain TComponent as the root, not a " + root_->ClassName());
    if (top.ClassName == root_->ClassName()) return rootClass;
    const TClassInfo* named = registry_.Find(top.ClassName);
    if (named == nullptr || !named->IsInstance(*root_))
      Fail(top.ClassPosition, "expected the root's class " + root_->ClassName() + " or one it derives from, found " +
                                  top.ClassName);
    return rootClass;
  }

  std::vector<TComponent*> OwnedComponents() const {
    std::vector<TComponent*> owned;
    for (int i = 0; i < root_->ComponentCount(); ++i) owned.push_back(root_->Components(i));
    return owned;
  }

  void ApplyComponentProperties(TComponent& component, const TClassInfo& cls,
                                const std::vector<TDescProperty>& properties) {
    current_ = &component;
    for (const TDescProperty& property : properties) Apply(component, cls, property);
  }

  // One property: the dotted path leads through nested values to the property read.
  void Apply(TObject& target, const TClassInfo& targetClass, const TDescProperty& property) {
    TObject* object = &target;
    const TClassInfo* cls = &targetClass;
    size_t start = 0;
    for (;;) {
      const size_t dot = property.Path.find('.', start);
      const std::string name = property.Path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      const TPropertyInfo* info = registry_.FindProperty(*cls, name);
      if (info == nullptr)
        Fail(property.Position, "expected a property of " + cls->Name + ", found unknown property " + name);
      if (dot == std::string::npos) {
        if (!info->Load) Fail(property.Position, "expected a dotted path into " + name + ", which holds nested values");
        path_ = property.Path;
        try {
          info->Load(*object, property.Value, *this);
        } catch (const ESceneFile&) {
          throw;
        } catch (const std::exception& error) {
          Fail(property.Value.Position, "expected a value " + name + " accepts: " + error.what());
        }
        return;
      }
      if (!info->Nested) Fail(property.Position, "expected a value for " + name + ", which has no nested values");
      object = info->Nested(*object, true);
      cls = object == nullptr ? nullptr : registry_.ClassOf(*object);
      if (cls == nullptr) Fail(property.Position, "expected a path to a stored value, found " + property.Path);
      start = dot + 1;
    }
  }

  void BuildChildren(const TDescObject& parent, const TContainer& container) {
    for (const TDescObject& child : parent.Children) Build(child, container);
  }

  void Build(const TDescObject& desc, const TContainer& container) {
    const TClassInfo* cls = registry_.Find(desc.ClassName);
    if (cls == nullptr) Fail(desc.ClassPosition, "expected a known class, found unknown class " + desc.ClassName);
    if (!cls->Create) Fail(desc.ClassPosition, "expected a class of component, found " + desc.ClassName);
    CheckPlacement(desc, *cls, container);
    if (names_.count(desc.Name) != 0)
      Fail(desc.NamePosition, "expected a name not used before in the description, found duplicate name " + desc.Name);

    TComponent* component = nullptr;
    try {
      component = cls->Create(root_);
    } catch (const std::exception& error) {
      Fail(desc.ClassPosition, "expected a class that can be made here: " + std::string(error.what()));
    }
    made_.push_back(component);
    madeAt_.push_back(desc.Position);
    names_[desc.Name] = component;
    component->SetName(desc.Name);
    component->BeginLoading();
    Place(*component, *cls, container);
    ApplyComponentProperties(*component, *cls, desc.Properties);
    BuildChildren(desc, TContainer{cls->Placement, component, false});
  }

  void CheckPlacement(const TDescObject& desc, const TClassInfo& cls, const TContainer& container) const {
    const bool inScene = container.Placement == TPlacement::Scene || container.Placement == TPlacement::SceneObject;
    if (inScene) {
      if (cls.Placement != TPlacement::SceneObject)
        Fail(desc.ClassPosition, "expected a scene object class inside " + container.Component->Name() +
                                     ", found " + desc.ClassName);
      return;
    }
    if (cls.Placement == TPlacement::SceneObject)
      Fail(desc.ClassPosition, "expected " + desc.ClassName + " inside a TGLScene or another scene object");
    if (container.IsRoot) return;
    if (cls.Placement == TPlacement::Control && container.Placement == TPlacement::Control) return;
    Fail(desc.Position, "expected no " + desc.ClassName + " inside " + container.Component->Name() +
                            ": only controls nest in controls, scene objects in scenes");
  }

  // A scene's cameras go under its camera root, every other object under its object root;
  // an object nested in an object becomes its child.
  void Place(TComponent& component, const TClassInfo& cls, const TContainer& container) {
    if (cls.Placement == TPlacement::SceneObject) {
      auto& object = static_cast<TGLBaseSceneObject&>(component);
      if (container.Placement == TPlacement::Scene) {
        auto* scene = static_cast<TGLScene*>(container.Component);
        TGLBaseSceneObject* root = object.IsCamera() ? static_cast<TGLBaseSceneObject*>(scene->CameraRoot())
                                                     : static_cast<TGLBaseSceneObject*>(scene->ObjectRoot());
        root->AddChild(&object);
      } else {
        static_cast<TGLBaseSceneObject*>(container.Component)->AddChild(&object);
      }
    } else if (cls.Placement == TPlacement::Control) {
      auto& control = static_cast<TControl&>(component);
      if (container.IsRoot) topControls_.push_back(&control);
      else control.SetParent(static_cast<TWinControl*>(container.Component));
    }
  }

  // Frees what the load made, last made first, and puts the root's values back.
  void Rollback() noexcept {
    for (auto c = made_.rbegin(); c != made_.rend(); ++c) {
      try {
        TComponent::Free(*c);
      } catch (...) {
      }
    }
    made_.clear();
    for (auto undo = rootUndo_.rbegin(); undo != rootUndo_.rend(); ++undo) {
      try {
        (*undo)();
      } catch (...) {
      }
    }
  }

  // The new controls go on the form and the new components get Loaded(), in creation order;
  // a failure there still undoes the load. Then what the root owned before goes, and the root
  // gets Loaded().
  void Commit(const std::vector<TComponent*>& previous) {
    size_t index = 0;
    try {
      if (auto* form = dynamic_cast<TWinControl*>(root_))
        for (TControl* control : topControls_) control->SetParent(form);
      for (; index < made_.size(); ++index) made_[index]->Loaded();
    } catch (const std::exception& error) {
      const TTextPosition at = index < made_.size() ? madeAt_[index] : TTextPosition{1, 1};
      Rollback();
      Fail(at, std::string("expected a component that completes its loading: ") + error.what());
    }
    TDescriptionHandlerNames* old = TDescriptionHandlerNames::Of(root_);
    TDescriptionHandlerNames* record = nullptr;
    if (!handlers_.empty() || old != nullptr) {
      record = new TDescriptionHandlerNames(root_);
      if (old != nullptr) record->CopyFrom(*old, root_);
    }
    for (auto c = previous.rbegin(); c != previous.rend(); ++c) TComponent::Free(*c);
    if (record != nullptr)
      for (const auto& [component, path, name] : handlers_) record->Set(component, path, name);
    root_->Loaded();
  }

  const TClassRegistry& registry_;
  TComponent* root_;
  const std::string& fileName_;
  const TEventTable& events_;
  std::map<std::string, TComponent*> names_;
  std::vector<TComponent*> made_;
  std::vector<TTextPosition> madeAt_;
  std::vector<TControl*> topControls_;
  std::vector<std::function<void()>> deferred_;
  std::vector<std::function<void()>> rootUndo_;
  std::vector<std::function<void()>>* undo_ = nullptr;
  std::vector<std::tuple<TComponent*, std::string, std::string>> handlers_;
  TComponent* current_ = nullptr;
  std::string path_;
};

}  // namespace

void LoadDescriptionTree(const TClassRegistry& Registry, TComponent* Root, const TDescObject& Top,
                         const std::string& FileName, const TEventTable& Events) {
  TLoader(Registry, Root, FileName, Events).Load(Top);
}

}  // namespace WaterBasin
