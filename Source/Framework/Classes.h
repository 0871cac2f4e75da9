// Component model: objects with an owner that deletes them, names, loaded
// notifications and free notifications that let references drop a component
// before it goes away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Sets.h"
#include "SysUtils.h"

namespace WaterBasin {

// Root of the class trees; event senders are passed as TObject*.
//
// Freed objects: while the checks are on, the memory of a freed object is kept aside for a
// while (the most recently freed 64 MB) and marked, so that freeing it again, or handing it
// to the engine after it was freed (CheckAlive at the entry points that take objects), stops
// the program with a message that says so, instead of corrupting the heap. The checks are on
// in a debug build of the libraries (NDEBUG not defined) without AddressSanitizer, which finds
// these faults itself; SetFreedObjectChecks turns them on or off in any build. The class
// layout is the same either way, so programs and libraries of every build type link together.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject();

  // The name of the object's class without its namespaces ("TGLSphere"), for messages and
  // window classes.
  std::string ClassName() const;

  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size) noexcept;

private:
  friend void CheckAlive(const TObject* object, const char* where);
  std::uint32_t lifeMark_ = kLiveMark;
  static constexpr std::uint32_t kLiveMark = 0x4C495645;  // "LIVE"
};

// While the checks are on, stops the program with a message naming `where` when `object` has
// been freed. Null passes.
void CheckAlive(const TObject* object, const char* where);
// Turns the checks of freed objects on or off for the whole process; objects freed while they
// were off are not known as freed.
void SetFreedObjectChecks(bool on);
bool FreedObjectChecks();

using TNotifyEvent = std::function<void(TObject* Sender)>;

class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// An index outside a list.
class EListError : public Exception {
public:
  using Exception::Exception;
};

// Stored data that does not have the expected shape (a wrong size, for instance).
class EReadError : public Exception {
public:
  using Exception::Exception;
};

// An object whose published state can be copied from another of a compatible class.
class TPersistent : public TObject {
public:
  // Copies the state of Source; raises EConvertError when the classes do not match.
  virtual void Assign(const TPersistent* Source);

protected:
  // Called by Assign on the destination's class when Source cannot copy itself.
  virtual void AssignTo(TPersistent* Dest) const;
};

enum class TOperation { opInsert, opRemove };

enum TComponentStateItem { csLoading, csReading, csWriting, csDestroying, csDesigning, csUpdating };
using TComponentState = TSet<TComponentStateItem>;

// Ownership and freeing.
//
// Who owns: a component is created with `new T(owner)`. With an owner, the owner holds the
// raw pointer and frees it when the owner itself is freed (last created first). Without an
// owner (nullptr) the code that created it owns it and must free it. A control's Parent
// also frees its child controls when it goes, whoever owns them; a child freed first
// leaves its parent (and its owner) on the way.
//
// How to free: `TComponent::Free(component)`, the one way to free a component before its
// owner goes. Free first calls Destroying() on the whole object, so every override runs
// (a form's OnDestroy, a control's DestroyWnd and WM_DESTROY handling), then deletes it.
// A plain `delete` also releases everything, but from inside the destructors, where only
// the base classes' handling is left to run. An owner frees what it owns as Free does; a
// parent deletes its child controls after their windows went with its own (each child's
// WM_DESTROY handling ran then, on the whole object). Free on nullptr does nothing. A
// component may refuse to be freed (a failed assertion in Destroying): Free then throws
// and the component stays.
//
// What a destructor does: it never throws. It tells the components holding a reference
// (FreeNotification) so that they drop it, frees what it owns, leaves its owner and
// releases its window-system resources, or only forgets them when the X connection is
// already closed (the server freed them with the connection). A handler that fails during
// teardown (a Notification, a WM_DESTROY handler, a DestroyWnd override) is reported
// through the application's exception handler, and the teardown goes on.
class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& value) { name_ = value; }
  long Tag() const { return tag_; }
  void SetTag(long value) { tag_ = value; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  TComponent* FindComponent(const std::string& name) const;

  TComponentState ComponentState() const { return state_; }

  // Asks to be told (through Notification with opRemove) when AComponent is freed,
  // and tells AComponent the same about this one.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, last created first (each as Free would). Never throws.
  void DestroyComponents() noexcept;

  // Marks this component and its owned components as being destroyed. Overrides release
  // what needs the whole object (a window, a registration) and call the base.
  virtual void Destroying();

  // Sets csLoading on this component (and those it owns); Loaded clears it.
  void BeginLoading();
  // Called once the stored description has been applied and references resolved.
  virtual void Loaded();

  // Destroying(), then delete: the one way to free a component (see above).
  static void Free(TComponent* component);

protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  void SetComponentState(TComponentState state) { state_ = state; }
  // Destroying() for destructors: a failing override is reported, the component is marked.
  void DestroyingDuringTeardown() noexcept;

private:
  void NotifyOwnerAndSiblings(TComponent* AComponent, TOperation Operation);
  void RemoveNotifyLink(TComponent* AComponent);
  // RemoveComponent for teardown: a failing notification is reported, the link is cut.
  void ReleaseComponent(TComponent* AComponent) noexcept;

  TComponent* owner_ = nullptr;
  std::string name_;
  long tag_ = 0;
  TComponentState state_;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
};

}  // namespace WaterBasin
