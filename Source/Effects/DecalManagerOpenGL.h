#pragma once
// The decal manager of the OpenGL renderers: per (stream, camera) a decal program and that
// camera's visible decals.

#include <memory>
#include <vector>

#include "Device/StreamCameraMap.h"
#include "Effects/DecalManager.h"
#include "Effects/DecalsFXContainerOpenGL.h"

namespace Zelmar {

class DecalManagerOpenGL;

/// What the manager keeps per (stream, camera): the program container and the decals the
/// camera's last visibility pass found.
template <class ContainerT, class ManagerT>
class DecalsProviderForContextAndCamera {
public:
    struct Entry {
        std::unique_ptr<ContainerT> container;
        std::vector<const Decal*> visible;
    };

    explicit DecalsProviderForContextAndCamera(const ManagerT* manager) : manager(manager) {}

    /// The entry, built (its program compiled) when missing; null without a stream, when
    /// no GL context is current or when the program failed (tried again next call).
    Entry* GetOrCreate(Stream* stream, const Camera* camera) {
        bool created = false;
        return entries.GetOrCreate(stream, camera, created, [&] {
            std::unique_ptr<Entry> entry(new Entry);
            entry->container.reset(new ContainerT(stream, manager));
            if (!entry->container->GetShader()) entry.reset();
            return entry;
        });
    }
    Entry* Find(Stream* stream, const Camera* camera) const { return entries.Find(stream, camera); }
    void GetKeys(std::vector<typename StreamCameraMap<Entry>::Key>& keys) const {
        entries.GetKeys(keys);
    }
    /// Every entry's visible list loses `decal`.
    void Forget(const Decal* decal) {
        std::vector<typename StreamCameraMap<Entry>::Key> keys;
        entries.GetKeys(keys);
        for (const auto& k : keys)
            if (Entry* e = entries.Find(k.first, k.second)) {
                auto& v = e->visible;
                for (size_t i = 0; i < v.size();)
                    if (v[i] == decal) v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
                    else ++i;
            }
    }
    void DeleteAllEntries() { entries.Clear(); }
    int Size() const { return entries.Size(); }

private:
    const ManagerT* manager;
    mutable StreamCameraMap<Entry> entries;
};

class DecalManagerOpenGL : public DecalManager {
public:
    /// `userShaders` (copied) are linked into every decal program.
    DecalManagerOpenGL(const Environment* environment, const std::vector<unsigned int>& userShaders);
    ~DecalManagerOpenGL() override;

    Decal* CreateDecal(int texture, float size) override;
    void DrawDecals(int depthTexture, void* context, const Camera* camera) override;
    bool HasDecals(void* context, const Camera* camera) override;
    bool ProcessDecals(void* context, const Camera* camera) override;
    bool LoadShaders(void* context) override;
    bool ReloadShaders(const std::vector<unsigned int>& userShaders) override;
    unsigned int GetShader(void* context, const Camera* camera) override;
    void Initialize(void* context, const Camera* camera) override;
    void RemoveDecal(Decal* decal) override;

    const std::vector<unsigned int>& GetUserShaders() const { return userShaders; }
    const Environment* GetEnvironment() const { return environment; }
    /// The camera's visible decals of its last ProcessDecals on that context; null when
    /// there is no entry.
    const std::vector<const Decal*>* GetVisibleDecals(void* context, const Camera* camera) const;

private:
    using Provider = DecalsProviderForContextAndCamera<DecalsFXContainerOpenGL, DecalManagerOpenGL>;
    Provider::Entry* EntryFor(void* context, const Camera* camera);

    std::vector<unsigned int> userShaders;
    Provider provider;
};

} // namespace Zelmar
