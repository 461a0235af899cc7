// Bad input through the public interface: every setter and every settings key that sizes a
// buffer or divides refuses what has no meaning, says so, keeps what it had, and the sea
// goes on answering with finite numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Core/OceanTestSupport.h"
#include "WakeGenerator.h"
#include "WindFetch.h"
#include "Wakes/WakeManager.h"
#include "Surface/ProjectedGrid.h"

using namespace Zelmar;
using namespace ZelmarTest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const Vector3 kUp(0, 1, 0);

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool LoggedStartingWith(const MessageCapture& messages, const std::string& prefix) {
    for (const std::string& m : messages.Get())
        if (m.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// Every query the application can make, after an update: answers, all finite, the heights
// within what a sea can do.
void ExpectFiniteAnswers(Ocean& ocean, Environment& env, double time,
                         double maxHeight = kInf) {
    ocean.UpdateSimulation(time);
    const double level = env.GetSeaLevel();
    const Vector3 points[] = {Vector3(0, level + 50, 0), Vector3(37, level + 5, -81),
                              Vector3(300, level, 12)};
    for (const Vector3& p : points) {
        for (bool match : {false, true}) {
            SCOPED_TRACE(testing::Message() << "query at " << p.x << "," << p.y << "," << p.z
                                            << (match ? " matching the drawing" : ""));
            float h = 0;
            Vector3 n, hit;
            ASSERT_TRUE(ocean.GetHeight(p, -kUp, h, n, match, true, true, true, &hit, true));
            EXPECT_TRUE(std::isfinite(h));
            EXPECT_LT(std::fabs(h), maxHeight);
            EXPECT_TRUE(Finite(hit));
            ASSERT_TRUE(Finite(n));
            EXPECT_NEAR(n.Length(), 1.0, 1e-6);
            EXPECT_GT(n.Dot(kUp), 0);
        }
    }
    Vector3 hit;
    EXPECT_TRUE(ocean.GetIntersection(Vector3(5, level + 10, 5), -kUp, hit));
    EXPECT_TRUE(Finite(hit));
    double speed = 0, direction = 0, fetch = 0;
    env.GetWind(Vector3(0, level, 0), speed, direction, fetch);
    EXPECT_TRUE(std::isfinite(speed) && std::isfinite(direction) && std::isfinite(fetch));
    EXPECT_TRUE(std::isfinite(env.GetMaximumWaveHeight()));
    Vector3 floor;
    EXPECT_TRUE(std::isfinite(ocean.GetDepth(floor)));
}

struct BadInputTest : ::testing::Test {
    void SetUp() override {
        w.env.SimulateSeaState(6, 0.3);
        ocean.reset(Ocean::Create(&w.env, PHILLIPS, true, false, QUALITY_LOW));
        ASSERT_TRUE(ocean);
        ExpectFiniteAnswers(*ocean, w.env, 1.0);
        w.messages.Clear();
    }
    SimWorld w;
    std::unique_ptr<Ocean> ocean;
    double t = 2.0;
};

TEST_F(BadInputTest, SeaLevel) {
    const struct {
        double value;
        bool refused;
    } cases[] = {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {-7, false},
                 {1e30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        w.env.SetSeaLevel(2.5);
        w.messages.Clear();
        w.env.SetSeaLevel(c.value);
        EXPECT_EQ(w.Logged("Environment::SetSeaLevel ignored: the sea level must be a finite "
                           "number."),
                  c.refused);
        EXPECT_EQ(w.env.GetSeaLevel(), c.refused ? 2.5 : c.value);
        ExpectFiniteAnswers(*ocean, w.env, t += 0.5);
    }
}

// A fetch that has no meaning is not added: the wind stays what it was.
TEST_F(BadInputTest, WindFetches) {
    auto fetch = [](double speed, double direction, double length = 0) {
        WindFetch f;
        f.speed = speed;
        f.direction = direction;
        f.fetchLength = length;
        return f;
    };
    auto localised = [&](const Vector3& centre, const Vector3& radii) {
        WindFetch f = fetch(5, 0);
        f.SetLocalization(centre, radii);
        return f;
    };
    const char* const nonFinite = "Environment::AddWindFetch ignored a wind fetch whose speed, "
                                  "direction, fetch length or region is not a finite number.";
    const char* const tooFast = "Environment::AddWindFetch ignored a wind faster than 1000 m/s.";
    const struct {
        const char* name;
        WindFetch f;
        const char* refusal;  // null: taken
    } cases[] = {
        {"NaN speed", fetch(kNaN, 0), nonFinite},
        {"infinite speed", fetch(kInf, 0), nonFinite},
        {"speed -inf", fetch(-kInf, 0), nonFinite},
        {"huge speed", fetch(1e308, 0), tooFast},
        {"speed of a units mistake", fetch(-5000, 0), tooFast},
        {"NaN direction", fetch(5, kNaN), nonFinite},
        {"infinite direction", fetch(5, kInf), nonFinite},
        {"NaN fetch length", fetch(5, 0, kNaN), nonFinite},
        {"infinite fetch length", fetch(5, 0, kInf), nonFinite},
        {"NaN centre", localised(Vector3(kNaN, 0, 0), Vector3(100, 100, 100)), nonFinite},
        {"infinite radii", localised(Vector3(), Vector3(kInf, 1, 1)), nonFinite},
        {"calm", fetch(0, 0), nullptr},
        {"negative speed (no wind)", fetch(-3, 0), nullptr},
        {"direction in degrees", fetch(5, 1e10), nullptr},
        {"long fetch", fetch(12, 1, 1e9), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.env.SimulateSeaState(6, 0.3);
        w.messages.Clear();
        w.env.AddWindFetch(c.f);
        EXPECT_EQ(w.env.GetWindFetches().size(), c.refusal ? 1u : 2u);
        if (c.refusal) {
            EXPECT_TRUE(w.Logged(c.refusal));
        } else {
            EXPECT_FALSE(w.Logged(nonFinite) || w.Logged(tooFast));
        }
        ExpectFiniteAnswers(*ocean, w.env, t += 0.5);
    }
}

TEST_F(BadInputTest, SeaStates) {
    const char* const refusal =
        "Environment::SimulateSeaState ignored: the Beaufort number must be 0 or more, with a "
        "wind below 1000 m/s, and the direction a finite number; the sea state is unchanged.";
    const struct {
        double beaufort, direction;
        bool refused;
    } cases[] = {{kNaN, 0, true},  {kInf, 0, true},  {-kInf, 0, true}, {-1, 0, true},
                 {1e308, 0, true}, {200, 0, true},   {6, kNaN, true},  {6, kInf, true},
                 {6, -kInf, true}, {0, 0, false},    {12, 0, false},   {100, 0, false},
                 {6, 1e10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Beaufort " << c.beaufort << " towards " << c.direction);
        w.env.SimulateSeaState(5, 0.3);
        const double before = w.env.GetWindFetches()[0].speed;
        w.messages.Clear();
        w.env.SimulateSeaState(c.beaufort, c.direction);
        EXPECT_EQ(w.Logged(refusal), c.refused);
        ASSERT_EQ(w.env.GetWindFetches().size(), 1u);
        if (c.refused) {
            EXPECT_EQ(w.env.GetWindFetches()[0].speed, before);
            EXPECT_EQ(w.env.GetWindFetches()[0].direction, 0.3);
        }
        ExpectFiniteAnswers(*ocean, w.env, t += 0.5);
    }
}

TEST_F(BadInputTest, Swells) {
    const char* const nonFinite =
        "Swell ignored; its wavelength, height, direction and phase must be finite numbers.";
    const struct {
        const char* name;
        float wavelength, height, direction, phase;
        const char* refusal;
    } cases[] = {
        {"NaN wavelength", float(kNaN), 1, 0, 0, nonFinite},
        {"infinite wavelength", float(kInf), 1, 0, 0, nonFinite},
        {"wavelength -inf", float(-kInf), 1, 0, 0, nonFinite},
        {"zero wavelength", 0, 1, 0, 0, "Swell ignored; zero wavelength passed in."},
        {"negative wavelength", -100, 1, 0, 0, "Swell ignored; negative wavelength passed in."},
        {"NaN height", 100, float(kNaN), 0, 0, nonFinite},
        {"infinite height", 100, float(kInf), 0, 0, nonFinite},
        {"negative height", 100, -1, 0, 0,
         "You passed in a negative wave height to Environment::AddSwell. Discarding."},
        {"NaN direction", 100, 1, float(kNaN), 0, nonFinite},
        {"infinite direction", 100, 1, float(-kInf), 0, nonFinite},
        {"NaN phase", 100, 1, 0, float(kNaN), nonFinite},
        {"zero height", 100, 0, 0, 0, nullptr},
        {"huge height", 100, 1e6f, 0, 0, nullptr},
        {"far too long for the tile", 1e30f, 1, 0, 0, nullptr},
        {"shorter than a cell", 1e-3f, 1, 0, 0, nullptr},
        {"direction in degrees", 100, 1, 270, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.env.ClearSwells();
        w.env.AddSwell(200, 2, 0.5f, 0, false);
        w.messages.Clear();
        w.env.AddSwell(c.wavelength, c.height, c.direction, c.phase, false);
        EXPECT_EQ(w.env.GetSwells().size(), c.refusal ? 1u : 2u);
        if (c.refusal) {
            EXPECT_TRUE(w.Logged(c.refusal));
        }
        ExpectFiniteAnswers(*ocean, w.env, t += 0.5);
    }
}

// A swell too long for the tile rounds to the zero wave vector, where it would lift the
// whole sea by a constant: it changes nothing instead.
TEST_F(BadInputTest, SwellLongerThanTheTileLeavesTheSeaAsItWas) {
    w.env.ClearWindFetches();
    w.env.AddSwell(200, 2, 0.5f, 0, false);
    ocean->UpdateSimulation(4.0);
    float before = 0, after = 0;
    Vector3 n;
    ASSERT_TRUE(ocean->GetHeight(Vector3(3, 50, 4), -kUp, before, n, false));
    w.env.AddSwell(1e7f, 3, 0, 0, false);
    ocean->UpdateSimulation(4.0);
    ASSERT_TRUE(ocean->GetHeight(Vector3(3, 50, 4), -kUp, after, n, false));
    EXPECT_EQ(after, before);
}

TEST_F(BadInputTest, DouglasScaleDirections) {
    const float bad[] = {float(kNaN), float(kInf), float(-kInf)};
    for (bool windDirection : {true, false}) {
        for (float b : bad) {
            SCOPED_TRACE(testing::Message() << (windDirection ? "wind " : "swell ") << b);
            w.env.SetDouglasSeaScale(4, 0.3f, 5, 1.0f);
            const std::vector<SwellDescription> swells = w.env.GetSwells();
            const double speed = w.env.GetWindFetches().at(0).speed;
            w.messages.Clear();
            w.env.SetDouglasSeaScale(6, windDirection ? b : 0.0f, 3, windDirection ? 0.0f : b);
            EXPECT_TRUE(w.Logged("Environment::SetDouglasSeaScale ignored: the directions must "
                                 "be finite numbers; the sea state is unchanged."));
            ASSERT_EQ(w.env.GetSwells().size(), swells.size());
            EXPECT_EQ(w.env.GetSwells()[0].direction, swells[0].direction);
            EXPECT_EQ(w.env.GetWindFetches().at(0).speed, speed);
            ExpectFiniteAnswers(*ocean, w.env, t += 0.5);
        }
    }
}

// The ocean's setters and the environment's plain-number ones: a refused value leaves the
// getter where it was.
TEST_F(BadInputTest, OceanSetters) {
    struct Value {
        double value;
        bool refused;
        bool land = false;  // taken, and the sea there is dry land: no heights
    };
    struct Setter {
        const char* name;
        std::function<void(Ocean&, double)> set;
        std::function<double(Ocean&)> get;
        double previous;
        std::string refusal;
        std::vector<Value> values;
    };
    std::vector<Setter> setters = {
        {"SetGodRaysFade", [](Ocean& o, double v) { o.SetGodRaysFade(float(v)); },
         [](Ocean& o) { return double(o.GetGodRaysFade()); }, 0.25,
         "Ocean::SetGodRaysFade ignored a fade that is not a number.",
         {{kNaN, true}, {kInf, false}, {-kInf, false}, {0, false}, {-1, false}, {1e30, false}}},
        {"SetChoppiness", [](Ocean& o, double v) { o.SetChoppiness(float(v)); },
         [](Ocean& o) { return double(o.GetChoppiness()); }, 0.3,
         "Ocean::SetChoppiness ignored: the choppiness must be a finite number.",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {-0.5, false}, {20, false}}},
        {"SetLoopingPeriod", [](Ocean& o, double v) { o.SetLoopingPeriod(float(v)); },
         [](Ocean& o) { return double(o.GetLoopingPeriod()); }, 30,
         "Ocean::SetLoopingPeriod ignored: the period must be a finite number of seconds (0 "
         "for none).",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {-5, false}, {1e30, false}}},
        {"SetMaximumWavePeriod", [](Ocean& o, double v) { o.SetMaximumWavePeriod(v); },
         [](Ocean& o) { return o.GetMaximumWavePeriod(); }, 100,
         "Ocean::SetMaximumWavePeriod ignored a period that is not a number.",
         {{kNaN, true}, {kInf, false}, {-kInf, false}, {0, false}, {-1, false}, {1e300, false}}},
        {"SetDisplacementDampingDistance",
         [](Ocean& o, double v) { o.SetDisplacementDampingDistance(v); },
         [](Ocean& o) { return o.GetDisplacementDampingDistance(); }, 800,
         "Ocean::SetDisplacementDampingDistance ignored a distance that is not a number.",
         {{kNaN, true}, {kInf, false}, {-kInf, false}, {0, false}, {-1, false}, {1e300, false}}},
        {"SetDepth", [](Ocean& o, double v) { o.SetDepth(float(v), kUp); },
         [](Ocean& o) {
             Vector3 floor;
             return double(o.GetDepth(floor));
         },
         40,
         "Ocean::SetDepth ignored: the depth and the floor normal must be finite numbers.",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {0.5, false}, {-5, false, true},
          {1e30, false}}},
        // Drawing only: the surface clamps the blend, so any finite weight is taken.
        {"SetPlanarReflectionBlend",
         [](Ocean& o, double v) { o.SetPlanarReflectionBlend(float(v)); },
         [](Ocean& o) { return double(o.GetPlanarReflectionBlend()); }, 0.5,
         "Ocean::SetPlanarReflectionBlend ignored: the blend must be a finite number.",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {-1, false}, {2, false}}},
        {"SetReflectionScale", [](Ocean& o, double v) { o.SetReflectionScale(float(v)); },
         [](Ocean& o) { return double(o.GetReflectionScale()); }, 0.75,
         "Ocean::SetReflectionScale ignored: the scale must be a finite number, 0 or more.",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {-1, true}, {-1e-9, true}, {0, false},
          {1e30, false}}},
        {"SetDepthOffset", [](Ocean& o, double v) { o.SetDepthOffset(float(v)); },
         [](Ocean& o) { return double(o.GetDepthOffset()); }, 0.125,
         "Ocean::SetDepthOffset ignored: the offset must be a finite number.",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {-0.5, false}, {1e30, false}}},
        {"SetClipDistances (near)", [](Ocean& o, double v) { o.SetClipDistances(v, 0.9); },
         [](Ocean& o) {
             double nearClip = 7, farClip = 7;
             o.GetClipDistances(nearClip, farClip);
             return nearClip;
         },
         -0.5, "Ocean::SetClipDistances ignored: the clip distances must be finite numbers.",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {-1, false}, {1e300, false}}},
        {"SetClipDistances (far)", [](Ocean& o, double v) { o.SetClipDistances(-0.9, v); },
         [](Ocean& o) {
             double nearClip = 7, farClip = 7;
             o.GetClipDistances(nearClip, farClip);
             return farClip;
         },
         0.5, "Ocean::SetClipDistances ignored: the clip distances must be finite numbers.",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {1, false}, {-1e300, false}}},
        // The depth queries read the application's height map through this range.
        {"SetHeightMapRange (scale)",
         [this](Ocean&, double v) { w.env.SetHeightMapRange(float(v), 2); },
         [this](Ocean&) {
             float scale = 0, offset = 0;
             w.env.GetHeightMapRange(scale, offset);
             return double(scale);
         },
         1.5,
         "Environment::SetHeightMapRange ignored: the scale and the offset must be finite "
         "numbers.",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {-3, false}, {1e30, false}}},
        {"SetHeightMapRange (offset)",
         [this](Ocean&, double v) { w.env.SetHeightMapRange(1.5f, float(v)); },
         [this](Ocean&) {
             float scale = 0, offset = 0;
             w.env.GetHeightMapRange(scale, offset);
             return double(offset);
         },
         -20,
         "Environment::SetHeightMapRange ignored: the scale and the offset must be finite "
         "numbers.",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {40, false}, {-1e30, false}}},
        {"SetPlanarReflectionDisplacementScale",
         [this](Ocean&, double v) { w.env.SetPlanarReflectionDisplacementScale(float(v)); },
         [this](Ocean&) { return double(w.env.GetPlanarReflectionDisplacementScale()); }, 0.2,
         "Environment::SetPlanarReflectionDisplacementScale ignored: the scale must be a finite "
         "number.",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {-0.5, false}, {1e30, false}}},
        {"SetPlanarReflectionMap (scale)",
         [this](Ocean&, double v) { w.env.SetPlanarReflectionMap(0, Matrix3(), float(v)); },
         [this](Ocean&) { return double(w.env.GetPlanarReflectionDisplacementScale()); }, 0.2,
         "Environment::SetPlanarReflectionMap ignored: the displacement scale must be a finite "
         "number.",
         {{kNaN, true}, {kInf, true}, {-kInf, true}, {0, false}, {-0.5, false}, {1e30, false}}},
    };
    // The Douglas reference swells, each used at once by the swell state that takes it: a
    // refused value leaves that swell as it was.
    using Set = void (Environment::*)(float);
    using Get = float (Environment::*)() const;
    const struct {
        const char* name;
        Set set;
        Get get;
        int swellState;
        bool wavelength;
    } douglas[] = {
        {"SetDouglasShortWavelength", &Environment::SetDouglasShortWavelength,
         &Environment::GetDouglasShortWavelength, 1, true},
        {"SetDouglasAverageWavelength", &Environment::SetDouglasAverageWavelength,
         &Environment::GetDouglasAverageWavelength, 4, true},
        {"SetDouglasLongWavelength", &Environment::SetDouglasLongWavelength,
         &Environment::GetDouglasLongWavelength, 2, true},
        {"SetDouglasLowWaveHeight", &Environment::SetDouglasLowWaveHeight,
         &Environment::GetDouglasLowWaveHeight, 1, false},
        {"SetDouglasModerateWaveHeight", &Environment::SetDouglasModerateWaveHeight,
         &Environment::GetDouglasModerateWaveHeight, 3, false},
        {"SetDouglasHighWaveHeight", &Environment::SetDouglasHighWaveHeight,
         &Environment::GetDouglasHighWaveHeight, 6, false},
    };
    const std::string wavelengthRefusal = " ignored: the wavelength must be a finite "
                                                 "number above 0.";
    const std::string heightRefusal = " ignored: the height must be a finite number, 0 "
                                             "or more.";
    for (const auto& d : douglas) {
        std::vector<Value> values = {{kNaN, true}, {kInf, true}, {-kInf, true}, {-1, true}};
        if (d.wavelength) {
            values.insert(values.end(), {{0, true}, {1e-3, false}, {1e30, false}});
        } else {
            values.insert(values.end(), {{0, false}, {0.5, false}, {8, false}});
        }
        setters.push_back(
            {d.name,
             [this, d](Ocean&, double v) {
                 (w.env.*d.set)(float(v));
                 w.env.SetDouglasSeaScale(4, 0.3f, d.swellState, 1.0f);
             },
             [this, d](Ocean&) {
                 const double value = (w.env.*d.get)();
                 // The swell the state brought is made of the value in use.
                 const std::vector<SwellDescription>& swells = w.env.GetSwells();
                 if (d.wavelength || value > 0) {
                     EXPECT_EQ(swells.size(), 1u);
                     if (!swells.empty()) {
                         EXPECT_EQ(d.wavelength ? swells[0].wavelength : swells[0].height,
                                   float(value));
                     }
                 }
                 return value;
             },
             d.wavelength ? 75.0 : 2.0,
             "Environment::" + std::string(d.name) +
                 (d.wavelength ? wavelengthRefusal : heightRefusal),
             values});
    }
    for (const Setter& s : setters) {
        for (const Value& v : s.values) {
            SCOPED_TRACE(testing::Message() << s.name << "(" << v.value << ")");
            s.set(*ocean, s.previous);
            const double previous = s.get(*ocean);
            w.messages.Clear();
            s.set(*ocean, v.value);
            EXPECT_EQ(w.Logged(s.refusal), v.refused);
            const double now = s.get(*ocean);
            if (v.refused) {
                EXPECT_EQ(now, previous);
            } else {
                EXPECT_FALSE(std::isnan(now));
            }
            if (v.land) {
                float h = 0;
                Vector3 n;
                EXPECT_FALSE(ocean->GetHeight(Vector3(0, 50, 0), -kUp, h, n, false));
                EXPECT_FALSE(w.Logged("NaN detected in Ocean::GetHeight()!"));
            } else {
                ExpectFiniteAnswers(*ocean, w.env, t += 0.5);
            }
        }
        s.set(*ocean, s.previous);
    }
    // A refused planar reflection map changes none of the three.
    Matrix3 turned;
    turned.elem[0][1] = 0.5;
    w.env.SetPlanarReflectionMap(5, turned, 0.25f);
    w.env.SetPlanarReflectionMap(9, Matrix3(), float(kNaN));
    EXPECT_EQ(w.env.GetPlanarReflectionMap(), 5u);
    EXPECT_EQ(w.env.GetPlanarReflectionMapMatrix().elem[0][1], 0.5);
    EXPECT_EQ(w.env.GetPlanarReflectionDisplacementScale(), 0.25f);
    // The fade stays within [0, 1] whatever it is given.
    for (double v : {kInf, -kInf, 1e30, -1.0}) {
        ocean->SetGodRaysFade(float(v));
        EXPECT_GE(ocean->GetGodRaysFade(), 0.0f);
        EXPECT_LE(ocean->GetGodRaysFade(), 1.0f);
    }
}

