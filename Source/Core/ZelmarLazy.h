#pragma once
// Owner of one object that is created on first access. No lock: the owners use it where
// the library takes none (the settings store, per-program tables).

namespace Zelmar {

template <class T>
class ZELMAR_LAZY {
public:
    ZELMAR_LAZY() = default;
    virtual ~ZELMAR_LAZY() { delete object; }
    ZELMAR_LAZY(const ZELMAR_LAZY&) = delete;
    ZELMAR_LAZY& operator=(const ZELMAR_LAZY&) = delete;

    /// The object, created with new on the first call.
    T& Get() {
        if (!object) object = new T();
        return *object;
    }
    T& operator*() { return Get(); }
    T* operator->() { return &Get(); }
    bool IsCreated() const { return object != nullptr; }

private:
    T* object = nullptr;
};

} // namespace Zelmar
