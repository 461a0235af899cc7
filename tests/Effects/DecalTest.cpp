// Decals without drawing: the box, the decal matrix, visibility and the refused values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Core/Configuration.h"
#include "Effects/EffectsTestSupport.h"
#include "Support/TestSupport.h"

using namespace Zelmar;
using namespace ZelmarTest;

namespace {

const double kPi = 3.14159265358979323846;

Vector3 Apply(const Matrix4& m, const Vector3& p) {
    const Vector4 r = Vector4(p, 1) * m;
    return Vector3(r.x, r.y, r.z);
}

} // namespace

TEST(DecalBox, CornersAreOffsetsWithOnlyTheHorizontalAxesScaled) {
    FlatWorld world;
    ASSERT_TRUE(world.ok);
    TestDecal decal(&world.env, 7, 20.0f);
    decal.SetPosition(Vector3(100, 200, 0));
    const double height = decal.GetVolumeHeight();
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        BoxVertex_S v[8];
        BoxVertex_S::GetBoxVertices(v, decal.GetBox(), scale);
        for (const BoxVertex_S& c : v) {
            EXPECT_NEAR(std::fabs(c.x), 10.0 * scale, 1e-4);  // right: half the size
            EXPECT_NEAR(std::fabs(c.y), 10.0 * scale, 1e-4);  // in
            EXPECT_NEAR(std::fabs(c.z), height / 2, 1e-4);    // up, never scaled
            EXPECT_EQ(c.w, 1.0f);
        }
        // Vertex 0 is the corner −o − r − t; 6 the opposite one.
        EXPECT_LT(v[0].x, 0);
        EXPECT_LT(v[0].y, 0);
        EXPECT_LT(v[0].z, 0);
        EXPECT_GT(v[6].x, 0);
        EXPECT_GT(v[6].y, 0);
        EXPECT_GT(v[6].z, 0);
    }
}

TEST(DecalMatrix, MapsTheDecalSquareToMinusOneOneAndFollowsTheScale) {
    FlatWorld world;
    ASSERT_TRUE(world.ok);
    TestDecalManager manager(&world.env);
    TestDecal decal(&world.env, 1, 20.0f);
    decal.SetPosition(Vector3(50, -30, 0));
    manager.AddDecal(&decal);
    auto camera = MakeDownCamera(Vector3(50, -30, 100));
    std::vector<const Decal*> visible;
    manager.FindVisibleDecals(visible, camera.get());
    const Vector3 eye(50, -30, 100);

    Matrix4 m = decal.GetDecalMatrix(eye);
    // Camera-relative positions of the centre and of the edges.
    EXPECT_NEAR(Apply(m, Vector3(0, 0, -100)).x, 0, 1e-9);
    EXPECT_NEAR(Apply(m, Vector3(10, 0, -100)).x, 1, 1e-9);   // right edge: across = x
    EXPECT_NEAR(Apply(m, Vector3(0, 10, -100)).y, 1, 1e-9);   // far edge: along = y
    EXPECT_NEAR(std::fabs(Apply(m, Vector3(0, 0, -100 + decal.GetVolumeHeight() / 2)).z), 1,
                1e-9);

    // Scale x 2 covers twice the width with the texture.
    decal.SetScale(2.0f, 1.0f);
    visible.clear();
    manager.FindVisibleDecals(visible, camera.get());
    m = decal.GetDecalMatrix(eye);
    EXPECT_NEAR(Apply(m, Vector3(20, 0, -100)).x, 1, 1e-9);
    EXPECT_NEAR(Apply(m, Vector3(0, 10, -100)).y, 1, 1e-9);
    EXPECT_NEAR(decal.GetVisibleBox().extent1, 20, 1e-9);
}

