#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "BoundingBox.h"
#include "Core/RawBuffer.h"
#include "Core/ZelmarLazy.h"
#include "CoreTestSupport.h"
#include "Delegate.h"
#include "Matrix3.h"
#include "Matrix4.h"
#include "RandomNumberGenerator.h"

using namespace Zelmar;

namespace {

const double kPi = 3.14159265358979323846;

void ExpectVec(const Vector3& v, double x, double y, double z, double eps = 1e-12) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

void ExpectIdentity(const Matrix3& m) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.elem[r][c], r == c ? 1.0 : 0.0, 1e-15) << r << "," << c;
}

} // namespace

namespace {
// Read while this file's statics are initialised, which may come before the library's:
// the identities must already hold their values then.
const double kIdentitiesAtStartup = Matrix4::Identity.elem[0][0] + Matrix4::Identity.elem[3][3] +
                                    Matrix3::Identity.elem[0][0] + Matrix3::Identity.elem[2][2];
} // namespace

TEST(IdentityTest, ReadyBeforeAnyOtherStaticInitialisation) {
    EXPECT_EQ(kIdentitiesAtStartup, 4.0);
    EXPECT_EQ(Matrix4::Identity.elem[3][3], 1.0);
    EXPECT_EQ(Matrix4::Identity.elem[0][1], 0.0);
}

TEST(Vector3Test, CrossIsRightHandedAndNormalizeKeepsZero) {
    ExpectVec(Vector3(1, 0, 0).Cross(Vector3(0, 1, 0)), 0, 0, 1);
    ExpectVec(Vector3(0, 1, 0).Cross(Vector3(1, 0, 0)), 0, 0, -1);
    ExpectVec(Vector3(1, 2, 3).Cross(Vector3(4, 5, 6)), -3, 6, -3);
    EXPECT_DOUBLE_EQ(Vector3(3, 4, 12).Length(), 13.0);

    Vector3 zero;
    zero.Normalize();
    ExpectVec(zero, 0, 0, 0, 0);
    Vector3 v(0, -3, 4);
    v.Normalize();
    ExpectVec(v, 0, -0.6, 0.8);
}

TEST(Matrix3Test, RotationsAndProducts) {
    Matrix3 m;
    m.FromXYZ(0, 0, 0);
    ExpectIdentity(m);

    // A quarter turn about z: the column vector x goes to -y, the row vector x to +y.
    m.FromRz(kPi / 2);
    ExpectVec(m * Vector3(1, 0, 0), 0, -1, 0, 1e-15);
    ExpectVec(Vector3(1, 0, 0) * m, 0, 1, 0, 1e-15);

    Matrix3 rx, ry;
    rx.FromRx(kPi / 2);
    ExpectVec(rx * Vector3(0, 1, 0), 0, 0, -1, 1e-15);
    ry.FromRy(kPi / 2);
    ExpectVec(ry * Vector3(0, 0, 1), -1, 0, 0, 1e-15);

    // FromXYZ composes as Rx · (Ry · Rz): the z rotation acts first on a column vector.
    const double ax = 0.3, ay = -1.1, az = 2.0;
    Matrix3 x, y, z, xyz;
    x.FromRx(ax);
    y.FromRy(ay);
    z.FromRz(az);
    xyz.FromXYZ(ax, ay, az);
    const Vector3 v(0.5, -2, 3);
    const Vector3 expected = x * (y * (z * v));
    const Vector3 got = xyz * v;
    ExpectVec(got, expected.x, expected.y, expected.z);

    // A rotation's transpose is its inverse.
    ExpectIdentity(xyz * xyz.Transpose());
    const Matrix3 t = Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9).Transpose();
    EXPECT_EQ(t.elem[0][1], 4);
    EXPECT_EQ(t.elem[2][0], 3);
    ExpectIdentity(Matrix3::Identity);
}

