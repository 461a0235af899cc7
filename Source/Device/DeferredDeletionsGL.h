#pragma once
// Objects holding GL names that must be deleted in the GL context that made them. Names
// are per context (a program of context A is another object, or nothing, in context B),
// so an object dropped while another context is current waits here until its own is.

#include <atomic>
#include <memory>
#include <vector>

#include "Core/ProcessMutex.h"

namespace Zelmar {

class DeferredDeletionsGL {
public:
    DeferredDeletionsGL() = default;
    /// Deletes what belongs to the context current now; what belongs to other contexts
    /// is reported and abandoned (its names go when that context is destroyed).
    ~DeferredDeletionsGL();
    DeferredDeletionsGL(const DeferredDeletionsGL&) = delete;
    DeferredDeletionsGL& operator=(const DeferredDeletionsGL&) = delete;

    /// Deletes `object` at once when `context` (the GL context that made it) is current or
    /// null, else keeps it until Collect runs with that context current. Any thread.
    template <class T>
    void Delete(const void* context, std::unique_ptr<T> object) {
        if (!object) return;
        if (!context || context == CurrentContext()) {
            object.reset();
            return;
        }
        Keep(context, std::unique_ptr<Holder>(new HolderOf<T>(std::move(object))));
    }

    /// Deletes every kept object of the context current on the calling thread. Cheap when
    /// nothing is kept.
    void Collect();
    /// Objects kept for later.
    int Pending() const { return pending.load(); }

private:
    struct Holder {
        virtual ~Holder() = default;
        virtual void Abandon() = 0;  // forget the object without touching GL
    };
    template <class T>
    struct HolderOf : Holder {
        explicit HolderOf(std::unique_ptr<T> o) : object(std::move(o)) {}
        void Abandon() override { (void)object.release(); }
        std::unique_ptr<T> object;
    };
    struct Kept {
        const void* context;
        std::unique_ptr<Holder> holder;
    };

    static const void* CurrentContext();
    void Keep(const void* context, std::unique_ptr<Holder> holder);

    ProcessMutex mutex;
    std::vector<Kept> kept;
    std::atomic<int> pending{0};
};

} // namespace Zelmar
