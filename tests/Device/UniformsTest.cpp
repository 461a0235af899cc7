// The uniform setters: bytes written into staging memory, the program and plain forms
// issued on immediate and deferred streams (read back with glGetUniform*), and how
// samplers are looked up.

#include "DeviceTestSupport.h"

#include <cstring>
#include <vector>

#include "Device/BindlessCapsGL.h"
#include "Device/OpenGLDeferredStream.h"
#include "Device/OpenGLUniforms.h"
#include "Device/SamplerUniformFunctionGL.h"

using namespace Zelmar;

namespace ZelmarTest {
namespace {

using U = OpenGLUniforms;

TEST(UniformStagingTest, EachSetterWritesItsBytesAtTheOffsetAndNothingElse) {
    const float m4[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const float m3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char* name;
        std::function<void(unsigned char*, int, Stream*)> set;
        std::vector<std::pair<int, std::vector<unsigned char>>> writes;  // offset, bytes
    };
    auto bytes = [](const auto& value) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&value);
        return std::vector<unsigned char>(p, p + sizeof value);
    };
    auto floats = [&](std::initializer_list<float> v) {
        std::vector<unsigned char> out;
        for (float f : v) {
            auto b = bytes(f);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    };
    auto doubles = [&](std::initializer_list<double> v) {
        std::vector<unsigned char> out;
        for (double d : v) {
            auto b = bytes(d);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    };
    const Case cases[] = {
        {"Float", [](unsigned char* st, int l, Stream* s) { U::SetUniformFloat(nullptr, 1, l, 2.5f, st, true, s); },
         {{0, floats({2.5f})}}},
        {"Double", [](unsigned char* st, int l, Stream* s) { U::SetUniformDouble(nullptr, 1, l, 0.1, st, true, s); },
         {{0, doubles({0.1})}}},
        {"Int", [](unsigned char* st, int l, Stream* s) { U::SetUniformInt(nullptr, 1, l, -7, st, true, s); },
         {{0, bytes(int32_t(-7))}}},
        {"UnsignedInt64",
         [](unsigned char* st, int l, Stream* s) { U::SetUniformUnsignedInt64(nullptr, 1, l, 0x0102030405060708ull, st, true, s); },
         {{0, bytes(uint64_t(0x0102030405060708ull))}}},
        {"Vec2", [](unsigned char* st, int l, Stream* s) { U::SetUniformVec2(nullptr, 1, l, 1, 2, st, true, s); },
         {{0, floats({1, 2})}}},
        {"Vec2d", [](unsigned char* st, int l, Stream* s) { U::SetUniformVec2d(nullptr, 1, l, 1, 2, st, true, s); },
         {{0, doubles({1, 2})}}},
        {"Vec3", [](unsigned char* st, int l, Stream* s) { U::SetUniformVec3(nullptr, 1, l, 1, 2, 3, st, true, s); },
         {{0, floats({1, 2, 3})}}},
        {"Vec3d", [](unsigned char* st, int l, Stream* s) { U::SetUniformVec3d(nullptr, 1, l, 1, 2, 3, st, true, s); },
         {{0, doubles({1, 2, 3})}}},
        {"Vec4", [](unsigned char* st, int l, Stream* s) { U::SetUniformVec4(nullptr, 1, l, 1, 2, 3, 4, st, true, s); },
         {{0, floats({1, 2, 3, 4})}}},
        {"Vec4d", [](unsigned char* st, int l, Stream* s) { U::SetUniformVec4d(nullptr, 1, l, 1, 2, 3, 4, st, true, s); },
         {{0, doubles({1, 2, 3, 4})}}},
        {"Mat4", [&](unsigned char* st, int l, Stream* s) { U::SetUniformMat4(nullptr, 1, l, m4, st, true, s); },
         {{0, floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})}}},
        // std140 columns 16 bytes apart; the padding (12-15, 28-31) stays untouched.
        {"Mat3", [&](unsigned char* st, int l, Stream* s) { U::SetUniformMat3(nullptr, 1, l, m3, st, true, s); },
         {{0, floats({1, 2, 3})}, {16, floats({4, 5, 6})}, {32, floats({7, 8, 9})}}},
    };
    constexpr int kLocation = 24;
    OpenGLDeferredStream stream(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> staging(160, 0xEE);
        std::vector<unsigned char> expected = staging;
        for (const auto& w : c.writes)
            std::memcpy(expected.data() + kLocation + w.first, w.second.data(), w.second.size());
        c.set(staging.data(), kLocation, &stream);
        EXPECT_EQ(staging, expected);
        EXPECT_EQ(stream.numCommands(), 0);  // the uniform buffer uploads later

        // Location -1: the member is not in this program's block.
        std::vector<unsigned char> untouched(160, 0xEE);
        c.set(untouched.data(), -1, &stream);
        EXPECT_EQ(untouched, std::vector<unsigned char>(160, 0xEE));
        c.set(nullptr, -1, &stream);
        EXPECT_EQ(stream.numCommands(), 0);
    }
}

