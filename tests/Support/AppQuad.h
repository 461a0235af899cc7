#pragma once
// The application's own square of water, drawn with the ocean's patch program as an
// application draws its patch: its buffers bound, then SetPatchShader, the draw and
// UnsetPatchShader. Made on the current context (float positions, world units); delete it
// with that context current.

#include <GL/gl.h>

#include "Device/ZelmarOpenGL.h"
#include "Ocean.h"
#include "Vector3.h"

namespace ZelmarTest {

class AppQuad {
public:
    AppQuad(const Zelmar::Vector3& centre, const Zelmar::Vector3& right,
            const Zelmar::Vector3& forward, double half) {
        const Zelmar::Vector3 corners[4] = {centre - right * half - forward * half,
                                            centre + right * half - forward * half,
                                            centre + right * half + forward * half,
                                            centre - right * half + forward * half};
        for (int i = 0; i < 4; ++i) {
            vertices[i * 3] = float(corners[i].x);
            vertices[i * 3 + 1] = float(corners[i].y);
            vertices[i * 3 + 2] = float(corners[i].z);
        }
        Zelmar::glGenBuffers(1, &buffer);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, buffer);
        Zelmar::glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
        Zelmar::glGenVertexArrays(1, &vao);
    }
    ~AppQuad() {
        Zelmar::glDeleteBuffers(1, &buffer);
        Zelmar::glDeleteVertexArrays(1, &vao);
    }
    AppQuad(const AppQuad&) = delete;
    AppQuad& operator=(const AppQuad&) = delete;

    /// One pass over the quad: the colour pass, or the decal pass (drawn only when
    /// SetPatchShader says decals touch it). Returns SetPatchShader's result.
    bool Draw(Zelmar::Ocean& ocean, Zelmar::Renderer renderer, double time,
              bool decalPass = false) {
        Zelmar::glBindVertexArray(vao);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, buffer);
        if (renderer == Zelmar::OPENGL_LEGACY) {
            glVertexPointer(3, GL_FLOAT, 12, nullptr);
            glEnableClientState(GL_VERTEX_ARRAY);
        }
        const bool ready = ocean.SetPatchShader(time, 12, 0, false, nullptr, decalPass);
        if (ready) glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        ocean.UnsetPatchShader(time, nullptr, decalPass);
        if (renderer == Zelmar::OPENGL_LEGACY) glDisableClientState(GL_VERTEX_ARRAY);
        Zelmar::glBindBuffer(GL_ARRAY_BUFFER, 0);
        Zelmar::glBindVertexArray(0);
        return ready;
    }

private:
    float vertices[12];
    GLuint buffer = 0, vao = 0;
};

} // namespace ZelmarTest
