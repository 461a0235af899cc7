#include "Surface/ProjectedGridOpenGL.h"

#include <cmath>
#include <cstdio>

#include "Core/Configuration.h"
#include "Device/BindlessCapsGL.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLStateStack.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUtils.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "Surface/DepthTextureGL.h"
#include "Surface/DepthTextureProviderTemplate.h"
#include "Surface/EffectContainerOpenGL.h"
#include "Surface/MapContextsAndCamerasToFXContainersTemplate.h"
#include "Surface/OceanLightingModel.h"
#include "Utils.h"
#include "Wakes/WakeManager.h"
#include "Waves/WaterModel.h"

namespace Zelmar {

namespace {

void Label(GLenum identifier, GLuint name, const char* label) {
    bool names = false;
    Configuration::GetBoolValue("enable-renderer-object-names", names);
    if (names && name && Zelmar::glObjectLabel) Zelmar::glObjectLabel(identifier, name, -1, label);
}

} // namespace

ProjectedGridOpenGL::ProjectedGridOpenGL(bool breakingWavesOn,
                                         const std::vector<unsigned>& shaders)
    : ProjectedGrid(breakingWavesOn), userShaders(shaders),
      containers(new ContainerMap(this)) {}

ProjectedGridOpenGL::~ProjectedGridOpenGL() {
    // After EnvironmentDeleted the device (and maybe the context) is gone: its streams took
    // every map entry with them, so the maps go without a GL call; the buffers are left.
    if (!environment) {
        containers.reset();
        depthTextures.reset();
        return;
    }
    containers.reset();
    depthTextures.reset();
    const OpenGLDevice* device = environment->GetOpenGLDevice();
    OpenGLUtils::DeleteBuffer(gridVertexBuffer, GL_ARRAY_BUFFER, device);
    OpenGLUtils::DeleteBuffer(gridIndexBuffer, GL_ELEMENT_ARRAY_BUFFER, device);
    OpenGLUtils::DeleteBuffer(meshVertexBuffer, GL_ARRAY_BUFFER, device);
    OpenGLUtils::DeleteBuffer(meshIndexBuffer, GL_ELEMENT_ARRAY_BUFFER, device);
    OpenGLUtils::DeleteTexture(placeholderTexture, device);
}

bool ProjectedGridOpenGL::Initialize(const Environment* env, WaterModelTypes type,
                                     unsigned gridRes, unsigned meshRes) {
    if (!ProjectedGridUtils::CheckResolution(gridRes, "Grid resolution")) return false;
    if (!ProjectedGrid::Initialize(env, type, gridRes, meshRes)) return false;
    if (!TestCapabilities()) return false;
    if (!env->GetOpenGLDevice()) return false;
    if (!SetupVBO(gridRes)) return false;
    if (!SetupMesh()) return false;

    // The placeholder stands in for a missing map; the application's binding is kept.
    GLint previous = 0;
    ::glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    ::glGenTextures(1, &placeholderTexture);
    ::glBindTexture(GL_TEXTURE_2D, placeholderTexture);
    ::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    ::glBindTexture(GL_TEXTURE_2D, GLuint(previous));

    setDefaultState = true;
    Configuration::GetBoolValue("set-default-state", setDefaultState);
    avoidStalls = false;
    Configuration::GetBoolValue("avoid-opengl-stalls", avoidStalls);

    const BindlessCapsGL* caps = GetBindlessCaps();
    const int combined = caps ? caps->maxCombinedTextureImageUnits : 0;
    const int units = combined > 0 && combined < OpenGLStateSnapshot::kTextureUnits
                          ? combined
                          : OpenGLStateSnapshot::kTextureUnits;
    const bool uniformBuffers = Zelmar::glBindBufferBase && Zelmar::glGetIntegeri_v;
    savedState.reset(new OpenGLStateStack(uniformBuffers, units));
    depthTextures.reset(new DepthTextureProviderTemplate<DepthTextureGL>(env));
    return placeholderTexture != 0;
}

bool ProjectedGridOpenGL::TestCapabilities() {
    const GLubyte* version = ::glGetString(GL_VERSION);
    if (!version) return false;
    if (version[0] < '2') {
        Utils::DebugMsg("OpenGL 2.0 capabilities not present on this system.");
        return false;
    }
    return true;
}

const BindlessCapsGL* ProjectedGridOpenGL::GetBindlessCaps() const {
    return environment ? environment->GetBindlessCaps() : nullptr;
}

Stream* ProjectedGridOpenGL::StreamFor(void* context) const {
    if (!environment) return nullptr;
    ScopedOpenGLDevice scope(environment, context);
    return scope.GetContext();
}

bool ProjectedGridOpenGL::SetupVBO(unsigned resolution) {
    const int64_t n = resolution;
    if (!ProjectedGridUtils::CheckResolution(n, "Grid resolution")) return false;
    std::vector<float> vertices(size_t(n * n * 2));
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t j = 0; j < n; ++j) {
            float* v = &vertices[size_t((i * n + j) * 2)];
            v[0] = float(i) / float(n - 1) * 2.0f - 1.0f;
            v[1] = float(j) / float(n - 1) * 2.0f - 1.0f;
        }
    }
    gridIndexCount = ProjectedGridUtils::IndexCount(n);
    std::vector<unsigned> indices(static_cast<size_t>(gridIndexCount));
    ProjectedGridUtils::initializeGridIndices(indices.data(), int(n));

    const BindlessCapsGL* caps = GetBindlessCaps();
    const bool dsa = caps && caps->useBindlessVertexBuffers;
    gridVertexBuffer = OpenGLUtils::CreateBuffer(GL_ARRAY_BUFFER, vertexBufferSize(),
                                                 GL_STATIC_DRAW, vertices.data(), dsa);
    gridIndexBuffer = OpenGLUtils::CreateBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferSize(),
                                                GL_STATIC_DRAW, indices.data(), dsa);
    Label(GL_BUFFER, gridVertexBuffer, "ProjectedGridOpenGL::Vertex Buffer");
    Label(GL_BUFFER, gridIndexBuffer, "ProjectedGridOpenGL::Index Buffer");
    return gridVertexBuffer && gridIndexBuffer;
}

