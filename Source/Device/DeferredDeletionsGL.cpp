#include "DeferredDeletionsGL.h"

#include <string>

#include "Utils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

DeferredDeletionsGL::~DeferredDeletionsGL() {
    Collect();
    ScopedProcessLock lock(mutex);
    if (kept.empty()) return;
    Utils::DebugMsg(("(INFO) " + std::to_string(kept.size()) +
                     " objects of GL contexts that are not current were left to those "
                     "contexts.")
                        .c_str());
    for (Kept& k : kept) k.holder->Abandon();
    kept.clear();
    pending = 0;
}

const void* DeferredDeletionsGL::CurrentContext() { return CurrentGLContext(); }

void DeferredDeletionsGL::Keep(const void* context, std::unique_ptr<Holder> holder) {
    ScopedProcessLock lock(mutex);
    kept.push_back(Kept{context, std::move(holder)});
    pending = static_cast<int>(kept.size());
}

void DeferredDeletionsGL::Collect() {
    if (pending.load() == 0) return;
    const void* context = CurrentContext();
    if (!context) return;
    std::vector<std::unique_ptr<Holder>> due;
    {
        ScopedProcessLock lock(mutex);
        for (size_t i = 0; i < kept.size();) {
            if (kept[i].context == context) {
                due.push_back(std::move(kept[i].holder));
                kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        pending = static_cast<int>(kept.size());
    }
    // Deleted outside the lock: an object's destructor may drop further objects.
}

} // namespace Zelmar
