#pragma once
// Names of the shader files and plug-ins the library loads from the resources folder.
// The shader families take the "shader-filename-prefix" setting, read on every call.

#include <string>

namespace Zelmar {

class Environment;

namespace Utils {

/// "user-shader-functions-filename", default "user-functions.glsl".
std::string GetUserShaderFileName();
/// "user-vert-shader-functions-filename", default "user-vert-functions.glsl".
std::string GetUserVertShaderFileName();

// The families below end in ".glsl" for the OpenGL renderers and ".fx" for the others; a
// null environment counts as an OpenGL one in a flat world.
std::string GetParticleShaderFileName(const Environment* env, bool fragment);
std::string GetDecalShaderFileName(const Environment* env, bool fragment);
std::string GetGodRayShaderFileName(const Environment* env, bool fragment);
/// The ocean surface programs: "projgrid-" (vertex) or "ocean-frag-" (fragment), the world
/// word ("flat-" or "ellipsoid-", left out of generic fragment shaders), "fft", and
/// "-patch" for the application-patch vertex shader.
std::string GetWaterShaderFileName(const Environment* env, bool systemSpecific, bool fragment,
                                   bool patch);

/// Build suffix of the plug-in names: none on this platform.
std::string GetDLLSuffix();
/// Direct3D 9 shader macros: none in this build, always null.
const void* GetDX9Macros(const void* device);

} // namespace Utils
} // namespace Zelmar
