#pragma once
// The sample's 4x4 matrices: 16 doubles in OpenGL's column order (element 4 * column + row),
// the layout Environment::SetCameraMatrix and SetProjectionMatrix take.

/// The identity.
void BuildIdentityMat(double* m);
/// The OpenGL perspective projection: vertical field of view in degrees, aspect = width /
/// height, near and far planes in world units (both positive, near < far).
void BuildPerspProjMat(double* m, double fovY, double aspect, double zNear, double zFar);
/// m = m * translation(x, y, z).
void Translate(double* m, double x, double y, double z);
/// result = b * a in column order (so Multiply(mvp, view, proj) is projection times view).
/// `result` may not be `a` or `b`.
void Multiply(double* result, const double* a, const double* b);
/// The camera rotation of yaw, pitch and roll (radians) written into m.
void EulerMatrix(double* m, double yaw, double pitch, double roll);
/// Width over height for the projection; 1 for an empty (zero-height) window.
double AspectRatio(int width, int height);
