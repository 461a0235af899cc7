#pragma once
// The one family of functions through which every program parameter is set. Each setter
// either writes the value into a uniform buffer's staging memory at the member's byte
// offset (`staging` non-null; `location` is then that offset) or issues the GL uniform
// call on the stream: the program form when `programUniform`, else the plain form, for
// which the caller has made the program current on the stream. Location -1 (a uniform
// the program lacks) does nothing. No allocation, no lock.

#include <cstdint>

namespace Zelmar {

class Environment;
class Matrix3;
class Matrix4;
class Stream;

class OpenGLUniforms {
public:
    /// A matrix's values in storage order, in single precision, for the matrix setters.
    static void ToFloats(const Matrix4& m, float out[16]);
    static void ToFloats(const Matrix3& m, float out[9]);

    static void SetUniformFloat(const Environment* env, unsigned int program, int location,
                                float v, unsigned char* staging, bool programUniform,
                                Stream* stream);
    static void SetUniformDouble(const Environment* env, unsigned int program, int location,
                                 double v, unsigned char* staging, bool programUniform,
                                 Stream* stream);
    static void SetUniformInt(const Environment* env, unsigned int program, int location, int v,
                              unsigned char* staging, bool programUniform, Stream* stream);
    static void SetUniformUnsignedInt64(const Environment* env, unsigned int program,
                                        int location, uint64_t v, unsigned char* staging,
                                        bool programUniform, Stream* stream);
    static void SetUniformVec2(const Environment* env, unsigned int program, int location,
                               float x, float y, unsigned char* staging, bool programUniform,
                               Stream* stream);
    static void SetUniformVec2d(const Environment* env, unsigned int program, int location,
                                double x, double y, unsigned char* staging, bool programUniform,
                                Stream* stream);
    static void SetUniformVec3(const Environment* env, unsigned int program, int location,
                               float x, float y, float z, unsigned char* staging,
                               bool programUniform, Stream* stream);
    static void SetUniformVec3d(const Environment* env, unsigned int program, int location,
                                double x, double y, double z, unsigned char* staging,
                                bool programUniform, Stream* stream);
    static void SetUniformVec4(const Environment* env, unsigned int program, int location,
                               float x, float y, float z, float w, unsigned char* staging,
                               bool programUniform, Stream* stream);
    static void SetUniformVec4d(const Environment* env, unsigned int program, int location,
                                double x, double y, double z, double w, unsigned char* staging,
                                bool programUniform, Stream* stream);
    /// 16 floats, never transposed; staging gets them tightly packed (64 bytes).
    static void SetUniformMat4(const Environment* env, unsigned int program, int location,
                               const float* m, unsigned char* staging, bool programUniform,
                               Stream* stream);
    /// 9 floats, never transposed; staging gets three columns 16 bytes apart (std140),
    /// leaving the padding bytes untouched.
    static void SetUniformMat3(const Environment* env, unsigned int program, int location,
                               const float* m, unsigned char* staging, bool programUniform,
                               Stream* stream);
    /// The texture's bindless handle, looked up (and made resident) when the stream issues
    /// the call.
    static void SetUniformUnsignedInt64TextureAddress(const Environment* env,
                                                      unsigned int program, int location,
                                                      unsigned int texture,
                                                      bool programUniform, Stream* stream);
};

} // namespace Zelmar
