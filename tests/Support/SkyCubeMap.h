#pragma once
// A small sky cube map for the drawing tests, made on the current context: pale at the
// horizon, deeper blue overhead and dark below, about the given up vector, as an
// application hands its sky to Environment::SetEnvironmentMap.

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Vector3.h"

namespace ZelmarTest {

/// The cube map's GL name; the caller deletes it. Leaves the cube-map binding at 0.
inline GLuint MakeSkyCubeMap(const Zelmar::Vector3& up, int size = 16) {
    GLuint cube = 0;
    glGenTextures(1, &cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    std::vector<unsigned char> texels(static_cast<size_t>(size * size * 4));
    for (int face = 0; face < 6; ++face) {
        for (int j = 0; j < size; ++j) {
            for (int i = 0; i < size; ++i) {
                // Face coordinates as GL lays out the cube faces.
                const double s = 2.0 * (i + 0.5) / size - 1.0, t = 2.0 * (j + 0.5) / size - 1.0;
                Zelmar::Vector3 d;
                switch (face) {
                case 0: d = Zelmar::Vector3(1, -t, -s); break;
                case 1: d = Zelmar::Vector3(-1, -t, s); break;
                case 2: d = Zelmar::Vector3(s, 1, t); break;
                case 3: d = Zelmar::Vector3(s, -1, -t); break;
                case 4: d = Zelmar::Vector3(s, -t, 1); break;
                default: d = Zelmar::Vector3(-s, -t, -1); break;
                }
                d.Normalize();
                const double h = d.Dot(up);
                double r, g, b;
                if (h >= 0) {
                    const double k = std::pow(h, 0.5);
                    r = 0.78 + (0.25 - 0.78) * k;
                    g = 0.84 + (0.45 - 0.84) * k;
                    b = 0.92 + (0.85 - 0.92) * k;
                } else {
                    r = 0.30, g = 0.34, b = 0.38;
                }
                unsigned char* p = &texels[static_cast<size_t>((j * size + i) * 4)];
                p[0] = static_cast<unsigned char>(std::clamp(r, 0.0, 1.0) * 255);
                p[1] = static_cast<unsigned char>(std::clamp(g, 0.0, 1.0) * 255);
                p[2] = static_cast<unsigned char>(std::clamp(b, 0.0, 1.0) * 255);
                p[3] = 255;
            }
        }
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 0, GL_RGBA8,
                     size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return cube;
}

} // namespace ZelmarTest
