#include "ShaderContainerGL.h"

#include "Core/Configuration.h"
#include "Core/ResourceFileNames.h"
#include "Device/OpenGLUtils.h"
#include "Device/ZelmarOpenGL.h"
#include "Utils.h"

namespace Zelmar {

namespace {

// Links vs and fs with the optional extras and the application's shaders; 0 when a
// required shader is missing or the link fails, so a broken program is never drawn.
unsigned int CreateProgram(unsigned int vs, unsigned int fs, unsigned int extra1,
                           unsigned int extra2, const std::vector<unsigned int>& extraShaders,
                           const std::vector<AttributeBindingGL>& bindings = {}) {
    if (!vs || !fs || !glCreateProgram || !glAttachShader || !glLinkProgram || !glGetProgramiv)
        return 0;
    GLuint program = glCreateProgram();
    if (!program) return 0;
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    if (extra1) glAttachShader(program, extra1);
    if (extra2) glAttachShader(program, extra2);
    for (unsigned int shader : extraShaders) glAttachShader(program, shader);
    if (glBindAttribLocation)
        for (const AttributeBindingGL& b : bindings) glBindAttribLocation(program, b.location, b.name);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_TRUE) return program;
    Utils::DebugMsg("Failed to link shader program for OpenGL.");
    OpenGLUtils::PrintGLSLInfoLog(program);
    OpenGLUtils::DeleteProgram(program);
    return 0;
}

} // namespace

ShaderContainerGL::ShaderContainerGL(unsigned int vs, unsigned int fs, unsigned int userFs,
                                     unsigned int userVs,
                                     const std::vector<unsigned int>& extraShaders,
                                     bool nameObjects, const std::string& namePrefix,
                                     const std::vector<AttributeBindingGL>& bindings)
    : vertexShader(vs), fragmentShader(fs), userFragmentShader(userFs), userVertexShader(userVs) {
    if (nameObjects) SetShaderNames(namePrefix);
    program = CreateProgram(vs, fs, userFs, userVs, extraShaders, bindings);
    if (nameObjects) SetProgramNames(namePrefix);
}

ShaderContainerGL::ShaderContainerGL(unsigned int vs, unsigned int fs, unsigned int patchVs,
                                     unsigned int patchFs, unsigned int userFs,
                                     unsigned int userVs,
                                     const std::vector<unsigned int>& extraShaders,
                                     bool nameObjects, const std::string& namePrefix)
    : vertexShader(vs),
      fragmentShader(fs),
      patchVertexShader(patchVs),
      patchFragmentShader(patchFs),
      userFragmentShader(userFs),
      userVertexShader(userVs) {
    if (nameObjects) SetShaderNames(namePrefix);
    program = CreateProgram(vs, fs, userFs, userVs, extraShaders);
    patchProgram = CreateProgram(patchVs, patchFs, userFs, userVs, extraShaders);
    if (nameObjects) SetProgramNames(namePrefix);
}

ShaderContainerGL::~ShaderContainerGL() {
    OpenGLUtils::DeleteShader(patchProgram, patchVertexShader);
    OpenGLUtils::DeleteShader(patchProgram, patchFragmentShader);
    // The user shaders are shared with the main program: detached here, deleted below.
    OpenGLUtils::DetachShader(patchProgram, userFragmentShader);
    OpenGLUtils::DetachShader(patchProgram, userVertexShader);
    OpenGLUtils::DeleteProgram(patchProgram);
    OpenGLUtils::DeleteShader(program, vertexShader);
    OpenGLUtils::DeleteShader(program, fragmentShader);
    OpenGLUtils::DeleteShader(program, userFragmentShader);
    OpenGLUtils::DeleteShader(program, userVertexShader);
    OpenGLUtils::DeleteProgram(program);
}

void ShaderContainerGL::SetShaderNames(const std::string& prefix) {
    OpenGLUtils::SetObjectLabel(GL_SHADER, vertexShader, prefix + "Vertex Shader");
    OpenGLUtils::SetObjectLabel(GL_SHADER, fragmentShader, prefix + "Fragment Shader");
    OpenGLUtils::SetObjectLabel(GL_SHADER, patchVertexShader, prefix + "Vertex Shader for patch");
    OpenGLUtils::SetObjectLabel(GL_SHADER, patchFragmentShader,
                                prefix + "Fragment Shader for patch");
    OpenGLUtils::SetObjectLabel(GL_SHADER, userVertexShader, prefix + "User Vertex Shader");
    OpenGLUtils::SetObjectLabel(GL_SHADER, userFragmentShader, prefix + "User Fragment Shader");
}

void ShaderContainerGL::SetProgramNames(const std::string& prefix) {
    OpenGLUtils::SetObjectLabel(GL_PROGRAM, program, prefix + "program");
    OpenGLUtils::SetObjectLabel(GL_PROGRAM, patchProgram, prefix + "program for patch");
}

std::unique_ptr<ShaderContainerGL> ShaderContainerGL::BuildFamily(
    const ShaderLoader& load, const std::string& vertexFile, const std::string& fragmentFile,
    const char* failureMessage, const std::vector<unsigned int>& extraShaders,
    const std::string& namePrefix, const std::vector<AttributeBindingGL>& bindings) {
    unsigned int vs = load(vertexFile, true, false);
    unsigned int fs = load(fragmentFile, false, false);
    unsigned int userFs = load(Utils::GetUserShaderFileName(), false, true);
    unsigned int userVs = load(Utils::GetUserVertShaderFileName(), true, true);
    if (!vs || !fs || !userFs || !userVs) {
        Utils::DebugMsg(failureMessage);
        for (unsigned int* name : {&vs, &fs, &userFs, &userVs}) OpenGLUtils::DeleteShader(0, *name);
        return nullptr;
    }
    bool nameObjects = false;
    Configuration::GetBoolValue("enable-renderer-object-names", nameObjects);
    std::unique_ptr<ShaderContainerGL> shaders(new ShaderContainerGL(
        vs, fs, userFs, userVs, extraShaders, nameObjects, namePrefix, bindings));
    if (!shaders->GetProgram()) shaders.reset();
    return shaders;
}

} // namespace Zelmar
