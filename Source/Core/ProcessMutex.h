#pragma once
// A plain non-recursive process mutex that remembers whether it could be initialised.
// One that failed leaves its owner working unlocked: Lock and Unlock then do nothing.

#include <pthread.h>

namespace Zelmar {

class ProcessMutex {
public:
    ProcessMutex() { initialized = pthread_mutex_init(&mutex, nullptr) == 0; }
    ~ProcessMutex() {
        if (initialized) pthread_mutex_destroy(&mutex);
    }
    ProcessMutex(const ProcessMutex&) = delete;
    ProcessMutex& operator=(const ProcessMutex&) = delete;

    void Lock() {
        if (initialized) pthread_mutex_lock(&mutex);
    }
    void Unlock() {
        if (initialized) pthread_mutex_unlock(&mutex);
    }
    bool IsInitialized() const { return initialized; }

private:
    pthread_mutex_t mutex;
    bool initialized = false;
};

/// Holds a ProcessMutex for the lifetime of the scope.
class ScopedProcessLock {
public:
    explicit ScopedProcessLock(ProcessMutex& m) : mutex(m) { mutex.Lock(); }
    ~ScopedProcessLock() { mutex.Unlock(); }
    ScopedProcessLock(const ScopedProcessLock&) = delete;
    ScopedProcessLock& operator=(const ScopedProcessLock&) = delete;

private:
    ProcessMutex& mutex;
};

} // namespace Zelmar
