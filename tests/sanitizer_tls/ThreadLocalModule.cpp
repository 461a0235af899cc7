// A loaded module with a small general-dynamic thread-local: the C library allocates its
// block with malloc the first time a thread touches it.
extern "C" __attribute__((visibility("default"))) char* TouchThreadLocal() {
    static thread_local char block[16];
    block[0] = 1;
    return block;
}
