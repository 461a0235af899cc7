#pragma once
// Sea-state building blocks: a source of wind, a swell, and the shore-breaking waves.
// Directions are radians; the horizontal vector of a direction d is (sin d, cos d).

#include "Vector3.h"
#include "ZelmarExport.h"

namespace Zelmar {

/// One source of wind, blowing everywhere or only inside an ellipsoid.
class ZELMAR_API WindFetch {
public:
    /// Global, calm, no fetch length.
    WindFetch() = default;

    /// Speed in world units per second, direction in radians. A direction beyond ±2π is
    /// reported (degrees passed by mistake?) and kept all the same.
    void SetWind(double speed, double direction);

    /// Confines the wind to the ellipsoid at `center` (world coordinates) with semi-axes
    /// `radii` along x, y and z (world units, all positive).
    void SetLocalization(const Vector3& center, const Vector3& radii);
    /// Makes the wind global again; the ellipsoid stays stored.
    void ClearLocalization() { global = true; }

    /// Distance over which the wind has blown, world units; 0 or less means none.
    void SetFetchLength(double length) { fetchLength = length; }
    /// No fetch length: JONSWAP then takes its default.
    void ClearFetchLength() { fetchLength = 0; }

    /// Mirrors the direction for a left-handed world (d becomes π − d, within
    /// [−π/2, 3π/2]).
    void AdjustForLeftHanded();

    /// The wind at `position` (world coordinates). Inside (or global): the stored speed and
    /// direction, and the fetch length when one is set, else (localised) the distance from
    /// the centre. Outside the ellipsoid (its surface included): all three are 0.
    void GetWindAtLocation(const Vector3& position, double& windSpeed, double& windDirection,
                           double& fetch) const;

    bool global = true;      ///< Blows everywhere (true) or only inside the ellipsoid.
    Vector3 center;          ///< Centre of the ellipsoid, world coordinates.
    Vector3 radii;           ///< Semi-axes of the ellipsoid along x, y and z, world units.
    double speed = 0;        ///< World units per second.
    double direction = 0;    ///< Radians; the wind blows along (sin, cos) of it.
    double fetchLength = 0;  ///< World units; 0 or less means none.
};

/// One swell: long-period waves from distant weather.
struct ZELMAR_API SwellDescription {
    float wavelength = 0;  ///< world units
    float height = 0;      ///< world units
    float direction = 0;   ///< radians, same convention as the wind
    float phase = 0;       ///< radians
};

/// Waves breaking on shores, used by the surface shaders and the CPU height queries.
/// Call ComputeDerivedValues() after changing any field.
class ZELMAR_API BreakingWavesParameters {
public:
    /// The defaults below, with the derived values computed.
    BreakingWavesParameters();

    /// phaseSpeed (deep-water speed of `wavelength`, gravity from "wave-gravity-force"),
    /// phaseConstant and kexp; 0, 1 and 0 when wavelength or amplitude is not positive.
    void ComputeDerivedValues();

    float kexpFactor = 0.01f;            ///< Enters only the derived kexp.
    float wavelength = 2000.0f;          ///< world units
    float wavelengthVariance = 1000.0f;  ///< world units
    Vector3 direction = Vector3(1, 0, 0);  ///< Travel direction towards the shore, unit.
    float amplitude = 3.0f;              ///< world units
    /// Depth over which shore waves build up; height queries scale waves by
    /// min(depth, surgeDepth) / surgeDepth.
    float surgeDepth = 8.0f;
    float steepnessVariance = 0.0001f;   ///< Random variation of the breakers' steepness.
    float phaseConstant = 0;  ///< derived: angular frequency, radians per second
    float kexp = 1;           ///< derived
    float phaseSpeed = 0;     ///< derived: world units per second
    /// When true the water model derives the breaker direction itself.
    bool autoDirection = false;
    /// Depth, world units, over which the drawn breakers fade out towards deep water.
    float depthFalloff = 5.0f;
};

} // namespace Zelmar
