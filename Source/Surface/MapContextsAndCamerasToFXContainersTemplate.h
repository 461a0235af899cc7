#pragma once
// The program containers of one family, one per (stream, camera), made on first use.
// Entries go when their camera or stream is destroyed, each container deleted in the GL
// context that built it (see StreamCameraMap). A container must offer
// `ContainerT(StreamT*, const Camera*, const OwnerT*)` and `bool IsValid() const` (its
// programs built); one that is not valid is not kept.

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "Device/StreamCameraMap.h"

namespace Zelmar {

class Camera;

template <class StreamT, class ContainerT, class OwnerT>
class MapContextsAndCamerasToFXContainersTemplate {
    static_assert(std::is_base_of<Stream, StreamT>::value, "containers are kept per Stream");

public:
    using Key = std::pair<StreamT*, const Camera*>;

    /// `owner` (not owned) is handed to every container.
    explicit MapContextsAndCamerasToFXContainersTemplate(const OwnerT* owner) : owner(owner) {}

    /// Every key in map order (stream, then camera).
    void GetKeys(std::vector<Key>& keys) const {
        std::vector<typename StreamCameraMap<ContainerT>::Key> all;
        containers.GetKeys(all);
        keys.clear();
        for (const auto& k : all) keys.emplace_back(static_cast<StreamT*>(k.first), k.second);
    }

    /// The container for (stream, camera), built (its programs compiled) when there is
    /// none; `created` tells whether this call built it. Null when no GL context is
    /// current on the calling thread or the build failed (reported; tried again next call).
    ContainerT* GetEffectContainerOrCreateAndSetPointer(StreamT* stream, const Camera* camera,
                                                        bool& created) const {
        return containers.GetOrCreate(stream, camera, created, [&] {
            std::unique_ptr<ContainerT> container(new ContainerT(stream, camera, owner));
            if (!container->IsValid()) container.reset();
            return container;
        });
    }
    /// The container for (stream, camera), or null; builds nothing.
    ContainerT* Find(StreamT* stream, const Camera* camera) const {
        return containers.Find(stream, camera);
    }
    int Size() const { return containers.Size(); }

    /// Rebuilds every container (after the shader files changed): all are deleted, then
    /// made again for the same keys; a key whose build fails now is built on its next use.
    void Reload() {
        std::vector<Key> keys;
        GetKeys(keys);
        containers.Clear();
        bool created = false;
        for (const Key& k : keys)
            GetEffectContainerOrCreateAndSetPointer(k.first, k.second, created);
    }
    /// Deletes every container.
    void Clear() { containers.Clear(); }

private:
    mutable StreamCameraMap<ContainerT> containers;
    const OwnerT* owner;
};

} // namespace Zelmar
