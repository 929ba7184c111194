#pragma once

#include <cstddef>
#include <functional>

namespace Harbek::WebSubmit {

// The memory functions libcurl is initialised with: plain malloc underneath, but every block
// is overwritten with zeros before it goes back. libcurl builds each request (the
// Authorization header, a login form's password) in buffers of its own that it frees
// without clearing, so without this the last account's key would linger in freed memory
// until something else happened to reuse it.
struct WipingAllocator final
{
    // curl_global_init_mem with these functions; once per process, before any other libcurl
    // call. False when libcurl refused it (it is then initialised with its own functions).
    static bool initialiseCurl();

    // Seen by tests: runs with each block (its address and size) as it is released, once just
    // before it is wiped and once just after. Empty by default.
    enum class Phase { BeforeWipe, AfterWipe };
    using ReleaseObserver = std::function<void(const unsigned char *block, std::size_t size, Phase phase)>;
    static void setReleaseObserver(ReleaseObserver observer);

    static void *allocate(std::size_t size);
    static void release(void *block);
    static void *resize(void *block, std::size_t size);
    static char *duplicate(const char *text);
    static void *allocateZeroed(std::size_t count, std::size_t size);
};

} // namespace Harbek::WebSubmit
