#include "OpenGLStream.h"

#include <vector>

namespace Zelmar {

Stream::~Stream() {
    std::vector<StreamDestroyListener> listeners;
    {
        ScopedProcessLock lock(listenerMutex);
        listeners.assign(destroyListeners.begin(), destroyListeners.end());
    }
    // Outside the lock, so that a listener may remove itself while it is called.
    for (const StreamDestroyListener& l : listeners) l(this);
}

void Stream::AddDestroyListener(const StreamDestroyListener& listener) {
    ScopedProcessLock lock(listenerMutex);
    destroyListeners.insert(listener);
}

void Stream::RemoveDestroyListener(const StreamDestroyListener& listener) {
    ScopedProcessLock lock(listenerMutex);
    destroyListeners.erase(listener);
}

} // namespace Zelmar
