#pragma once
// Double-precision 3-D vector used for positions, directions and colours.

#include <cmath>
#include "ZelmarExport.h"

namespace Zelmar {

class ZELMAR_API Vector3 {
public:
    double x = 0, y = 0, z = 0;

    Vector3() = default;
    Vector3(double px, double py, double pz) : x(px), y(py), z(pz) {}

    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(double s) const { return Vector3(x * s, y * s, z * s); }
    Vector3 operator/(double s) const { return Vector3(x / s, y / s, z / s); }
    Vector3& operator+=(const Vector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3& operator-=(const Vector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3& operator*=(double s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3& v) const { return !(*this == v); }

    double Dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    /// Right-handed cross product this × v.
    Vector3 Cross(const Vector3& v) const {
        return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    double SquaredLength() const { return x * x + y * y + z * z; }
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

inline Vector3 operator*(double s, const Vector3& v) { return v * s; }

} // namespace Zelmar
