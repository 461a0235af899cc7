#include "TextureOutputGL.h"

// libOpenGL exports the whole core API, so no entry point is looked up at run time.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace ZelmarOpenCL {

namespace {

// The application's binding and unpack state around our uploads: a bound unpack buffer
// would turn the data pointer into an offset, and a row length or skip would misread it.
class SavedUnpackState {
public:
    SavedUnpackState() {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        for (int i = 0; i < kCount; ++i) glGetIntegerv(kNames[i], &values[i]);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
        if (unpackBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    }
    ~SavedUnpackState() {
        for (int i = 0; i < kCount; ++i) glPixelStorei(kNames[i], values[i]);
        if (unpackBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(unpackBuffer));
        glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    }
    SavedUnpackState(const SavedUnpackState&) = delete;
    SavedUnpackState& operator=(const SavedUnpackState&) = delete;

private:
    static constexpr int kCount = 5;
    static constexpr GLenum kNames[kCount] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH,
                                              GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,
                                              GL_UNPACK_SWAP_BYTES};
    GLint texture = 0;
    GLint unpackBuffer = 0;
    GLint values[kCount] = {};
};

// Level 0's width and height; 0, 0 for a name that is no texture.
void LevelZero(GLuint texture, GLint& w, GLint& h) {
    w = h = 0;
    if (texture == 0 || !glIsTexture(texture)) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
}

} // namespace

bool TextureOutputGL::Set(unsigned int displacement, unsigned int slopeFoam, size_t cells) {
    SavedUnpackState saved;
    GLint w = 0, h = 0, w2 = 0, h2 = 0;
    LevelZero(displacement, w, h);
    LevelZero(slopeFoam, w2, h2);
    if (w <= 0 || h <= 0 || w != w2 || h != h2 || size_t(w) * size_t(h) != cells) return false;
    displacementTexture = displacement;
    slopeFoamTexture = slopeFoam;
    width = size_t(w);
    height = size_t(h);
    return true;
}

void TextureOutputGL::Upload(const float* displacement, const float* slopeFoam) const {
    if (!IsSet()) return;
    SavedUnpackState saved;
    glBindTexture(GL_TEXTURE_2D, displacementTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGB, GL_FLOAT,
                    displacement);
    glBindTexture(GL_TEXTURE_2D, slopeFoamTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_FLOAT,
                    slopeFoam);
}

} // namespace ZelmarOpenCL
