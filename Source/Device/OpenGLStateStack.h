#pragma once
// The one list of application GL state that the library's drawing may change, and a small
// stack that saves it before a draw and puts it back afterwards, so that every renderer
// leaves the application's state as it found it. The state is read with glGet* on the
// calling thread (the GL thread); the restore goes through the draw's stream.

#include <cstdint>

namespace Zelmar {

class Stream;

/// The application state the library touches, as read back from GL.
struct OpenGLStateSnapshot {
    /// The library binds textures only on units 0 to 15.
    static constexpr int kTextureUnits = 16;
    /// Uniform-buffer binding points the library uses (its three blocks).
    static constexpr int kUniformBindings = 3;
    /// The capabilities in `enabled`, in this order.
    static constexpr int kCapabilityCount = 13;
    static const uint32_t kCapabilities[kCapabilityCount];

    int32_t program = 0;
    int32_t vertexArray = 0;
    int32_t arrayBuffer = 0;
    int32_t elementBuffer = 0;
    int32_t uniformBuffer = 0;
    int32_t uniformBindings[kUniformBindings] = {};
    int32_t pixelPackBuffer = 0;
    int32_t pixelUnpackBuffer = 0;
    int32_t activeTexture = 0;
    int32_t texture2D[kTextureUnits] = {};
    int32_t textureCube[kTextureUnits] = {};
    int32_t drawFramebuffer = 0;
    int32_t readFramebuffer = 0;
    int32_t viewport[4] = {};
    uint8_t enabled[kCapabilityCount] = {};
    uint8_t depthMask = 1;
    uint8_t colorMask[4] = {1, 1, 1, 1};
    int32_t blend[4] = {};  // source RGB, destination RGB, source alpha, destination alpha
    int32_t polygonMode = 0;
    int32_t frontFace = 0;

    /// Reads every item above from the current context. `uniformBuffers`: the context has
    /// uniform buffer objects (GL 3.1); `textureUnits`: units to read, at most kTextureUnits.
    /// Leaves the active texture unit as it found it.
    static OpenGLStateSnapshot Read(bool uniformBuffers, int textureUnits);
    /// Sets every item through the stream, textures on the first `textureUnits` units.
    void Restore(Stream* stream, bool uniformBuffers, int textureUnits) const;

    bool operator==(const OpenGLStateSnapshot& other) const;
    bool operator!=(const OpenGLStateSnapshot& other) const { return !(*this == other); }
    /// Names the first item that differs from `other` (a static string), or null.
    const char* FirstDifference(const OpenGLStateSnapshot& other) const;
};

/// Saved states, innermost last. Fixed capacity: pushing and popping never allocate.
class OpenGLStateStack {
public:
    static constexpr int kCapacity = 4;

    /// `uniformBuffers` and `textureUnits` as for OpenGLStateSnapshot::Read.
    OpenGLStateStack(bool uniformBuffers, int textureUnits);

    /// Saves the current state. Only an immediate stream's state can be read: for a
    /// deferred stream nothing is saved (its calls play later, on the application's
    /// terms). False (nothing saved) when the stack is full or the stream is deferred.
    bool Push(Stream* stream);
    /// Restores and drops the innermost save, through `stream`. False when the stack is
    /// empty or that push saved nothing; nothing is restored then.
    bool Pop(Stream* stream);
    int Depth() const { return depth; }

private:
    OpenGLStateSnapshot saved[kCapacity];
    bool filled[kCapacity] = {};
    int depth = 0;
    int overflow = 0;  // pushes refused since the stack filled up
    bool uniformBuffers;
    int textureUnits;
};

} // namespace Zelmar
