// Behaviours: components attached to a scene object that the scene's progress walk advances
// with the object (after its children, before its OnProgress event). The object owns its
// list, made on first access; the list owns its behaviours.
//
// Adding, removing and freeing behaviours is safe at any time, also from inside a
// behaviour's own DoProgress: a behaviour removed during the walk leaves the list at once but
// is freed only when the walk over the list has ended, and one added during the walk gets
// its first step at the next progress. The one thing a behaviour must not do from its
// DoProgress is free its own object, whose list is walking it.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "../Core/GLMisc.h"

namespace WaterBasin {

class TGLBaseSceneObject;

class TGLBehaviour {
public:
  explicit TGLBehaviour(TGLBaseSceneObject& owner) : owner_(&owner) {}
  virtual ~TGLBehaviour() = default;
  TGLBehaviour(const TGLBehaviour&) = delete;
  TGLBehaviour& operator=(const TGLBehaviour&) = delete;

  // The object this behaviour drives.
  TGLBaseSceneObject& OwnerObject() const { return *owner_; }

  // A behaviour of the same class and settings for another object (assignment of objects).
  virtual std::unique_ptr<TGLBehaviour> Clone(TGLBaseSceneObject& owner) const = 0;
  // One progress step of the owner's scene.
  virtual void DoProgress(const TProgressStep& step) = 0;

private:
  TGLBaseSceneObject* owner_;
};

class TGLBehaviours {
public:
  explicit TGLBehaviours(TGLBaseSceneObject& owner) : owner_(owner) {}
  ~TGLBehaviours();
  TGLBehaviours(const TGLBehaviours&) = delete;
  TGLBehaviours& operator=(const TGLBehaviours&) = delete;

  TGLBaseSceneObject& OwnerObject() const { return owner_; }

  // A new behaviour of class T for the owner, constructed with (owner, args...), appended.
  template <class T, class... Args>
  T& Add(Args&&... args) {
    auto behaviour = std::make_unique<T>(owner_, std::forward<Args>(args)...);
    T& result = *behaviour;
    Append(std::move(behaviour));
    return result;
  }
  // Appends a behaviour made for this list's owner (EListError for another owner's).
  void Append(std::unique_ptr<TGLBehaviour> behaviour);

  int Count() const { return static_cast<int>(items_.size()); }
  // EListError outside 0 .. Count - 1.
  TGLBehaviour& Item(int index) const;
  // The first behaviour of class T, or null.
  template <class T>
  T* Find() const {
    for (const auto& item : items_)
      if (auto* found = dynamic_cast<T*>(item.get())) return found;
    return nullptr;
  }

  // Takes the behaviour out of the list and frees it (after the walk, during one);
  // EListError when it is not in this list.
  void Remove(TGLBehaviour& behaviour);
  // Removes every behaviour as Remove does.
  void Clear();
  // Replaces the list by clones of the source's behaviours.
  void AssignFrom(const TGLBehaviours& source);

  // Gives the step to every behaviour that was in the list when the walk began and is
  // still in it, in list order. A call from inside the walk does nothing.
  void DoProgress(const TProgressStep& step);

private:
  void Retire(std::size_t index);

  TGLBaseSceneObject& owner_;
  std::vector<std::unique_ptr<TGLBehaviour>> items_;
  // Removed during a walk; freed when the outermost walk ends.
  std::vector<std::unique_ptr<TGLBehaviour>> retired_;
  // While DoProgress runs: the index of the next item to advance and the end of the walk,
  // both moved back when an item before them is removed.
  bool walking_ = false;
  std::size_t walkNext_ = 0;
  std::size_t walkEnd_ = 0;
};

}  // namespace WaterBasin
