#pragma once
// The particle containers per (stream, camera): one registry for the FFT spray (a container
// each) and one for the wake sprays (a container with its particle systems and their
// manager each). Both keep their entries in a StreamCameraMap: an entry goes when its
// camera or stream is destroyed and is deleted in the GL context that built it.

#include <memory>
#include <vector>

#include "Device/StreamCameraMap.h"
#include "Spray/ParticleSystemManager.h"

namespace Zelmar {

class Camera;
class ParticleSystem;
class Stream;

template <class ContainerT, class CreatorT>
class SpraysProviderTemplate {
public:
    using Key = std::pair<Stream*, const Camera*>;

    /// `creator` (not owned) builds every container.
    explicit SpraysProviderTemplate(const CreatorT* creator) : creator(creator) {}

    /// The container for (stream, camera), built when there is none; `created` tells which.
    /// Null without a stream or without a current GL context.
    ContainerT* GetOrCreateValueTypeForKey(Stream* stream, const Camera* camera, bool& created) {
        return map.GetOrCreate(stream, camera, created, [&] {
            return std::unique_ptr<ContainerT>(new ContainerT(stream, creator));
        });
    }
    ContainerT* Find(Stream* stream, const Camera* camera) const { return map.Find(stream, camera); }
    void GetAllKeys(std::vector<Key>& keys) const { map.GetKeys(keys); }
    void DeleteAllEntries() { map.Clear(); }
    void slot_CameraDeleted(const Camera* camera) { map.slot_CameraDeleted(camera); }
    int Size() const { return map.Size(); }

private:
    const CreatorT* creator;
    mutable StreamCameraMap<ContainerT> map;
};

/// One wake-spray entry: the container, its particle systems (one per buffer region,
/// sharing one time origin so that they draw in one batch) and the manager that draws the
/// live ones. `nextIndex` is the next free system.
template <class ContainerT, class SystemT>
struct ParticlesAndManager {
    std::unique_ptr<ContainerT> container;
    std::vector<std::unique_ptr<SystemT>> systems;
    std::vector<ParticleSystem*> pointers;
    std::unique_ptr<ParticleSystemManager> manager;
    int nextIndex = 0;
};

template <class ContainerT, class OwnerT, class SystemT>
class ParticlesProviderForContextAndCamera {
public:
    using Key = std::pair<Stream*, const Camera*>;
    using Entry = ParticlesAndManager<ContainerT, SystemT>;

    /// `owner` (not owned) supplies the creator record, the texture, the grid and the
    /// systems' transparency.
    explicit ParticlesProviderForContextAndCamera(const OwnerT* owner) : owner(owner) {}

    /// The entry for (stream, camera), built with a manager from `factory` when there is
    /// none. Null without a stream or without a current GL context.
    Entry* GetOrCreateValueTypeForKey(Stream* stream, const Camera* camera,
                                      ParticleSystemManagerFactory* factory, bool& created) {
        return map.GetOrCreate(stream, camera, created, [&] { return Build(stream, factory); });
    }
    Entry* Find(Stream* stream, const Camera* camera) const { return map.Find(stream, camera); }
    /// The manager of the camera's first entry (map order), or null.
    ParticleSystemManager* FirstManagerFor(const Camera* camera) const {
        std::vector<Key> keys;
        map.GetKeys(keys);
        for (const Key& k : keys)
            if (k.second == camera)
                if (Entry* e = map.Find(k.first, k.second)) return e->manager.get();
        return nullptr;
    }
    void GetAllKeys(std::vector<Key>& keys) const { map.GetKeys(keys); }
    void DeleteAllEntries() { map.Clear(); }
    void slot_CameraDeleted(const Camera* camera) { map.slot_CameraDeleted(camera); }
    int Size() const { return map.Size(); }

private:
    std::unique_ptr<Entry> Build(Stream* stream, ParticleSystemManagerFactory* factory) const {
        std::unique_ptr<Entry> e(new Entry);
        e->container.reset(new ContainerT(stream, &owner->GetSprayCreator()));
        e->manager.reset(factory ? factory->create() : new ParticleSystemManager);
        // As many systems as the container has regions, each as large as a region.
        const int count = e->container->GetSystemCount();
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<SystemT> s(new SystemT(owner->GetEnvironment()));
            if (!s->Initialize(static_cast<int>(owner->GetSprayTexture()),
                               e->container->GetParticlesPerSystem(), owner->GetGrid(),
                               e->container->GetVerticesPerParticle())) {
                e->pointers.push_back(nullptr);
                e->systems.push_back(nullptr);
                continue;
            }
            s->SetTransparency(owner->GetWakeSprayTransparency());
            s->SetBufferSlot(i);
            if (!e->systems.empty() && e->systems.front()) s->ShareTimeOrigin(*e->systems.front());
            e->manager->AddParticleSystem(s.get());
            e->pointers.push_back(s.get());
            e->systems.push_back(std::move(s));
        }
        return e;
    }

    const OwnerT* owner;
    mutable StreamCameraMap<Entry> map;
};

} // namespace Zelmar