bool ProjectedGridOpenGL::SetupMesh() {
    if (!useMesh) return true;
    const int64_t m = meshResolution;
    if (!ProjectedGridUtils::CheckResolution(m, "Mesh resolution")) return false;

    // The inner three quarters are uniform and span four FFT tiles; outside them the rings
    // spread with the sixth power of their number, reaching about the mesh size.
    const int64_t inner = int64_t(0.75 * double(m));
    const int64_t lo = m / 2 - inner / 2, hi = m / 2 + inner / 2;
    const double d = 4.0 * tileSizeY / double(inner);
    const double growth = meshSize / (double(m) * d);
    const double half = double(m) / 2.0;
    const double radius = meanEarthRadius;
    const bool geocentric = IsGeocentric(coordinateSystem);

    std::vector<float> vertices(size_t(m * m * 4));
    for (int64_t i = 0; i < m; ++i) {
        for (int64_t k = 0; k < m; ++k) {
            double x = (double(k) - half) * d;
            double y = (double(i) - half) * d;
            if (i < lo || i > hi || k < lo || k > hi) {
                int64_t b = i - hi;
                if (lo - i > b) b = lo - i;
                if (lo - k > b) b = lo - k;
                if (k - hi > b) b = k - hi;
                if (b < 0) b = 0;
                const double f = std::pow(2.0 * double(b) / (0.25 * double(m)), 6.0) * growth + 1.0;
                x *= f;
                y *= f;
            }
            // On a round earth the mesh drops below its tangent plane.
            const double z = geocentric ? -(std::sqrt(x * x + y * y + radius * radius) - radius)
                                        : 0.0;
            float* v = &vertices[size_t((i * m + k) * 4)];
            v[0] = float(x);
            v[1] = float(y);
            v[2] = float(z);
            v[3] = 1.0f;
        }
    }
    meshIndexCount = ProjectedGridUtils::IndexCount(m);
    std::vector<unsigned> indices(static_cast<size_t>(meshIndexCount));
    ProjectedGridUtils::initializeGridIndices(indices.data(), int(m));

    const BindlessCapsGL* caps = GetBindlessCaps();
    const bool dsa = caps && caps->useBindlessVertexBuffers;
    meshVertexBuffer = OpenGLUtils::CreateBuffer(GL_ARRAY_BUFFER, vertexBufferSizeMesh(),
                                                 GL_STATIC_DRAW, vertices.data(), dsa);
    meshIndexBuffer = OpenGLUtils::CreateBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferSizeMesh(),
                                                GL_STATIC_DRAW, indices.data(), dsa);
    Label(GL_BUFFER, meshVertexBuffer, "ProjectedGridOpenGL::Mesh Vertex Buffer");
    Label(GL_BUFFER, meshIndexBuffer, "ProjectedGridOpenGL::Mesh Index Buffer");
    return meshVertexBuffer && meshIndexBuffer;
}

