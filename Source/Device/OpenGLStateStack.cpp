#include "OpenGLStateStack.h"

#include "OpenGLStream.h"
#include "Utils.h"
#include "ZelmarOpenGL.h"

namespace Zelmar {

const uint32_t OpenGLStateSnapshot::kCapabilities[kCapabilityCount] = {
    GL_BLEND,
    GL_CULL_FACE,
    GL_DEPTH_TEST,
    GL_DITHER,
    GL_COLOR_LOGIC_OP,
    GL_POLYGON_OFFSET_POINT,
    GL_POLYGON_OFFSET_LINE,
    GL_POLYGON_OFFSET_FILL,
    GL_POLYGON_SMOOTH,
    GL_SCISSOR_TEST,
    GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_LINE_SMOOTH,
    GL_PROGRAM_POINT_SIZE,
};

namespace {

int32_t GetInt(GLenum pname) {
    GLint value = 0;
    ::glGetIntegerv(pname, &value);
    return value;
}

int ClampUnits(int units) {
    if (units < 0) return 0;
    return units < OpenGLStateSnapshot::kTextureUnits ? units
                                                      : OpenGLStateSnapshot::kTextureUnits;
}

template <class T, int N>
bool SameArray(const T (&a)[N], const T (&b)[N]) {
    for (int i = 0; i < N; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

} // namespace

OpenGLStateSnapshot OpenGLStateSnapshot::Read(bool uniformBuffers, int textureUnits) {
    OpenGLStateSnapshot s;
    s.program = GetInt(GL_CURRENT_PROGRAM);
    // A program deleted while current lives only until another is bound, which the draw
    // does: it cannot be bound again afterwards, so none is.
    if (s.program != 0 && Zelmar::glGetProgramiv) {
        GLint flagged = GL_FALSE;
        Zelmar::glGetProgramiv(GLuint(s.program), GL_DELETE_STATUS, &flagged);
        if (flagged == GL_TRUE) s.program = 0;
    }
    if (Zelmar::glBindVertexArray) s.vertexArray = GetInt(GL_VERTEX_ARRAY_BINDING);
    s.arrayBuffer = GetInt(GL_ARRAY_BUFFER_BINDING);
    s.elementBuffer = GetInt(GL_ELEMENT_ARRAY_BUFFER_BINDING);
    if (uniformBuffers) {
        s.uniformBuffer = GetInt(GL_UNIFORM_BUFFER_BINDING);
        for (int i = 0; i < kUniformBindings && Zelmar::glGetIntegeri_v; ++i)
            Zelmar::glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, GLuint(i), &s.uniformBindings[i]);
    }
    s.pixelPackBuffer = GetInt(GL_PIXEL_PACK_BUFFER_BINDING);
    s.pixelUnpackBuffer = GetInt(GL_PIXEL_UNPACK_BUFFER_BINDING);

    s.activeTexture = GetInt(GL_ACTIVE_TEXTURE);
    const int units = ClampUnits(textureUnits);
    for (int u = 0; u < units; ++u) {
        ::glActiveTexture(GLenum(GL_TEXTURE0 + u));
        s.texture2D[u] = GetInt(GL_TEXTURE_BINDING_2D);
        s.textureCube[u] = GetInt(GL_TEXTURE_BINDING_CUBE_MAP);
    }
    ::glActiveTexture(GLenum(s.activeTexture));

    s.drawFramebuffer = GetInt(GL_DRAW_FRAMEBUFFER_BINDING);
    s.readFramebuffer = GetInt(GL_READ_FRAMEBUFFER_BINDING);
    ::glGetIntegerv(GL_VIEWPORT, s.viewport);
    for (int i = 0; i < kCapabilityCount; ++i)
        s.enabled[i] = ::glIsEnabled(kCapabilities[i]) ? 1 : 0;
    GLboolean flag = GL_TRUE;
    ::glGetBooleanv(GL_DEPTH_WRITEMASK, &flag);
    s.depthMask = flag ? 1 : 0;
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    ::glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int i = 0; i < 4; ++i) s.colorMask[i] = mask[i] ? 1 : 0;
    s.blend[0] = GetInt(GL_BLEND_SRC_RGB);
    s.blend[1] = GetInt(GL_BLEND_DST_RGB);
    s.blend[2] = GetInt(GL_BLEND_SRC_ALPHA);
    s.blend[3] = GetInt(GL_BLEND_DST_ALPHA);
    // Core contexts keep one mode for both faces; the first value is the front's.
    GLint modes[2] = {GL_FILL, GL_FILL};
    ::glGetIntegerv(GL_POLYGON_MODE, modes);
    s.polygonMode = modes[0];
    s.frontFace = GetInt(GL_FRONT_FACE);
    return s;
}

void OpenGLStateSnapshot::Restore(Stream* stream, bool uniformBuffers, int textureUnits) const {
    if (!stream) return;
    stream->glUseProgram(uint32_t(program));
    if (Zelmar::glBindVertexArray) stream->glBindVertexArray(uint32_t(vertexArray));
    // The element binding belongs to the vertex array just bound; a core context has no
    // vertex array 0 to bind it to.
    if (vertexArray != 0 || elementBuffer != 0)
        stream->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uint32_t(elementBuffer));
    stream->glBindBuffer(GL_ARRAY_BUFFER, uint32_t(arrayBuffer));
    if (uniformBuffers) {
        // Binding a point also sets the generic binding, so the generic one goes last.
        for (int i = 0; i < kUniformBindings; ++i)
            stream->glBindBufferBase(GL_UNIFORM_BUFFER, uint32_t(i), uint32_t(uniformBindings[i]));
        stream->glBindBuffer(GL_UNIFORM_BUFFER, uint32_t(uniformBuffer));
    }
    stream->glBindBuffer(GL_PIXEL_PACK_BUFFER, uint32_t(pixelPackBuffer));
    stream->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, uint32_t(pixelUnpackBuffer));

    const int units = ClampUnits(textureUnits);
    for (int u = 0; u < units; ++u) {
        stream->glActiveTexture(uint32_t(GL_TEXTURE0 + u));
        stream->glBindTexture(GL_TEXTURE_2D, uint32_t(texture2D[u]));
        stream->glBindTexture(GL_TEXTURE_CUBE_MAP, uint32_t(textureCube[u]));
    }
    stream->glActiveTexture(uint32_t(activeTexture));

    stream->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, uint32_t(drawFramebuffer));
    stream->glBindFramebuffer(GL_READ_FRAMEBUFFER, uint32_t(readFramebuffer));
    stream->glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    for (int i = 0; i < kCapabilityCount; ++i) {
        if (enabled[i])
            stream->glEnable(kCapabilities[i]);
        else
            stream->glDisable(kCapabilities[i]);
    }
    stream->glDepthMask(depthMask);
    stream->glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    stream->glBlendFuncSeparate(uint32_t(blend[0]), uint32_t(blend[1]), uint32_t(blend[2]),
                                uint32_t(blend[3]));
    stream->glPolygonMode(GL_FRONT_AND_BACK, uint32_t(polygonMode));
    stream->glFrontFace(uint32_t(frontFace));
}

