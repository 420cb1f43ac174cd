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
//
// Classes of static operations only (GameConstant, the service façades) list
// them the same way for the scenario runner, with any number of arguments:
//
//   void Keys::describe(engine::StaticClassBuilder& c) {
//       c.op("Get", &Keys::Get);             // int Get(int, int)
//   }

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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
    bool answers = false;  // the operation returns a value (an int, a bool …)
    // Returns false when `arg` does not fit the operation's parameter.
    // What the operation returns goes to *answer when one is asked for.
    std::function<bool(Behaviour&, const Value& arg, Value* answer)> invoke;

    bool call(Behaviour& b, const Value& arg, Value* answer = nullptr) const {
        return invoke(b, arg, answer);
    }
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

// Results a Value can hold; others (a timed sequence) are not answers.
template <class R>
constexpr bool answersValue() {
    using D = std::remove_cvref_t<R>;
    return std::is_same_v<D, bool> || std::is_enum_v<D> || std::is_integral_v<D> ||
           std::is_floating_point_v<D> || std::is_same_v<D, std::string>;
}

template <class R>
Value answerOf(const R& r) {
    using D = std::remove_cvref_t<R>;
    if constexpr (std::is_same_v<D, bool> || std::is_same_v<D, std::string>)
        return r;
    else if constexpr (std::is_enum_v<D> || std::is_integral_v<D>)
        return static_cast<int>(r);
    else
        return static_cast<float>(r);
}

// Runs `f`, keeping what it returns when that is an answer.
template <class R, class F>
void runFor(F&& f, Value* answer) {
    if constexpr (std::is_void_v<R> || !answersValue<R>()) {
        f();
    } else {
        const auto result = f();
        if (answer)
            *answer = answerOf(result);
    }
}
}  // namespace detail

template <class T>
class ClassBuilder {
  public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    template <class R>
    void op(std::string name, R (T::*fn)()) {
        info_.operations[std::move(name)] = {
            ArgKind::None, detail::answersValue<R>(),
            [fn](Behaviour& b, const Value&, Value* answer) {
                detail::runFor<R>([&] { return (static_cast<T&>(b).*fn)(); }, answer);
                return true;
            }};
    }

    template <class R, class A>
    void op(std::string name, R (T::*fn)(A)) {
        info_.operations[std::move(name)] = {
            detail::argKindOf<A>(), detail::answersValue<R>(),
            [fn](Behaviour& b, const Value& v, Value* answer) {
                std::remove_cvref_t<A> arg{};
                if (!detail::convertArg<A>(v, arg))
                    return false;
                detail::runFor<R>([&] { return (static_cast<T&>(b).*fn)(arg); }, answer);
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

// ---- classes of static operations ----------------------------------------------

struct StaticOperationInfo {
    std::vector<ArgKind> args;
    bool answers = false;
    // Returns false when an argument does not fit; what the operation
    // returns goes to *answer when one is asked for.
    std::function<bool(const std::vector<Value>& args, Value* answer)> call;
};

struct StaticClassInfo {
    std::string name;
    // Overloads share a name and differ in their parameters.
    std::multimap<std::string, StaticOperationInfo, std::less<>> operations;

    // The overload of `op` whose parameters `args` fit; null when none does.
    const StaticOperationInfo* overloadFor(std::string_view op,
                                           const std::vector<Value>& args) const {
        const auto [from, to] = operations.equal_range(op);
        for (auto it = from; it != to; ++it) {
            const StaticOperationInfo& info = it->second;
            if (info.args.size() != args.size())
                continue;
            bool fits = true;
            for (std::size_t i = 0; i < args.size() && fits; ++i)
                fits = argFits(info.args[i], args[i]);
            if (fits)
                return &info;
        }
        return nullptr;
    }
};

class StaticClassBuilder {
  public:
    explicit StaticClassBuilder(StaticClassInfo& info) : info_(info) {}

    template <class R, class... A>
    void op(std::string name, R (*fn)(A...)) {
        info_.operations.emplace(
            std::move(name), StaticOperationInfo{{detail::argKindOf<A>()...},
                                                 detail::answersValue<R>(),
                                                 [fn](const std::vector<Value>& v, Value* answer) {
                                                     return callWith<R, A...>(
                                                         fn, v, answer,
                                                         std::index_sequence_for<A...>{});
                                                 }});
    }

  private:
    template <class R, class... A, std::size_t... I>
    static bool callWith(R (*fn)(A...), const std::vector<Value>& v, Value* answer,
                         std::index_sequence<I...>) {
        if (v.size() != sizeof...(A))
            return false;
        std::tuple<std::remove_cvref_t<A>...> args;
        if (!(detail::convertArg<A>(v[I], std::get<I>(args)) && ...))
            return false;
        detail::runFor<R>([&] { return fn(std::get<I>(args)...); }, answer);
        return true;
    }

    StaticClassInfo& info_;
};

// The table of a class of static operations: T::kTypeName and
// T::describe(StaticClassBuilder&).
template <class T>
const StaticClassInfo& staticClassInfoOf() {
    static const StaticClassInfo info = [] {
        StaticClassInfo i;
        i.name = std::string(T::kTypeName);
        StaticClassBuilder builder(i);
        T::describe(builder);
        return i;
    }();
    return info;
}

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
#define STUNT_BEHAVIOUR(Class)                                                     \
  public:                                                                          \
    static constexpr std::string_view kTypeName = #Class;                          \
    std::string_view typeName() const override {                                   \
        return kTypeName;                                                          \
    }                                                                              \
    const ::engine::ClassInfo& classInfo() const override {                        \
        return ::engine::classInfoOf<Class>();                                     \
    }                                                                              \
    unsigned frameCallbacks() const override {                                     \
        return ::engine::overriddenFrameCallbacks<decltype(&Class::update),        \
                                                  decltype(&Class::fixedUpdate),   \
                                                  decltype(&Class::lateUpdate)>(); \
    }                                                                              \
    static void describe(::engine::ClassBuilder<Class>& c);                        \
                                                                                   \
  public:
