// Typed shorthands for the registrations: each makes a TPropertyInfo from a getter and a
// setter of class C (member functions or callables taking C&). Loading through them keeps
// what the root's own properties held, so that a failed load can put it back.
#pragma once

#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "../Base/VectorTypes.h"
#include "../Core/GLMisc.h"
#include "../Materials/GLColor.h"
#include "../SceneGraph.h"
#include "ClassRegistry.h"
#include "PropertyValues.h"
#include "SceneFile.h"

namespace WaterBasin {

// Fills a TClassInfo with property entries whose Load, Save and Nested functions work on a TObject
// known to be a C. The typed shorthands pass a matching reader and writer to Value, which holds
// the common path: read the text value, record an undo step if the context keeps a list, then call
// the setter. References, events and nested parts build their entries themselves, since they need
// deferral, the event table or a path step. The casts to C are unchecked, so an entry must be used
// only with objects of the class it was registered for.
template <class C>
class TPropertyBuilder {
public:
  // Keeps a reference to Info, which must outlive the builder. The stored functions copy the
  // getter and setter and do not refer to the builder, so it may be a temporary.
  explicit TPropertyBuilder(TClassInfo& Info) : info_(Info) {}

  // A value read by Read(value, context) and written by Write(stored).
  template <class G, class S, class Read, class Write>
  TPropertyBuilder& Value(std::string Name, G get, S set, Read read, Write write) {
    TPropertyInfo property;
    property.Name = std::move(Name);
    property.Load = [get, set, read](TObject& target, const TDescValue& value, TLoadContext& context) {
      C& object = static_cast<C&>(target);
      // Read before anything is changed, so an exception from the reader leaves the object as it
      // was.
      auto stored = read(value, context);
      // The old value is recorded before the setter runs, so a setter that throws part way can be
      // undone as well. old is a copy even when the getter returns a reference. The step refers to
      // the object, which must still exist when the step is run.
      if (auto* undo = context.UndoList()) {
        auto old = std::invoke(get, std::as_const(object));
        undo->push_back([&object, set, old]() { std::invoke(set, object, old); });
      }
      std::invoke(set, object, std::move(stored));
    };
    property.Save = [get, write](const TObject& target, const TSaveContext&) -> std::optional<TDescValue> {
      // A value is given even when it equals the default; leaving it out is the saver's work.
      return write(std::invoke(get, static_cast<const C&>(target)));
    };
    info_.Properties.push_back(std::move(property));
    return *this;
  }

