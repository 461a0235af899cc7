#include "Spray/ParticleSystemManagerOpenGL.h"

#include "Spray/PSFXContainerOpenGL.h"
#include "Spray/ParticleSystemOpenGL.h"

namespace Zelmar {

namespace {
// Commands for this many systems before the vector grows.
const size_t kCommandReserve = 1024;
} // namespace

ParticleSystemManagerOpenGL::ParticleSystemManagerOpenGL() { commands.reserve(kCommandReserve); }

void ParticleSystemManagerOpenGL::DrawAllActive(double time, void* container,
                                                const Camera* camera) {
    if (systems.empty()) return;
    UpdateActiveList(time);
    if (active.empty()) return;
    const PSFXContainerOpenGL* c = static_cast<const PSFXContainerOpenGL*>(container);
    active.front()->SetupCommonState(time, container, camera);
    // A container built without the instanced transparency draws system by system.
    if (c && c->GetInstancing())
        ParticleSystemOpenGL::BatchedDraw(active, container, camera, commands);
    else
        for (ParticleSystem* s : active) s->Draw(container, camera);
    active.front()->CleanupCommonState(container);
}

} // namespace Zelmar
