// Debug checks of freed objects (see TObject in Classes.h): a quarantine of freed memory and
// the marks that tell a freed object from a live one.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <atomic>
#include <new>

#include "Classes.h"

// Whether the checks start on: in a debug build, unless the sanitizer runs, which finds freed
// objects itself, and better, when they are freed at once.
#if defined(__SANITIZE_ADDRESS__)
#define WB_CHECKS_FREED_OBJECTS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WB_CHECKS_FREED_OBJECTS 0
#endif
#endif
#ifndef WB_CHECKS_FREED_OBJECTS
#ifdef NDEBUG
#define WB_CHECKS_FREED_OBJECTS 0
#else
#define WB_CHECKS_FREED_OBJECTS 1
#endif
#endif

namespace WaterBasin {

namespace {

constexpr std::uint32_t kFreedMark = 0x46524545;  // "FREE"

[[noreturn]] void StopOnFreedObject(const void* object, const char* what) {
  std::fprintf(stderr,
               "WaterBasin: %s the object at %p, which has already been freed. A component is "
               "freed by its owner and a scene object by its parent: a program may keep plain "
               "pointers to them only while that owner lives, and must not delete what an "
               "owner or a tree still holds (docs/GUIDE.md, \"Who frees what\").\n",
               what, object);
  std::abort();
}

// Whether freed objects are checked; one per process, as the heap.
std::atomic<bool>& ChecksOn() {
  static std::atomic<bool> on{WB_CHECKS_FREED_OBJECTS != 0};
  return on;
}

// Freed objects whose memory is not yet given back, oldest first, up to a byte budget. One
// per process, like the heap it stands in front of; made at first use and never destroyed,
// so that objects freed at exit still find it.
struct TQuarantine {
  static constexpr std::size_t kBudget = std::size_t{64} << 20;
  struct TEntry {
    void* memory;
    std::size_t size;
  };
  std::mutex lock;
  std::deque<TEntry> entries;
  std::size_t bytes = 0;
};

// What the memory of a freed object holds while it waits in the quarantine: an object whose
// destructor reports the second free. The freed object's own class table cannot be trusted
// there, since the compiler may drop the stores that destructors make to an object whose
// lifetime ends; a delete through a stale pointer therefore lands here.
class TFreedObject final : public TObject {
public:
  ~TFreedObject() override { StopOnFreedObject(this, "Freeing"); }
};

TQuarantine& Quarantine() {
  static TQuarantine* const quarantine = new TQuarantine();
  return *quarantine;
}

}  // namespace

void SetFreedObjectChecks(bool on) { ChecksOn().store(on, std::memory_order_relaxed); }

bool FreedObjectChecks() { return ChecksOn().load(std::memory_order_relaxed); }

TObject::~TObject() = default;

void* TObject::operator new(std::size_t size) { return ::operator new(size); }

void TObject::operator delete(void* memory, std::size_t size) noexcept {
  if (!FreedObjectChecks()) {
    ::operator delete(memory);
    return;
  }
  if (memory == nullptr) return;
  static_assert(sizeof(TFreedObject) == sizeof(TObject));
  TObject* freed = ::new (memory) TFreedObject();
  freed->lifeMark_ = kFreedMark;
  TQuarantine& quarantine = Quarantine();
  const std::lock_guard<std::mutex> hold(quarantine.lock);
  quarantine.entries.push_back({memory, size});
  quarantine.bytes += size;
  while (quarantine.bytes > TQuarantine::kBudget) {
    const TQuarantine::TEntry oldest = quarantine.entries.front();
    quarantine.entries.pop_front();
    quarantine.bytes -= oldest.size;
    ::operator delete(oldest.memory);
  }
}

void CheckAlive(const TObject* object, const char* where) {
  if (object != nullptr && FreedObjectChecks() && object->lifeMark_ != TObject::kLiveMark)
    StopOnFreedObject(object, where);
}

}  // namespace WaterBasin
