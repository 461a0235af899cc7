#pragma once
// How sampler uniforms are looked up: by byte offset in the texture-handle block when
// both uniform buffers and bindless textures are in use, else as ordinary uniforms.

namespace Zelmar {

class BindlessCapsGL;

class SamplerUniformFunctionGL {
public:
    using Lookup = int (*)(unsigned int program, const char* name);

    /// A null record counts as no uniform buffers and no bindless textures.
    explicit SamplerUniformFunctionGL(const BindlessCapsGL* caps);

    /// The sampler's location (or offset); -1 when the program lacks it.
    int operator()(unsigned int program, const char* name) const { return lookup(program, name); }

    Lookup GetLookup() const { return lookup; }

private:
    Lookup lookup;
};

} // namespace Zelmar