TEST_F(BadInputTest, FloorNormals) {
    const Vector3 bad[] = {Vector3(kNaN, 1, 0), Vector3(0, kInf, 0), Vector3(0, 1, -kInf)};
    for (const Vector3& n : bad) {
        ocean->SetDepth(40, kUp);
        w.messages.Clear();
        ocean->SetDepth(10, n);
        EXPECT_TRUE(w.Logged("Ocean::SetDepth ignored: the depth and the floor normal must be "
                             "finite numbers."));
        Vector3 floor;
        EXPECT_EQ(ocean->GetDepth(floor), 40.0f);
        EXPECT_EQ(floor, kUp);
        ExpectFiniteAnswers(*ocean, w.env, t += 0.5);
    }
}

TEST_F(BadInputTest, OverrideSpectrum) {
    const unsigned count = 33 * 33;  // the 32 × 32 grid of the test world
    std::vector<ZelmComplex> sane(count);
    sane[5 * 33 + 7].real = 0.5f;
    ASSERT_TRUE(ocean->OverrideFFTInputArray(sane.data(), count));
    ocean->UpdateSimulation(3.0);
    float before = 0;
    Vector3 n;
    ASSERT_TRUE(ocean->GetHeight(Vector3(3, 50, 4), -kUp, before, n, false));
    const float bad[] = {float(kNaN), float(kInf), float(-kInf), 1e7f, -3e38f};
    for (float b : bad) {
        for (bool imaginary : {false, true}) {
            SCOPED_TRACE(testing::Message() << b << (imaginary ? " imaginary" : " real"));
            std::vector<ZelmComplex> values = sane;
            (imaginary ? values[100].imag : values[100].real) = b;
            w.messages.Clear();
            EXPECT_FALSE(ocean->OverrideFFTInputArray(values.data(), count));
            EXPECT_TRUE(w.Logged("OverrideFFTInputArray refused: every amplitude must be a "
                                 "finite number of at most 1e6 world units."));
            ocean->UpdateSimulation(3.0);
            float h = 0;
            ASSERT_TRUE(ocean->GetHeight(Vector3(3, 50, 4), -kUp, h, n, false));
            EXPECT_EQ(h, before);  // the sane spectrum stands
            ExpectFiniteAnswers(*ocean, w.env, 3.0);
        }
    }
}