  template <class G, class S>
  TPropertyBuilder& Int(std::string Name, G get, S set) {
    using V = std::decay_t<std::invoke_result_t<G, const C&>>;
    // V is the getter's own type, and its limits are what ReadInteger is given: -32768 and 32767
    // for a 16-bit signed type.
    return Value(
        std::move(Name), get, set,
        [](const TDescValue& v, const TLoadContext& c) {
          return static_cast<V>(ReadInteger(v, c, static_cast<long long>(std::numeric_limits<V>::min()),
                                            static_cast<long long>(std::numeric_limits<V>::max())));
        },
        [](V stored) { return IntegerValue(static_cast<long long>(stored)); });
  }
  template <class G, class S>
  TPropertyBuilder& Float(std::string Name, G get, S set) {
    return Value(std::move(Name), get, set, ReadFloat, [](float stored) { return FloatValue(stored); });
  }
  template <class G, class S>
  TPropertyBuilder& Double(std::string Name, G get, S set) {
    return Value(std::move(Name), get, set, ReadDouble, [](double stored) { return DoubleValue(stored); });
  }
  template <class G, class S>
  TPropertyBuilder& Boolean(std::string Name, G get, S set) {
    return Value(std::move(Name), get, set, ReadBool, [](bool stored) { return BoolValue(stored); });
  }
  template <class G, class S>
  TPropertyBuilder& String(std::string Name, G get, S set) {
    // The getter's result is turned into a std::string, so the undo step and Save hold text of
    // their own, whatever string type the getter returns.
    return Value(
        std::move(Name), [get](const C& c) { return std::string(std::invoke(get, c)); }, set,
        [](const TDescValue& v, const TLoadContext& c) { return ReadString(v, c); },
        [](const std::string& stored) { return StringValue(stored); });
  }
  template <class G, class S>
  TPropertyBuilder& Color(std::string Name, G get, S set) {
    return Value(std::move(Name), get, set, ReadColor, [](TColor stored) { return ColorValue(stored); });
  }
  template <class G, class S>
  TPropertyBuilder& Enum(std::string Name, TNameList names, G get, S set) {
    using V = std::decay_t<std::invoke_result_t<G, const C&>>;
    return Value(
        std::move(Name), get, set,
        [names](const TDescValue& v, const TLoadContext& c) { return static_cast<V>(ReadEnum(v, c, names)); },
        [names](V stored) { return EnumValue(static_cast<int>(stored), names); });
  }
  template <class G, class S>
  TPropertyBuilder& Set(std::string Name, TNameList names, G get, S set) {
    using V = std::decay_t<std::invoke_result_t<G, const C&>>;
    // V must offer a static FromBits and a Bits, as the set travels between its names and the
    // object as bits.
    return Value(
        std::move(Name), get, set,
        [names](const TDescValue& v, const TLoadContext& c) { return V::FromBits(ReadSet(v, c, names)); },
        [names](V stored) { return SetValue(stored.Bits(), names); });
  }
  // A four-component vector held by the object and set quietly: coordinates, colours.
  template <class G, class S>
  TPropertyBuilder& Vector4(std::string Name, G get, S set) {
    // The components go in the order X, Y, Z, W in both directions. The reader and the writer must
    // agree, or a save and a load would swap them.
    return Value(
        std::move(Name), get, set,
        [](const TDescValue& v, const TLoadContext& c) {
          const auto f = ReadFloats(v, c, 4);
          return TVector4f{f[0], f[1], f[2], f[3]};
        },
        [](const TVector4f& stored) {
          const float f[4] = {stored.X, stored.Y, stored.Z, stored.W};
          return FloatsValue(f);
        });
  }
  template <class G, class S>
  TPropertyBuilder& Vector3(std::string Name, G get, S set) {
    return Value(
        std::move(Name), get, set,
        [](const TDescValue& v, const TLoadContext& c) {
          const auto f = ReadFloats(v, c, 3);
          return TAffineVector{f[0], f[1], f[2]};
        },
        [](const TAffineVector& stored) {
          const float f[3] = {stored.X, stored.Y, stored.Z};
          return FloatsValue(f);
        });
  }
  // Stored coordinates, raw: no change signal, no re-orthogonalisation.
  template <class G>
  TPropertyBuilder& Coordinates(std::string Name, G get) {
    // The getter hands out a pointer to changeable coordinates, hence the const_cast; reading
    // calls just AsVector. The lambda returns by value, so an undo step keeps the old numbers and
    // not a view of the ones being replaced.
    return Vector4(
        std::move(Name), [get](const C& c) { return std::invoke(get, const_cast<C&>(c))->AsVector(); },
        [get](C& c, const TVector4f& v) { std::invoke(get, c)->SetQuiet(v); });
  }
  // A stored colour, raw, as coordinates are.
  template <class G>
  TPropertyBuilder& GLColor(std::string Name, G get) {
    // ToColor lets the getter return either a pointer to the colour or a reference to it.
    return Vector4(
        std::move(Name), [get](const C& c) { return ToColor(std::invoke(get, const_cast<C&>(c))).ColorVector(); },
        [get](C& c, const TVector4f& v) { ToColor(std::invoke(get, c)).SetDirectColor(v); });
  }

  // A nested persistent value reached by a dotted path. Get(C&, bool create) gives it, or
  // nullptr when it does not exist yet and create is false.
  template <class G>
  TPropertyBuilder& Nested(std::string Name, G get) {
    // Load and Save stay empty, as this entry is only a step in a path. Code that walks the
    // properties must test Nested first, as the saver does.
    TPropertyInfo property;
    property.Name = std::move(Name);
    property.Nested = [get](TObject& target, bool create) -> TObject* {
      return std::invoke(get, static_cast<C&>(target), create);
    };
    info_.Properties.push_back(std::move(property));
    return *this;
  }
  // The entry is taken as it is, so an undo step is recorded only if its own Load does so.
  TPropertyBuilder& Custom(TPropertyInfo Property) {
    info_.Properties.push_back(std::move(Property));
    return *this;
  }

