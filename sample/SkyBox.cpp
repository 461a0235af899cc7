#include "SkyBox.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "TGALoader.h"

namespace {

const float vertices[] = {
    1, 1, -1, -1, 1, -1, -1, -1, -1, 1, -1, -1,
    1, 1, 1,  -1, 1, 1,  -1, -1, 1,  1, -1, 1,
};
const unsigned short indices[] = {
    0, 1, 3, 1, 2, 3, 0, 4, 1, 1, 4, 5, 5, 4, 7, 5, 7, 6,
    1, 5, 6, 1, 6, 2, 0, 3, 7, 0, 7, 4, 2, 6, 7, 2, 7, 3,
};

// The corner is a direction (w = 0), so the camera's translation has no effect, and z = w
// puts the sky on the far plane.
const char* vertexShaderSource =
    "uniform mat4 viewProj; \n"
    "varying vec3 texcoord; \n"
    "void main() \n"
    "{ \n"
    "   vec4 pos = vec4(gl_Vertex.x, gl_Vertex.y, gl_Vertex.z, 0.0); \n"
    "   gl_Position = (viewProj * pos).xyww; \n"
    "   texcoord = gl_Vertex.xyz; \n"
    "} \n";
const char* fragShaderSource =
    "uniform samplerCube cubeMap; \n"
    "varying vec3 texcoord;\n"
    "void main() \n"
    "{ \n"
    "   gl_FragColor = textureCube(cubeMap, texcoord); \n"
    "} \n";

const GLenum kFaceTargets[6] = {
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
    GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
};

void PrintLog(const std::vector<char>& log) {
    if (!log.empty() && log[0] != '\0') std::printf("%s\n", log.data());
}

} // namespace

const char* const SkyBox::kFaceFiles[6] = {
    "posX.tga", "negX.tga", "posY.tga", "negY.tga", "negZ.tga", "posZ.tga",
};

SkyBox::~SkyBox() {
    if (vertexBuffer) glDeleteBuffers(1, &vertexBuffer);
    if (indexBuffer) glDeleteBuffers(1, &indexBuffer);
    if (cubeMap) glDeleteTextures(1, &cubeMap);
    DeleteProgram();
}

void SkyBox::DeleteProgram() {
    for (unsigned int* shader : {&vertexShader, &fragmentShader}) {
        if (!*shader) continue;
        if (program) glDetachShader(program, *shader);
        glDeleteShader(*shader);
        *shader = 0;
    }
    if (program) glDeleteProgram(program);
    program = 0;
}

bool SkyBox::Create() {
    if (!CreateBuffers()) {
        std::printf("Vertex buffer objects are not available.\n");
        return false;
    }
    return LoadShader();
}

bool SkyBox::CreateBuffers() {
    // Without buffers Draw would read vertices from address 0.
    if (!GLEW_ARB_vertex_buffer_object && !GLEW_VERSION_1_5) return false;
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glGenBuffers(1, &indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

unsigned int SkyBox::CompileShader(unsigned int type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    std::printf("GLSL error detected!\n");
    PrintLog(log);
    glDeleteShader(shader);
    return 0;
}

bool SkyBox::LoadShader() {
    vertexShader = CompileShader(GL_VERTEX_SHADER, vertexShaderSource);
    if (!vertexShader) return false;
    fragmentShader = CompileShader(GL_FRAGMENT_SHADER, fragShaderSource);
    if (!fragmentShader) {
        DeleteProgram();
        return false;
    }

    program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
        std::printf("GLSL link error detected!\n");
        PrintLog(log);
        // Draw tests the program, so a failed one must not stay behind.
        DeleteProgram();
        return false;
    }
    viewProjLocation = glGetUniformLocation(program, "viewProj");
    cubeMapLocation = glGetUniformLocation(program, "cubeMap");

    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        std::printf("%s\n", reinterpret_cast<const char*>(gluErrorString(error)));
        return false;
    }
    return true;
}

bool SkyBox::SetCubeMap(const char* directory) {
    if (cubeMap) glDeleteTextures(1, &cubeMap);
    glGenTextures(1, &cubeMap);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cubeMap);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Rows of three-byte or grey pixels are not padded to four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool ok = true;
    int size = 0;
    for (int face = 0; face < 6 && ok; ++face) {
        const std::string file = std::string(directory) + kFaceFiles[face];
        TGALoader image;
        if (!image.Load(file.c_str())) {
            std::printf("Could not load %s\n", file.c_str());
            ok = false;
            break;
        }
        if (face == 0) size = image.width;
        // A cube map needs square faces of one size; anything else is incomplete and samples
        // as black.
        if (image.width != image.height || image.width != size) {
            std::printf("Cube map face %s is %d x %d; the faces must be square and %d x %d\n",
                        file.c_str(), image.width, image.height, size, size);
            ok = false;
            break;
        }
        if (FaceIsFlipped(face)) {
            image.flipVertical();
            image.flipHorizontal();
        }
        const GLenum format = image.bytesPerPixel == 4 ? GL_RGBA
                              : image.bytesPerPixel == 3 ? GL_RGB : GL_LUMINANCE;
        glTexImage2D(kFaceTargets[face], 0, GL_RGBA8, image.width, image.height, 0, format,
                     GL_UNSIGNED_BYTE, image.pixels);
        image.FreePixels();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return ok;
}

void SkyBox::Draw(const double* viewProj) {
    if (!program || !vertexBuffer) return;
    glUseProgram(program);
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(viewProj[i]);
    glUniformMatrix4fv(viewProjLocation, 1, GL_FALSE, m);

    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_CUBE_MAP, cubeMap);
    glUniform1i(cubeMapLocation, 1);

    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);

    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);

    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
