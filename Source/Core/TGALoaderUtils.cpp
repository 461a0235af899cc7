#include "TGALoaderUtils.h"

#include <GL/glu.h>

#include <cstdio>

#include "Core/TGALoader.h"
#include "Core/ZelmarCommon.h"
#include "Device/ZelmarOpenGL.h"
#include "Environment.h"
#include "Utils.h"

namespace Zelmar {

namespace {

// The caller's pixel-unpack state, replaced for the upload by tightly packed rows read
// from client memory: TGA rows have no padding, so a 4-byte alignment would skew (and
// over-read) RGB images whose width is not a multiple of four.
class TightUnpackState {
public:
    TightUnpackState() {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
        glGetIntegerv(GL_UNPACK_SKIP_ROWS, &skipRows);
        glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &skipPixels);
        if (glBindBuffer) {
            // A bound unpack buffer would turn the pixel pointer into an offset into it.
            DrainGLErrors();
            glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
            hasUnpackBuffer = DrainGLErrors() == GL_NO_ERROR;
            if (hasUnpackBuffer && unpackBuffer) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    }
    ~TightUnpackState() {
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, skipRows);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, skipPixels);
        if (hasUnpackBuffer && unpackBuffer)
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    }
    TightUnpackState(const TightUnpackState&) = delete;
    TightUnpackState& operator=(const TightUnpackState&) = delete;

private:
    GLint alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0, unpackBuffer = 0;
    bool hasUnpackBuffer = false;
};

} // namespace

bool TGALoaderUtils::LoadTexture(TGALoader& image, const Environment* environment) {
    const unsigned char* pixels = image.GetPixels();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const int channels = image.GetBitsPerPixel() / 8;
    const bool depthKnown = image.GetBitsPerPixel() % 8 == 0 &&
                            (channels == 1 || channels == 3 || channels == 4);
    if (!pixels || width <= 0 || height <= 0 || !depthKnown ||
        image.GetPixelBytes() < static_cast<size_t>(width) * height * channels) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "TGALoaderUtils::LoadTexture: no %dx%d image of 8, 24 or 32 bits per "
                      "pixel to upload.",
                      width, height);
        Utils::DebugMsg(message);
        return false;
    }

    GLenum format = GL_RGBA, internalFormat = GL_COMPRESSED_RGBA;
    GLint legacyComponents = GL_RGBA;
    if (channels == 3) {
        format = GL_RGB;
        internalFormat = GL_COMPRESSED_RGB;
        legacyComponents = GL_RGB;
    } else if (channels == 1) {
        format = GL_RED;
        internalFormat = GL_COMPRESSED_RED;
        legacyComponents = GL_LUMINANCE;
    }

    const bool gpuMipmaps = OpenGLExtensionManager::HasExtension("GL_EXT_framebuffer_object") ||
                            (environment && environment->GetRenderer() > OPENGL_LEGACY);
    {
        TightUnpackState unpack;
        if (gpuMipmaps) {
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0,
                         format, GL_UNSIGNED_BYTE, pixels);
            if (glGenerateMipmap) glGenerateMipmap(GL_TEXTURE_2D);
        } else {
            const GLenum legacyFormat = channels == 1 ? GL_LUMINANCE : format;
            gluBuild2DMipmaps(GL_TEXTURE_2D, legacyComponents, width, height, legacyFormat,
                              GL_UNSIGNED_BYTE, pixels);
        }
    }
    return Utils::PrintGLErrors(__FILE__, __LINE__, nullptr);
}

} // namespace Zelmar