TEST(Matrix4Test, StoredFormOfOpenGLArrays) {
    // An OpenGL translation matrix carries the translation in elements 12..14, which land
    // in stored row 3.
    const double gl[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const Matrix4 m(gl);
    EXPECT_EQ(m.elem[3][0], 5);
    EXPECT_EQ(m.elem[3][2], 7);
    EXPECT_EQ(m.GetRow(3).y, 6);
    // Points are row vectors in the stored form.
    const Vector4 p = Vector4(1, 2, 3, 1) * m;
    EXPECT_EQ(p.x, 6);
    EXPECT_EQ(p.y, 8);
    EXPECT_EQ(p.z, 10);
    EXPECT_EQ(p.w, 1);
    // As a column-vector product the same matrix moves nothing but w.
    const Vector4 q = m * Vector4(1, 2, 3, 1);
    EXPECT_EQ(q.x, 1);
    EXPECT_EQ(q.w, 5 + 12 + 21 + 1);
}

TEST(Matrix4Test, HomogeneousTransformDividesByW) {
    Matrix4 m;  // identity
    m.elem[3][2] = 1;  // row 3 = (0, 0, 1, 1): w = z + 1
    m.elem[3][3] = 1;
    const Vector3 r = m * Vector3(2, 4, 3);
    ExpectVec(r, 0.5, 1.0, 0.75);
}

TEST(Matrix4Test, InverseAndDeterminant) {
    const Matrix4 m(2, 0, 0, 0, 0, 3, 0, 0, 1, 0, 4, 0, 5, 6, 7, 1);
    EXPECT_NEAR(m.Determinant(), 24, 1e-12);
    Matrix4 inv;
    ASSERT_TRUE(m.Inverse(inv));
    const Matrix4 p = m * inv;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(p.elem[r][c], r == c ? 1.0 : 0.0, 1e-12);

    Matrix4 singular = Matrix4::Identity;
    singular.elem[2][2] = 0;
    Matrix4 untouched(m);
    EXPECT_FALSE(singular.Inverse(untouched));
    EXPECT_EQ(untouched.elem[0][0], 2);
    EXPECT_EQ(Matrix4::Identity.Transpose().elem[1][1], 1);
    EXPECT_EQ(m.Transpose().elem[0][3], 5);
}

TEST(BoundingBoxTest, AxisAlignedBoundsAreInclusive) {
    const TBoundingBox box(Vector3(-1, -2, -3), Vector3(1, 2, 3));
    EXPECT_TRUE(box.Contains(Vector3(1, 2, 3)));
    EXPECT_TRUE(box.Contains(Vector3(-1, -2, -3)));
    EXPECT_FALSE(box.Contains(Vector3(1.0001, 0, 0)));
    EXPECT_FALSE(box.Contains(Vector3(0, 0, -3.0001)));
}

TEST(OrientedBoundingBoxTest, DefaultBasisIsIdentity) {
    const OrientedBoundingBox box;
    ExpectIdentity(box.basis);
    EXPECT_EQ(box.extent1, 0);
    ExpectVec(box.axis2, 0, 0, 0, 0);
    // With the identity basis the degenerate box holds its centre and nothing else.
    EXPECT_TRUE(box.PointInBox(Vector3(0, 0, 0), 0));
    EXPECT_FALSE(box.PointInBox(Vector3(0.1, 0, 0), 0));
}

TEST(OrientedBoundingBoxTest, PointInBox) {
    const Vector3 c(10, -5, 2);
    OrientedBoundingBox box;
    box.Set(c, Vector3(2, 0, 0), Vector3(0, 3, 0), Vector3(0, 0, 4));
    EXPECT_DOUBLE_EQ(box.extent1, 2);
    EXPECT_DOUBLE_EQ(box.extent2, 3);
    EXPECT_DOUBLE_EQ(box.extent3, 4);
    ExpectVec(box.axis2, 0, 1, 0);

    OrientedBoundingBox turned;  // a quarter turn about z
    turned.Set(c, Vector3(0, 2, 0), Vector3(-3, 0, 0), Vector3(0, 0, 4));

    struct Case {
        const OrientedBoundingBox* box;
        Vector3 offset;
        double tolerance;
        bool inside;
    } cases[] = {
        {&box, {2, 3, 4}, 0, true},        {&box, {2.1, 0, 0}, 0, false},
        {&box, {2.1, 0, 0}, 0.2, true},    {&box, {0, -3.01, 0}, 0, false},
        {&turned, {0, 1.9, 0}, 0, true},   {&turned, {0, 2.1, 0}, 0, false},
        {&turned, {2.9, 0, 0}, 0, true},   {&turned, {3.1, 0, 0}, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.offset.x << "," << k.offset.y << "," << k.offset.z);
        EXPECT_EQ(k.box->PointInBox(c + k.offset, k.tolerance), k.inside);
    }

    // A zero axis stays zero instead of turning into NaN.
    OrientedBoundingBox flat;
    flat.Set(c, Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 0));
    ExpectVec(flat.axis3, 0, 0, 0, 0);
    EXPECT_TRUE(flat.PointInBox(c + Vector3(0.5, 0.5, 0), 0));
}

TEST(RandomNumberGeneratorTest, IntegerRangeExcludesUpperBoundInEitherOrder) {
    DefaultRandomNumberGenerator rng;
    rng.SetRandomSeed(1234);
    std::set<int> seenForward, seenBackward;
    for (int i = 0; i < 300; ++i) {
        seenForward.insert(rng.GetRandomInt(2, 5));
        seenBackward.insert(rng.GetRandomInt(5, 2));
    }
    EXPECT_EQ(seenForward, (std::set<int>{2, 3, 4}));
    EXPECT_EQ(seenBackward, (std::set<int>{2, 3, 4}));
}