class UniformsTest : public DeviceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Open(OPENGL_BINDLESS));
        std::string log;
        program = BuildProgram(
            "#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n",
            "#version 450 core\n"
            "uniform float f1; uniform vec2 f2; uniform vec3 f3; uniform vec4 f4;\n"
            "uniform double d1; uniform dvec2 d2; uniform dvec3 d3; uniform dvec4 d4;\n"
            "uniform int i1; uniform mat3 m3; uniform mat4 m4;\n"
            "uniform sampler2D tex;\n"
            "layout(std140) uniform zelm_TextureHandles_UBO { uvec2 first; uvec2 second; };\n"
            "out vec4 c;\n"
            "void main() {\n"
            "  c = vec4(f1) + vec4(f2, 0, 0) + vec4(f3, 0) + f4 + vec4(float(d1))\n"
            "    + vec4(vec2(d2), 0, 0) + vec4(vec3(d3), 0) + vec4(d4) + vec4(float(i1))\n"
            "    + vec4(m3[0] + m3[1] + m3[2], 0) + m4[0] + m4[1] + m4[2] + m4[3]\n"
            "    + texture(tex, vec2(0.5)) + vec4(first, second);\n"
            "}\n",
            log);
        ASSERT_NE(program, 0u) << log;
    }
    void TearDown() override {
        if (context) {
            context->MakeCurrent();
            Zelmar::glUseProgram(0);
            Zelmar::glDeleteProgram(program);
        }
        DeviceTest::TearDown();
    }
    GLint Loc(const char* name) { return Zelmar::glGetUniformLocation(program, name); }
    void ClearUniforms() {
        const float zero[16] = {};
        Zelmar::glProgramUniform1f(program, Loc("f1"), 0);
        Zelmar::glProgramUniform2f(program, Loc("f2"), 0, 0);
        Zelmar::glProgramUniform3f(program, Loc("f3"), 0, 0, 0);
        Zelmar::glProgramUniform4f(program, Loc("f4"), 0, 0, 0, 0);
        Zelmar::glProgramUniformMatrix3fv(program, Loc("m3"), 1, GL_FALSE, zero);
        Zelmar::glProgramUniformMatrix4fv(program, Loc("m4"), 1, GL_FALSE, zero);
        Zelmar::glProgramUniform4d(program, Loc("d4"), 0, 0, 0, 0);
        Zelmar::glProgramUniform3d(program, Loc("d3"), 0, 0, 0);
        Zelmar::glProgramUniform2d(program, Loc("d2"), 0, 0);
        Zelmar::glProgramUniform1d(program, Loc("d1"), 0);
        Zelmar::glProgramUniform1i(program, Loc("i1"), 0);
    }
    std::vector<float> Floats(const char* name, int n) {
        std::vector<float> v(16, 0.0f);
        ReadBack::Get().getUniformfv(program, Loc(name), v.data());
        v.resize(n);
        return v;
    }
    std::vector<double> Doubles(const char* name, int n) {
        std::vector<double> v(4, 0.0);
        ReadBack::Get().getUniformdv(program, Loc(name), v.data());
        v.resize(n);
        return v;
    }
    GLuint program = 0;
};

