// Marshalling between the words an external call gathers and the engine's C++ routines.
//
// A wrapper is generated from the routine it reaches: TRCPUWrap<&TClass::Member, TClass> for a method or
// property accessor (Self, the first word, must be a TClass), TRCPUWrap<&Function> for a free function
// whose first parameter is the Self pointer, or for a routine without Self. The script
// signature follows from the C++ types:
//
// | C++ type                          | letter | words | as gathered                               |
// |-----------------------------------|--------|-------|-------------------------------------------|
// | bool, 1-byte ordinal, enum < 256  | b      | 1     | the low byte                              |
// | 2-byte ordinal                    | h      | 1     | the low two bytes                         |
// | 4-byte ordinal, enum              | i      | 1     |                                           |
// | float                             | f      | 1     |                                           |
// | double (TDateTime)                | d      | 2     | high word, low word                       |
// | long double (extended)            | e      | 3     | bytes 8-9, bytes 4-7, bytes 0-3           |
// | Currency                          | c      | 2     | high word, low word of the scaled value   |
// | AnsiString                        | s      | 1     | string reference                          |
// | pointer to a TObject class        | o      | 1     | object reference, nil allowed             |
// | TRCPUAddress (a var parameter)    | v      | 1     | a script address, checked when used       |
// | other plain struct (a record)     | r      | 1     | address of the record, read whole         |
//
// Signature text: "@" for Self, the argument letters, ":" and the result letter ("-" for none). A
// record result ("r") takes one more word, the address of the result record, gathered last; a string
// result goes to the call's result slot. Every call checks its word count, Self (non-nil, live, of
// the routine's class), object arguments (live, of the parameter's class) and addresses; a fault
// raises ERCPUBadCall, which the runner reports naming the function.
#pragma once

#include <cstdint>
#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Extended.h"
#include "report/output/VpDefine.h"
#include "report/script/RCPUSpace.h"

// A bad external call (argument count, Self, an object or address argument).
KELBOR_DECLARE_EXCEPTION(ERCPUBadCall, EVeroPrinter);

// A var parameter: the script address of the variable.
struct TRCPUAddress {
    uint32_t Value = 0;
};

// The object of a reference for a native call: nil for 0; ERCPUBadCall for a reference naming no
// live object or an object not of `cls`.
TObject* RCPUNativeObject(uint32_t ref, TClass cls, const char* role);

namespace rcpu_native {

template <class T>
using Bare = std::remove_cvref_t<T>;

template <class T>
constexpr bool IsObjectPointer() {
    if constexpr (std::is_pointer_v<T>) {
        return std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<T>>>;
    } else {
        return false;
    }
}

template <class T>
constexpr bool IsRecord() {
    return std::is_class_v<T> && std::is_trivially_copyable_v<T> && !std::is_same_v<T, Currency> &&
           !std::is_same_v<T, TRCPUAddress>;
}

template <class T>
constexpr char Letter() {
    if constexpr (std::is_same_v<T, bool>) {
        return 'b';
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        return sizeof(T) == 1 ? 'b' : sizeof(T) == 2 ? 'h' : 'i';
    } else if constexpr (std::is_same_v<T, float>) {
        return 'f';
    } else if constexpr (std::is_same_v<T, double>) {
        return 'd';
    } else if constexpr (std::is_same_v<T, long double>) {
        return 'e';
    } else if constexpr (std::is_same_v<T, Currency>) {
        return 'c';
    } else if constexpr (std::is_same_v<T, AnsiString>) {
        return 's';
    } else if constexpr (IsObjectPointer<T>()) {
        return 'o';
    } else if constexpr (std::is_same_v<T, TRCPUAddress>) {
        return 'v';
    } else {
        static_assert(IsRecord<T>(), "no script form for this type");
        return 'r';
    }
}

constexpr int WordsOf(char letter) { return letter == 'd' || letter == 'c' ? 2 : letter == 'e' ? 3 : 1; }

inline uint64_t Pair(const TRCPUNativeCall& call, int at) {
    return (uint64_t(call.Words[at]) << 32) | call.Words[at + 1];
}

template <class T>
T Read(const TRCPUNativeCall& call, int at) {
    constexpr char letter = Letter<T>();
    if constexpr (letter == 'b' && std::is_same_v<T, bool>) {
        return (call.Words[at] & 0xFF) != 0;
    } else if constexpr (letter == 'b' || letter == 'h' || letter == 'i') {
        if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(static_cast<std::underlying_type_t<T>>(call.Words[at]));
        } else {
            return static_cast<T>(call.Words[at]);
        }
    } else if constexpr (letter == 'f') {
        float v;
        std::memcpy(&v, &call.Words[at], 4);
        return v;
    } else if constexpr (letter == 'd') {
        const uint64_t bits = Pair(call, at);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    } else if constexpr (letter == 'c') {
        return Currency::FromScaled(static_cast<int64_t>(Pair(call, at)));
    } else if constexpr (letter == 'e') {
        uint8_t bytes[ExtendedSize] = {};
        const uint64_t low = Pair(call, at + 1);
        std::memcpy(bytes, &low, 8);
        std::memcpy(bytes + 8, &call.Words[at], 2);
        return ExtendedToLongDouble(bytes);
    } else if constexpr (letter == 's') {
        return RCPUStringOf(call.Words[at]);
    } else if constexpr (letter == 'o') {
        using Target = std::remove_cv_t<std::remove_pointer_t<T>>;
        return static_cast<T>(RCPUNativeObject(call.Words[at], Target::StaticClass(), "argument"));
    } else if constexpr (letter == 'v') {
        return TRCPUAddress{call.Words[at]};
    } else {
        T v;
        std::memcpy(&v, RCPUMemory(call.Words[at], sizeof(T)), sizeof(T));
        return v;
    }
}