TEST(DecalVisibility, AlphaRotationCullingAndRemoval) {
    FlatWorld world;
    ASSERT_TRUE(world.ok);
    TestDecalManager manager(&world.env);
    TestDecal shown(&world.env, 1, 10.0f), hidden(&world.env, 2, 10.0f), away(&world.env, 3, 10.0f);
    shown.SetPosition(Vector3(0, 0, 0));
    hidden.SetPosition(Vector3(5, 5, 0));
    hidden.SetAlpha(0);
    away.SetPosition(Vector3(5000, 0, 0));  // outside the frustum
    manager.AddDecal(&shown);
    manager.AddDecal(&hidden);
    manager.AddDecal(&away);
    auto camera = MakeDownCamera(Vector3(0, 0, 100));

    std::vector<const Decal*> visible;
    manager.FindVisibleDecals(visible, camera.get());
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0], &shown);
    // Rotation 0 gives the identity.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(shown.GetRotationMatrix().elem[r][c], r == c);

    // A quarter turn about the camera's up (z) turns the across axis onto ±y.
    shown.SetRotation(kPi / 2);
    visible.clear();
    manager.FindVisibleDecals(visible, camera.get());
    const Vector3 across = shown.GetVisibleBox().axis1;
    EXPECT_NEAR(std::fabs(across.y), 1, 1e-12);
    EXPECT_NEAR(across.x, 0, 1e-12);
    EXPECT_NEAR(shown.GetVisibleBox().axis2.z, 1, 1e-12);  // up stays up

    // Registered twice, removed once: both entries go.
    manager.AddDecal(&shown);
    manager.RemoveDecal(&shown);
    visible.clear();
    manager.FindVisibleDecals(visible, camera.get());
    EXPECT_TRUE(visible.empty());
    EXPECT_EQ(manager.GetDecals().size(), 2u);
}

TEST(DecalInput, ValuesThatWouldMakeTheMatrixInfiniteAreRefused) {
    FlatWorld world;
    ASSERT_TRUE(world.ok);
    TestDecal decal(&world.env, 1, 10.0f);
    decal.SetScale(1.5f, 0.5f);
    decal.SetAlpha(0.25f);
    decal.SetRotation(0.5);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Scale { float x, z; };
    for (const Scale& s : {Scale{0, 1}, Scale{1, 0}, Scale{-1, 1}, Scale{nan, 1}, Scale{1, inf}}) {
        SCOPED_TRACE(testing::Message() << s.x << ", " << s.z);
        MessageCapture messages;
        decal.SetScale(s.x, s.z);
        EXPECT_EQ(decal.GetScaleX(), 1.5f);
        EXPECT_EQ(decal.GetScaleZ(), 0.5f);
        EXPECT_FALSE(messages.Get().empty());
    }
    {
        MessageCapture messages;
        decal.SetAlpha(nan);
        decal.SetRotation(std::numeric_limits<double>::infinity());
        EXPECT_EQ(messages.Get().size(), 2u);
    }
    EXPECT_EQ(decal.GetAlpha(), 0.25f);
    EXPECT_EQ(decal.GetRotation(), 0.5);
    decal.SetAlpha(3);
    EXPECT_EQ(decal.GetAlpha(), 1.0f);
    decal.SetAlpha(-1);
    EXPECT_EQ(decal.GetAlpha(), 0.0f);
}

TEST(DecalSettings, AFlatVolumeIsRefused) {
    FlatWorld world;
    ASSERT_TRUE(world.ok);
    for (const char* height : {"0", "-4", "inf"}) {
        SCOPED_TRACE(height);
        Configuration::Set("decal-volume-height", height);
        MessageCapture messages;
        TestDecal decal(&world.env, 1, 10.0f);
        EXPECT_EQ(decal.GetVolumeHeight(), 15.0);
        EXPECT_TRUE(std::isfinite(decal.GetDecalMatrix(Vector3()).elem[2][2]));
        EXPECT_FALSE(messages.Get().empty());
    }
    Configuration::Set("decal-volume-height", "15");
}

TEST(DecalManagerTest, NearClipDistanceOfAPerspective) {
    FlatWorld world;
    ASSERT_TRUE(world.ok);
    TestDecalManager manager(&world.env);
    auto camera = MakeDownCamera(Vector3(), 2.0, 500.0);
    EXPECT_NEAR(manager.GetNearClipDistance(Matrix4(camera->GetProjectionMatrix())), 2.0, 1e-9);
    EXPECT_EQ(manager.GetBasis(nullptr).elem[0][0], 1);
}
