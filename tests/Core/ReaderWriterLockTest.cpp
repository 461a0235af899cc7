// The ocean's lock in two steps: an update keeps other writers out from lock_update on and
// readers only from publish on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "Core/ReaderWriterLock.h"

namespace Zelmar {
namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!flag && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(1ms);
    return flag;
}

TEST(ReaderWriterLock, AnUpdateKeepsReadersOutOnlyFromPublishOn) {
    ReaderWriterLock lock;
    lock.lock_update();

    // Readers pass while the update works on data of its own.
    std::atomic<bool> read{false};
    std::thread reader([&] {
        std::shared_lock<ReaderWriterLock> shared(lock);
        read = true;
    });
    EXPECT_TRUE(WaitFor(read, 10s)) << "a reader waited for an update before it published";
    reader.join();

    // Another writer waits for the whole update.
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        std::unique_lock<ReaderWriterLock> exclusive(lock);
        wrote = true;
    });

    // Publishing waits for the reader inside...
    std::atomic<bool> inside{false}, leave{false}, published{false};
    std::thread held([&] {
        std::shared_lock<ReaderWriterLock> shared(lock);
        inside = true;
        WaitFor(leave, 10s);
    });
    ASSERT_TRUE(WaitFor(inside, 10s));
    std::thread publisher([&] {
        lock.publish();
        published = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(published) << "the update published under a reader";
    leave = true;
    held.join();
    publisher.join();
    EXPECT_TRUE(published);

    // ... and from then on readers wait.
    std::atomic<bool> late{false};
    std::thread lateReader([&] {
        std::shared_lock<ReaderWriterLock> shared(lock);
        late = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(late) << "a reader passed a published update";
    EXPECT_FALSE(wrote) << "a writer ran during an update";
    lock.unlock();
    lateReader.join();
    writer.join();
    EXPECT_TRUE(late);
    EXPECT_TRUE(wrote);
}

} // namespace
} // namespace Zelmar
