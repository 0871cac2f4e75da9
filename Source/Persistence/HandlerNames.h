// The handler names a load gave to the events of the components it made (a std::function
// cannot tell its name), kept in a small component the root owns, so that saving writes the
// same names. An entry goes when its component is freed.
#pragma once

#include <map>
#include <string>

#include "../Framework/Classes.h"

namespace WaterBasin {

class TDescriptionHandlerNames : public TComponent {
public:
  using TComponent::TComponent;

  // Remembers Name for the event at Path ("OnCreate", "Buffer.OnChange") of Component.
  void Set(TComponent* Component, const std::string& Path, const std::string& Name);
  // The name, or nullptr when the event got none from a load.
  const std::string* Find(const TComponent* Component, const std::string& Path) const;
  // The entries of Component, copied from another record.
  void CopyFrom(const TDescriptionHandlerNames& Other, TComponent* Component);

  // The record among the components Root owns, or nullptr.
  static TDescriptionHandlerNames* Of(const TComponent* Root);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  std::map<const TComponent*, std::map<std::string, std::string>> names_;
};

}  // namespace WaterBasin
