#pragma once
// Procedural sky boxes for the sample: nine weathers and times of day, each a pure function
// of the view direction (so the six faces of a set meet without a seam) written as the
// six uncompressed TGA faces the sample's sky box reads.
//
// World: y up; the sample's camera looks along -z. Azimuths are in degrees from -z toward
// +x, elevations in degrees above the horizon.

#include <string>

#include "TextureGenerator.h"

namespace ZelmarSkyboxes {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

/// Colours are linear and may exceed 1 (the sun); they are tone-mapped when written.
struct SkyPreset {
    const char* name;
    double sunAzimuth, sunElevation;   // degrees
    Vec3 zenith, horizon, ground;      // sky gradient and the colour below the horizon
    double gradientPower;              // larger: the horizon colour stays lower
    Vec3 sunColour;
    double sunDisc;                    // disc brightness, 0 = hidden
    double sunRadius;                  // degrees
    double haloNear, haloNearWidth;    // tight glow around the sun (strength, degrees)
    double haloFar, haloFarWidth;      // wide glow
    Vec3 glow;                         // warm band on the horizon under the sun
    double glowWidth;                  // its azimuthal tightness (power of the cosine)
    double haze, hazeWidth;            // whitening at the horizon (amount, elevation radians)
    double cloudCover;                 // 0 clear .. 1 overcast
    double cloudSoftness;
    double cloudOpacity;
    double cloudScale;                 // noise frequency on the cloud layer
    double cloudStretch;               // > 1 draws streaks along x (cirrus)
    Vec3 cloudLit, cloudShadow;
    double stars;                      // 0 none .. 1 a clear night
    double moonAzimuth, moonElevation, moonRadius; // degrees; radius 0 = no moon
    Vec3 moonColour;
    double exposure;
    unsigned seed;
};

/// The sets 1 to SetCount().
int SetCount();
/// Set `set` (1-based); the name is a short description.
const SkyPreset& Preset(int set);

/// The displayed colour (0-1 per channel, after tone mapping) seen in direction `dir`
/// (any length).
Vec3 SkyColour(const SkyPreset& preset, Vec3 dir);

/// The direction of texture coordinate (s, t) in [0, 1] of GL cube-map face `face`
/// (0..5 = +X, -X, +Y, -Y, +Z, -Z), as GL samples it.
Vec3 FaceDirection(int face, double s, double t);
/// The file the sample's sky box reads for GL face `face`: the +Z face reads "negZ.tga"
/// and the -Z face "posZ.tga".
const char* FaceFileName(int face);
/// Whether the sample turns face `face` by half a turn (flips it vertically, then
/// horizontally) on loading: every face but +Y. The file stores it turned back.
bool FaceLoadedTurned(int face);

/// Face `face` of the preset as the file stores it: `size` x `size`, RGB, rows in file
/// order, 2 x 2 samples a pixel.
ZelmarTextures::Image MakeFace(const SkyPreset& preset, int face, int size);

/// Writes the six faces of set `set` into `folder` (which must exist). False with `error`.
bool WriteSet(int set, int size, const std::string& folder, std::string& error);

} // namespace ZelmarSkyboxes
