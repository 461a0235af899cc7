#pragma once
// A decal's box in GL buffers.

#include "Effects/Decal.h"

namespace Zelmar {

class DecalOpenGL : public Decal {
public:
    /// `bindlessVertexBuffers`: the device draws from buffer addresses.
    DecalOpenGL(const Environment* environment, int texture, float size,
                bool bindlessVertexBuffers);
    /// Deletes the buffers (GL context current).
    ~DecalOpenGL() override;

    /// The box corners (with the volume scale) and its 36 indices into two static buffers.
    bool Setup() override;
    void Draw(bool cameraInside, void* context) const override;
    void BindArrays(void* context, int positionLocation) const override;
    void UnbindArrays(void* context) const override;

    unsigned int GetVertexBuffer() const { return vertexBuffer; }
    unsigned int GetIndexBuffer() const { return indexBuffer; }

private:
    void DeleteBuffers();

    unsigned int vertexBuffer = 0;
    unsigned int indexBuffer = 0;
    bool bindlessVertexBuffers;
};

} // namespace Zelmar
