#pragma once
// The operations-and-fields table: each behaviour class lists its public
// operations and scalar fields by name once. Buttons, sliders, repeating
// invokes and the scenario runner all reach behaviours through it.
//
//   void Door::describe(engine::ClassBuilder<Door>& c) {
//       c.op("Open", &Door::Open);           // void Open()
//       c.op("SetSpeed", &Door::SetSpeed);   // void SetSpeed(float)
//       c.field("speed", &Door::speed);
//   }

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/value.h"

namespace engine {

class Behaviour;

enum class ArgKind { None, Int, Float, Bool, String };

// Whether `v` can be passed where `want` is expected (an int stands for a
// float, as the conversions below allow; nothing else converts).
inline bool argFits(ArgKind want, const Value& v) {
    switch (want) {
        case ArgKind::None:
            return std::holds_alternative<std::monostate>(v);
        case ArgKind::Int:
            return std::holds_alternative<int>(v);
        case ArgKind::Float:
            return std::holds_alternative<float>(v) || std::holds_alternative<int>(v);
        case ArgKind::Bool:
            return std::holds_alternative<bool>(v);
        case ArgKind::String:
            return std::holds_alternative<std::string>(v);
    }
    return false;
}

struct OperationInfo {
    ArgKind arg = ArgKind::None;
    // Returns false when `arg` does not fit the operation's parameter.
    std::function<bool(Behaviour&, const Value& arg)> call;
};

struct FieldInfo {
    std::function<Value(const Behaviour&)> get;
    std::function<bool(Behaviour&, const Value&)> set;
};

struct ClassInfo {
    std::string name;
    std::map<std::string, OperationInfo, std::less<>> operations;
    std::map<std::string, FieldInfo, std::less<>> fields;

    const OperationInfo* operation(std::string_view op) const {
        auto it = operations.find(op);
        return it == operations.end() ? nullptr : &it->second;
    }
    const FieldInfo* field(std::string_view f) const {
        auto it = fields.find(f);
        return it == fields.end() ? nullptr : &it->second;
    }
};

namespace detail {
template <class A>
constexpr ArgKind argKindOf() {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, bool>)
        return ArgKind::Bool;
    else if constexpr (std::is_enum_v<D> || std::is_same_v<D, int>)
        return ArgKind::Int;
    else if constexpr (std::is_same_v<D, float>)
        return ArgKind::Float;
    else
        return ArgKind::String;
}

template <class A>
bool convertArg(const Value& v, std::remove_cvref_t<A>& out) {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_enum_v<D>) {
        int i = 0;
        if (!valueAs(v, i))
            return false;
        out = static_cast<D>(i);
        return true;
    } else {
        return valueAs(v, out);
    }
}

template <class F>
Value toValue(const F& f) {
    if constexpr (std::is_enum_v<F>)
        return static_cast<int>(f);
    else if constexpr (std::is_same_v<F, double>)
        return static_cast<float>(f);
    else
        return f;
}
}  // namespace detail

template <class T>
class ClassBuilder {
  public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    template <class R>
    void op(std::string name, R (T::*fn)()) {
        info_.operations[std::move(name)] = {ArgKind::None, [fn](Behaviour& b, const Value&) {
                                                 (static_cast<T&>(b).*fn)();
                                                 return true;
                                             }};
    }

    template <class R, class A>
    void op(std::string name, R (T::*fn)(A)) {
        info_.operations[std::move(name)] = {detail::argKindOf<A>(),
                                             [fn](Behaviour& b, const Value& v) {
                                                 std::remove_cvref_t<A> arg{};
                                                 if (!detail::convertArg<A>(v, arg))
                                                     return false;
                                                 (static_cast<T&>(b).*fn)(arg);
                                                 return true;
                                             }};
    }

    template <class F>
    void field(std::string name, F T::*member) {
        info_.fields[std::move(name)] = {
            [member](const Behaviour& b) {
                return detail::toValue(static_cast<const T&>(b).*member);
            },
            [member](Behaviour& b, const Value& v) {
                if constexpr (std::is_same_v<F, double>) {
                    float f = 0;
                    if (!valueAs(v, f))
                        return false;
                    static_cast<T&>(b).*member = f;
                    return true;
                } else {
                    return detail::convertArg<F>(v, static_cast<T&>(b).*member);
                }
            }};
    }

  private:
    ClassInfo& info_;
};

template <class T>
const ClassInfo& classInfoOf() {
    static const ClassInfo info = [] {
        ClassInfo i;
        i.name = std::string(T::kTypeName);
        ClassBuilder<T> builder(i);
        T::describe(builder);
        return i;
    }();
    return info;
}

}  // namespace engine

// Declares a behaviour class's name and its table; define `describe` in the
// class's .cpp file.
#define STUNT_BEHAVIOUR(Class)                              \
  public:                                                   \
    static constexpr std::string_view kTypeName = #Class;   \
    std::string_view typeName() const override {            \
        return kTypeName;                                   \
    }                                                       \
    const ::engine::ClassInfo& classInfo() const override { \
        return ::engine::classInfoOf<Class>();              \
    }                                                       \
    static void describe(::engine::ClassBuilder<Class>& c); \
                                                            \
  public:
