#pragma once
// The ocean's list of decals and the per-camera decision of which are visible. The
// manager does not own the decals; the GL sibling draws them.

#include <vector>

#include "Matrix3.h"
#include "Matrix4.h"
#include "MemAlloc.h"

namespace Zelmar {

class Camera;
class Decal;
class Environment;

class DecalManager : public MemObject {
public:
    /// Reads "decal-depth-offset" and "decal-get-depth-range".
    explicit DecalManager(const Environment* environment);
    ~DecalManager() override = default;

    /// A new decal of the renderer's kind (not registered, not set up); null on failure.
    virtual Decal* CreateDecal(int texture, float size) = 0;
    /// Draws the visible decals of the camera's last ProcessDecals over the surface whose
    /// depth is in `depthTexture`.
    virtual void DrawDecals(int depthTexture, void* context, const Camera* camera) = 0;
    /// Whether the camera's last ProcessDecals found any decal visible.
    virtual bool HasDecals(void* context, const Camera* camera) = 0;
    /// The visibility pass for the camera; true when a decal is visible.
    virtual bool ProcessDecals(void* context, const Camera* camera) = 0;
    /// Builds the program for the context's stream and the default camera; false when the
    /// program could not be made.
    virtual bool LoadShaders(void* context) = 0;
    /// Rebuilds every program with the application's shaders `userShaders`.
    virtual bool ReloadShaders(const std::vector<unsigned int>& userShaders) = 0;
    /// The decal program of (context, camera); 0 when it failed.
    virtual unsigned int GetShader(void* context, const Camera* camera) = 0;
    /// Builds the (context, camera) program ahead of the first draw.
    virtual void Initialize(void* context, const Camera* camera) = 0;

    /// Appends the decal (not owned).
    void AddDecal(Decal* decal);
    /// Removes every occurrence (and, in the GL sibling, from every visible list); the
    /// decal is not deleted.
    virtual void RemoveDecal(Decal* decal);
    /// The registered decals in the order they were added.
    const std::vector<Decal*>& GetDecals() const { return decals; }

    /// Rows right, up, right × up of the camera (the identity without one).
    Matrix4 GetBasis(const Camera* camera) const;
    /// Signed distance of the near clipping plane of the stored projection.
    double GetNearClipDistance(const Matrix4& projection) const;
    /// Appends the decals the camera sees, in list order, writing each decal's visible box
    /// and rotation matrix on the way. The caller clears `out`.
    void FindVisibleDecals(std::vector<const Decal*>& out, const Camera* camera) const;

    /// The environment is gone; nothing is drawn from then on.
    void EnvironmentDeleted() { environment = nullptr; }

    float GetDepthOffset() const { return depthOffset; }
    bool GetDepthRangeFromGL() const { return getDepthRange; }

protected:
    const Environment* environment;

private:
    std::vector<Decal*> decals;
    float depthOffset = -0.001f;
    bool getDepthRange = false;
};

/// Rotation by `angle` radians about the unit axis `u`, stored row by row (applied to a
/// column vector). Shared by the visibility pass and the decal program's model matrix.
Matrix3 DecalRotationAbout(const Vector3& u, double angle);

} // namespace Zelmar
