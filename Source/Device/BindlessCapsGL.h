#pragma once
// What the driver offers the device, decided once when the device is initialised: which
// drawing paths are used, and a few GL limits. Written once, then only read.

namespace Zelmar {

class Environment;

class BindlessCapsGL {
public:
    /// Probes the driver (needs a current GL context and loaded entry points) and reports
    /// the bindless and uniform-buffer paths in use. A null environment counts as the
    /// legacy renderer.
    explicit BindlessCapsGL(const Environment* environment);

    bool useUBOs = false;
    bool useBindlessTextures = false;
    bool useBindlessVertexBuffers = false;
    bool useBindlessUBOs = false;
    bool useProgramUniforms = false;
    // Limits; 0 when the context does not know the query (core profiles lack several).
    int maxClipPlanes = 0;
    int maxPointSize = 0;
    int maxTextureImageUnits = 0;
    int maxCombinedTextureImageUnits = 0;
    int maxTextureUnits = 0;
    bool hasUnifiedMemory = false;
    bool hasMultisample = false;
    /// glMultiDrawArraysIndirect and glVertexAttribDivisor both usable: the batched
    /// particle draw; without it callers draw one system at a time.
    bool hasMultiDrawIndirectInstancing = false;
};

} // namespace Zelmar