// ---- Programs per (stream, camera) ---------------------------------------------------------

EffectContainerOpenGL* ProjectedGridOpenGL::GetContextFX(void* context, const Camera* camera) {
    Stream* stream = StreamFor(context);
    if (!stream || !containers) return nullptr;
    // Programs that failed to build are reported by the container and not kept: a
    // program 0 would draw the raw grid (legacy) or fail (core).
    bool created = false;
    return containers->GetEffectContainerOrCreateAndSetPointer(stream, camera, created);
}

void ProjectedGridOpenGL::GetContextFXs(std::vector<EffectContainerOpenGL*>& out) const {
    out.clear();
    if (!containers) return;
    std::vector<ContainerMap::Key> keys;
    containers->GetKeys(keys);
    for (const ContainerMap::Key& key : keys)
        if (EffectContainerOpenGL* c = containers->Find(key.first, key.second)) out.push_back(c);
}

bool ProjectedGridOpenGL::Initialize(void* context, const Camera* camera) {
    EffectContainerOpenGL* container = GetContextFX(context, camera);
    if (container) {
        if (waterModel) waterModel->Initialize(container);
        if (lightingModel) lightingModel->Initialize(container);
        if (wakeManager) wakeManager->Initialize(container, camera);
    }
    DepthTextureFor(StreamFor(context), camera);
    return true;
}

unsigned ProjectedGridOpenGL::GetShader(void* context, const Camera* camera) {
    EffectContainerOpenGL* container = GetContextFX(context, camera);
    return container ? container->GetProgram() : 0;
}

unsigned ProjectedGridOpenGL::GetPatchShader(void* context, const Camera* camera) {
    EffectContainerOpenGL* container = GetContextFX(context, camera);
    return container ? container->GetProgramPatch() : 0;
}

void ProjectedGridOpenGL::SetPatchMatrix(const Matrix4& m, void* context, const Camera* camera) {
    if (EffectContainerOpenGL* container = GetContextFX(context, camera))
        container->SetPatchMatrix(m);
}

DepthTextureGL* ProjectedGridOpenGL::DepthTextureFor(Stream* stream, const Camera* camera) {
    if (!stream || !depthTextures) return nullptr;
    bool created = false;
    return depthTextures->GetOrCreateForKey(stream, camera, depthTextureSize, created);
}

unsigned ProjectedGridOpenGL::GetDepthTexture(void* context, const Camera* camera) {
    const DepthTextureGL* depth = DepthTextureFor(StreamFor(context), camera);
    return depth && depth->IsValid() ? depth->GetTextureHandle() : 0;
}

bool ProjectedGridOpenGL::ReloadShaders(const std::vector<unsigned>& shaders, bool reloadWakes) {
    userShaders = shaders;
    if (containers) containers->Reload();
    if (waterModel) waterModel->ReloadShaders();
    if (lightingModel) lightingModel->ReloadShaders();
    // The wake manager keeps records per program container; the old containers are gone,
    // so its records must go too, whether or not its own shaders are to be reloaded.
    if (!wakeManager) return true;
    const bool wakesReloaded = wakeManager->ReloadShaders(shaders);
    return reloadWakes ? wakesReloaded : true;
}

