#include "MatrixUtils.h"

#include <cmath>

void BuildIdentityMat(double* m) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void BuildPerspProjMat(double* m, double fovY, double aspect, double zNear, double zFar) {
    const double e = std::tan(fovY * 3.14159265 / 360.0);
    for (int i = 0; i < 16; ++i) m[i] = 0.0;
    m[0] = 1.0 / (aspect * e);
    m[5] = 1.0 / e;
    m[10] = -(zNear + zFar) / (zFar - zNear);
    m[11] = -1.0;
    m[14] = -2.0 * zFar * zNear / (zFar - zNear);
}

void Translate(double* m, double x, double y, double z) {
    for (int r = 0; r < 4; ++r) m[12 + r] += m[r] * x + m[4 + r] * y + m[8 + r] * z;
}

void Multiply(double* result, const double* a, const double* b) {
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 4; ++i) {
            double sum = 0.0;
            for (int j = 0; j < 4; ++j) sum += a[4 * k + j] * b[4 * j + i];
            result[4 * k + i] = sum;
        }
    }
}

void EulerMatrix(double* m, double yaw, double pitch, double roll) {
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double cr = std::cos(roll), sr = std::sin(roll);
    m[0] = cp * cy - sr * sp * sy;
    m[1] = sr * sp * cy + cp * sy;
    m[2] = -sp * cr;
    m[3] = 0.0;
    m[4] = -cr * sy;
    m[5] = cr * cy;
    m[6] = sr;
    m[7] = 0.0;
    m[8] = sr * cp * sy + sp * cy;
    m[9] = sp * sy - sr * cp * cy;
    m[10] = cr * cp;
    m[11] = 0.0;
    m[12] = m[13] = m[14] = 0.0;
    m[15] = 1.0;
}

double AspectRatio(int width, int height) {
    // Integer division would make 800 x 600 square, and a minimised window has no height.
    return height == 0 ? 1.0 : static_cast<double>(width) / static_cast<double>(height);
}
