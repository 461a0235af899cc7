#include "Spray/ParticleSystemManager.h"

#include "Spray/ParticleSystem.h"

namespace Zelmar {

namespace {
// Room for the active list, so rebuilding it each frame does not allocate.
const size_t kActiveReserve = 1024;
} // namespace

ParticleSystemManager::ParticleSystemManager() { active.reserve(kActiveReserve); }

void ParticleSystemManager::UpdateActiveList(double time) {
    active.clear();
    for (ParticleSystem* s : systems) {
        const double expiration = s->GetExpirationTime();
        if (expiration > time && expiration > 0) active.push_back(s);
    }
}

void ParticleSystemManager::DrawAllActive(double time, void* container, const Camera* camera) {
    if (systems.empty()) return;
    UpdateActiveList(time);
    if (active.empty()) return;
    active.front()->SetupCommonState(time, container, camera);
    for (ParticleSystem* s : active) s->Draw(container, camera);
    active.front()->CleanupCommonState(container);
}

} // namespace Zelmar
