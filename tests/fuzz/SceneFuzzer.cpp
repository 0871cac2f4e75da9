// Scene descriptions on arbitrary text, loaded into a root that already holds a small scene.
// Beyond not crashing or leaking: a refused description raises ESceneFile with a position and
// leaves the root exactly as it was; an accepted one saves to text that loads again and saves
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/GLMisc.h"
#include "FuzzSupport.h"
#include "Persistence/SceneFile.h"

using namespace WaterBasin;
using namespace WaterBasin::Testing;

namespace {

constexpr std::string_view kExisting = R"(object Root: TComponent
  Tag = 5
  object Scene: TGLScene
    object Ball: TGLSphere
      Radius = 3
    end
  end
end
)";

struct TRootDeleter {
  void operator()(TComponent* root) const { TComponent::Free(root); }
};
using TRoot = std::unique_ptr<TComponent, TRootDeleter>;

TRoot NewRoot() {
  TRoot root(new TComponent(nullptr));
  LoadDescription(root.get(), kExisting, "existing");
  return root;
}

// Handlers the seeds name, of the types of the events they are given to.
TEventTable Events() {
  TEventTable events;
  events.Add("Notify", TNotifyEvent([](TObject*) {}));
  events.Add("Progress", TGLProgressEvent([](TObject*, double, double) {}));
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TEventTable events = Events();
  TRoot root = NewRoot();
  const std::string before = SaveDescription(root.get());
  const int count = root->ComponentCount();
  try {
    LoadDescription(root.get(), text, "input", events);
  } catch (const ESceneFile& error) {
    WB_FUZZ_CHECK(error.FileName() == "input", "an error without the file's name");
    WB_FUZZ_CHECK(error.Line() >= 1 && error.Column() >= 1, "an error without a position");
    WB_FUZZ_CHECK(root->ComponentCount() == count, "a failed load changed the root's components");
    WB_FUZZ_CHECK(SaveDescription(root.get()) == before, "a failed load changed the root");
    return 0;
  }
  const std::string saved = SaveDescription(root.get());
  TRoot again(new TComponent(nullptr));
  try {
    LoadDescription(again.get(), saved, "saved", events);
  } catch (const ESceneFile& error) {
    FuzzFailure(__FILE__, __LINE__, std::string("a saved description does not load: ") + error.what() + "\n" + saved);
  }
  WB_FUZZ_CHECK(SaveDescription(again.get()) == saved, "save, load and save again gave other text");
  return 0;
}
