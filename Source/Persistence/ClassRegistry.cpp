// The table of classes and the lookups the loader and the saver make in it.
#include "ClassRegistry.h"

#include "SceneFile.h"

namespace WaterBasin {

void TLoadContext::Fail(TTextPosition At, const std::string& Message) const {
  throw ESceneFile(FileName(), At.Line, At.Column, Message);
}

// The order of these calls matters: AddInfo looks a parent up among the classes already added, and
// ClassOf settles ties in favour of later ones.
TClassRegistry::TClassRegistry() {
  RegisterFrameworkClasses(*this);
  RegisterMaterialClasses(*this);
  RegisterSceneClasses(*this);
  RegisterObjectClasses(*this);
  RegisterRuntimeClasses(*this);
}

TClassInfo& TClassRegistry::AddInfo(std::string Name, std::string_view Parent) {
  auto info = std::make_unique<TClassInfo>();
  info->Name = std::move(Name);
  info->Parent = Parent.empty() ? nullptr : Find(Parent);
  // Copied once: a later change to the parent's Placement does not reach classes already added.
  if (info->Parent != nullptr) info->Placement = info->Parent->Placement;
  // Each info has its own heap allocation, so Parent pointers and returned references stay valid
  // when the vector grows.
  classes_.push_back(std::move(info));
  return *classes_.back();
}

const TClassInfo* TClassRegistry::Find(std::string_view Name) const {
  for (const auto& info : classes_)
    if (info->Name == Name) return info.get();
  return nullptr;
}

const TClassInfo* TClassRegistry::ClassOf(const TObject& Object) const {
  if (const TClassInfo* exact = Find(Object.ClassName()); exact != nullptr && exact->IsInstance(Object)) return exact;
  const TClassInfo* best = nullptr;
  int bestDepth = -1;
  for (const auto& info : classes_) {
    if (!info->IsInstance(Object)) continue;
    int depth = 0;
    for (const TClassInfo* p = info->Parent; p != nullptr; p = p->Parent) ++depth;
    // If classes at depths 0, 1 and 2 all match, the one at depth 2 wins; bestDepth starts at -1
    // so that a parentless class can match too.
    if (depth >= bestDepth) {  // on a tie the later registration, the more specific one
      best = info.get();
      bestDepth = depth;
    }
  }
  return best;
}

const TPropertyInfo* TClassRegistry::FindProperty(const TClassInfo& Class, std::string_view Name) const {
  // The search starts at the class itself, so a property it declares again hides the ancestor's of
  // the same name.
  for (const TClassInfo* c = &Class; c != nullptr; c = c->Parent)
    for (const TPropertyInfo& property : c->Properties)
      if (property.Name == Name) return &property;
  return nullptr;
}

std::vector<const TPropertyInfo*> TClassRegistry::Properties(const TClassInfo& Class) const {
  std::vector<const TClassInfo*> chain;
  for (const TClassInfo* c = &Class; c != nullptr; c = c->Parent) chain.push_back(c);
  std::vector<const TPropertyInfo*> result;
  // The chain was gathered from Class upwards, so walking it backwards puts the topmost ancestor's
  // properties first.
  for (auto c = chain.rbegin(); c != chain.rend(); ++c)
    for (const TPropertyInfo& property : (*c)->Properties) result.push_back(&property);
  return result;
}

}  // namespace WaterBasin
