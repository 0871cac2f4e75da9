// Components: ownership, names, loading state and free notifications; persistent assignment.
#include "Classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "FrameworkErrors.h"

namespace WaterBasin {

// typeid looks at the dynamic type, so a call through a base pointer names the derived class. The
// cut after the last "::" turns WaterBasin::TBitmap into TBitmap. If demangling fails, the mangled
// name is used instead.
std::string TObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled != nullptr) ? demangled : mangled;
  // __cxa_demangle allocates its result with malloc, so the caller frees it; name already holds a
  // copy, and free accepts null.
  std::free(demangled);
  if (const auto scope = name.rfind("::"); scope != std::string::npos) name.erase(0, scope + 2);
  return name;
}

// Fallback for classes that don't handle the source themselves: the source is asked to write
// itself into this object, and if it doesn't override AssignTo either, the base version raises
// EConvertError.
void TPersistent::Assign(const TPersistent* Source) {
  if (Source != nullptr) {
    Source->AssignTo(this);
    return;
  }
  AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " +
                      (Dest != nullptr ? Dest->ClassName() : std::string("nil")));
}

TComponent::TComponent(TComponent* AOwner) {
  CheckAlive(AOwner, "A new component's constructor got, as its owner,");
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  DestroyingDuringTeardown();
  // Tell everyone holding a reference to us; they drop it in Notification.
  while (!freeNotifies_.empty()) {
    TComponent* other = freeNotifies_.back();
    // Both directions of the link go before the handler runs, and the loop rereads the list each
    // time, so a handler may change it.
    freeNotifies_.pop_back();
    other->RemoveNotifyLink(this);
    RunTeardownStep(other, [&] { other->Notification(this, TOperation::opRemove); });
  }
  DestroyComponents();
  if (owner_ != nullptr) owner_->ReleaseComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Unnamed components hold an empty name, so an empty search would otherwise match the first of
  // them.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (c->name_ == name) return c;
  return nullptr;
}

// The link is recorded on both sides, once each, so whichever component dies first can notify the
// other and remove itself from its list.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent) == freeNotifies_.end())
    freeNotifies_.push_back(AComponent);
  auto& theirs = AComponent->freeNotifies_;
  if (std::find(theirs.begin(), theirs.end(), this) == theirs.end()) theirs.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  RemoveNotifyLink(AComponent);
  AComponent->RemoveNotifyLink(this);
}

void TComponent::RemoveNotifyLink(TComponent* AComponent) {
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), AComponent),
                      freeNotifies_.end());
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Leaving the old owner first keeps a component in one owner's list at a time. The new owner is
  // set before opInsert goes out, so handlers already see it.
  if (AComponent->owner_ != nullptr) AComponent->owner_->RemoveComponent(AComponent);
  components_.push_back(AComponent);
  AComponent->owner_ = this;
  NotifyOwnerAndSiblings(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  auto it = std::find(components_.begin(), components_.end(), AComponent);
  if (it == components_.end()) return;
  NotifyOwnerAndSiblings(AComponent, TOperation::opRemove);
  // The notification may have changed the list; look the component up again.
  it = std::find(components_.begin(), components_.end(), AComponent);
  if (it != components_.end()) components_.erase(it);
  AComponent->owner_ = nullptr;
}

void TComponent::NotifyOwnerAndSiblings(TComponent* AComponent, TOperation Operation) {
  Notification(AComponent, Operation);
  // Iterate over a copy: a handler may free or insert components.
  const std::vector<TComponent*> siblings = components_;
  for (TComponent* c : siblings)
    if (c != AComponent) c->Notification(AComponent, Operation);
}

void TComponent::DestroyComponents() noexcept {
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Done while the child is still a complete object, so overrides of Destroying run; from
    // ~TComponent only the base version would be reached.
    c->DestroyingDuringTeardown();
    // Clears the child's owner_, so its destructor doesn't call back into this list.
    ReleaseComponent(c);
    delete c;
  }
}

void TComponent::ReleaseComponent(TComponent* AComponent) noexcept {
  auto it = std::find(components_.begin(), components_.end(), AComponent);
  if (it == components_.end()) return;
  RunTeardownStep(AComponent, [&] { NotifyOwnerAndSiblings(AComponent, TOperation::opRemove); });
  it = std::find(components_.begin(), components_.end(), AComponent);
  if (it != components_.end()) components_.erase(it);
  AComponent->owner_ = nullptr;
}

void TComponent::DestroyingDuringTeardown() noexcept {
  RunTeardownStep(this, [this] { Destroying(); });
  state_.Include(csDestroying);  // also when an override failed before the base marked it
}

void TComponent::Destroying() {
  if (state_.Contains(csDestroying)) return;
  // Marked before descending, so a repeated call returns at once.
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::BeginLoading() {
  state_.Include(csLoading);
  for (TComponent* c : components_) c->BeginLoading();
}

// Clears only this component's flag, whereas BeginLoading sets it on the whole owned tree.
void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  (void)AComponent;
  (void)Operation;
}

void TComponent::Free(TComponent* component) {
  CheckAlive(component, "Free got");
  if (component == nullptr) return;
  // An exception from an override leaves here before the delete, so the component then still
  // exists.
  component->Destroying();
  delete component;
}

}  // namespace WaterBasin
