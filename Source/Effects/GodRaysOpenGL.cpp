#include "Effects/GodRaysOpenGL.h"

#include "Core/Configuration.h"
#include "Device/BindlessCapsGL.h"
#include "Device/OpenGLDevice.h"
#include "Device/OpenGLStream.h"
#include "Device/OpenGLUtils.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"

namespace Zelmar {

GodRaysOpenGL::GodRaysOpenGL(const Environment* env) : GodRays(env), containers(this) {}

GodRaysOpenGL::~GodRaysOpenGL() {
    containers.Clear();
    DeleteMesh();
}

void GodRaysOpenGL::BuildLattice(int n, float effectDepth, std::vector<float>& vertices,
                                 std::vector<uint32_t>& indices) {
    const float c = (n - 1) * 0.5f;
    const uint32_t layer = static_cast<uint32_t>(n) * static_cast<uint32_t>(n);
    vertices.assign(static_cast<size_t>(layer) * 2 * 4, 0.0f);
    for (int depthLayer = 0; depthLayer < 2; ++depthLayer) {
        size_t v = static_cast<size_t>(depthLayer) * layer * 4;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                vertices[v++] = -c + static_cast<float>(i);
                vertices[v++] = 0.0f;
                vertices[v++] = -c + static_cast<float>(j);
                vertices[v++] = depthLayer ? effectDepth : 0.0f;
            }
        }
    }
    indices.clear();
    indices.reserve(static_cast<size_t>(12) * n * (n - 1) + static_cast<size_t>(6) * (n - 1) * (n - 1));
    const uint32_t un = static_cast<uint32_t>(n);
    // Sheets along z, then along x, then the top cells, two triangles a quad.
    for (uint32_t i = 0; i < un; ++i)
        for (uint32_t j = 0; j + 1 < un; ++j) {
            const uint32_t k = i * un + j;
            indices.insert(indices.end(), {k, layer + k, k + 1, layer + k, layer + k + 1, k + 1});
        }
    for (uint32_t j = 0; j < un; ++j)
        for (uint32_t i = 0; i + 1 < un; ++i) {
            const uint32_t k = i * un + j;
            indices.insert(indices.end(), {k, k + un, layer + un + k, k, layer + un + k, layer + k});
        }
    for (uint32_t j = 0; j + 1 < un; ++j)
        for (uint32_t i = 0; i + 1 < un; ++i) {
            const uint32_t k = i * un + j;
            indices.insert(indices.end(), {k, k + 1, k + un, k + 1, k + un + 1, k + un});
        }
}

bool GodRaysOpenGL::SetupMesh(const GodRayDrawParams& params) {
    DeleteMesh();
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    BuildLattice(params.meshDimension, params.effectDepth, vertices, indices);
    DrainGLErrors();
    const BindlessCapsGL* caps = environment ? environment->GetBindlessCaps() : nullptr;
    const bool bindless = caps && caps->useBindlessVertexBuffers;
    vertexBufferSize = static_cast<int64_t>(vertices.size() * sizeof(float));
    indexBufferSize = static_cast<int64_t>(indices.size() * sizeof(uint32_t));
    indexCount = static_cast<int>(indices.size());
    vertexBuffer = OpenGLUtils::CreateBuffer(GL_ARRAY_BUFFER, vertexBufferSize, GL_STATIC_DRAW,
                                             vertices.data(), bindless);
    // An empty lattice (one position a side) has no indices; GL refuses no data of size 0.
    indexBuffer = OpenGLUtils::CreateBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferSize,
                                            GL_STATIC_DRAW, indices.empty() ? nullptr : indices.data(),
                                            bindless);
    bool nameObjects = false;
    Configuration::GetBoolValue("enable-renderer-object-names", nameObjects);
    if (nameObjects) {
        OpenGLUtils::SetObjectLabel(GL_BUFFER, vertexBuffer, "GodRaysOpenGL::Vertex Buffer");
        OpenGLUtils::SetObjectLabel(GL_BUFFER, indexBuffer, "GodRaysOpenGL::Index Buffer");
    }
    return vertexBuffer != 0 && indexBuffer != 0 && CheckGLErrors("GodRaysOpenGL");
}

void GodRaysOpenGL::DeleteMesh() {
    if (!environment) return;
    const OpenGLDevice* device = environment->GetOpenGLDevice();
    OpenGLUtils::DeleteBuffer(vertexBuffer, GL_ARRAY_BUFFER, device);
    OpenGLUtils::DeleteBuffer(indexBuffer, GL_ELEMENT_ARRAY_BUFFER, device);
}

GodRaysFXContainerGL* GodRaysOpenGL::Container(void* context, const Camera* camera) {
    if (!environment) return nullptr;
    ScopedOpenGLDevice device(environment, context);
    bool created = false;
    return containers.GetEffectContainerOrCreateAndSetPointer(device.GetContext(), camera,
                                                              created);
}

unsigned int GodRaysOpenGL::GetShader(void* context, const Camera* camera) {
    GodRaysFXContainerGL* container = Container(context, camera);
    return container ? container->GetShader() : 0;
}

void GodRaysOpenGL::Initialize(void* context, const Camera* camera) { Container(context, camera); }

bool GodRaysOpenGL::ReloadShaders() {
    containers.Reload();
    return true;
}

bool GodRaysOpenGL::DrawMesh(const GodRayDrawParams& params, void* context, const Camera* camera) {
    if (!environment || !vertexBuffer) return false;
    ScopedOpenGLDevice device(environment, context);
    Stream* stream = device.GetContext();
    if (!stream) return false;
    bool created = false;
    GodRaysFXContainerGL* container =
        containers.GetEffectContainerOrCreateAndSetPointer(stream, camera, created);
    // No program (its shaders failed): the rays are left out of this frame.
    if (!container || !container->Apply(params, camera)) return false;

    const BindlessCapsGL* caps = environment->GetBindlessCaps();
    const bool bindless = caps && caps->useBindlessVertexBuffers;
    const bool attributes = environment->GetRenderer() != OPENGL_LEGACY;
    const int location = container->GetPositionLoc();
    if (bindless) {
        OpenGLUtils::SetUpBindlessBuffers(vertexBuffer, vertexBufferSize, location, 0, indexBuffer,
                                          indexBufferSize, true, stream);
    } else {
        OpenGLUtils::Enable_VB_IB_BoundBuffers(vertexBuffer, indexBuffer, attributes, stream);
    }
    const bool attribute = (bindless || attributes) && location >= 0;
    if (attribute) {
        stream->glVertexAttribPointer(static_cast<uint32_t>(location), 4, GL_FLOAT, 0, 0, nullptr);
        stream->glEnableVertexAttribArray(static_cast<uint32_t>(location));
    } else if (!bindless && !attributes) {
        stream->glVertexPointer(4, GL_FLOAT, 0, nullptr);
    }

    stream->glDepthMask(0);
    stream->glDisable(GL_CULL_FACE);
    stream->glDisable(GL_DEPTH_TEST);
    stream->glEnable(GL_BLEND);
    stream->glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    stream->glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    stream->glDepthMask(1);

    container->UnApply();
    if (attribute) stream->glDisableVertexAttribArray(static_cast<uint32_t>(location));
    if (bindless)
        OpenGLUtils::Disable_VB_IB_BindlessBuffers(stream);
    else
        OpenGLUtils::Disable_VB_IB_BoundBuffers(attributes, stream);
    return true;
}

} // namespace Zelmar