TEST(RandomNumberGeneratorTest, EmptyAndExtremeRanges) {
    DefaultRandomNumberGenerator rng;
    rng.SetRandomSeed(7);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(rng.GetRandomInt(7, 7), 7);
        EXPECT_EQ(rng.GetRandomInt(INT_MIN, INT_MIN), INT_MIN);
        // The width INT_MAX - INT_MIN does not fit an int; the sanitizer build traps
        // any overflow here.
        const int v = rng.GetRandomInt(INT_MAX, INT_MIN);
        EXPECT_LT(v, INT_MAX);
    }
}

TEST(RandomNumberGeneratorTest, DoublesAndSeeding) {
    DefaultRandomNumberGenerator rng;
    rng.SetRandomSeed(99);
    double lo = 10, hi = -10;
    for (int i = 0; i < 500; ++i) {
        const double d = rng.GetRandomDouble(3, 1);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    EXPECT_GE(lo, 1.0);
    EXPECT_LE(hi, 3.0);
    EXPECT_LT(lo, 1.2);
    EXPECT_GT(hi, 2.8);

    rng.SetRandomSeed(5);
    const int a = rng.GetRandomInt(0, 1000000);
    const double b = rng.GetRandomDouble(0, 1);
    rng.SetRandomSeed(5);
    EXPECT_EQ(rng.GetRandomInt(0, 1000000), a);
    EXPECT_EQ(rng.GetRandomDouble(0, 1), b);
}

namespace {
struct Counter {
    int total = 0;
    void Add(int v) { total += v; }
    void Sub(int v) { total -= v; }
};
} // namespace

TEST(DelegateTest, CallsAndOrdersByObjectAndMethod) {
    Counter a, b;
    using D = Delegate1<int, void>;
    const D addA(&a, &Counter::Add), subA(&a, &Counter::Sub), addB(&b, &Counter::Add);
    addA(5);
    subA(2);
    addB(7);
    EXPECT_EQ(a.total, 3);
    EXPECT_EQ(b.total, 7);
    EXPECT_FALSE(D().IsSet());
    D()(1);  // an unset delegate is a no-op, not a call through null
    EXPECT_EQ((Delegate1<int, int>()(4)), 0);

    std::set<D> set{addA, subA, addB, D(&a, &Counter::Add)};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(addA == D(&a, &Counter::Add));
    EXPECT_FALSE(addA == subA);
    EXPECT_NE(addA < subA, subA < addA);
}

TEST(AllocatorTest, RawBufferReturnsToTheAllocatorThatMadeIt) {
    ZelmarTest::CountingAllocator counting;
    RawBuffer<unsigned char> buffer;
    ASSERT_TRUE(buffer.Allocate(16));
    EXPECT_EQ(buffer.Count(), 16u);
    EXPECT_EQ(counting.allocations, 1);
    // The application switches allocators; the buffer still goes back where it came from.
    Allocator::sAllocator = &Allocator::sDefaultAllocator;
    buffer.Reset();
    EXPECT_FALSE(buffer);
    EXPECT_EQ(counting.deallocations, 1);
    Allocator::sAllocator = &counting;

    RawBuffer<double> tooBig;
    EXPECT_FALSE(tooBig.Allocate(static_cast<size_t>(-1) / 4));
    EXPECT_FALSE(tooBig.Allocate(0));
    {
        RawBuffer<int> a;
        ASSERT_TRUE(a.Allocate(4));
        RawBuffer<int> b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.Count(), 4u);
        RawBuffer<int> c;
        ASSERT_TRUE(c.Allocate(2));
        c = std::move(b);
        EXPECT_EQ(c.Count(), 4u);
    }
    EXPECT_EQ(counting.Outstanding(), 0);
}

namespace {
struct Tracked {
    static int alive;
    int value = 7;
    Tracked() { ++alive; }
    ~Tracked() { --alive; }
};
int Tracked::alive = 0;
} // namespace

TEST(LazyTest, CreatesOnFirstAccessAndDeletesWithTheOwner) {
    {
        ZELMAR_LAZY<Tracked> lazy;
        EXPECT_FALSE(lazy.IsCreated());
        EXPECT_EQ(Tracked::alive, 0);
        EXPECT_EQ(lazy->value, 7);
        (*lazy).value = 9;
        EXPECT_EQ(lazy.Get().value, 9);
        EXPECT_EQ(Tracked::alive, 1);
    }
    EXPECT_EQ(Tracked::alive, 0);
}
