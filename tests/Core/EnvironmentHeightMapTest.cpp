// The environment's height maps reaching real oceans: every registered ocean is told, in
// registration order, unless height-map copy is off; and the hand-over never holds the
// environment's height-map lock while it waits for an ocean.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Core/OceanTestSupport.h"
#include "Surface/ProjectedGrid.h"
#include "Waves/FFTWaterModel.h"

using namespace Zelmar;
using namespace ZelmarTest;

namespace {

struct HeightMapCall {
    const void* model;
    const Camera* camera;
    int texture;
    double translationX;
};

// A CPU water model that logs the height maps it is handed.
class HeightMapProbe : public FFTWaterModel {
public:
    using FFTWaterModel::FFTWaterModel;
    void UpdateHeightMap(void* context, const Camera* camera, int texture,
                         const Matrix4& matrix) override {
        if (log) log->push_back({this, camera, texture, matrix.elem[3][0]});
        FFTWaterModel::UpdateHeightMap(context, camera, texture, matrix);
    }
    std::vector<HeightMapCall>* log = nullptr;
};

std::unique_ptr<Ocean> MakeOcean(Environment& env) {
    return std::unique_ptr<Ocean>(Ocean::Create(&env, PHILLIPS, true, false, QUALITY_LOW));
}

HeightMapProbe* InstallProbe(Ocean& ocean, Environment& env, std::vector<HeightMapCall>* log) {
    HeightMapProbe* probe = InstallWaterModel<HeightMapProbe>(ocean, env);
    probe->log = log;
    return probe;
}

Matrix4 Translation(double x) {
    Matrix4 m;
    m.elem[3][0] = x;
    return m;
}

} // namespace

TEST(EnvironmentHeightMap, EveryOceanIsToldInRegistrationOrderUnlessCopyIsOff) {
    SimWorld w;
    std::unique_ptr<Ocean> first = MakeOcean(w.env), second = MakeOcean(w.env);
    ASSERT_TRUE(first && second);
    std::vector<HeightMapCall> log;
    const HeightMapProbe* a = InstallProbe(*first, w.env, &log);
    const HeightMapProbe* b = InstallProbe(*second, w.env, &log);
    Camera* other = w.env.CreateCamera();
    const Camera* def = w.env.GetDefaultCamera();
    ASSERT_TRUE(w.env.GetDoHeightMapCopy());

    struct Step {
        const char* what;
        bool copy;
        const Camera* camera;  // null: the default camera
        int texture;
        const Camera* told;    // the camera the oceans receive
    };
    const Step steps[] = {
        {"default camera", true, nullptr, 5, def},
        {"another camera", true, other, 6, other},
        {"copy off", false, nullptr, 7, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        log.clear();
        w.env.SetDoHeightMapCopy(s.copy);
        w.env.SetHeightMap(s.texture, Translation(s.texture * 10.0), nullptr, s.camera);
        // The environment's own table is updated either way.
        Matrix4 stored;
        EXPECT_EQ(w.env.GetHeightMapAndMatrix(stored, s.camera), s.texture);
        EXPECT_EQ(stored.elem[3][0], s.texture * 10.0);
        if (!s.copy) {
            EXPECT_TRUE(log.empty());
            continue;
        }
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].model, a);
        EXPECT_EQ(log[1].model, b);
        for (const HeightMapCall& c : log) {
            EXPECT_EQ(c.camera, s.told);
            EXPECT_EQ(c.texture, s.texture);
            EXPECT_EQ(c.translationX, s.texture * 10.0);
        }
    }

    // A deleted ocean is no longer told.
    second.reset();
    log.clear();
    w.env.SetDoHeightMapCopy(true);
    w.env.SetHeightMap(8, Translation(0));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].model, a);
}

namespace {

// Runs inside a height query, that is with the ocean's lock held: lets the other thread
// start SetHeightMap, gives it time to reach the ocean, then asks for the height map as
// the draw path does under the same lock.
struct QueryUnderOceanLock {
    std::mutex m;
    std::condition_variable cv;
    bool inside = false;
    bool done = false;
    Environment* env = nullptr;
    int seen = -1;
};
QueryUnderOceanLock* gQuery = nullptr;

float FloorAskingForTheHeightMap(const Vector3&) {
    QueryUnderOceanLock& q = *gQuery;
    {
        std::lock_guard<std::mutex> lock(q.m);
        if (q.inside) return -1000.0f;  // only the first call takes part
        q.inside = true;
    }
    q.cv.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    q.seen = q.env->GetHeightMap();
    return -1000.0f;
}

} // namespace

TEST(EnvironmentHeightMap, SetHeightMapDoesNotHoldItsLockWhileAnOceanIsBusy) {
    // Heap objects: should the two threads deadlock, they are left to them and the test
    // fails instead of hanging.
    auto* w = new SimWorld;
    Ocean* ocean = Ocean::Create(&w->env, PHILLIPS, true, false, QUALITY_LOW);
    ASSERT_NE(ocean, nullptr);
    auto* q = new QueryUnderOceanLock;
    q->env = &w->env;
    gQuery = q;
    w->env.SetUserHeightCallback(FloorAskingForTheHeightMap);

    std::thread query([ocean, q] {
        float h = 0;
        Vector3 n;
        ocean->GetHeight(Vector3(3, 50, 4), Vector3(0, -1, 0), h, n, false, false, true, true);
        std::lock_guard<std::mutex> lock(q->m);
        q->done = true;
        q->cv.notify_all();
    });
    std::thread setter([w, q] {
        {
            std::unique_lock<std::mutex> lock(q->m);
            q->cv.wait(lock, [q] { return q->inside; });
        }
        w->env.SetHeightMap(9, Translation(1));
    });

    bool finished = false;
    {
        std::unique_lock<std::mutex> lock(q->m);
        finished = q->cv.wait_for(lock, std::chrono::seconds(10), [q] { return q->done; });
    }
    if (!finished) {
        query.detach();
        setter.detach();
        FAIL() << "deadlock: the height query waits for the height-map lock, which "
                  "SetHeightMap holds while it waits for the ocean";
    }
    query.join();
    setter.join();

    EXPECT_TRUE(q->seen == 0 || q->seen == 9) << q->seen;
    EXPECT_EQ(w->env.GetHeightMap(), 9);
    w->env.SetUserHeightCallback(nullptr);
    gQuery = nullptr;
    delete q;
    delete ocean;
    delete w;
}
