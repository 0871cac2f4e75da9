// The behaviour list: ownership, removal during the progress walk, cloning.
#include "GLBehaviours.h"

#include <algorithm>
#include <string>

#include "../Framework/Classes.h"

namespace WaterBasin {

TGLBehaviours::~TGLBehaviours() = default;

void TGLBehaviours::Append(std::unique_ptr<TGLBehaviour> behaviour) {
  if (behaviour == nullptr) throw EListError("A null behaviour cannot be added");
  if (&behaviour->OwnerObject() != &owner_)
    throw EListError("The behaviour was made for another object");
  items_.push_back(std::move(behaviour));
}

TGLBehaviour& TGLBehaviours::Item(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("Behaviour index " + std::to_string(index) + " is out of bounds (count " +
                     std::to_string(Count()) + ")");
  return *items_[static_cast<std::size_t>(index)];
}

void TGLBehaviours::Retire(std::size_t index) {
  std::unique_ptr<TGLBehaviour> removed = std::move(items_[index]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  if (!walking_) return;  // freed here, at the end of this scope
  // The walk goes on with the item that followed the removed one.
  if (index < walkNext_) --walkNext_;
  if (index < walkEnd_) --walkEnd_;
  retired_.push_back(std::move(removed));
}

void TGLBehaviours::Remove(TGLBehaviour& behaviour) {
  const auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const auto& item) { return item.get() == &behaviour; });
  if (it == items_.end()) throw EListError("The behaviour is not in this list");
  Retire(static_cast<std::size_t>(it - items_.begin()));
}

void TGLBehaviours::Clear() {
  while (!items_.empty()) Retire(items_.size() - 1);
}

void TGLBehaviours::AssignFrom(const TGLBehaviours& source) {
  if (&source == this) return;
  Clear();
  for (const auto& item : source.items_) items_.push_back(item->Clone(owner_));
}

void TGLBehaviours::DoProgress(const TProgressStep& step) {
  // A behaviour that advances its own object again gets no nested walk.
  if (walking_) return;
  walking_ = true;
  struct TWalkEnd {
    TGLBehaviours& list;
    ~TWalkEnd() {
      list.walking_ = false;
      list.retired_.clear();
    }
  } walkEnd{*this};
  walkEnd_ = items_.size();
  walkNext_ = 0;
  while (walkNext_ < walkEnd_) items_[walkNext_++]->DoProgress(step);
}

}  // namespace WaterBasin