const char* OpenGLStateSnapshot::FirstDifference(const OpenGLStateSnapshot& o) const {
    if (program != o.program) return "program";
    if (vertexArray != o.vertexArray) return "vertex array";
    if (arrayBuffer != o.arrayBuffer) return "array buffer";
    if (elementBuffer != o.elementBuffer) return "element buffer";
    if (uniformBuffer != o.uniformBuffer) return "uniform buffer";
    if (!SameArray(uniformBindings, o.uniformBindings)) return "uniform buffer binding points";
    if (pixelPackBuffer != o.pixelPackBuffer) return "pixel pack buffer";
    if (pixelUnpackBuffer != o.pixelUnpackBuffer) return "pixel unpack buffer";
    if (activeTexture != o.activeTexture) return "active texture unit";
    if (!SameArray(texture2D, o.texture2D)) return "2-D texture bindings";
    if (!SameArray(textureCube, o.textureCube)) return "cube map bindings";
    if (drawFramebuffer != o.drawFramebuffer) return "draw framebuffer";
    if (readFramebuffer != o.readFramebuffer) return "read framebuffer";
    if (!SameArray(viewport, o.viewport)) return "viewport";
    if (!SameArray(enabled, o.enabled)) return "enabled capabilities";
    if (depthMask != o.depthMask) return "depth mask";
    if (!SameArray(colorMask, o.colorMask)) return "colour mask";
    if (!SameArray(blend, o.blend)) return "blend function";
    if (polygonMode != o.polygonMode) return "polygon mode";
    if (frontFace != o.frontFace) return "front face";
    return nullptr;
}

bool OpenGLStateSnapshot::operator==(const OpenGLStateSnapshot& other) const {
    return FirstDifference(other) == nullptr;
}

OpenGLStateStack::OpenGLStateStack(bool ubo, int units)
    : uniformBuffers(ubo), textureUnits(ClampUnits(units)) {}

bool OpenGLStateStack::Push(Stream* stream) {
    if (depth == kCapacity) {
        Utils::DebugMsg("OpenGL state saved too many times without a restore; not saved.");
        ++overflow;
        return false;
    }
    const bool readable = stream && stream->isImmediate();
    filled[depth] = readable;
    if (readable) saved[depth] = OpenGLStateSnapshot::Read(uniformBuffers, textureUnits);
    ++depth;
    return readable;
}

bool OpenGLStateStack::Pop(Stream* stream) {
    if (overflow > 0) {
        --overflow;  // the matching push saved nothing
        return false;
    }
    if (depth == 0) return false;
    --depth;
    if (!filled[depth]) return false;
    saved[depth].Restore(stream, uniformBuffers, textureUnits);
    return true;
}

} // namespace Zelmar
