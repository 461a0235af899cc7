#pragma once
// 4 × 4 double matrix stored row by row: element (r, c) at index 4·r + c. An OpenGL array
// of 16 doubles is copied element for element, so the stored matrix is the transpose of
// the OpenGL one (translation in stored row 3).

#include "Vector4.h"
#include "ZelmarExport.h"

namespace Zelmar {

/// 4 × 4 double matrix, row-major: camera, projection and texture matrices. A plain value;
/// any thread.
class ZELMAR_API Matrix4 {
public:
    double elem[4][4];  ///< elem[row][column]; elem[3] holds the translation of a GL matrix.

    // constexpr, so that Identity is a constant and ready before any static initialiser
    // of the library or the application reads it.
    /// The identity.
    constexpr Matrix4() : Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) {}
    /// Copies the sixteen values in array order.
    explicit Matrix4(const double* m);
    /// The matrix whose element in row r, column c is the argument e_rc.
    constexpr Matrix4(double e00, double e01, double e02, double e03, double e10, double e11,
                      double e12, double e13, double e20, double e21, double e22, double e23,
                      double e30, double e31, double e32, double e33)
        : elem{{e00, e01, e02, e03}, {e10, e11, e12, e13}, {e20, e21, e22, e23}, {e30, e31, e32, e33}} {}

    static const Matrix4 Identity;  ///< The identity matrix.

    /// @{
    /// Row or column i, 0 to 3.
    Vector4 GetRow(int i) const;
    Vector4 GetColumn(int i) const;
    /// @}
    /// Matrix product this · m.
    Matrix4 operator*(const Matrix4& m) const;
    /// Column-vector product.
    Vector4 operator*(const Vector4& v) const;
    /// Homogeneous point transform: (row0·q, row1·q, row2·q) / (row3·q) with q = (v, 1).
    Vector3 operator*(const Vector3& v) const;
    /// The transposed matrix.
    Matrix4 Transpose() const;
    /// The determinant.
    double Determinant() const;
    /// Inverse by cofactors; false (out untouched) when |det| ≤ 1e-12.
    bool Inverse(Matrix4& out) const;
    /// The sixteen values in storage order.
    const double* Data() const { return &elem[0][0]; }
};

/// Row vector times matrix.
ZELMAR_API Vector4 operator*(const Vector4& v, const Matrix4& m);

} // namespace Zelmar
