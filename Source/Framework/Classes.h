// Component model: objects with an owner that deletes them, names, loaded
// notifications and free notifications that let references drop a component
// before it goes away.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Sets.h"
#include "SysUtils.h"

// Root of the class trees; event senders are passed as TObject*.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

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

// A component is owned by its Owner (when it has one), which deletes it in turn.
// Components are created with `new T(owner)` and deleted with `delete` or Free;
// the owner keeps the raw pointer and is the only one that deletes it.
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
  // Deletes every owned component, last created first.
  void DestroyComponents();

  // Marks this component and its owned components as being destroyed.
  virtual void Destroying();

  // Sets csLoading on this component (and those it owns); Loaded clears it.
  void BeginLoading();
  // Called once the stored description has been applied and references resolved.
  virtual void Loaded();

  // Marks the start of destruction and deletes the component.
  static void Free(TComponent* component);

protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  void SetComponentState(TComponentState state) { state_ = state; }

private:
  void NotifyOwnerAndSiblings(TComponent* AComponent, TOperation Operation);
  void RemoveNotifyLink(TComponent* AComponent);

  TComponent* owner_ = nullptr;
  std::string name_;
  long tag_ = 0;
  TComponentState state_;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
};