// A buoy resting on the mean surface gets its height, whichever way its ray points.
TEST_F(BadInputTest, PointExactlyAtSeaLevel) {
    for (double level : {0.0, 2.5, -40.0}) {
        SCOPED_TRACE(level);
        w.env.SetSeaLevel(level);
        ocean->UpdateSimulation(t += 0.5);
        for (const Vector3& direction : {-kUp, kUp, Vector3(1, 0, 0)}) {
            float h = 0;
            Vector3 n, hit;
            ASSERT_TRUE(ocean->GetHeight(Vector3(12, level, -7), direction, h, n, false, true,
                                         true, true, &hit, false));
            EXPECT_TRUE(std::isfinite(h));
            EXPECT_NEAR(hit.y, level + h, 1e-6);
            EXPECT_EQ(hit.x, 12);
        }
    }
}

// Light and fog: a colour or direction that is not a finite vector, or a visibility that is
// not a finite distance, is refused and the previous value stays. Visibility 0 is "no fog".
TEST_F(BadInputTest, LightAndFog) {
    using Setter = std::function<void(Environment&, const Vector3&)>;
    using Getter = std::function<Vector3(const Environment&)>;
    const struct {
        const char* name;
        Setter set;
        Getter get;
        const char* refusal;
    } setters[] = {
        {"directional light colour",
         [](Environment& e, const Vector3& v) { e.SetDirectionalLight(Vector3(0, 1, 1), v); },
         [](const Environment& e) { return e.GetLightColor(); },
         "Environment::SetDirectionalLight ignored: the direction and the colour must be "
         "finite."},
        {"directional light direction",
         [](Environment& e, const Vector3& v) { e.SetDirectionalLight(v, Vector3(1, 1, 1)); },
         [](const Environment& e) { return e.GetLightDirection(); },
         "Environment::SetDirectionalLight ignored: the direction and the colour must be "
         "finite."},
        {"ambient light", [](Environment& e, const Vector3& v) { e.SetAmbientLight(v); },
         [](const Environment& e) { return e.GetAmbientLight(); },
         "Environment::SetAmbientLight ignored: the colour must be finite."},
        {"fog above", [](Environment& e, const Vector3& v) { e.SetFogColorAbove(v); },
         [](const Environment& e) { return e.GetFogColorAbove(); },
         "Environment::SetFogColorAbove ignored: the colour must be finite."},
        {"fog below", [](Environment& e, const Vector3& v) { e.SetFogColorBelow(v); },
         [](const Environment& e) { return e.GetFogColorBelow(); },
         "Environment::SetFogColorBelow ignored: the colour must be finite."},
    };
    const struct {
        Vector3 value;
        bool refused;
    } values[] = {{Vector3(kNaN, 0.5, 0.5), true},  {Vector3(0.5, kInf, 0.5), true},
                  {Vector3(0.5, 0.5, -kInf), true}, {Vector3(kNaN, kNaN, kNaN), true},
                  {Vector3(0.2, 0.3, 0.4), false},  {Vector3(1, 0.5, 0), false}};
    for (const auto& s : setters) {
        for (const auto& v : values) {
            SCOPED_TRACE(testing::Message() << s.name << " = " << v.value.x << ","
                                            << v.value.y << "," << v.value.z);
            s.set(w.env, Vector3(0.6, 0.7, 0.8));
            const Vector3 before = s.get(w.env);
            w.messages.Clear();
            s.set(w.env, v.value);
            EXPECT_EQ(w.Logged(s.refusal), v.refused);
            const Vector3 after = s.get(w.env);
            EXPECT_TRUE(Finite(after));
            if (v.refused) {
                EXPECT_TRUE(after.x == before.x && after.y == before.y && after.z == before.z);
            } else {
                EXPECT_FALSE(after.x == before.x && after.y == before.y && after.z == before.z);
            }
            ExpectFiniteAnswers(*ocean, w.env, t += 0.5);
        }
    }
    // Distances and scales where 0 means "none" and a negative value has no meaning.
    const struct {
        const char* name;
        std::function<void(Environment&, double)> set;
        std::function<double(const Environment&)> get;
        bool single;  // stored as float
        const char* refusal;
    } visibilities[] = {
        {"SetVisibilityAbove", [](Environment& e, double v) { e.SetVisibilityAbove(v); },
         [](const Environment& e) { return e.GetVisibilityAbove(); }, false,
         "Environment::SetVisibilityAbove ignored: the visibility must be a finite distance, 0 "
         "or more."},
        {"SetVisibilityBelow", [](Environment& e, double v) { e.SetVisibilityBelow(v); },
         [](const Environment& e) { return e.GetVisibilityBelow(); }, false,
         "Environment::SetVisibilityBelow ignored: the visibility must be a finite distance, 0 "
         "or more."},
        // Also fades the queried waves towards the shore: infinity made every height 0.
        {"SetBelowWaterFogVisibility",
         [](Environment& e, double v) { e.SetBelowWaterFogVisibility(v); },
         [](const Environment& e) {
             double v = -99;
             return e.GetBelowWaterFogVisibility(v) ? v : -99.0;
         },
         false,
         "Environment::SetBelowWaterFogVisibility ignored: the visibility must be a finite "
         "distance, 0 or more."},
        {"SetSunIntensity", [](Environment& e, double v) { e.SetSunIntensity(float(v)); },
         [](const Environment& e) { return double(e.GetSunIntensity()); }, true,
         "Environment::SetSunIntensity ignored: the intensity must be a finite number, 0 or "
         "more."},
        {"SetTransparency", [](Environment& e, double v) { e.SetTransparency(float(v)); },
         [](const Environment& e) { return double(e.GetTransparency()); }, true,
         "Environment::SetTransparency ignored: the transparency must be a finite number, 0 "
         "or more."},
    };
    const struct {
        double value;
        bool refused;
    } distances[] = {{kNaN, true}, {kInf, true},  {-kInf, true},  {-1, true}, {-1e-9, true},
                     {0, false},   {0.5, false},  {1e12, false}};
    for (const auto& s : visibilities) {
        for (const auto& d : distances) {
            SCOPED_TRACE(testing::Message() << s.name << "(" << d.value << ")");
            s.set(w.env, 3000);
            w.messages.Clear();
            s.set(w.env, d.value);
            EXPECT_EQ(w.Logged(s.refusal), d.refused);
            const double taken = s.single ? double(float(d.value)) : d.value;
            EXPECT_EQ(s.get(w.env), d.refused ? 3000 : taken);
            ExpectFiniteAnswers(*ocean, w.env, t += 0.5);
        }
    }
    // A refused below-water fog visibility leaves its in-use flag as it was too.
    w.env.SetBelowWaterFogVisibility(250, true);
    w.env.SetBelowWaterFogVisibility(kNaN, false);
    double fog = 0;
    EXPECT_TRUE(w.env.GetBelowWaterFogVisibility(fog));
    EXPECT_EQ(fog, 250);
    w.env.SetBelowWaterFogVisibility(100, false);
}

