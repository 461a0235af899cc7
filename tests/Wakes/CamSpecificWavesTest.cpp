// Per-camera visible lists: one per camera, dropped with the camera, copies recycled.

#include <gtest/gtest.h>

#include "WakeTestSupport.h"
#include "Wakes/WaterDisturbance.h"
#include "Waves/CamSpecificWaves.h"

using namespace Zelmar;

namespace {

// Counts live disturbances of this test's own kind, so that deletions can be seen.
int gLiveProbes = 0;
struct ProbeWave : public CircularWave {
    ProbeWave() { ++gLiveProbes; }
    ProbeWave(const ProbeWave& o) : CircularWave(o) { ++gLiveProbes; }
    ~ProbeWave() override { --gLiveProbes; }
};

} // namespace

TEST(CamSpecificWavesProvider, OneListPerCamera) {
    CamSpecificWavesProvider provider;
    Camera a(FLAT_Z_UP), b(FLAT_Z_UP);
    CamSpecificWaves* la = provider.GetOrCreateFor(&a);
    EXPECT_EQ(provider.GetOrCreateFor(&a), la);
    CamSpecificWaves* lb = provider.GetOrCreateFor(&b);
    EXPECT_NE(lb, la);
    EXPECT_TRUE(lb->empty());
    EXPECT_EQ(provider.GetNumEntries(), 2u);
}

TEST(CamSpecificWavesProvider, DestroyedCameraTakesItsListAndCopies) {
    CamSpecificWavesProvider provider;
    auto doomed = std::make_unique<Camera>(FLAT_Z_UP);
    Camera other(FLAT_Z_UP);

    CamSpecificWaves* list = provider.GetOrCreateFor(doomed.get());
    CamSpecificWaves* kept = provider.GetOrCreateFor(&other);
    kept->AppendCopy(CircularWave());
    // Entries are owned by the list; hand it one the counter can see go.
    list->Entries().push_back(new ProbeWave());
    list->Entries().push_back(new ProbeWave());
    ASSERT_EQ(gLiveProbes, 2);

    doomed.reset();
    EXPECT_EQ(gLiveProbes, 0);
    EXPECT_EQ(provider.GetNumEntries(), 1u);
    EXPECT_EQ(provider.GetOrCreateFor(&other), kept);
    EXPECT_EQ(kept->size(), 1u);
}

TEST(CamSpecificWavesProvider, DeleteAllEntriesUnsubscribes) {
    auto camera = std::make_unique<Camera>(FLAT_Z_UP);
    auto provider = std::make_unique<CamSpecificWavesProvider>();
    provider->GetOrCreateFor(camera.get())->AppendCopy(KelvinWake());
    provider->DeleteAllEntries();
    EXPECT_EQ(provider->GetNumEntries(), 0u);

    // A fresh subscription after the clear is made once, not twice.
    provider->GetOrCreateFor(camera.get());
    provider->DeleteAllEntries();
    provider.reset();
    // Were a listener left, this would call into the destroyed provider (caught by the
    // sanitizer build).
    camera.reset();
    SUCCEED();
}

TEST(CamSpecificWaves, RecycledCopiesAreReused) {
    CamSpecificWaves list;
    KelvinWake k;
    k.amplitude = 1;
    CircularWave c;
    c.radius = 2;
    WaterDisturbance* first = list.AppendCopy(k);
    WaterDisturbance* second = list.AppendCopy(c);
    list.RecycleVisibleWaves();
    EXPECT_TRUE(list.empty());

    k.amplitude = 3;
    c.radius = 4;
    // Same kinds come back in the storage of the earlier copies, with the new values.
    EXPECT_EQ(list.AppendCopy(c), second);
    EXPECT_EQ(list.AppendCopy(k), first);
    EXPECT_EQ(static_cast<const CircularWave*>(second)->radius, 4);
    EXPECT_EQ(static_cast<const KelvinWake*>(first)->amplitude, 3);
    EXPECT_EQ(first->GetType(), WaterDisturbance::KELVIN_WAKE);
}

TEST(CamSpecificWaves, RemoveCopiesOfOwner) {
    ZelmarTest::TestShip shipA, shipB;
    TidalStreamWake stream(nullptr, 100, 1, 0, 0, false, true);
    CamSpecificWaves list;
    KelvinWake k;
    k.generator = &shipA;
    list.AppendCopy(k);
    k.generator = &shipB;
    list.AppendCopy(k);
    k.generator = nullptr;
    k.tidalStream = &stream;
    list.AppendCopy(k);
    CircularWave loose;  // no owner: never matched by a null owner
    list.AppendCopy(loose);

    list.RemoveCopiesOf(&shipA, nullptr);
    ASSERT_EQ(list.size(), 3u);
    list.RemoveCopiesOf(nullptr, &stream);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ((*list.begin())->generator, &shipB);
    EXPECT_EQ((*(list.begin() + 1))->GetType(), WaterDisturbance::CIRCULAR_WAVE);
}
