#include "BoundingBox.h"

#include <cmath>

namespace Zelmar {

void OrientedBoundingBox::Set(const Vector3& c, const Vector3& a1, const Vector3& a2,
                              const Vector3& a3) {
    center = c;
    extent1 = a1.Length();
    extent2 = a2.Length();
    extent3 = a3.Length();
    axis1 = a1;
    axis2 = a2;
    axis3 = a3;
    axis1.Normalize();
    axis2.Normalize();
    axis3.Normalize();
    RecomputeBasis();
}

void OrientedBoundingBox::RecomputeBasis() {
    basis = Matrix3(axis1.x, axis2.x, axis3.x, axis1.y, axis2.y, axis3.y, axis1.z, axis2.z,
                    axis3.z);
}

bool OrientedBoundingBox::PointInBox(const Vector3& p, double tolerance) const {
    const Vector3 local = (p - center) * basis;
    return std::fabs(local.x) <= extent1 + tolerance && std::fabs(local.y) <= extent2 + tolerance &&
           std::fabs(local.z) <= extent3 + tolerance;
}

} // namespace Zelmar
