#pragma once
// Heap bytes allocated through operator new in a program that links this
// meter, and the most held at once while a meter runs. Counting costs only
// while a meter runs. The count includes every thread's allocations, so a
// meter measures a stretch where the program does nothing else of size.

#include <cstddef>

namespace test_support {

class AllocationMeter {
public:
    // Starts measuring from what is held now.
    AllocationMeter();
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;
    // The most held at once since the start, above what was held then.
    std::size_t peak_bytes() const;
    // What is held now above what was held at the start (0 when less).
    std::size_t held_bytes() const;

private:
    long long m_start;
};

} // namespace test_support
