// The classes a description can name and their stored properties: how each property reads a
// value of the syntax tree into an object and writes the object's value back. The loader and
// the saver walk these tables; the registrations per subsystem fill them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../Framework/Classes.h"
#include "DescriptionSyntax.h"

namespace WaterBasin {

class TEventTable;

// What a property needs of the loader while it reads a value.
class TLoadContext {
public:
  virtual ~TLoadContext() = default;
  // Raises ESceneFile at the position.
  [[noreturn]] void Fail(TTextPosition At, const std::string& Message) const;
  virtual const std::string& FileName() const = 0;
  // Runs Action once the whole description is read, in the order the actions were deferred:
  // references resolve there.
  virtual void Defer(std::function<void()> Action) = 0;
  // The component of that name among those the description makes (the root included), or
  // nullptr.
  virtual TComponent* FindComponent(const std::string& Name) const = 0;
  virtual const TEventTable& Events() const = 0;
  // Remembers the handler name given to the property being read, for saving.
  virtual void RememberHandler(const std::string& Name) = 0;
  // While the root's own values are applied: Undo restores the value replaced, should the
  // load fail later. Null otherwise.
  virtual std::vector<std::function<void()>>* UndoList() = 0;
  // Reads stored values into an object that is not a component (a collection's item).
  virtual void ApplyProperties(TObject& Target, const std::vector<TDescProperty>& Properties) = 0;
};

// What a property needs of the saver while it writes a value.
class TSaveContext {
public:
  virtual ~TSaveContext() = default;
  // The name a load gave to the handler of the property being written, or nullptr.
  virtual const std::string* HandlerName() const = 0;
  // Appends the values of Target that differ from those of Defaults (a collection's item).
  virtual void SaveProperties(const TObject& Target, const TObject& Defaults,
                              std::vector<TDescProperty>& Out) const = 0;
};

struct TPropertyInfo {
  std::string Name;
  // Reads Value into Target (an object of the property's class).
  std::function<void(TObject& Target, const TDescValue& Value, TLoadContext& Context)> Load;
  // The value to write for Target, or nothing (no reference, no named handler).
  std::function<std::optional<TDescValue>(const TObject& Target, const TSaveContext& Context)> Save;
  // A nested persistent value reached by a dotted path, or nullptr when Target has none yet
  // and Create is false. Either Load/Save or Nested is set.
  std::function<TObject*(TObject& Target, bool Create)> Nested;
  // Optional for Nested: a default object of the nested value's class when the default object
  // of the outer class holds one of another class (a texture's image).
  std::function<std::shared_ptr<TObject>(const TObject& Actual)> NestedDefault;
};

// How an object of a class finds its place when it is nested in another object.
enum class TPlacement {
  Component,    // only owned by the root
  Control,      // a control: its parent is the enclosing control, or the root
  Scene,        // a scene: its nested objects are scene objects
  SceneObject,  // a scene object: under its scene's roots or its enclosing object
};

struct TClassInfo {
  std::string Name;
  const TClassInfo* Parent = nullptr;
  std::function<bool(const TObject&)> IsInstance;
  // Constructs a component of the class with its defaults; null for nested value classes and
  // abstract classes.
  std::function<TComponent*(TComponent* Owner)> Create;
  TPlacement Placement = TPlacement::Component;
  std::vector<TPropertyInfo> Properties;  // this class's own, in stored order
};

class TClassRegistry {
public:
  // Every class of the engine and the framework a description can hold.
  TClassRegistry();
  TClassRegistry(const TClassRegistry&) = delete;
  TClassRegistry& operator=(const TClassRegistry&) = delete;

  const TClassInfo* Find(std::string_view Name) const;
  // The class of Object: its own when registered, otherwise the nearest registered ancestor.
  const TClassInfo* ClassOf(const TObject& Object) const;
  // A property of Class or of its ancestors.
  const TPropertyInfo* FindProperty(const TClassInfo& Class, std::string_view Name) const;
  // The stored properties of Class, the ancestors' first.
  std::vector<const TPropertyInfo*> Properties(const TClassInfo& Class) const;

  // Registers a class; Parent names a class registered before (or is empty).
  template <class C>
  TClassInfo& Add(std::string Name, std::string_view Parent) {
    TClassInfo& info = AddInfo(std::move(Name), Parent);
    info.IsInstance = [](const TObject& object) { return dynamic_cast<const C*>(&object) != nullptr; };
    return info;
  }

private:
  TClassInfo& AddInfo(std::string Name, std::string_view Parent);
  std::vector<std::unique_ptr<TClassInfo>> classes_;
};

// The registrations, one per subsystem.
void RegisterFrameworkClasses(TClassRegistry& Registry);
void RegisterMaterialClasses(TClassRegistry& Registry);
void RegisterSceneClasses(TClassRegistry& Registry);
void RegisterObjectClasses(TClassRegistry& Registry);
void RegisterRuntimeClasses(TClassRegistry& Registry);

}  // namespace WaterBasin
