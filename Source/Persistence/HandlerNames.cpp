// The record of handler names.
#include "HandlerNames.h"

namespace WaterBasin {

// Keeps handler names in a map from component to event path to name. Set and CopyFrom fill it,
// Find reads it, and Notification drops a component's entries when it is removed, so no entry
// stays under a dead pointer.
void TDescriptionHandlerNames::Set(TComponent* Component, const std::string& Path, const std::string& Name) {
  // The owner is not asked for a notice, while any other component is, because Notification relies
  // on it to erase the entry.
  if (Component != Owner()) FreeNotification(Component);
  names_[Component][Path] = Name;
}

const std::string* TDescriptionHandlerNames::Find(const TComponent* Component, const std::string& Path) const {
  const auto component = names_.find(Component);
  if (component == names_.end()) return nullptr;
  const auto name = component->second.find(Path);
  return name == component->second.end() ? nullptr : &name->second;
}

void TDescriptionHandlerNames::CopyFrom(const TDescriptionHandlerNames& Other, TComponent* Component) {
  const auto found = Other.names_.find(Component);
  if (found == Other.names_.end()) return;
  for (const auto& [path, name] : found->second) Set(Component, path, name);
}

TDescriptionHandlerNames* TDescriptionHandlerNames::Of(const TComponent* Root) {
  for (int i = 0; i < Root->ComponentCount(); ++i)
    if (auto* record = dynamic_cast<TDescriptionHandlerNames*>(Root->Components(i))) return record;
  return nullptr;
}

void TDescriptionHandlerNames::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove) names_.erase(AComponent);
  TComponent::Notification(AComponent, Operation);
}

}  // namespace WaterBasin
