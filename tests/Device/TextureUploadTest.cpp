// Uploading decoded TGA images into the bound texture: the texels are those of tightly
// packed rows whatever the caller's unpack state (which is restored), grey images are
// single-channel, and the CPU-mipmapped legacy path reads back exactly.

#include "DeviceTestSupport.h"

#include <cstring>
#include <vector>

#include "Core/TGALoader.h"
#include "Core/TGALoaderUtils.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

// A TGA file: 18-byte header, then the pixels (blue-green-red(-alpha) for colour).
std::vector<unsigned char> Tga(int type, int width, int height, int bits,
                               const std::vector<unsigned char>& pixels) {
    std::vector<unsigned char> file(18 + pixels.size(), 0);
    file[2] = static_cast<unsigned char>(type);
    file[12] = static_cast<unsigned char>(width), file[13] = static_cast<unsigned char>(width >> 8);
    file[14] = static_cast<unsigned char>(height), file[15] = static_cast<unsigned char>(height >> 8);
    file[16] = static_cast<unsigned char>(bits);
    for (size_t i = 0; i < pixels.size(); ++i) file[18 + i] = pixels[i];
    return file;
}

std::vector<unsigned char> Pattern(size_t bytes) {
    std::vector<unsigned char> v(bytes);
    for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<unsigned char>(17 + 13 * i);
    return v;
}

struct UnpackState {
    GLint alignment, rowLength, skipRows, skipPixels, buffer;
    static UnpackState Read() {
        UnpackState s{};
        ::glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.alignment);
        ::glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.rowLength);
        ::glGetIntegerv(GL_UNPACK_SKIP_ROWS, &s.skipRows);
        ::glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &s.skipPixels);
        ::glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.buffer);
        return s;
    }
    bool operator==(const UnpackState& o) const {
        return alignment == o.alignment && rowLength == o.rowLength && skipRows == o.skipRows &&
               skipPixels == o.skipPixels && buffer == o.buffer;
    }
};

// Hides one extension from the context (the legacy path runs without framebuffer objects).
PFNGLGETSTRINGIPROC gRealGetStringi = nullptr;
const GLubyte* APIENTRY WithoutFramebufferObjects(GLenum name, GLuint index) {
    const GLubyte* s = gRealGetStringi(name, index);
    if (name == GL_EXTENSIONS && s &&
        std::strcmp(reinterpret_cast<const char*>(s), "GL_EXT_framebuffer_object") == 0)
        return reinterpret_cast<const GLubyte*>("GL_ZELMAR_hidden");
    return s;
}

class TextureUploadTest : public DeviceTest {
protected:
    void TearDown() override {
        if (context) {
            context->MakeCurrent();
            ::glBindTexture(GL_TEXTURE_2D, 0);
            if (texture) ::glDeleteTextures(1, &texture);
        }
        DeviceTest::TearDown();
    }

    // Decodes the file, uploads it into a new bound texture under a hostile unpack state
    // (alignment 8, row length 7, skips, an unpack buffer bound) and checks that state
    // comes back. Returns LoadTexture's result.
    bool Upload(const std::vector<unsigned char>& file) {
        TGALoader image;
        EXPECT_TRUE(image.Decode(file.data(), file.size()));
        ::glGenTextures(1, &texture);
        ::glBindTexture(GL_TEXTURE_2D, texture);
        ::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        GLuint unpackBuffer = 0;
        Zelmar::glGenBuffers(1, &unpackBuffer);
        Zelmar::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
        Zelmar::glBufferData(GL_PIXEL_UNPACK_BUFFER, 4096, nullptr, GL_STREAM_DRAW);
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        ::glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
        ::glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
        ::glPixelStorei(GL_UNPACK_SKIP_PIXELS, 2);
        const UnpackState before = UnpackState::Read();
        const bool ok = TGALoaderUtils::LoadTexture(image, env.get());
        EXPECT_TRUE(UnpackState::Read() == before) << "the caller's unpack state was not restored";
        EXPECT_EQ(TakeGLError(), 0u);
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        ::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        ::glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        ::glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        Zelmar::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        Zelmar::glDeleteBuffers(1, &unpackBuffer);
        return ok;
    }

