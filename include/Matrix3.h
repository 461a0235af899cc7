#pragma once
// 3 × 3 double matrix stored row by row: element (r, c) at index 3·r + c.

#include "Vector3.h"
#include "ZelmarExport.h"

namespace Zelmar {

/// 3 × 3 double matrix, row-major: rotations and bases. A plain value; any thread.
class ZELMAR_API Matrix3 {
public:
    double elem[3][3];  ///< elem[row][column].

    // constexpr, so that Identity is a constant and ready before any static initialiser
    // of the library or the application reads it.
    /// The identity.
    constexpr Matrix3() : Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1) {}
    /// The matrix whose element in row r, column c is the argument e_rc.
    constexpr Matrix3(double e00, double e01, double e02, double e10, double e11, double e12,
                      double e20, double e21, double e22)
        : elem{{e00, e01, e02}, {e10, e11, e12}, {e20, e21, e22}} {}

    static const Matrix3 Identity;  ///< The identity matrix.

    /// @{
    /// Overwrite with a rotation of a radians about x, y or z.
    void FromRx(double a);
    void FromRy(double a);
    void FromRz(double a);
    /// @}
    /// Overwrite with Rx(ax) · (Ry(ay) · Rz(az)).
    void FromXYZ(double ax, double ay, double az);

    /// Matrix product this · m.
    Matrix3 operator*(const Matrix3& m) const;
    /// The matrix applied to a column vector.
    Vector3 operator*(const Vector3& v) const;
    /// The transposed matrix (the inverse of a rotation).
    Matrix3 Transpose() const;
};

/// Row vector times matrix. Inline: the height queries apply it on every call.
inline Vector3 operator*(const Vector3& v, const Matrix3& m) {
    return Vector3(v.x * m.elem[0][0] + v.y * m.elem[1][0] + v.z * m.elem[2][0],
                   v.x * m.elem[0][1] + v.y * m.elem[1][1] + v.z * m.elem[2][1],
                   v.x * m.elem[0][2] + v.y * m.elem[1][2] + v.z * m.elem[2][2]);
}

} // namespace Zelmar
