#include "Spray/ParticleSystemOpenGL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Camera.h"
#include "Core/Configuration.h"
#include "Device/BindlessCapsGL.h"
#include "Device/BufferContainerOpenGL.h"
#include "Device/GLBuffer.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUtils.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "RandomNumberGenerator.h"
#include "Spray/PSFXContainerOpenGL.h"
#include "Utils.h"

namespace Zelmar {

namespace {
const char* const kCommonInclude = "particle-common.glsl";
// Point sprites only pay when the device draws points at least this large.
const int kMinPointSpriteSize = 256;

// Billboard corners of the two triangles: offset signs and texture coordinates.
const float kCorners[6][4] = {
    {-1, -1, 0, 1}, {1, -1, 1, 1}, {-1, 1, 0, 0}, {1, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 0, 0},
};

double Jitter(const RandomNumberGenerator* rng, double range) {
    return rng && range != 0 ? rng->GetRandomDouble(-range, range) : 0.0;
}

PSFXContainerOpenGL* AsContainer(void* container) {
    return static_cast<PSFXContainerOpenGL*>(container);
}
} // namespace

ParticleSystemOpenGL::ParticleSystemOpenGL(const Environment* env) : ParticleSystem(env) {}

bool ParticleSystemOpenGL::Initialize(int tex, int count, const ProjectedGrid* g) {
    return Initialize(tex, count, g, VertsPerParticle(environment));
}

bool ParticleSystemOpenGL::Initialize(int tex, int count, const ProjectedGrid* g,
                                      int vertsPerParticle) {
    if (tex == 0 || !g || count < 1 || (vertsPerParticle != 1 && vertsPerParticle != 6))
        return false;
    grid = g;
    particleCount = count;
    texture = tex;
    verticesPerParticle = vertsPerParticle;
    pointSprites = vertsPerParticle == 1;
    return true;
}

bool ParticleSystemOpenGL::UsingPointSprites(const Environment* env) {
    bool force = false;
    Configuration::GetBoolValue("spray-force-point-sprites", force);
    if (force) return true;
    bool use = false;
    Configuration::GetBoolValue("spray-use-point-sprites", use);
    if (!use) return false;
    const BindlessCapsGL* caps = env ? env->GetBindlessCaps() : nullptr;
    return caps && caps->maxPointSize > kMinPointSpriteSize;
}

int ParticleSystemOpenGL::VertsPerParticle(const Environment* env) {
    return UsingPointSprites(env) ? 1 : 6;
}

int ParticleSystemOpenGL::GetViewportWidth(const Camera* camera) {
    int x = 0, y = 0, width = 0, height = 0;
    if (camera && camera->GetViewport(x, y, width, height)) return std::max(width, 0);
    // The current viewport is only known on a thread with a context.
    if (!CurrentGLContext()) return 0;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    return std::max(viewport[2], 0);
}

float ParticleSystemOpenGL::GetInvSizeFactor(const Camera* camera) {
    const int width = GetViewportWidth(camera);
    return width > 0 ? 1.0f / static_cast<float>(width) : 0.0f;
}

unsigned int ParticleSystemOpenGL::LoadShader(const char* fileName, bool vertex, bool user,
                                              const Environment* env, bool instancing,
                                              bool sprites) {
    if (!env) return 0;
    std::string defines;
    if (sprites) defines += "#define POINT_SPRITES\n";
    if (instancing) defines += "#define USE_INSTANCING_FOR_TRANSPARENCY\n";
    return OpenGLUtils::LoadShader(env, fileName, vertex, user, kCommonInclude, defines);
}

BufferForParticleSystemOpenGL* ParticleSystemOpenGL::RegionIn(const PSFXContainerOpenGL* c) const {
    return c ? c->GetBufferFor(this) : nullptr;
}

int ParticleSystemOpenGL::CapacityIn(const PSFXContainerOpenGL* c) const {
    if (!c) return 0;
    if (c->GetVerticesPerParticle() != verticesPerParticle) {
        if (!layoutMismatchReported)
            Utils::DebugMsg("ParticleSystemOpenGL: the system's vertex layout differs from its "
                            "container's; its particles are neither written nor drawn.");
        layoutMismatchReported = true;
        return 0;
    }
    return std::min(particleCount, c->GetParticlesPerSystem());
}

Vector3 ParticleSystemOpenGL::RandomDirection(const Vector3& direction, float variance) const {
    const RandomNumberGenerator* rng = environment->GetRandomNumberGenerator();
    Vector3 d = direction;
    d.z += Jitter(rng, variance);
    d.y += Jitter(rng, variance);
    d.x += Jitter(rng, variance);
    if (d.Length() > 0) d.Normalize();
    return d;
}

void ParticleSystemOpenGL::WriteParticle(float* out, const Vector3& position,
                                         const Vector3& velocity, float storedSize,
                                         float startTime, float invWidth) const {
    const float zoom = environment->GetZoomFactor() > 0 ? environment->GetZoomFactor() : 1.0f;
    // Half the world size again: the stored size carries the viewport width and zoom.
    const float half = invWidth * storedSize * 0.5f / zoom;
    for (int v = 0; v < verticesPerParticle; ++v) {
        float* f = out + v * kParticleVertexFloats;
        f[0] = static_cast<float>(position.x);
        f[1] = static_cast<float>(position.y);
        f[2] = static_cast<float>(position.z);
        f[3] = static_cast<float>(velocity.x);
        f[4] = static_cast<float>(velocity.y);
        f[5] = static_cast<float>(velocity.z);
        f[6] = storedSize;
        f[7] = startTime;
        if (pointSprites) {
            f[8] = f[9] = f[10] = f[11] = 0.0f;
        } else {
            f[8] = kCorners[v][0] * half;
            f[9] = kCorners[v][1] * half;
            f[10] = kCorners[v][2];
            f[11] = kCorners[v][3];
        }
    }
}

void ParticleSystemOpenGL::Start(double startTime, double lifetime, const Vector3& direction,
                                 float directionVariance, float speed, float speedVariance,
                                 const Vector3& position, float positionVariance, float size,
                                 float sizeVariance, void* container, const Camera* camera) {
    if (!environment) return;
    PSFXContainerOpenGL* c = AsContainer(container);
    const double origin = TimeOriginFor(startTime);
    ComputeExpirationTime(startTime, positionVariance, speed + speedVariance, lifetime);
    BufferForParticleSystemOpenGL* region = RegionIn(c);
    const int capacity = CapacityIn(c);
    unsigned char* staging = region ? region->GetStagingBuffer() : nullptr;
    if (!staging || capacity < 1) return;

    const RandomNumberGenerator* rng = environment->GetRandomNumberGenerator();
    const int width = GetViewportWidth(camera);
    const float invWidth = width > 0 ? 1.0f / static_cast<float>(width) : 0.0f;
    const float zoom = environment->GetZoomFactor();
    const Vector3 up = camera ? camera->GetUpVector() : Vector3(0, 0, 1);
    const Vector3 reference = c->ReferenceFor(camera);
    const float start = static_cast<float>(startTime - origin);
    float* out = reinterpret_cast<float*>(staging);
    for (int i = 0; i < capacity; ++i) {
        Vector3 jittered = position;
        jittered.z += Jitter(rng, positionVariance);
        jittered.y += Jitter(rng, positionVariance);
        jittered.x += Jitter(rng, positionVariance);
        // Spread across the water, not up and down.
        const Vector3 p = jittered - up * (jittered - position).Dot(up);
        const Vector3 d = RandomDirection(direction, directionVariance);
        const Vector3 velocity = d * (speed + Jitter(rng, speedVariance));
        const float stored = static_cast<float>((size + Jitter(rng, sizeVariance)) * width * zoom);
        WriteParticle(out + static_cast<size_t>(i) * kParticleVertexFloats * verticesPerParticle,
                      p - reference, velocity, stored, start, invWidth);
    }
    region->SyncToGPU(0, capacity * verticesPerParticle * kParticleVertexBytes, 0);
    CheckGLErrors("ParticleSystemOpenGL");
}

void ParticleSystemOpenGL::StartBatch(double startTime, const std::vector<Vector3>& positions,
                                      const Vector3& direction, float directionVariance,
                                      float speed, float speedVariance, float positionVariance,
                                      float size, float sizeVariance, void* container,
                                      const Camera* camera) {
    if (!environment) return;
    PSFXContainerOpenGL* c = AsContainer(container);
    const double origin = TimeOriginFor(startTime);
    BufferForParticleSystemOpenGL* region = RegionIn(c);
    const int capacity = CapacityIn(c);
    unsigned char* staging = region ? region->GetStagingBuffer() : nullptr;
    if (!staging || capacity < 1) return;

    int first = nextRingSlot >= 0 && nextRingSlot < capacity ? nextRingSlot : 0;
    long long n = static_cast<long long>(positions.size());
    if (first + n < capacity) {
        nextRingSlot = first + static_cast<int>(n);
    } else {
        // The batch that reaches the end of the ring fills it up to one short of the end
        // and starts the next batch at the beginning; the rest of it is dropped.
        nextRingSlot = 0;
        n = capacity - first - 1;
    }
    if (n < 1) return;

    const RandomNumberGenerator* rng = environment->GetRandomNumberGenerator();
    const int width = GetViewportWidth(camera);
    const float invWidth = width > 0 ? 1.0f / static_cast<float>(width) : 0.0f;
    const float zoom = environment->GetZoomFactor();
    const Vector3 reference = c->ReferenceFor(camera);
    const float start = static_cast<float>(startTime - origin);
    float* out = reinterpret_cast<float*>(staging);
    const size_t particleFloats = static_cast<size_t>(kParticleVertexFloats) * verticesPerParticle;
    for (int k = 0; k < n; ++k) {
        Vector3 p = positions[static_cast<size_t>(k)];
        p.z += Jitter(rng, positionVariance);
        p.y += Jitter(rng, positionVariance);
        p.x += Jitter(rng, positionVariance);
        const Vector3 d = RandomDirection(direction, directionVariance);
        const Vector3 velocity = d * (speed + Jitter(rng, speedVariance));
        const float stored = static_cast<float>((size + Jitter(rng, sizeVariance)) * width * zoom);
        // Written where it lands on the GPU, so the staging copy mirrors the buffer and a
        // deferred stream uploads what this call wrote even after later batches.
        WriteParticle(out + (first + k) * particleFloats, p - reference, velocity, stored, start,
                      invWidth);
    }
    const int bytesPerParticle = verticesPerParticle * kParticleVertexBytes;
    region->SyncToGPU(first * bytesPerParticle, static_cast<int>(n) * bytesPerParticle);
    CheckGLErrors("ParticleSystemOpenGL");
}

void ParticleSystemOpenGL::SetupCommonState(double time, void* container,
                                            const Camera* camera) const {
    if (PSFXContainerOpenGL* c = AsContainer(container)) c->SetupCommonState(time, this, camera);
}

void ParticleSystemOpenGL::CleanupCommonState(void* container) const {
    if (PSFXContainerOpenGL* c = AsContainer(container)) c->CleanupCommonState(this);
}

bool ParticleSystemOpenGL::Draw(void* container, const Camera* camera) const {
    PSFXContainerOpenGL* c = AsContainer(container);
    const int capacity = CapacityIn(c);
    BufferForParticleSystemOpenGL* region = RegionIn(c);
    if (!c || !region || capacity < 1) return false;
    if (!c->Apply(region, pointSprites, &transparency, 1, camera, environment)) return false;
    Stream* stream = c->GetContext();
    if (alphaMask) stream->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    stream->glDrawArrays(pointSprites ? GL_POINTS : GL_TRIANGLES,
                         bufferSlot * c->GetParticlesPerSystem() * verticesPerParticle,
                         capacity * verticesPerParticle);
    if (alphaMask) stream->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    CheckGLErrors("ParticleSystemOpenGL");
    return true;
}

bool ParticleSystemOpenGL::BatchedDraw(const std::vector<ParticleSystem*>& systems,
                                       void* container, const Camera* camera,
                                       std::vector<DrawArraysIndirectCommand>& commands) {
    if (systems.empty()) {
        std::printf("Expected num of systems to be > 0\n");
        return false;
    }
    PSFXContainerOpenGL* c = AsContainer(container);
    const ParticleSystemOpenGL* first = static_cast<const ParticleSystemOpenGL*>(systems.front());
    GLBuffer* transparencies = c ? c->TransparencyBuffer() : nullptr;
    BufferForParticleSystemOpenGL* region = first->RegionIn(c);
    if (!c || !c->GetInstancing() || !transparencies || !transparencies->GetStagingBuffer() ||
        !region)
        return false;

    // Never more instances than the transparency and indirect buffers hold.
    const size_t count = std::min(systems.size(), static_cast<size_t>(c->GetSystemCount()));
    float* alpha = reinterpret_cast<float*>(transparencies->GetStagingBuffer());
    for (size_t i = 0; i < count; ++i) alpha[i] = systems[i]->GetTransparency();
    if (!c->Apply(region, first->pointSprites, alpha, count, camera, first->environment))
        return false;

    const int vertices = first->verticesPerParticle;
    commands.clear();
    for (size_t i = 0; i < count; ++i) {
        const ParticleSystemOpenGL* s = static_cast<const ParticleSystemOpenGL*>(systems[i]);
        const int capacity = s->CapacityIn(c);
        if (s->bufferSlot < 0 || s->bufferSlot >= c->GetSystemCount()) continue;
        commands.push_back({static_cast<uint32_t>(capacity * vertices), 1u,
                            static_cast<uint32_t>(s->bufferSlot * c->GetParticlesPerSystem() * vertices),
                            static_cast<uint32_t>(i)});
    }
    Stream* stream = c->GetContext();
    if (first->alphaMask) stream->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    const bool drawn = c->MultiDrawIndirect(first->pointSprites ? GL_POINTS : GL_TRIANGLES, commands);
    if (first->alphaMask) stream->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    CheckGLErrors("ParticleSystemOpenGL");
    return drawn;
}

} // namespace Zelmar