// Stores a routine's result as the native call contract passes it.
// `holder`: Self, which an object result that is not a component lives no longer than.
template <class R>
TRCPUNativeResult Result(const TRCPUNativeCall& call, R&& value, const TObject* holder) {
    using T = Bare<R>;
    TRCPUNativeResult r;
    constexpr char letter = Letter<T>();
    if constexpr (letter == 'b' || letter == 'h' || letter == 'i') {
        r.Int = static_cast<int32_t>(value);
    } else if constexpr (letter == 'f' || letter == 'd' || letter == 'e') {
        r.Float = static_cast<long double>(value);
    } else if constexpr (letter == 'c') {
        r.Float = static_cast<long double>(value.Scaled());
    } else if constexpr (letter == 's') {
        if (call.ResultAddress == 0) throw ERCPUBadCall("no slot for the string result");
        RCPUStoreText(call.ResultAddress, value);
    } else if constexpr (letter == 'o') {
        using Target = std::remove_cv_t<std::remove_pointer_t<T>>;
        r.Int = static_cast<int32_t>(RCPUObjectRefHeld(const_cast<Target*>(value), const_cast<TObject*>(holder)));
    } else {
        static_assert(letter == 'r', "no script form for this result");
        std::memcpy(RCPUMemory(call.Words[call.Count - 1], sizeof(T)), &value, sizeof(T));
    }
    return r;
}

template <class R, class... A>
struct TShape {
    static constexpr char ResultLetter() {
        if constexpr (std::is_void_v<R>) {
            return '-';
        } else {
            return Letter<Bare<R>>();
        }
    }
    // The word position of each argument after the first one's, and the words of them all (a record
    // result's address included).
    static constexpr std::array<int, sizeof...(A) + 1> Offsets() {
        std::array<int, sizeof...(A) + 1> at{};
        const char letters[] = {Letter<Bare<A>>()..., 0};
        for (size_t i = 0; i < sizeof...(A); ++i) at[i + 1] = at[i] + WordsOf(letters[i]);
        return at;
    }
    static constexpr int ArgWords() { return Offsets()[sizeof...(A)] + (ResultLetter() == 'r' ? 1 : 0); }
    static std::string Signature(bool self) {
        std::string s = self ? "@" : "";
        ((s += Letter<Bare<A>>()), ...);
        s += ':';
        s += ResultLetter();
        return s;
    }
    template <class F>
    static TRCPUNativeResult Apply(const TRCPUNativeCall& call, int first, const TObject* holder, F&& f) {
        return ApplyAt(call, first, holder, f, std::index_sequence_for<A...>{});
    }
    template <class F, size_t... I>
    static TRCPUNativeResult ApplyAt(const TRCPUNativeCall& call, int first, const TObject* holder, F& f,
                                     std::index_sequence<I...>) {
        constexpr std::array<int, sizeof...(A) + 1> at = Offsets();
        (void)at;
        if constexpr (std::is_void_v<R>) {
            f(Read<Bare<A>>(call, first + at[I])...);
            return {};
        } else {
            return Result(call, f(Read<Bare<A>>(call, first + at[I])...), holder);
        }
    }
};

// ERCPUBadCall unless the call gathered `expected` words.
void CheckCount(const TRCPUNativeCall& call, int expected);