// Breaking waves: parameters with a non-finite field, given or derived, or a surge depth
// that would divide by zero are refused whole, and the breakers in use stay.
TEST(BadInputEnvironment, BreakingWavesParameters) {
    using Change = std::function<void(BreakingWavesParameters&)>;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        Change change;
        bool refused;
    } cases[] = {
        {"NaN wavelength", [&](BreakingWavesParameters& p) { p.wavelength = nan; }, true},
        {"infinite wavelength", [&](BreakingWavesParameters& p) { p.wavelength = inf; }, true},
        {"NaN amplitude", [&](BreakingWavesParameters& p) { p.amplitude = nan; }, true},
        {"amplitude -inf", [&](BreakingWavesParameters& p) { p.amplitude = -inf; }, true},
        {"NaN variance", [&](BreakingWavesParameters& p) { p.wavelengthVariance = nan; }, true},
        {"infinite kexp factor", [&](BreakingWavesParameters& p) { p.kexpFactor = inf; }, true},
        {"kexp overflowing", [](BreakingWavesParameters& p) { p.kexpFactor = 1e6f; }, true},
        {"NaN direction",
         [&](BreakingWavesParameters& p) { p.direction = Vector3(nan, 0, 1); }, true},
        {"infinite direction",
         [&](BreakingWavesParameters& p) { p.direction = Vector3(0, 0, -inf); }, true},
        {"NaN steepness variance",
         [&](BreakingWavesParameters& p) { p.steepnessVariance = nan; }, true},
        {"infinite depth falloff", [&](BreakingWavesParameters& p) { p.depthFalloff = inf; },
         true},
        {"zero surge depth", [](BreakingWavesParameters& p) { p.surgeDepth = 0; }, true},
        {"negative surge depth", [](BreakingWavesParameters& p) { p.surgeDepth = -8; }, true},
        {"NaN surge depth", [&](BreakingWavesParameters& p) { p.surgeDepth = nan; }, true},
        {"no breakers (zero amplitude)", [](BreakingWavesParameters& p) { p.amplitude = 0; },
         false},
        {"short breakers", [](BreakingWavesParameters& p) { p.wavelength = 40; }, false},
    };
    const char* const refusal = "Environment::SetBreakingWavesParameters ignored: every field "
                                "must be a finite number and the surge depth positive.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimWorld w;
        w.env.SimulateSeaState(6, 0.3);
        std::unique_ptr<Ocean> ocean(Ocean::Create(&w.env, PHILLIPS, true, true));
        ASSERT_TRUE(ocean);
        BreakingWavesParameters sane;
        sane.wavelength = 300;
        sane.amplitude = 1.5f;
        w.env.SetBreakingWavesParameters(sane);
        w.messages.Clear();
        BreakingWavesParameters p = sane;
        c.change(p);
        w.env.SetBreakingWavesParameters(p);
        EXPECT_EQ(w.Logged(refusal), c.refused);
        const BreakingWavesParameters& inUse = w.env.GetBreakingWavesParameters();
        if (c.refused) {
            EXPECT_EQ(inUse.wavelength, sane.wavelength);
            EXPECT_EQ(inUse.amplitude, sane.amplitude);
            EXPECT_EQ(inUse.surgeDepth, sane.surgeDepth);
            EXPECT_EQ(inUse.kexpFactor, sane.kexpFactor);
        }
        EXPECT_TRUE(std::isfinite(inUse.phaseSpeed) && std::isfinite(inUse.kexp) &&
                    std::isfinite(inUse.phaseConstant));
        ExpectFiniteAnswers(*ocean, w.env, 1.0, 100);
        ExpectFiniteAnswers(*ocean, w.env, 6.0, 100);
    }
}