// ---- Drawing ---------------------------------------------------------------------------------

bool ProjectedGridOpenGL::PartsAttached() const {
    return waterModel && lightingModel && wakeManager;
}

void ProjectedGridOpenGL::BindGeometry(unsigned vb, unsigned ib, int64_t vbSize, int64_t ibSize,
                                       int location, int components, Stream* s) const {
    const BindlessCapsGL* caps = GetBindlessCaps();
    const int stride = components * 4;
    if (caps && caps->useBindlessVertexBuffers) {
        OpenGLUtils::SetUpBindlessBuffers(vb, vbSize, location, 0, ib, ibSize, true, s);
    } else if (environment->GetRenderer() > OPENGL_LEGACY) {
        OpenGLUtils::Enable_VB_IB_BoundBuffers(vb, ib, true, s);
    } else {
        OpenGLUtils::Enable_VB_IB_BoundBuffers(vb, ib, false, s);
        s->glVertexPointer(components, GL_FLOAT, stride, nullptr);
        return;
    }
    if (location < 0) return;
    s->glVertexAttribPointer(uint32_t(location), components, GL_FLOAT, GL_FALSE, stride, nullptr);
    s->glEnableVertexAttribArray(uint32_t(location));
}

void ProjectedGridOpenGL::SetDrawState(bool depthWrite, bool frontFaceCW, Stream* s) const {
    if (doubleSided)
        s->glDisable(GL_CULL_FACE);
    else
        s->glEnable(GL_CULL_FACE);
    if (frontFaceCW) s->glFrontFace(GL_CW);
    s->glEnable(GL_DEPTH_TEST);
    s->glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    s->glEnable(GL_BLEND);
    s->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (alphaMask) s->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

void ProjectedGridOpenGL::RestoreDrawState(bool frontFaceCW, Stream* s) const {
    if (alphaMask) s->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    s->glDepthMask(GL_TRUE);
    if (frontFaceCW) s->glFrontFace(GL_CCW);
    if (wireframe) s->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

bool ProjectedGridOpenGL::Draw(double time, bool depthWrite, bool aboveWater,
                               bool renderDepthTexture, void* context, const Camera* camera) {
    EffectContainerOpenGL* container = GetContextFX(context, camera);
    if (!container) return false;
    Stream* s = container->GetContext();
    if (SwitchToMesh(camera))
        return DrawMesh(time, depthWrite, aboveWater, renderDepthTexture, container, camera);
    if (!PartsAttached()) return false;

    s->glUseProgram(container->GetProgram());
    if (!container->PrepShaders(aboveWater, camera)) return false;
    if (!wakeManager->PrepShaders(container, camera)) return false;
    if (!waterModel->PrepShaders(time, container)) return false;
    if (!lightingModel->PrepShaders(container)) return false;

    BindGeometry(gridVertexBuffer, gridIndexBuffer, vertexBufferSize(), indexBufferSize(),
                 container->vertexLoc(), 2, s);
    if (wireframe) s->glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    container->Apply();
    SetDrawState(depthWrite, true, s);
    s->glDrawElements(GL_TRIANGLE_STRIP, int32_t(gridIndexCount), GL_UNSIGNED_INT, nullptr);
    if (renderDepthTexture)
        DrawIntoDepthTexture(int32_t(gridIndexCount), false, container, camera);
    RestoreDrawState(true, s);
    OpenGLUtils::Disable_VB_IB(GetBindlessCaps(), environment, s);
    return true;
}

bool ProjectedGridOpenGL::DrawMesh(double time, bool depthWrite, bool aboveWater,
                                   bool renderDepthTexture, EffectContainerOpenGL* container,
                                   const Camera* camera) {
    Stream* s = container->GetContext();
    if (!meshVertexBuffer) return false;
    BindGeometry(meshVertexBuffer, meshIndexBuffer, vertexBufferSizeMesh(), indexBufferSizeMesh(),
                 container->vertexLocPatch(), 4, s);
    const Matrix4 m = GetMeshMatrix(camera);
    const bool ready = SetPatchShader(time, 16, 0, false, m, aboveWater, false, renderDepthTexture,
                                      s, camera);
    if (ready) {
        if (wireframe) s->glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        SetDrawState(depthWrite, false, s);
        s->glDrawElements(GL_TRIANGLE_STRIP, int32_t(meshIndexCount), GL_UNSIGNED_INT, nullptr);
        if (renderDepthTexture)
            DrawIntoDepthTexture(int32_t(meshIndexCount), true, container, camera);
        RestoreDrawState(false, s);
    }
    UnsetPatchShader(false, renderDepthTexture, s, camera);
    OpenGLUtils::Disable_VB_IB(GetBindlessCaps(), environment, s);
    return ready;
}

void ProjectedGridOpenGL::DrawIntoDepthTexture(int32_t indexCount, bool patch,
                                               EffectContainerOpenGL* container,
                                               const Camera* camera) {
    Stream* s = container->GetContext();
    const DepthTextureGL* depth = DepthTextureFor(s, camera);
    if (!depth || !depth->IsValid() || !depth->Bind(false)) return;
    if (patch)
        container->SetPatchShaderDepthOnly();
    else
        container->SetShaderDepthOnly();
    s->glDrawElements(GL_TRIANGLE_STRIP, indexCount, GL_UNSIGNED_INT, nullptr);
    depth->Unbind();
}

bool ProjectedGridOpenGL::SetPatchShader(double time, int vertexStride, int positionOffset,
                                         bool doublePrecision, const Matrix4& modelMatrix,
                                         bool aboveWater, bool decalPass, bool hasDecals,
                                         void* context, const Camera* camera) {
    patchPass = PatchPass();
    if (decalPass && !hasDecals) return false;
    if (!environment) return false;
    EffectContainerOpenGL* container = GetContextFX(context, camera);
    if (!container) return false;
    Stream* s = container->GetContext();

    s->glUseProgram(container->GetProgramPatch());
    patchPass.programBound = true;
    if (!PartsAttached()) return false;
    if (!wakeManager->PrepPatchShader(container, camera)) return false;
    if (!waterModel->PrepPatchShader(time, container)) return false;
    if (!lightingModel->PrepPatchShader(container)) return false;

    // The legacy renderer draws with the application's own vertex pointer.
    const int location = container->vertexLocPatch();
    if (environment->GetRenderer() > OPENGL_LEGACY && location >= 0) {
        s->glVertexAttribPointer(uint32_t(location), 3, doublePrecision ? GL_DOUBLE : GL_FLOAT,
                                 GL_FALSE, vertexStride,
                                 reinterpret_cast<const void*>(intptr_t(positionOffset)));
        s->glEnableVertexAttribArray(uint32_t(location));
        patchPass.enabledAttribute = location;
    }
    s->glEnable(GL_BLEND);
    s->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    container->PrepPatchShader(modelMatrix, aboveWater, camera);

    if (decalPass) {
        const DepthTextureGL* depth = DepthTextureFor(s, camera);
        if (!depth || !depth->IsValid() || !depth->Bind(true)) return false;
        patchPass.depthBound = depth;
        container->SetPatchShaderDepthOnly();
    }
    return container->Apply();
}

bool ProjectedGridOpenGL::UnsetPatchShader(bool, bool, void* context, const Camera*) {
    Stream* s = StreamFor(context);
    if (s) {
        if (patchPass.enabledAttribute >= 0)
            s->glDisableVertexAttribArray(uint32_t(patchPass.enabledAttribute));
        if (patchPass.programBound) s->glUseProgram(0);
        if (patchPass.depthBound) patchPass.depthBound->Unbind();
    }
    patchPass = PatchPass();
    return true;
}

// ---- Application state -------------------------------------------------------------------

bool ProjectedGridOpenGL::PushAllState(void* context) {
    Stream* stream = StreamFor(context);
    if (!stream || !savedState) return false;
    savedState->Push(stream);
    if (environment->GetRenderer() == OPENGL_LEGACY) {
        // The fixed-function state the legacy reset changes is not in the saved list.
        stream->glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        stream->glPushAttrib(GL_ALL_ATTRIB_BITS);
    }
    return true;
}

bool ProjectedGridOpenGL::PopAllState(void* context) {
    Stream* stream = StreamFor(context);
    if (!stream || !savedState) return false;
    if (environment->GetRenderer() == OPENGL_LEGACY) {
        stream->glPopAttrib();
        stream->glPopClientAttrib();
    }
    savedState->Pop(stream);
    return true;
}

bool ProjectedGridOpenGL::SetDefaultState(void* context) {
    Stream* s = StreamFor(context);
    if (!s) return false;
    const BindlessCapsGL* caps = GetBindlessCaps();
    const bool multisample = caps && caps->hasMultisample;

    if (setDefaultState && environment->GetRenderer() == OPENGL_LEGACY) {
        const uint32_t off[] = {GL_ALPHA_TEST, GL_AUTO_NORMAL, GL_BLEND, GL_COLOR_MATERIAL};
        for (uint32_t cap : off) s->glDisable(cap);
        s->glEnable(GL_CULL_FACE);
        s->glEnable(GL_DEPTH_TEST);
        const uint32_t off2[] = {GL_DITHER, GL_FOG, GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3,
                                 GL_LIGHTING};
        for (uint32_t cap : off2) s->glDisable(cap);
        s->glEnable(GL_LINE_SMOOTH);
        const uint32_t off3[] = {GL_LINE_STIPPLE,         GL_COLOR_LOGIC_OP,
                                 GL_INDEX_LOGIC_OP,       GL_NORMALIZE,
                                 GL_POINT_SMOOTH,         GL_POLYGON_OFFSET_LINE,
                                 GL_POLYGON_OFFSET_FILL,  GL_POLYGON_OFFSET_POINT,
                                 GL_POLYGON_SMOOTH,       GL_POLYGON_STIPPLE,
                                 GL_SCISSOR_TEST};
        for (uint32_t cap : off3) s->glDisable(cap);
        const int clipPlanes = caps ? caps->maxClipPlanes : 0;
        for (int i = 0; i < clipPlanes; ++i) s->glDisable(uint32_t(GL_CLIP_PLANE0 + i));
        s->glFrontFace(GL_CCW);
        if (multisample) s->glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        s->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        s->glBindBuffer(GL_ARRAY_BUFFER, 0);
        const int units = caps ? caps->maxTextureUnits : 0;
        const uint32_t perUnit[] = {GL_TEXTURE_RECTANGLE, GL_TEXTURE_1D,  GL_TEXTURE_2D,
                                    GL_TEXTURE_3D,        GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
                                    GL_TEXTURE_GEN_R,     GL_TEXTURE_GEN_Q};
        for (int u = 0; u < units; ++u) {
            s->glActiveTexture(uint32_t(GL_TEXTURE0 + u));
            for (uint32_t cap : perUnit) s->glDisable(cap);
        }
        s->glActiveTexture(GL_TEXTURE0);
        s->glClientActiveTexture(GL_TEXTURE0);
        const uint32_t arrays[] = {GL_NORMAL_ARRAY, GL_FOG_COORD_ARRAY, GL_INDEX_ARRAY,
                                   GL_EDGE_FLAG_ARRAY, GL_SECONDARY_COLOR_ARRAY};
        for (uint32_t a : arrays) s->glDisableClientState(a);
        if (caps && caps->hasUnifiedMemory) s->glDisableClientState(GL_VERTEX_ATTRIB_ARRAY_UNIFIED_NV);
        return true;
    }

    if (Zelmar::glBindVertexArray) s->glBindVertexArray(0);
    s->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    s->glBindBuffer(GL_ARRAY_BUFFER, 0);
    s->glDisable(GL_BLEND);
    s->glEnable(GL_CULL_FACE);
    s->glEnable(GL_DEPTH_TEST);
    const uint32_t off[] = {GL_DITHER,             GL_COLOR_LOGIC_OP,      GL_POLYGON_OFFSET_LINE,
                            GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_POINT, GL_POLYGON_SMOOTH,
                            GL_SCISSOR_TEST};
    for (uint32_t cap : off) s->glDisable(cap);
    if (multisample) s->glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    return true;
}

} // namespace Zelmar