  // A reference to another component of the description by name, set once the whole
  // description is read. R is the class the setter takes.
  template <class R, class G, class S>
  TPropertyBuilder& Reference(std::string Name, const char* RClass, G get, S set) {
    TPropertyInfo property;
    property.Name = std::move(Name);
    property.Load = [set, RClass](TObject& target, const TDescValue& value, TLoadContext& context) {
      C& object = static_cast<C&>(target);
      const std::string& name = ReadIdentifier(value, context, "the name of a component");
      const TTextPosition at = value.Position;
      // The component may stand later in the text, so the lookup waits. name is copied into the
      // step, but object and context are held by reference and RClass as a bare pointer, so all
      // three must still be valid when the step runs.
      context.Defer([&object, set, name, at, &context, RClass]() {
        TComponent* found = context.FindComponent(name);
        if (found == nullptr) context.Fail(at, "expected the name of a component of the description, found " + name);
        // A component of a class derived from R is accepted too.
        R* typed = dynamic_cast<R*>(found);
        if (typed == nullptr)
          context.Fail(at, "expected a component of class " + std::string(RClass) + ", found " + name + " of class " +
                               found->ClassName());
        // An ESceneFile from the setter passes unchanged, keeping its own position and message.
        // Another std::exception is reported at the place where the name was written.
        try {
          std::invoke(set, object, typed);
        } catch (const ESceneFile&) {
          throw;
        } catch (const std::exception& error) {
          context.Fail(at, std::string("expected a reference the property accepts: ") + error.what());
        }
      });
    };
    property.Save = [get](const TObject& target, const TSaveContext&) -> std::optional<TDescValue> {
      const auto* referenced = std::invoke(get, static_cast<const C&>(target));
      // A null reference or a component without a name has no identifier to write, so the property
      // is left out.
      if (referenced == nullptr || referenced->Name().empty()) return std::nullopt;
      return IdentifierValue(referenced->Name());
    };
    info_.Properties.push_back(std::move(property));
    return *this;
  }

  // A handler named in the event table, of the event's own std::function type Fn.
  template <class Fn, class G, class S>
  TPropertyBuilder& Event(std::string Name, G get, S set) {
    TPropertyInfo property;
    property.Name = std::move(Name);
    property.Load = [get, set](TObject& target, const TDescValue& value, TLoadContext& context) {
      C& object = static_cast<C&>(target);
      const std::string& name = ReadIdentifier(value, context, "the name of a handler");
      const Fn* handler = context.Events().template Find<Fn>(name);
      // Find looks for the name under the type Fn. Contains then tells an unknown name from a
      // known one of another type, which gives two different messages.
      if (handler == nullptr) {
        if (!context.Events().Contains(name))
          context.Fail(value.Position, "expected the name of a handler of the event table, found " + name);
        context.Fail(value.Position, "expected a handler of this event's type, found " + name + " of another type");
      }
      if (auto* undo = context.UndoList()) {
        Fn old = std::invoke(get, std::as_const(object));
        undo->push_back([&object, set, old]() { std::invoke(set, object, old); });
      }
      std::invoke(set, object, *handler);
      // Recorded after the setter has returned, so a setter that throws leaves no name behind.
      context.RememberHandler(name);
    };
    // The getter is not used: the name comes from the context, which knows the component and path
    // being saved. An event without a remembered name is left out, even if a handler is set.
    property.Save = [](const TObject&, const TSaveContext& context) -> std::optional<TDescValue> {
      const std::string* name = context.HandlerName();
      if (name == nullptr) return std::nullopt;
      return IdentifierValue(*name);
    };
    info_.Properties.push_back(std::move(property));
    return *this;
  }

private:
  template <class P>
  static TGLColor& ToColor(P&& p) {
    // The test must be made at compile time, since neither return statement would compile for the
    // other kind of argument.
    if constexpr (std::is_pointer_v<std::decay_t<P>>) return *p;
    else return p;
  }
  TClassInfo& info_;
};

}  // namespace WaterBasin