TEST(BadInputEnvironment, CoordinateSystemsOutsideTheEnumeration) {
    SimWorld w;  // FLAT_Y_UP, initialised
    ASSERT_TRUE(w.env.IsInitialized());
    for (int cs : {6, 7, -1, 1000}) {
        SCOPED_TRACE(cs);
        w.messages.Clear();
        EXPECT_EQ(w.env.Initialize(CoordinateSystem(cs), SIMULATION_ONLY, &w.loader, nullptr,
                                   false),
                  INIT_INVALID_COORDINATE_SYSTEM);
        EXPECT_TRUE(w.Logged("Invalid coordinate system passed into Environment::Initialize; "
                             "valid values are 0-5."));
        EXPECT_EQ(w.env.GetCoordinateSystem(), FLAT_Y_UP);
        EXPECT_TRUE(w.env.IsInitialized());
        std::unique_ptr<Ocean> ocean(Ocean::Create(&w.env, PHILLIPS, true, false));
        ASSERT_TRUE(ocean);
        ExpectFiniteAnswers(*ocean, w.env, 1.0);
    }
    Environment fresh;
    EXPECT_EQ(fresh.Initialize(CoordinateSystem(6), SIMULATION_ONLY, &w.loader, nullptr, false),
              INIT_INVALID_COORDINATE_SYSTEM);
    EXPECT_FALSE(fresh.IsInitialized());
    EXPECT_EQ(fresh.GetDefaultCamera(), nullptr);
}

