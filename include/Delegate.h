#pragma once
// A member-function callback bound to an object, orderable so it can live in a std::set.

#include <cstring>
#include <functional>
#include <type_traits>

namespace Zelmar {

/// A bound member function taking one argument of type A and returning R: the object and
/// the method, comparable and ordered so that listener lists can find and remove one.
template <class A, class R>
class Delegate1 {
public:
    Delegate1() = default;

    /// Binds `method` of `object` (not owned; must outlive every call).
    template <class T>
    Delegate1(T* object, R (T::*method)(A)) : obj(object), thunk(&Call<T>) {
        static_assert(sizeof(method) <= sizeof(storage), "member function pointer too large");
        std::memcpy(storage, &method, sizeof(method));
    }

    /// Calls the bound method; an unset delegate does nothing and returns R().
    R operator()(A arg) const { return thunk ? thunk(obj, storage, arg) : R(); }
    /// True when a method is bound.
    bool IsSet() const { return thunk != nullptr; }

    /// Object address first, then the bytes of the member function.
    bool operator<(const Delegate1& o) const {
        if (obj != o.obj) return std::less<const void*>()(obj, o.obj);
        return std::memcmp(storage, o.storage, sizeof(storage)) < 0;
    }
    /// Same object and same method.
    bool operator==(const Delegate1& o) const {
        return obj == o.obj && std::memcmp(storage, o.storage, sizeof(storage)) == 0;
    }

private:
    // GCC cannot tell a non-virtual member pointer from a virtual one here and warns
    // about a vtable read from small objects without one; that read never happens.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    template <class T>
    static R Call(void* object, const unsigned char* bytes, A arg) {
        R (T::*method)(A);
        std::memcpy(&method, bytes, sizeof(method));
        return (static_cast<T*>(object)->*method)(arg);
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    void* obj = nullptr;
    R (*thunk)(void*, const unsigned char*, A) = nullptr;
    unsigned char storage[2 * sizeof(void*)] = {};
};

} // namespace Zelmar
