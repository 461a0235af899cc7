#include "OpenGLUniforms.h"

#include <cstring>

#include "Matrix3.h"
#include "Matrix4.h"
#include "OpenGLStream.h"

namespace Zelmar {

void OpenGLUniforms::ToFloats(const Matrix4& m, float out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(m.Data()[i]);
}

void OpenGLUniforms::ToFloats(const Matrix3& m, float out[9]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = static_cast<float>(m.elem[r][c]);
}

namespace {

template <class T, size_t N>
void Stage(unsigned char* staging, int location, const T (&values)[N]) {
    std::memcpy(staging + location, values, sizeof values);
}

} // namespace

void OpenGLUniforms::SetUniformFloat(const Environment*, unsigned int program, int location,
                                     float v, unsigned char* staging, bool programUniform,
                                     Stream* stream) {
    if (location == -1) return;
    if (staging) return Stage(staging, location, {v});
    if (programUniform) stream->glProgramUniform1f(program, location, v);
    else stream->glUniform1f(location, v);
}

void OpenGLUniforms::SetUniformDouble(const Environment*, unsigned int program, int location,
                                      double v, unsigned char* staging, bool programUniform,
                                      Stream* stream) {
    if (location == -1) return;
    if (staging) return Stage(staging, location, {v});
    if (programUniform) stream->glProgramUniform1d(program, location, v);
    else stream->glUniform1d(location, v);
}

void OpenGLUniforms::SetUniformInt(const Environment*, unsigned int program, int location, int v,
                                   unsigned char* staging, bool programUniform, Stream* stream) {
    if (location == -1) return;
    if (staging) return Stage(staging, location, {v});
    if (programUniform) stream->glProgramUniform1i(program, location, v);
    else stream->glUniform1i(location, v);
}

void OpenGLUniforms::SetUniformUnsignedInt64(const Environment*, unsigned int program,
                                             int location, uint64_t v, unsigned char* staging,
                                             bool programUniform, Stream* stream) {
    if (location == -1) return;
    if (staging) return Stage(staging, location, {v});
    if (programUniform) stream->glProgramUniformHandleui64ARB(program, location, v);
    else stream->glUniformHandleui64ARB(location, v);
}

void OpenGLUniforms::SetUniformVec2(const Environment*, unsigned int program, int location,
                                    float x, float y, unsigned char* staging,
                                    bool programUniform, Stream* stream) {
    if (location == -1) return;
    if (staging) return Stage(staging, location, {x, y});
    if (programUniform) stream->glProgramUniform2f(program, location, x, y);
    else stream->glUniform2f(location, x, y);
}

void OpenGLUniforms::SetUniformVec2d(const Environment*, unsigned int program, int location,
                                     double x, double y, unsigned char* staging,
                                     bool programUniform, Stream* stream) {
    if (location == -1) return;
    if (staging) return Stage(staging, location, {x, y});
    if (programUniform) stream->glProgramUniform2d(program, location, x, y);
    else stream->glUniform2d(location, x, y);
}

void OpenGLUniforms::SetUniformVec3(const Environment*, unsigned int program, int location,
                                    float x, float y, float z, unsigned char* staging,
                                    bool programUniform, Stream* stream) {
    if (location == -1) return;
    if (staging) return Stage(staging, location, {x, y, z});
    if (programUniform) stream->glProgramUniform3f(program, location, x, y, z);
    else stream->glUniform3f(location, x, y, z);
}

void OpenGLUniforms::SetUniformVec3d(const Environment*, unsigned int program, int location,
                                     double x, double y, double z, unsigned char* staging,
                                     bool programUniform, Stream* stream) {
    if (location == -1) return;
    if (staging) return Stage(staging, location, {x, y, z});
    if (programUniform) stream->glProgramUniform3d(program, location, x, y, z);
    else stream->glUniform3d(location, x, y, z);
}

void OpenGLUniforms::SetUniformVec4(const Environment*, unsigned int program, int location,
                                    float x, float y, float z, float w, unsigned char* staging,
                                    bool programUniform, Stream* stream) {
    if (location == -1) return;
    if (staging) return Stage(staging, location, {x, y, z, w});
    if (programUniform) stream->glProgramUniform4f(program, location, x, y, z, w);
    else stream->glUniform4f(location, x, y, z, w);
}

void OpenGLUniforms::SetUniformVec4d(const Environment*, unsigned int program, int location,
                                     double x, double y, double z, double w,
                                     unsigned char* staging, bool programUniform,
                                     Stream* stream) {
    if (location == -1) return;
    if (staging) return Stage(staging, location, {x, y, z, w});
    if (programUniform) stream->glProgramUniform4d(program, location, x, y, z, w);
    else stream->glUniform4d(location, x, y, z, w);
}

void OpenGLUniforms::SetUniformMat4(const Environment*, unsigned int program, int location,
                                    const float* m, unsigned char* staging, bool programUniform,
                                    Stream* stream) {
    if (location == -1 || !m) return;
    if (staging) {
        std::memcpy(staging + location, m, 16 * sizeof(float));
        return;
    }
    if (programUniform) stream->glProgramUniformMatrix4fv(program, location, 1, 0, m);
    else stream->glUniformMatrix4fv(location, 1, 0, m);
}

void OpenGLUniforms::SetUniformMat3(const Environment*, unsigned int program, int location,
                                    const float* m, unsigned char* staging, bool programUniform,
                                    Stream* stream) {
    if (location == -1 || !m) return;
    if (staging) {
        // std140 pads each column of a mat3 to 16 bytes.
        for (int column = 0; column < 3; ++column)
            std::memcpy(staging + location + 16 * column, m + 3 * column, 3 * sizeof(float));
        return;
    }
    if (programUniform) stream->glProgramUniformMatrix3fv(program, location, 1, 0, m);
    else stream->glUniformMatrix3fv(location, 1, 0, m);
}

void OpenGLUniforms::SetUniformUnsignedInt64TextureAddress(const Environment*,
                                                           unsigned int program, int location,
                                                           unsigned int texture,
                                                           bool programUniform, Stream* stream) {
    if (location == -1) return;
    if (programUniform) stream->glProgramUniformHandleui64ARBFor(program, location, texture);
    else stream->glUniformHandleui64ARBFor(location, texture);
}

} // namespace Zelmar