TEST(BadInputEnvironment, NoOceanOnAnEnvironmentThatIsNotInitialised) {
    MessageCapture messages;
    ResourceLoader loader(ZELMAR_RESOURCES_DIR);
    ResourceLoader nowhere("/nonexistent/resources/");
    Environment never;
    Environment noLoader;
    EXPECT_EQ(noLoader.Initialize(FLAT_Y_UP, SIMULATION_ONLY, nullptr, nullptr, false),
              INIT_NULL_RESOURCE_LOADER);
    Environment noSettings;
    EXPECT_EQ(noSettings.Initialize(FLAT_Y_UP, SIMULATION_ONLY, &nowhere, nullptr, false),
              INIT_SETTINGS_FAILED);
    Environment direct3D;  // a Direct3D renderer without its device
    EXPECT_EQ(direct3D.Initialize(FLAT_Y_UP, DIRECTX_3, &loader, nullptr, false), INIT_NO_DEVICE);
    for (Environment* env : {&never, &noLoader, &noSettings, &direct3D}) {
        messages.Clear();
        EXPECT_FALSE(env->IsInitialized());
        std::unique_ptr<Ocean> ocean(Ocean::Create(env, PHILLIPS, true, false));
        EXPECT_FALSE(ocean);
        EXPECT_TRUE(messages.Logged("Ocean::Create needs an environment whose Initialize "
                                    "succeeded."));
        EXPECT_TRUE(env->GetOceans().empty());
    }
    // Initialised after all: oceans may come.
    ASSERT_EQ(never.Initialize(FLAT_Y_UP, SIMULATION_ONLY, &loader, nullptr, false), INIT_OK);
    std::unique_ptr<Ocean> ocean(Ocean::Create(&never, PHILLIPS, true, false));
    EXPECT_TRUE(ocean);
}

