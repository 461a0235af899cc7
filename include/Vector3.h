#pragma once
// Double-precision 3-D vector used for positions, directions and colours.

#include <cmath>
#include "ZelmarExport.h"

namespace Zelmar {

/// Double-precision 3-D vector: positions (world units), directions, colours (0–1 per
/// channel). A plain value; any thread.
class ZELMAR_API Vector3 {
public:
    /// @{
    /// The components.
    double x = 0, y = 0, z = 0;
    /// @}

    Vector3() = default;
    /// The vector (px, py, pz).
    Vector3(double px, double py, double pz) : x(px), y(py), z(pz) {}

    /// @{
    /// Component-wise arithmetic; scaling and division by a scalar.
    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(double s) const { return Vector3(x * s, y * s, z * s); }
    Vector3 operator/(double s) const { return Vector3(x / s, y / s, z / s); }
    Vector3& operator+=(const Vector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3& operator-=(const Vector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    /// @}
    /// @{
    /// Exact comparison of every component.
    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3& v) const { return !(*this == v); }
    /// @}

    /// Scalar product.
    double Dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    /// Right-handed cross product this × v.
    Vector3 Cross(const Vector3& v) const {
        return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    /// Squared Euclidean length.
    double SquaredLength() const { return x * x + y * y + z * z; }
    /// Euclidean length.
    double Length() const { return std::sqrt(SquaredLength()); }
    /// Scales to unit length; a zero vector is left unchanged.
    Vector3& Normalize() {
        const double l2 = SquaredLength();
        if (l2 > 0) {
            const double inv = 1.0 / std::sqrt(l2);
            x *= inv; y *= inv; z *= inv;
        }
        return *this;
    }
};

/// Scaling with the scalar on the left.
inline Vector3 operator*(double s, const Vector3& v) { return v * s; }

} // namespace Zelmar
