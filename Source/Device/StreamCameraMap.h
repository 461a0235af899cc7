#pragma once
// GPU objects kept per (stream, camera) pair, with the rules every such object follows:
// - an entry goes when its camera or its stream is destroyed (both tell their listeners),
//   so a new stream or camera at a dead one's address inherits nothing;
// - an entry's object is deleted in the GL context that built it: at once when that
//   context is current, else later through the device's DeferredDeletionsGL;
// - nothing is built on a thread without a current GL context (reported, nothing
//   returned), and a failed build is not kept, so the next call tries again.
// Lookups, insertions and removals take the map's mutex; an object found is used after it
// is released. The map owns its objects.

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Camera.h"
#include "Core/ProcessMutex.h"
#include "DeferredDeletionsGL.h"
#include "OpenGLDevice.h"
#include "OpenGLStream.h"
#include "Utils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

template <class T>
class StreamCameraMap {
public:
    using Key = std::pair<Stream*, const Camera*>;

    StreamCameraMap() = default;
    /// Deletes every object (each in its own context) and stops listening.
    ~StreamCameraMap() {
        std::vector<Entry> dropped;
        {
            ScopedProcessLock lock(mutex);
            for (auto& e : entries) dropped.push_back(std::move(e.second));
            entries.clear();
            for (Camera* c : cameras) c->RemoveDestroyListener(CameraListener());
            for (Stream* s : streams) s->RemoveDestroyListener(StreamListener());
            cameras.clear();
            streams.clear();
        }
        Drop(dropped);
    }
    StreamCameraMap(const StreamCameraMap&) = delete;
    StreamCameraMap& operator=(const StreamCameraMap&) = delete;

    /// The object for (stream, camera); when there is none, `build()` makes one (a
    /// std::unique_ptr<T>, null on failure) with the calling thread's GL context, which
    /// must be current. `created` tells whether this call made it. Null when the stream
    /// is null, when no context is current (reported) or when the build failed.
    template <class Build>
    T* GetOrCreate(Stream* stream, const Camera* camera, bool& created, Build&& build) {
        created = false;
        if (!stream) return nullptr;
        if (stream->GetDevice()) stream->GetDevice()->GetDeferredDeletions()->Collect();
        ScopedProcessLock lock(mutex);
        auto found = entries.find(Key(stream, camera));
        if (found != entries.end()) return found->second.object.get();
        const void* context = CurrentGLContext();
        if (!context) {
            if (!noContextReported)
                Utils::DebugMsg("No OpenGL context is current on this thread: the objects "
                                "for a new stream and camera cannot be built; nothing is "
                                "drawn for them until they can.");
            noContextReported = true;
            return nullptr;
        }
        std::unique_ptr<T> object = build();
        if (!object) return nullptr;
        T* result = object.get();
        entries.emplace(Key(stream, camera),
                        Entry{std::move(object), context, stream->GetDevice()});
        Watch(stream, camera);
        created = true;
        return result;
    }

    /// The object for (stream, camera), or null; builds nothing.
    T* Find(Stream* stream, const Camera* camera) const {
        ScopedProcessLock lock(mutex);
        auto found = entries.find(Key(stream, camera));
        return found == entries.end() ? nullptr : found->second.object.get();
    }

    /// Every key, in map order (stream, then camera).
    void GetKeys(std::vector<Key>& keys) const {
        ScopedProcessLock lock(mutex);
        keys.clear();
        for (const auto& e : entries) keys.push_back(e.first);
    }

    int Size() const {
        ScopedProcessLock lock(mutex);
        return static_cast<int>(entries.size());
    }

    /// Deletes every object (each in its own context); the listeners stay.
    void Clear() {
        std::vector<Entry> dropped;
        {
            ScopedProcessLock lock(mutex);
            for (auto& e : entries) dropped.push_back(std::move(e.second));
            entries.clear();
        }
        Drop(dropped);
    }

    void slot_CameraDeleted(const Camera* camera) {
        std::vector<Entry> dropped;
        {
            ScopedProcessLock lock(mutex);
            for (auto it = entries.begin(); it != entries.end();) {
                if (it->first.second == camera) {
                    dropped.push_back(std::move(it->second));
                    it = entries.erase(it);
                } else {
                    ++it;
                }
            }
            cameras.erase(const_cast<Camera*>(camera));
        }
        Drop(dropped);
    }

    void slot_StreamDeleted(const Stream* stream) {
        std::vector<Entry> dropped;
        {
            ScopedProcessLock lock(mutex);
            for (auto it = entries.begin(); it != entries.end();) {
                if (it->first.first == stream) {
                    dropped.push_back(std::move(it->second));
                    it = entries.erase(it);
                } else {
                    ++it;
                }
            }
            streams.erase(const_cast<Stream*>(stream));
        }
        Drop(dropped);
    }

private:
    struct Entry {
        std::unique_ptr<T> object;
        const void* context;  // the GL context that built it
        const OpenGLDevice* device;
    };

    CameraDestroyListener CameraListener() {
        return CameraDestroyListener(this, &StreamCameraMap::slot_CameraDeleted);
    }
    StreamDestroyListener StreamListener() {
        return StreamDestroyListener(this, &StreamCameraMap::slot_StreamDeleted);
    }

    // Under the mutex.
    void Watch(Stream* stream, const Camera* camera) {
        if (streams.insert(stream).second) stream->AddDestroyListener(StreamListener());
        // Cameras are handed around as const; listening does not change what they show.
        Camera* c = const_cast<Camera*>(camera);
        if (c && cameras.insert(c).second) c->AddDestroyListener(CameraListener());
    }

    // Outside the mutex: an object's destructor may reach back into its owner.
    static void Drop(std::vector<Entry>& dropped) {
        for (Entry& e : dropped) {
            if (e.device)
                e.device->GetDeferredDeletions()->Delete(e.context, std::move(e.object));
            else
                e.object.reset();  // a stream of no device: nothing can wait anywhere
        }
        dropped.clear();
    }

    mutable ProcessMutex mutex;
    std::map<Key, Entry> entries;
    std::set<Camera*> cameras;  // listened to
    std::set<Stream*> streams;  // listened to
    bool noContextReported = false;
};

} // namespace Zelmar
