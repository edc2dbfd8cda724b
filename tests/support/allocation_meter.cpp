/*
 * Replaces the program's global operator new and delete so that heap use can be measured. The
 * forms of new go through counted_allocation and the forms of delete through counted_release,
 * which share three atomics and change the byte counts only while g_meters is above zero. A meter
 * saves the held count at its start, and its readings are distances from that start.
 */
#include "tests/support/allocation_meter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

// The program's operator new and delete count what they hand out; they live
// in the meter's own file so that any test using a meter links them in.
namespace {

std::atomic<int> g_meters{0};
// Signed, because freeing blocks taken before the first meter can bring it below zero.
std::atomic<long long> g_held{0};
std::atomic<long long> g_peak{0};

void* counted_allocation(std::size_t size, std::size_t alignment) {
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        // malloc(0) may return null, which checked would report as memory run out, so an empty
        // request takes one byte.
        p = std::malloc(size == 0 ? 1 : size);
    } else if (posix_memalign(&p, alignment, size == 0 ? 1 : size) != 0) {
        p = nullptr;
    }
    if (p == nullptr || g_meters.load(std::memory_order_relaxed) == 0) {
        return p;
    }
    // The usable size is counted, not the requested one, because counted_release can learn the
    // same figure from the pointer alone.
    const long long now = g_held.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange loads the newer peak into `peak`, so the loop ends once this value is
    // stored or another thread's is at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void counted_release(void* p) {
    // A block from before the meter lowers what is held below its start;
    // one freed after it is not counted at all.
    if (p != nullptr && g_meters.load(std::memory_order_relaxed) != 0) {
        // Read before the free below, as a freed block cannot be asked for its size.
        g_held.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    }
    std::free(p);
}

void* checked(void* p) {
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

} // namespace

void* operator new(std::size_t size) {
    return checked(counted_allocation(size, 0));
}
void* operator new[](std::size_t size) {
    return checked(counted_allocation(size, 0));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return checked(counted_allocation(size, static_cast<std::size_t>(alignment)));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return checked(counted_allocation(size, static_cast<std::size_t>(alignment)));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counted_allocation(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return counted_allocation(size, 0);
}
void operator delete(void* p) noexcept {
    counted_release(p);
}
void operator delete[](void* p) noexcept {
    counted_release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    counted_release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    counted_release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    counted_release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    counted_release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    counted_release(p);
}

namespace test_support {

AllocationMeter::AllocationMeter() : m_start(g_held.load()) {
    // The peak is shared, so it is brought back to the present level before counting is turned on;
    // an earlier peak would otherwise show in this meter.
    g_peak.store(m_start);
    g_meters.fetch_add(1);
}

AllocationMeter::~AllocationMeter() {
    g_meters.fetch_sub(1);
}

std::size_t AllocationMeter::peak_bytes() const {
    const long long peak = g_peak.load();
    return peak > m_start ? static_cast<std::size_t>(peak - m_start) : 0;
}

std::size_t AllocationMeter::held_bytes() const {
    const long long held = g_held.load();
    // Start 500 and held 450 give 0; the bare difference would wrap to a huge unsigned number.
    return held > m_start ? static_cast<std::size_t>(held - m_start) : 0;
}

} // namespace test_support