template <class C>
C* SelfOf(const TRCPUNativeCall& call) {
    TObject* self = RCPUNativeObject(call.Words[0], C::StaticClass(), "Self");
    if (self == nullptr) throw ERCPUBadCall("Self is nil");
    return static_cast<C*>(self);
}

// S: the class Self must be of (the member's class when void).
template <class T, T F, class S>
struct TWrap;

template <class C, class R, class... A, R (C::*F)(A...), class S>
struct TWrap<R (C::*)(A...), F, S> {
    using Shape = TShape<R, A...>;
    using Self = std::conditional_t<std::is_void_v<S>, C, S>;
    static_assert(std::is_base_of_v<C, Self>);
    static TRCPUNativeResult Call(const TRCPUNativeCall& call) {
        CheckCount(call, 1 + Shape::ArgWords());
        C* self = SelfOf<Self>(call);
        return Shape::Apply(call, 1, self, [self](A... args) -> R { return (self->*F)(std::forward<A>(args)...); });
    }
    static std::string Signature() { return Shape::Signature(true); }
};

template <class C, class R, class... A, R (C::*F)(A...) const, class S>
struct TWrap<R (C::*)(A...) const, F, S> {
    using Shape = TShape<R, A...>;
    using Self = std::conditional_t<std::is_void_v<S>, C, S>;
    static_assert(std::is_base_of_v<C, Self>);
    static TRCPUNativeResult Call(const TRCPUNativeCall& call) {
        CheckCount(call, 1 + Shape::ArgWords());
        const C* self = SelfOf<Self>(call);
        return Shape::Apply(call, 1, self, [self](A... args) -> R { return (self->*F)(std::forward<A>(args)...); });
    }
    static std::string Signature() { return Shape::Signature(true); }
};

// A free function: with a first parameter pointing to a TObject class it is a method on Self,
// otherwise a routine.
template <class R, class First, class... A, R (*F)(First, A...), class S>
struct TWrap<R (*)(First, A...), F, S> {
    static constexpr bool HasSelf = IsObjectPointer<First>();
    using Shape = std::conditional_t<HasSelf, TShape<R, A...>, TShape<R, First, A...>>;
    static TRCPUNativeResult Call(const TRCPUNativeCall& call) {
        CheckCount(call, (HasSelf ? 1 : 0) + Shape::ArgWords());
        if constexpr (HasSelf) {
            First self = SelfOf<std::remove_cv_t<std::remove_pointer_t<First>>>(call);
            return Shape::Apply(call, 1, self, [self](A... args) -> R { return F(self, std::forward<A>(args)...); });
        } else {
            return Shape::Apply(call, 0, nullptr, [](First first, A... args) -> R {
                return F(std::forward<First>(first), std::forward<A>(args)...);
            });
        }
    }
    static std::string Signature() { return Shape::Signature(HasSelf); }
};

template <class R, R (*F)(), class S>
struct TWrap<R (*)(), F, S> {
    using Shape = TShape<R>;
    static TRCPUNativeResult Call(const TRCPUNativeCall& call) {
        CheckCount(call, Shape::ArgWords());
        return Shape::Apply(call, 0, nullptr, []() -> R { return F(); });
    }
    static std::string Signature() { return Shape::Signature(false); }
};
}  // namespace rcpu_native

// The wrapper of a routine, method or property accessor (see the table above); Self must be an `S`
// when one is given.
template <auto F, class S = void>
using TRCPUWrap = rcpu_native::TWrap<decltype(F), F, S>;

// One external function: its name (upper case, "CLASS.MEMBER" or a plain routine name), its module,
// its wrapper and the wrapper's script signature. A row whose engine routine does not exist in this
// build has no wrapper and is not registered.
struct TRCPUExternal {
    const char* Name;
    const char* Module;
    TRCPUNativeProc Proc;
    std::string (*Signature)();
};

// A row reaching Class::Member on a Self of that class.
#define RCPU_EXT(Module, Name, Class, Member)                                                               \
    TRCPUExternal {                                                                                         \
        Name, Module, &TRCPUWrap<&Class::Member, Class>::Call, &TRCPUWrap<&Class::Member, Class>::Signature \
    }
// A row reaching a free function (a routine, or a method taking Self first).
#define RCPU_EXT_FN(Module, Name, Function) \
    TRCPUExternal { Name, Module, &TRCPUWrap<&Function>::Call, &TRCPUWrap<&Function>::Signature }
#define RCPU_EXT_MISSING(Module, Name) \
    TRCPUExternal { Name, Module, nullptr, nullptr }
