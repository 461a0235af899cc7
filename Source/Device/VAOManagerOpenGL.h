#pragma once
// Vertex array objects per GL context and vertex buffer. Vertex arrays are not shared
// between contexts, so every context that draws a buffer gets its own.

#include <map>

#include "Core/ProcessMutex.h"

namespace Zelmar {

class VAOManagerOpenGL {
public:
    VAOManagerOpenGL() = default;
    /// Deletes the current context's vertex arrays; other contexts' records are dropped
    /// (their names mean nothing here). Needs the GL context that made them current.
    virtual ~VAOManagerOpenGL();
    VAOManagerOpenGL(const VAOManagerOpenGL&) = delete;
    VAOManagerOpenGL& operator=(const VAOManagerOpenGL&) = delete;

    /// The vertex array kept for `buffer` in the current context, generated (empty) on
    /// first use. 0 without a current context or vertex array support.
    unsigned int GetOrCreateVAOForContextAndBuffer(unsigned int buffer);
    /// The buffer is going away: deletes its vertex array in the current context and
    /// forgets the ones of other contexts.
    void DeleteVAOsForBuffer(unsigned int buffer);

private:
    std::map<const void*, std::map<unsigned int, unsigned int>> vaos;
    ProcessMutex mutex;
};

} // namespace Zelmar
