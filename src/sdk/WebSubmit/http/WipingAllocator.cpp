#include "sdk/WebSubmit/http/WipingAllocator.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace Harbek::WebSubmit {

namespace {

// Each block carries its size in front of it, in a header that keeps the block aligned as
// malloc's own blocks are.
constexpr std::size_t Header
    = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t) : sizeof(std::size_t);

std::mutex g_observerMutex;
WipingAllocator::ReleaseObserver g_observer;

void observe(void *block, std::size_t size, WipingAllocator::Phase phase)
{
    const std::lock_guard lock(g_observerMutex);
    if (g_observer)
        g_observer(static_cast<const unsigned char *>(block), size, phase);
}

unsigned char *startOf(void *block)
{
    return static_cast<unsigned char *>(block) - Header;
}

std::size_t sizeOf(void *block)
{
    std::size_t size = 0;
    std::memcpy(&size, startOf(block), sizeof size);
    return size;
}

// A write the compiler may not drop because the memory is released next.
void zeroBytes(unsigned char *bytes, std::size_t size)
{
    volatile unsigned char *p = bytes;
    while (size--)
        *p++ = 0;
}

} // namespace

void *WipingAllocator::allocate(std::size_t size)
{
    if (size > std::numeric_limits<std::size_t>::max() - Header)
        return nullptr;
    auto *start = static_cast<unsigned char *>(std::malloc(size + Header));
    if (!start)
        return nullptr;
    std::memcpy(start, &size, sizeof size);
    return start + Header;
}

void WipingAllocator::release(void *block)
{
    if (!block)
        return;
    const std::size_t size = sizeOf(block);
    observe(block, size, Phase::BeforeWipe);
    zeroBytes(static_cast<unsigned char *>(block), size);
    observe(block, size, Phase::AfterWipe);
    std::free(startOf(block));
}

void *WipingAllocator::resize(void *block, std::size_t size)
{
    if (!block)
        return allocate(size);
    if (size == 0) {
        release(block);
        return nullptr;
    }
    // Never realloc in place: the old block would be released unwiped by malloc.
    void *moved = allocate(size);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, std::min(size, sizeOf(block)));
    release(block);
    return moved;
}

char *WipingAllocator::duplicate(const char *text)
{
    const std::size_t size = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(allocate(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

void *WipingAllocator::allocateZeroed(std::size_t count, std::size_t size)
{
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size)
        return nullptr;
    void *block = allocate(count * size);
    if (block)
        std::memset(block, 0, count * size);
    return block;
}

void WipingAllocator::setReleaseObserver(ReleaseObserver observer)
{
    const std::lock_guard lock(g_observerMutex);
    g_observer = std::move(observer);
}

bool WipingAllocator::initialiseCurl()
{
    if (curl_global_init_mem(CURL_GLOBAL_DEFAULT, &allocate, &release, &resize, &duplicate, &allocateZeroed)
        == CURLE_OK)
        return true;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return false;
}

} // namespace Harbek::WebSubmit
