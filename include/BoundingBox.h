#pragma once
// Axis-aligned and oriented boxes.

#include "Matrix3.h"
#include "ZelmarExport.h"

namespace Zelmar {

/// Axis-aligned box in world coordinates; the bounds are inclusive.
class ZELMAR_API TBoundingBox {
public:
    Vector3 minPoint;  ///< The corner with the smallest coordinates.
    Vector3 maxPoint;  ///< The corner with the largest coordinates.

    TBoundingBox() = default;
    /// The box between the corners `mn` and `mx` (each coordinate of mn ≤ that of mx).
    TBoundingBox(const Vector3& mn, const Vector3& mx) : minPoint(mn), maxPoint(mx) {}
    /// True when `p` lies inside or on the box.
    bool Contains(const Vector3& p) const {
        return minPoint.x <= p.x && p.x <= maxPoint.x && minPoint.y <= p.y && p.y <= maxPoint.y &&
               minPoint.z <= p.z && p.z <= maxPoint.z;
    }
};

/// A box with its own unit axes and half-lengths.
class ZELMAR_API OrientedBoundingBox {
public:
    Vector3 center;  ///< Centre, world coordinates.
    /// @{
    /// Unit axes of the box, world coordinates.
    Vector3 axis1, axis2, axis3;
    /// @}
    /// @{
    /// Half-lengths along axis1, axis2 and axis3, world units.
    double extent1 = 0, extent2 = 0, extent3 = 0;
    /// @}
    /// World-to-box rotation: offset (as a row vector) · basis = offset along the axes.
    /// The identity until Set.
    Matrix3 basis;

    OrientedBoundingBox() = default;
    /// The axes are given scaled by the half-lengths.
    void Set(const Vector3& c, const Vector3& a1, const Vector3& a2, const Vector3& a3);
    /// Columns of basis become axis1, axis2, axis3.
    void RecomputeBasis();
    /// True when p lies inside the box grown by `tolerance` (world units) along each axis.
    bool PointInBox(const Vector3& p, double tolerance) const;
};

} // namespace Zelmar
