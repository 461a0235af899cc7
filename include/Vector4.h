#pragma once
// Double-precision 4-D vector (homogeneous points, planes, RGBA colours).

#include "Vector3.h"
#include "ZelmarExport.h"

namespace Zelmar {

/// Double-precision 4-D vector: homogeneous points, planes (normal, offset), RGBA colours.
/// A plain value; any thread.
class ZELMAR_API Vector4 {
public:
    /// @{
    /// The components.
    double x = 0, y = 0, z = 0, w = 0;
    /// @}

    Vector4() = default;
    /// The vector (px, py, pz, pw).
    Vector4(double px, double py, double pz, double pw) : x(px), y(py), z(pz), w(pw) {}
    /// `v` extended with the fourth component `pw` (1 for a point, 0 for a direction).
    Vector4(const Vector3& v, double pw) : x(v.x), y(v.y), z(v.z), w(pw) {}

    /// @{
    /// Component-wise arithmetic; scaling and division by a scalar.
    Vector4 operator+(const Vector4& v) const { return Vector4(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vector4 operator-(const Vector4& v) const { return Vector4(x - v.x, y - v.y, z - v.z, w - v.w); }
    Vector4 operator*(double s) const { return Vector4(x * s, y * s, z * s, w * s); }
    Vector4 operator/(double s) const { return Vector4(x / s, y / s, z / s, w / s); }
    /// @}
    /// @{
    /// Exact comparison of every component.
    bool operator==(const Vector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4& v) const { return !(*this == v); }
    /// @}

    /// Scalar product of all four components.
    double Dot(const Vector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    /// The first three components (no division by w).
    Vector3 XYZ() const { return Vector3(x, y, z); }
    /// Component i: 0 x, 1 y, 2 z, any other value w.
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};

} // namespace Zelmar