    std::vector<unsigned char> Texels(GLenum format, int channels, int level = 0) {
        GLint w = 0, h = 0;
        ::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        ::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        std::vector<unsigned char> out(size_t(w) * h * channels);
        ::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        ::glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, out.data());
        ::glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return out;
    }

    // What the driver stores for tightly packed pixels in that internal format (the
    // library asks for generic compressed formats, which llvmpipe compresses lossily).
    std::vector<unsigned char> Reference(GLenum internalFormat, GLenum format, int channels, int width,
                                         int height, const std::vector<unsigned char>& pixels) {
        GLuint reference = 0;
        ::glGenTextures(1, &reference);
        ::glBindTexture(GL_TEXTURE_2D, reference);
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        ::glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, format,
                       GL_UNSIGNED_BYTE, pixels.data());
        ::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        std::vector<unsigned char> texels = Texels(format, channels);
        ::glDeleteTextures(1, &reference);
        ::glBindTexture(GL_TEXTURE_2D, texture);
        return texels;
    }

    static std::vector<unsigned char> SwapRedBlue(std::vector<unsigned char> v, int channels) {
        for (size_t i = 0; i + 2 < v.size(); i += channels) std::swap(v[i], v[i + 2]);
        return v;
    }

    GLuint texture = 0;
};

TEST_F(TextureUploadTest, ColourImagesUploadExactlyWithMipmapsOnEveryRenderer) {
    struct Case {
        int width, height, bits;
        GLenum internalFormat, format;
    };
    const Case cases[] = {{3, 2, 24, GL_COMPRESSED_RGB, GL_RGB},
                          {5, 3, 24, GL_COMPRESSED_RGB, GL_RGB},
                          {3, 2, 32, GL_COMPRESSED_RGBA, GL_RGBA}};
    for (Renderer r : {OPENGL_LEGACY, OPENGL_CORE_1, OPENGL_BINDLESS}) {
        ASSERT_NO_FATAL_FAILURE(Open(r));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "renderer " << r << ", " << c.width << "x" << c.height
                                            << "x" << c.bits);
            const int channels = c.bits / 8;
            const std::vector<unsigned char> file_pixels = Pattern(size_t(c.width) * c.height * channels);
            ASSERT_TRUE(Upload(Tga(2, c.width, c.height, c.bits, file_pixels)));
            const std::vector<unsigned char> rgb = SwapRedBlue(file_pixels, channels);
            EXPECT_EQ(Texels(c.format, channels),
                      Reference(c.internalFormat, c.format, channels, c.width, c.height, rgb));
            GLint levelOneWidth = 0;
            ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelOneWidth);
            EXPECT_EQ(levelOneWidth, c.width / 2);
            ::glDeleteTextures(1, &texture);
            texture = 0;
        }
    }
}

TEST_F(TextureUploadTest, GreyImagesBecomeSingleChannelTextures) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_2));
    const std::vector<unsigned char> grey = Pattern(5 * 3);
    ASSERT_TRUE(Upload(Tga(3, 5, 3, 8, grey)));
    GLint red = 0, green = 0;
    ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &red);
    ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_GREEN_SIZE, &green);
    EXPECT_GT(red, 0);
    EXPECT_EQ(green, 0);
    EXPECT_EQ(Texels(GL_RED, 1), Reference(GL_COMPRESSED_RED, GL_RED, 1, 5, 3, grey));
}

TEST_F(TextureUploadTest, TheLegacyPathBuildsMipmapsOnTheCpu) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_LEGACY));
    gRealGetStringi = Zelmar::glGetStringi;
    ScopedEntryPoint<PFNGLGETSTRINGIPROC> hide(Zelmar::glGetStringi, &WithoutFramebufferObjects);
    ASSERT_FALSE(OpenGLExtensionManager::HasExtension("GL_EXT_framebuffer_object"));

    // 2 x 2 RGB: rows of 6 bytes, which a 4-byte alignment would skew.
    const std::vector<unsigned char> rgb = Pattern(2 * 2 * 3);
    ASSERT_TRUE(Upload(Tga(2, 2, 2, 24, rgb)));
    EXPECT_EQ(Texels(GL_RGB, 3), SwapRedBlue(rgb, 3));
    GLint levelOneWidth = 0;
    ::glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelOneWidth);
    EXPECT_EQ(levelOneWidth, 1);
    ::glDeleteTextures(1, &texture);
    texture = 0;

    const std::vector<unsigned char> grey = Pattern(4 * 2);
    ASSERT_TRUE(Upload(Tga(3, 4, 2, 8, grey)));
    EXPECT_EQ(Texels(GL_LUMINANCE, 1), grey);
}

TEST_F(TextureUploadTest, ALoaderWithoutAnImageIsRefused) {
    ASSERT_NO_FATAL_FAILURE(Open(OPENGL_CORE_1));
    TGALoader empty;
    MessageCapture messages;
    EXPECT_FALSE(TGALoaderUtils::LoadTexture(empty, env.get()));
    EXPECT_EQ(messages.Get().size(), 1u);
    EXPECT_EQ(TakeGLError(), 0u);
}

} // namespace
} // namespace ZelmarTest