// A camera at the centre of the earth has no up direction and no local frame for the
// waves: no answer there, where it used to be true with a zero normal.
TEST(BadInputEnvironment, CameraAtTheCentreOfTheEarth) {
    for (CoordinateSystem cs : {ELLIPSOID_Z_UP, SPHERE_Y_UP}) {
        SCOPED_TRACE(int(cs));
        SimWorld w(cs);
        w.env.SimulateSeaState(6, 0.3);
        std::unique_ptr<Ocean> ocean(Ocean::Create(&w.env, PHILLIPS, true, false));
        ASSERT_TRUE(ocean);
        PlaceCamera(w.env.GetDefaultCamera(), Vector3(0, 0, 0));
        ocean->UpdateSimulation(1.0);
        w.messages.Clear();
        float h = 0;
        Vector3 n;
        const Vector3 surface = cs == ELLIPSOID_Z_UP ? Vector3(0, 0, 6356852) : Vector3(0, 6371100, 0);
        const Vector3 down = cs == ELLIPSOID_Z_UP ? Vector3(0, 0, -1) : Vector3(0, -1, 0);
        EXPECT_FALSE(ocean->GetHeight(surface, down, h, n, false));
        EXPECT_TRUE(w.Logged("Ocean::GetHeight has no up direction at the camera; no answer."));
        // From the surface the camera gets its answers again.
        PlaceCamera(w.env.GetDefaultCamera(), surface);
        ocean->UpdateSimulation(2.0);
        ASSERT_TRUE(ocean->GetHeight(surface, down, h, n, false));
        EXPECT_TRUE(std::isfinite(h));
        EXPECT_NEAR(n.Length(), 1.0, 1e-6);
    }
}

// Settings keys that size buffers or divide: a value without meaning is reported, the
// in-code default is used, and the sea (with a ship and its wakes) answers.
TEST(BadInputSettings, KeysOutsideTheirMeaningfulRange) {
    using Reading = std::function<double(Ocean&)>;
    const Reading grid = nullptr;  // no reading of the value in use
    const Reading depthTexture = [](Ocean& o) {
        return o.GetProjectedGrid()->GetDepthTextureSize();
    };
    const Reading octaves = [](Ocean& o) { return o.GetProjectedGrid()->GetDetailOctaves(); };
    const Reading meshSize = [](Ocean& o) { return o.GetProjectedGrid()->GetMeshSize(); };
    const Reading maxSprays = [](Ocean& o) { return o.GetWakeManager()->GetMaxSprays(); };
    const Reading particles = [](Ocean& o) {
        return o.GetWakeManager()->GetNumSprayParticles();
    };
    const Reading nearClip = [](Ocean& o) {
        double nearZ = 7, farZ = 7;
        o.GetClipDistances(nearZ, farZ);
        return nearZ;
    };
    const Reading farClip = [](Ocean& o) {
        double nearZ = 7, farZ = 7;
        o.GetClipDistances(nearZ, farZ);
        return farZ;
    };
    struct Case {
        const char* key;
        std::vector<const char*> refused, taken;
        Reading inUse;       // when set: the value the ocean works with
        double defaultValue;  // what inUse gives after a refusal
    };
    const Case cases[] = {
        {"fft-precision-limit",
         {"nan", "inf", "-inf", "-1e-9", "-1", "3", "1048576", "1e309", "abc", ""},
         {"0", "1e-7", "1e-9"}, grid, 0},
        {"fft-grid-size-x", {"0", "-5", "nan", "inf", "1e30", "abc"}, {"64", "5000"}, grid, 0},
        {"fft-grid-size-y", {"0", "-1024", "1e309", "x"}, {"300"}, grid, 0},
        {"wave-gravity-force", {"0", "-9.81", "nan", "inf", "1e30", "g"}, {"9.81", "1.62"},
         grid, 0},
        {"fft-depth", {"-1", "1e30", "inf", "deep"}, {"0", "5", "4000"}, grid, 0},
        {"fft-choppiness", {"1e6", "-1e6", "nan", "lots"}, {"0", "1.5", "-0.2"}, grid, 0},
        {"fft-displacement-damping-distance", {"nan", "far"}, {"0", "-1", "1e300", "200"},
         grid, 0},
        {"wave-time-adjustment", {"-1", "-5", "1e9", "nan", "fast"}, {"0", "0.5", "-0.5"},
         grid, 0},
        {"camera-motion-threshold", {"-1", "nan", "x"}, {"0", "1e12"}, grid, 0},
        {"wake-max-sprays", {"-1", "1e9", "nan", "inf", "many"}, {"0", "3", "40"},
         maxSprays, 10},
        {"wake-spray-particles", {"0", "-10", "1e12", "nan", "-inf", "few"}, {"1", "25"},
         particles, 10},
        {"wake-generator-distance-threshold", {"-1", "1e10", "nan", "inf", "x"}, {"0", "4"},
         grid, 0},
        {"depth-texture-size", {"0", "-512", "1e6", "nan", "inf", "big"}, {"64", "1024"},
         depthTexture, 512},
        {"num-detail-octaves", {"-1", "1000", "nan", "-inf", "three"}, {"0", "5"}, octaves, 3},
        {"mesh-size", {"0", "-50000", "nan", "inf", "1e300", "wide"}, {"1000", "50000"},
         meshSize, 50000},
        {"grid-expansion-scale", {"-1", "nan", "inf", "1e9", "x"}, {"0", "1.3", "4"}, grid, 0},
        {"intersection-vector-length", {"0", "-100", "nan", "inf", "1e300", "far"},
         {"500", "100000"}, grid, 0},
        // Clip z in normalised device coordinates (the near one below the far one: see
        // ClipSettingsOutOfOrder).
        {"opengl-near-clip", {"nan", "inf", "-inf", "-1.5", "2", "1e300", "near"},
         {"-1", "-0.5", "0.25"}, nearClip, -1},
        {"opengl-far-clip", {"nan", "-inf", "1.01", "-3", "far"}, {"1", "0.5", "-0.75"},
         farClip, 1},
    };
    WakeGeneratorParameters shipParameters;
    shipParameters.sprays = true;
    for (const Case& c : cases) {
        for (bool refuse : {true, false}) {
            for (const char* value : refuse ? c.refused : c.taken) {
                SCOPED_TRACE(testing::Message() << c.key << " = '" << value << "'");
                SimWorld w;
                w.env.SimulateSeaState(6, 0.3);
                Configuration::Set(c.key, value);
                std::unique_ptr<Ocean> ocean(Ocean::Create(&w.env, PHILLIPS, true, false));
                ASSERT_TRUE(ocean);
                WakeGenerator ship(ocean.get(), shipParameters);
                const std::string prefix = std::string(c.key) + " = " + value + " ignored";
                EXPECT_EQ(LoggedStartingWith(w.messages, prefix), refuse);
                if (c.inUse) {
                    EXPECT_EQ(c.inUse(*ocean), refuse ? c.defaultValue
                                                      : LocaleSafeAtoF(value));
                }
                // A Beaufort 6 sea: nowhere near 100 m high, wakes and all.
                for (double time : {1.0, 4.0, 7.5}) {
                    ship.Update(Vector3(10 * time, 0, 30), Vector3(1, 0, 0), 10, time);
                    ExpectFiniteAnswers(*ocean, w.env, time, 100);
                }
            }
        }
    }
}

