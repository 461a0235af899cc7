#pragma once
// Double-precision 4-D vector (homogeneous points, planes, RGBA colours).

#include "Vector3.h"
#include "ZelmarExport.h"

namespace Zelmar {

class ZELMAR_API Vector4 {
public:
    double x = 0, y = 0, z = 0, w = 0;

    Vector4() = default;
    Vector4(double px, double py, double pz, double pw) : x(px), y(py), z(pz), w(pw) {}
    Vector4(const Vector3& v, double pw) : x(v.x), y(v.y), z(v.z), w(pw) {}

    Vector4 operator+(const Vector4& v) const { return Vector4(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vector4 operator-(const Vector4& v) const { return Vector4(x - v.x, y - v.y, z - v.z, w - v.w); }
    Vector4 operator*(double s) const { return Vector4(x * s, y * s, z * s, w * s); }
    Vector4 operator/(double s) const { return Vector4(x / s, y / s, z / s, w / s); }
    bool operator==(const Vector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4& v) const { return !(*this == v); }

    double Dot(const Vector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    Vector3 XYZ() const { return Vector3(x, y, z); }
    double operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
};

} // namespace Zelmar
