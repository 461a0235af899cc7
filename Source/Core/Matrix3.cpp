#include "Matrix3.h"

#include <cmath>

namespace Zelmar {

const Matrix3 Matrix3::Identity;

void Matrix3::FromRx(double a) {
    double s, c;
    sincos(a, &s, &c);
    *this = Matrix3(1, 0, 0, 0, c, s, 0, -s, c);
}

void Matrix3::FromRy(double a) {
    double s, c;
    sincos(a, &s, &c);
    *this = Matrix3(c, 0, -s, 0, 1, 0, s, 0, c);
}

void Matrix3::FromRz(double a) {
    double s, c;
    sincos(a, &s, &c);
    *this = Matrix3(c, s, 0, -s, c, 0, 0, 0, 1);
}

void Matrix3::FromXYZ(double ax, double ay, double az) {
    Matrix3 rx, ry, rz;
    rx.FromRx(ax);
    ry.FromRy(ay);
    rz.FromRz(az);
    *this = rx * (ry * rz);
}

Matrix3 Matrix3::operator*(const Matrix3& m) const {
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.elem[i][j] = elem[i][0] * m.elem[0][j] + elem[i][1] * m.elem[1][j] +
                           elem[i][2] * m.elem[2][j];
    return r;
}

Vector3 Matrix3::operator*(const Vector3& v) const {
    return Vector3(elem[0][0] * v.x + elem[0][1] * v.y + elem[0][2] * v.z,
                   elem[1][0] * v.x + elem[1][1] * v.y + elem[1][2] * v.z,
                   elem[2][0] * v.x + elem[2][1] * v.y + elem[2][2] * v.z);
}

Matrix3 Matrix3::Transpose() const {
    return Matrix3(elem[0][0], elem[1][0], elem[2][0], elem[0][1], elem[1][1], elem[2][1],
                   elem[0][2], elem[1][2], elem[2][2]);
}

} // namespace Zelmar
