#pragma once
// World conventions and renderer choices shared by the whole API.

namespace Zelmar {

/// How the world is laid out. Values below FLAT_Z_UP are geocentric (ECEF-like worlds
/// around the WGS-84 ellipsoid or a sphere).
enum CoordinateSystem {
    ELLIPSOID_Z_UP = 0,
    ELLIPSOID_Y_UP = 1,
    SPHERE_Z_UP = 2,
    SPHERE_Y_UP = 3,
    FLAT_Z_UP = 4,
    FLAT_Y_UP = 5
};

/// Which device draws. 0–4 are the OpenGL renderers; SIMULATION_ONLY draws nothing.
enum Renderer {
    OPENGL_LEGACY = 0,
    OPENGL_CORE_1 = 1,
    OPENGL_CORE_2 = 2,
    OPENGL_CORE_3 = 3,
    OPENGL_BINDLESS = 4,
    DIRECTX_1 = 5,
    DIRECTX_2 = 6,
    DIRECTX_3 = 7,
    SIMULATION_ONLY = 8
};

/// Spectrum of the simulated sea. Any other value gives a flat sea (the fixed underlying
/// type makes every int a valid value).
enum WaterModelTypes : int {
    PHILLIPS = 0,
    PIERSON_MOSKOWITZ = 1,
    JONSWAP = 2
};

inline bool IsGeocentric(CoordinateSystem cs) { return cs < FLAT_Z_UP; }
inline bool IsOpenGLRenderer(Renderer r) { return r >= OPENGL_LEGACY && r <= OPENGL_BINDLESS; }

} // namespace Zelmar