// The surface drops what lies outside [near, far] clip z: a near clip not below the far one
// would draw no sea. Both are refused together and the defaults used, for either renderer
// family (Direct3D renderers make no ocean here, so the grid is made directly).
TEST(BadInputSettings, ClipSettingsOutOfOrder) {
    const struct {
        const char *nearZ, *farZ;
        bool refused;
        double nearInUse, farInUse;
    } cases[] = {{"1", "1", true, -1, 1},        {"0.5", "-0.5", true, -1, 1},
                 {"0", "0", true, -1, 1},        {"-1", "-1", true, -1, 1},
                 {"0", "1", false, 0, 1},        {"-1", "-0.999", false, -1, -0.999},
                 {"0.25", "0.75", false, 0.25, 0.75}};
    for (Renderer renderer : {SIMULATION_ONLY, DIRECTX_2}) {
        const std::string prefix = renderer == DIRECTX_2 ? "directx" : "opengl";
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << prefix << " near " << c.nearZ << " far "
                                            << c.farZ);
            SimWorld w(FLAT_Y_UP, renderer);
            Configuration::Set((prefix + "-near-clip").c_str(), c.nearZ);
            Configuration::Set((prefix + "-far-clip").c_str(), c.farZ);
            w.messages.Clear();
            ProjectedGrid grid(false);
            ASSERT_TRUE(grid.Initialize(&w.env, PHILLIPS, 64, 64));
            EXPECT_EQ(LoggedStartingWith(w.messages, prefix + "-near-clip = "), c.refused);
            if (c.refused) {
                EXPECT_TRUE(w.Logged(prefix + "-near-clip = " + std::string(c.nearZ) + " and " +
                                     prefix + "-far-clip = " + c.farZ +
                                     " ignored: the near clip z must lie below the far clip "
                                     "z; -1 and 1 are used."));
            }
            EXPECT_EQ(grid.GetNearClip(), c.nearInUse);
            EXPECT_EQ(grid.GetFarClip(), c.farInUse);
        }
    }
    // With the defaults in use the sea answers and draws its whole depth range.
    SimWorld w;
    w.env.SimulateSeaState(6, 0.3);
    Configuration::Set("opengl-near-clip", "0.5");
    Configuration::Set("opengl-far-clip", "0.5");
    std::unique_ptr<Ocean> ocean(Ocean::Create(&w.env, PHILLIPS, true, false));
    ASSERT_TRUE(ocean);
    double nearZ = 7, farZ = 7;
    ocean->GetClipDistances(nearZ, farZ);
    EXPECT_EQ(nearZ, -1.0);
    EXPECT_EQ(farZ, 1.0);
    ExpectFiniteAnswers(*ocean, w.env, 1.0);
}

// The Douglas reference swells from the settings (metres): a value without meaning is
// reported and the default used, and the swell state that takes it brings that swell.
TEST(BadInputSettings, DouglasReferenceKeys) {
    using Get = float (Environment::*)() const;
    const struct {
        const char* key;
        Get get;
        int swellState;
        float defaultValue;
        bool wavelength;
    } keys[] = {
        {"douglas-short-wavelength", &Environment::GetDouglasShortWavelength, 1, 50, true},
        {"douglas-average-wavelength", &Environment::GetDouglasAverageWavelength, 4, 100, true},
        {"douglas-long-wavelength", &Environment::GetDouglasLongWavelength, 2, 200, true},
        {"douglas-low-wave-height", &Environment::GetDouglasLowWaveHeight, 1, 1, false},
        {"douglas-moderate-wave-height", &Environment::GetDouglasModerateWaveHeight, 3, 3,
         false},
        {"douglas-high-wave-height", &Environment::GetDouglasHighWaveHeight, 6, 4.5f, false},
    };
    for (const auto& k : keys) {
        std::vector<const char*> refused = {"nan", "inf", "-inf", "-1", "1e30", "high"};
        std::vector<const char*> taken = {"20", "0.5"};
        (k.wavelength ? refused : taken).push_back("0");
        for (bool refuse : {true, false}) {
            for (const char* value : refuse ? refused : taken) {
                SCOPED_TRACE(testing::Message() << k.key << " = '" << value << "'");
                SimWorld w;  // holds the settings store: the environment below reads the key
                Configuration::Set(k.key, value);
                Environment env;
                ASSERT_EQ(env.Initialize(FLAT_Y_UP, SIMULATION_ONLY, &w.loader, nullptr, false),
                          INIT_OK);
                const std::string prefix = std::string(k.key) + " = " + value + " ignored";
                EXPECT_EQ(LoggedStartingWith(w.messages, prefix), refuse);
                const float inUse = (env.*k.get)();
                EXPECT_EQ(inUse, refuse ? k.defaultValue : float(LocaleSafeAtoF(value)));
                PlaceCamera(env.GetDefaultCamera(), Vector3(0, 20, 0));
                env.SetDouglasSeaScale(4, 0.3f, k.swellState, 1.0f);
                if (k.wavelength || inUse > 0) {
                    ASSERT_EQ(env.GetSwells().size(), 1u);
                    const SwellDescription& swell = env.GetSwells()[0];
                    EXPECT_EQ(k.wavelength ? swell.wavelength : swell.height, inUse);
                } else {
                    EXPECT_TRUE(env.GetSwells().empty());
                }
                std::unique_ptr<Ocean> ocean(Ocean::Create(&env, PHILLIPS, true, false));
                ASSERT_TRUE(ocean);
                ExpectFiniteAnswers(*ocean, env, 1.0);
            }
        }
    }
}

// The grid dimensions size every buffer of the model: a dimension without meaning makes
// no ocean (reported), and the next one with sane settings works.
TEST(BadInputSettings, GridDimensions) {
    const char* const values[] = {"0", "-64", "3", "100", "1e9", "65536", "nan", "abc"};
    for (const char* key : {"fft-grid-dimension-x", "fft-grid-dimension-y"}) {
        for (const char* value : values) {
            SCOPED_TRACE(testing::Message() << key << " = '" << value << "'");
            SimWorld w;
            Configuration::Set(key, value);
            std::unique_ptr<Ocean> ocean(Ocean::Create(&w.env, PHILLIPS, true, false));
            EXPECT_FALSE(ocean);
            EXPECT_TRUE(LoggedStartingWith(w.messages, "FFT grid "));
            Configuration::Set(key, "32");
            ocean.reset(Ocean::Create(&w.env, PHILLIPS, true, false));
            ASSERT_TRUE(ocean);
            ExpectFiniteAnswers(*ocean, w.env, 1.0);
        }
    }
}

} // namespace
