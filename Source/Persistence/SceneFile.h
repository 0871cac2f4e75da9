// Scenes as files: a form, its controls, scenes, material libraries, shaders and cadencers
// written as a text description (docs/SCENE_FORMAT.md), read back into a root component, and
// written out again.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "../Framework/Classes.h"
#include "../Framework/SysUtils.h"

namespace WaterBasin {

// Every load error: what() is "FILE:LINE:COLUMN: message", where the message says what was
// expected there. Lines and columns count from 1; a column counts bytes.
class ESceneFile : public Exception {
public:
  ESceneFile(std::string FileName, int Line, int Column, const std::string& Message);
  const std::string& FileName() const { return fileName_; }
  int Line() const { return line_; }
  int Column() const { return column_; }

private:
  std::string fileName_;
  int line_;
  int column_;
};

// The handlers a description names by identifier ("OnCreate = FormCreate"). Each handler is
// kept as the std::function type of the event it is meant for; naming it for an event of
// another type is a load error at the value.
class TEventTable {
public:
  // Fn is a std::function type; a lambda is converted by the caller:
  //   Events.Add("FormCreate", TNotifyEvent([this](TObject* s) { FormCreate(s); }));
  template <class Fn>
  void Add(std::string Name, Fn Handler) {
    static_assert(IsFunction<Fn>::value, "TEventTable::Add takes a std::function type");
    handlers_[std::move(Name)] = std::any(std::move(Handler));
  }
  bool Contains(const std::string& Name) const { return handlers_.count(Name) != 0; }
  // The handler of that name when it has the type Fn; nullptr when it is missing or has
  // another type.
  template <class Fn>
  const Fn* Find(const std::string& Name) const {
    const auto found = handlers_.find(Name);
    return found == handlers_.end() ? nullptr : std::any_cast<Fn>(&found->second);
  }

private:
  template <class T> struct IsFunction : std::false_type {};
  template <class R, class... A> struct IsFunction<std::function<R(A...)>> : std::true_type {};
  std::map<std::string, std::any, std::less<>> handlers_;
};

// The largest description text LoadDescription accepts, in bytes.
inline constexpr std::size_t kMaxDescriptionSize = 16u << 20;
// The deepest nesting of objects and collection items it accepts.
inline constexpr int kMaxDescriptionDepth = 64;

// Builds the components of a description into Root, which the description's top object
// describes (its class must be Root's class or one Root derives from). Every component is
// constructed with its defaults and owned by Root, receives its stored values in order, scene
// objects go under their scene's roots in stream order; references (Camera, Scene,
// TargetObject, MaterialLibrary, Shader, a proxy's master, ...) resolve after the whole
// description, then every new component's Loaded() runs, then Root's. Nothing signals a
// change while loading. Root keeps what it had before only if the load fails: a failed load
// frees everything it made and leaves Root, its components and any scene as they were, and
// raises ESceneFile; a load that succeeds frees the components Root owned before (Root's own
// values that the description does not name stay). Text over kMaxDescriptionSize is refused.
// The handler names a description gives are remembered with the components, so that saving
// writes them again.
void LoadDescription(TComponent* Root, std::string_view Text, const std::string& FileName,
                     const TEventTable& Events = {});
// Reads the file at Path (refusing one over kMaxDescriptionSize) and loads it as above; a file
// that cannot be read raises ESceneFile with line and column 0.
void LoadDescriptionFile(TComponent* Root, const std::string& Path, const TEventTable& Events = {});

// Writes Root and the components it owns: only values that differ from the class defaults, in
// the loader's order (a scene's object-root children before its camera-root children).
// Handlers are written by the names a load gave them; a handler set in code has no name and is
// not written. Saving, loading and saving again gives the same bytes.
std::string SaveDescription(const TComponent* Root);

}  // namespace WaterBasin