TEST_F(UniformsTest, ProgramAndPlainFormsSetTheUniformsOnBothStreams) {
    const float m4[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const float m3[9] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    for (bool programUniform : {true, false}) {
        for (bool deferred : {false, true}) {
            SCOPED_TRACE(testing::Message() << (programUniform ? "program form" : "plain form")
                                            << (deferred ? ", deferred" : ", immediate"));
            // Each run sets its own values over zeros; locations are looked up here, on
            // the GL thread.
            const float k = (programUniform ? 1.0f : -1.0f) * (deferred ? 3.0f : 2.0f);
            ClearUniforms();
            const GLint f1 = Loc("f1"), f2 = Loc("f2"), f3 = Loc("f3"), f4 = Loc("f4"),
                        d1 = Loc("d1"), d2 = Loc("d2"), d3 = Loc("d3"), d4 = Loc("d4"),
                        i1 = Loc("i1"), lm3 = Loc("m3"), lm4 = Loc("m4");
            auto script = [&](Stream* s) {
                // The plain forms need the program current on the stream.
                if (!programUniform) s->glUseProgram(program);
                U::SetUniformFloat(nullptr, program, f1, 0.5f * k, nullptr, programUniform, s);
                U::SetUniformVec2(nullptr, program, f2, k, 2, nullptr, programUniform, s);
                U::SetUniformVec3(nullptr, program, f3, k, 2, 3, nullptr, programUniform, s);
                U::SetUniformVec4(nullptr, program, f4, k, 2, 3, 4, nullptr, programUniform, s);
                U::SetUniformDouble(nullptr, program, d1, 0.25 * k, nullptr, programUniform, s);
                U::SetUniformVec2d(nullptr, program, d2, k, 0.2, nullptr, programUniform, s);
                U::SetUniformVec3d(nullptr, program, d3, k, 0.2, 0.3, nullptr, programUniform, s);
                U::SetUniformVec4d(nullptr, program, d4, k, 0.2, 0.3, 0.4, nullptr, programUniform, s);
                U::SetUniformInt(nullptr, program, i1, int(5 * k), nullptr, programUniform, s);
                U::SetUniformMat3(nullptr, program, lm3, m3, nullptr, programUniform, s);
                U::SetUniformMat4(nullptr, program, lm4, m4, nullptr, programUniform, s);
                U::SetUniformFloat(nullptr, program, -1, 99.0f, nullptr, programUniform, s);
                if (!programUniform) s->glUseProgram(0);
            };
            if (deferred) {
                OpenGLDeferredStream stream(device);
                OnOtherThread([&] { script(&stream); });
                EXPECT_EQ(stream.numCommands(), programUniform ? 11 : 13);
                stream.execute();
            } else {
                script(immediate);
            }
            EXPECT_EQ(TakeGLError(), 0u);
            EXPECT_EQ(Floats("f1", 1), (std::vector<float>{0.5f * k}));
            EXPECT_EQ(Floats("f2", 2), (std::vector<float>{k, 2}));
            EXPECT_EQ(Floats("f3", 3), (std::vector<float>{k, 2, 3}));
            EXPECT_EQ(Floats("f4", 4), (std::vector<float>{k, 2, 3, 4}));
            EXPECT_EQ(Doubles("d1", 1), (std::vector<double>{0.25 * k}));
            EXPECT_EQ(Doubles("d2", 2), (std::vector<double>{k, 0.2}));
            EXPECT_EQ(Doubles("d3", 3), (std::vector<double>{k, 0.2, 0.3}));
            EXPECT_EQ(Doubles("d4", 4), (std::vector<double>{k, 0.2, 0.3, 0.4}));
            GLint i = 0;
            ReadBack::Get().getUniformiv(program, Loc("i1"), &i);
            EXPECT_EQ(i, int(5 * k));
            EXPECT_EQ(Floats("m3", 9), std::vector<float>(m3, m3 + 9));
            EXPECT_EQ(Floats("m4", 16), std::vector<float>(m4, m4 + 16));  // never transposed
        }
    }
}

TEST_F(UniformsTest, SamplersAreLookedUpByOffsetOnlyWithUniformBuffersAndBindlessTextures) {
    BindlessCapsGL caps = *device->GetBindlessCaps();
    ASSERT_TRUE(caps.useUBOs);
    ASSERT_FALSE(caps.useBindlessTextures);
    EXPECT_EQ(SamplerUniformFunctionGL(&caps)(program, "tex"), Loc("tex"));
    EXPECT_NE(Loc("tex"), -1);

    caps.useBindlessTextures = true;
    const SamplerUniformFunctionGL byOffset(&caps);
    EXPECT_EQ(byOffset(program, "second"), 8);
    EXPECT_EQ(byOffset(program, "first"), 0);
    EXPECT_EQ(byOffset(program, "missing"), -1);

    caps.useUBOs = false;
    EXPECT_EQ(SamplerUniformFunctionGL(&caps)(program, "tex"), Loc("tex"));
    EXPECT_EQ(SamplerUniformFunctionGL(nullptr)(program, "tex"), Loc("tex"));
}

std::vector<std::string> gHandleCalls;
void APIENTRY RecordProgramHandle(GLuint program, GLint location, GLuint64) {
    gHandleCalls.push_back("program " + std::to_string(program) + " " + std::to_string(location));
}
void APIENTRY RecordHandle(GLint location, GLuint64) {
    gHandleCalls.push_back("plain " + std::to_string(location));
}
GLuint64 APIENTRY AnyHandle(GLuint texture) { return texture; }
void APIENTRY Resident(GLuint64) {}

TEST_F(UniformsTest, TextureAddressUniformsResolveThroughTheStream) {
    ScopedEntryPoint<PFNGLPROGRAMUNIFORMHANDLEUI64ARBPROC> a(Zelmar::glProgramUniformHandleui64ARB,
                                                             &RecordProgramHandle);
    ScopedEntryPoint<PFNGLUNIFORMHANDLEUI64ARBPROC> b(Zelmar::glUniformHandleui64ARB, &RecordHandle);
    ScopedEntryPoint<PFNGLGETTEXTUREHANDLEARBPROC> c(Zelmar::glGetTextureHandleARB, &AnyHandle);
    ScopedEntryPoint<PFNGLMAKETEXTUREHANDLERESIDENTARBPROC> d(Zelmar::glMakeTextureHandleResidentARB,
                                                              &Resident);
    gHandleCalls.clear();
    OpenGLDeferredStream stream(device);
    OnOtherThread([&] {
        U::SetUniformUnsignedInt64TextureAddress(nullptr, 4, 2, 30, true, &stream);
        U::SetUniformUnsignedInt64TextureAddress(nullptr, 4, 3, 30, false, &stream);
        U::SetUniformUnsignedInt64TextureAddress(nullptr, 4, -1, 30, true, &stream);
    });
    EXPECT_EQ(stream.numCommands(), 2);
    stream.execute();
    EXPECT_EQ(gHandleCalls, (std::vector<std::string>{"program 4 2", "plain 3"}));
}

} // namespace
} // namespace ZelmarTest
