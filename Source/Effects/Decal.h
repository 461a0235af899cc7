#pragma once
// A texture laid onto the water around a point. It is drawn as a closed box volume after
// the surface; the decal program rebuilds the water position under each pixel from the
// depth texture and maps it into the decal's square, so the texture follows the waves.
// Whoever creates a decal owns it (and its texture); the decal manager only lists it.

#include "BoundingBox.h"
#include "Matrix3.h"
#include "Matrix4.h"
#include "MemAlloc.h"
#include "Vector3.h"

namespace Zelmar {

class Environment;

/// One corner of a decal's drawn box: x, y, z and w = 1.
struct BoxVertex_S {
    float x, y, z, w;

    /// The eight corners of `box` as offsets from its centre (the decal program's model
    /// matrix moves them there), the horizontal axes (1 and 3) scaled by `scale`; the
    /// vertical extent is never scaled.
    static void GetBoxVertices(BoxVertex_S* out, const OrientedBoundingBox& box, float scale);
};

class Decal : public MemObject {
public:
    /// Reads "decal-volume-height" and "decal-volume-scale" and builds the box at the
    /// origin. `size` is the width and length in world units (positive; the ocean refuses
    /// others before it gets here).
    Decal(const Environment* environment, int texture, float size);
    ~Decal() override = default;

    /// Creates the GPU side; false (reported) when it could not.
    virtual bool Setup() = 0;
    /// Draws the box; with the camera inside the volume its back faces are drawn.
    virtual void Draw(bool cameraInside, void* context) const = 0;
    /// Binds (and unbinds) the box's buffers for the program's position attribute.
    virtual void BindArrays(void* context, int positionLocation) const = 0;
    virtual void UnbindArrays(void* context) const = 0;

    /// Moves the centre and rebuilds the box around it.
    void SetPosition(const Vector3& p);
    /// The box with centre = position and axes right × size/2, up × volume height/2 and
    /// in × size/2, from the environment's local frame at the position.
    void ComputeOBB();
    /// Camera-relative world position to decal space: each coordinate in −1..1 inside the
    /// decal (x across, y along, z up), with the rotation and scale of the last visibility
    /// pass.
    Matrix4 GetDecalMatrix(const Vector3& cameraPosition) const;

    int GetTexture() const { return texture; }
    const Vector3& GetPosition() const { return position; }
    double GetSize() const { return size; }
    double GetVolumeHeight() const { return volumeHeight; }
    float GetVolumeScale() const { return volumeScale; }

    /// Opacity, 0 (hidden) to 1; values outside are clamped, NaN is refused (reported).
    void SetAlpha(float a);
    float GetAlpha() const { return alpha; }
    /// Stretch across (x) and along (z); non-positive or non-finite factors would make the
    /// decal matrix infinite and are refused (reported), keeping the previous ones.
    void SetScale(float x, float z);
    float GetScaleX() const { return scaleX; }
    float GetScaleZ() const { return scaleZ; }
    /// Radians about the camera's up vector; non-finite angles are refused (reported).
    void SetRotation(double angle);
    double GetRotation() const { return rotation; }
    /// Texture coordinate offset (animated by rotor washes and tidal streams).
    void SetColorOffset(float u, float v) {
        colorOffset[0] = u;
        colorOffset[1] = v;
    }
    const float* GetColorOffset() const { return colorOffset; }
    /// Additive instead of alpha blending.
    void SetAdditive(bool on) { additive = on; }
    bool GetAdditive() const { return additive; }

    /// The environment is gone: the buffers are then deleted without its device.
    void EnvironmentDeleted() { environment = nullptr; }

    const OrientedBoundingBox& GetBox() const { return box; }
    /// Written by the visibility pass (DecalManager::FindVisibleDecals).
    void SetVisibleBox(const OrientedBoundingBox& b, const Matrix3& rotationMatrix) {
        visibleBox = b;
        this->rotationMatrix = rotationMatrix;
    }
    const OrientedBoundingBox& GetVisibleBox() const { return visibleBox; }
    const Matrix3& GetRotationMatrix() const { return rotationMatrix; }

protected:
    const Environment* environment;

private:
    int texture;
    Vector3 position;
    double size;
    double volumeHeight = 15.0;
    float volumeScale = 1.0f;
    float alpha = 1.0f;
    float scaleX = 1.0f, scaleZ = 1.0f;
    double rotation = 0;
    float colorOffset[2] = {0, 0};
    bool additive = false;
    Matrix3 rotationMatrix;
    OrientedBoundingBox box;
    OrientedBoundingBox visibleBox;
};

} // namespace Zelmar
