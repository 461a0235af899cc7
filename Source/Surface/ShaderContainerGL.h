#pragma once
// The shader objects and programs of one shader family for one stream and camera. Built
// and destroyed on a thread with the GL context current (the one that made it, for the
// destructor): compile, link and delete are direct GL calls.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Zelmar {

/// A vertex attribute whose location is fixed before the program links.
struct AttributeBindingGL {
    unsigned int location;
    const char* name;
};

class ShaderContainerGL {
public:
    /// Takes ownership of the four shaders (0 = none) and links them, with the
    /// application's `extraShaders` (not owned), into the program. With `nameObjects` the
    /// shaders and the program get debug labels starting with `namePrefix`. A shader that
    /// is 0 or a link that fails leaves the program 0 (reported). `bindings` fix attribute
    /// locations before the link.
    ShaderContainerGL(unsigned int vs, unsigned int fs, unsigned int userFs, unsigned int userVs,
                      const std::vector<unsigned int>& extraShaders, bool nameObjects,
                      const std::string& namePrefix,
                      const std::vector<AttributeBindingGL>& bindings = {});
    /// As above, and also links the patch program from the patch shaders; the user and
    /// extra shaders are attached to both programs.
    ShaderContainerGL(unsigned int vs, unsigned int fs, unsigned int patchVs,
                      unsigned int patchFs, unsigned int userFs, unsigned int userVs,
                      const std::vector<unsigned int>& extraShaders, bool nameObjects,
                      const std::string& namePrefix);
    /// Deletes every shader and program it holds.
    ~ShaderContainerGL();

    /// Compiles one shader of a family (file, vertex or fragment, user-functions file or
    /// not); 0 when it failed.
    using ShaderLoader = std::function<unsigned int(const std::string& file, bool vertex,
                                                    bool user)>;
    /// A family's program from its vertex and fragment files and the application's
    /// user-function files, linked with `extraShaders`, labelled with `namePrefix` when
    /// "enable-renderer-object-names" is on. Null when a shader failed (`failureMessage`
    /// is reported and the others are deleted) or the link failed.
    static std::unique_ptr<ShaderContainerGL> BuildFamily(
        const ShaderLoader& load, const std::string& vertexFile, const std::string& fragmentFile,
        const char* failureMessage, const std::vector<unsigned int>& extraShaders,
        const std::string& namePrefix, const std::vector<AttributeBindingGL>& bindings = {});
    ShaderContainerGL(const ShaderContainerGL&) = delete;
    ShaderContainerGL& operator=(const ShaderContainerGL&) = delete;

    /// Labels the non-zero shaders: prefix + "Vertex Shader", "Fragment Shader", ...
    void SetShaderNames(const std::string& prefix);
    /// Labels the programs: prefix + "program" and prefix + "program for patch".
    void SetProgramNames(const std::string& prefix);

    unsigned int GetProgram() const { return program; }
    unsigned int GetPatchProgram() const { return patchProgram; }
    unsigned int GetVertexShader() const { return vertexShader; }
    unsigned int GetFragmentShader() const { return fragmentShader; }
    unsigned int GetPatchVertexShader() const { return patchVertexShader; }
    unsigned int GetPatchFragmentShader() const { return patchFragmentShader; }
    unsigned int GetUserFragmentShader() const { return userFragmentShader; }
    unsigned int GetUserVertexShader() const { return userVertexShader; }

private:
    unsigned int vertexShader = 0;
    unsigned int fragmentShader = 0;
    unsigned int patchVertexShader = 0;
    unsigned int patchFragmentShader = 0;
    unsigned int userFragmentShader = 0;
    unsigned int userVertexShader = 0;
    unsigned int program = 0;
    unsigned int patchProgram = 0;
};

} // namespace Zelmar
