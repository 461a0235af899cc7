#include "VAOManagerOpenGL.h"

#include "ZelmarOpenGL.h"

namespace Zelmar {

VAOManagerOpenGL::~VAOManagerOpenGL() {
    ScopedProcessLock lock(mutex);
    const void* context = CurrentGLContext();
    auto it = vaos.find(context);
    if (context && it != vaos.end() && glDeleteVertexArrays) {
        for (const auto& entry : it->second) glDeleteVertexArrays(1, &entry.second);
    }
    vaos.clear();
}

unsigned int VAOManagerOpenGL::GetOrCreateVAOForContextAndBuffer(unsigned int buffer) {
    ScopedProcessLock lock(mutex);
    const void* context = CurrentGLContext();
    if (!context || !glGenVertexArrays) return 0;
    std::map<unsigned int, unsigned int>& table = vaos[context];
    auto found = table.find(buffer);
    if (found != table.end()) return found->second;
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    if (vao != 0) table[buffer] = vao;
    return vao;
}

void VAOManagerOpenGL::DeleteVAOsForBuffer(unsigned int buffer) {
    ScopedProcessLock lock(mutex);
    const void* context = CurrentGLContext();
    for (auto& entry : vaos) {
        auto found = entry.second.find(buffer);
        if (found == entry.second.end()) continue;
        // A name from another context would delete an unrelated object here.
        if (entry.first == context && glDeleteVertexArrays) glDeleteVertexArrays(1, &found->second);
        entry.second.erase(found);
    }
}

} // namespace Zelmar
