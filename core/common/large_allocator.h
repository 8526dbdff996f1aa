#pragma once
// An allocator for the large working arrays of whole-range kernels (spectra, masks,
// 64-bit rows). Allocations of at least LARGE_ALLOC_BYTES are mapped anonymously and
// advised as transparent huge pages, so filling them takes one page fault per 2 MiB
// instead of one per 4 KiB: on long ranges the faults, not the arithmetic, dominated.
// Smaller ones go to the ordinary heap. Stateless; any two instances compare equal.

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <vector>

#include "common/core_constants.h"

namespace pellisar {

template <typename T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes < static_cast<size_t>(LARGE_ALLOC_BYTES)) return static_cast<T*>(::operator new(bytes));
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        ::madvise(p, bytes, MADV_HUGEPAGE);  // advice only: without huge pages it still works
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes < static_cast<size_t>(LARGE_ALLOC_BYTES)) {
            ::operator delete(p);
            return;
        }
        ::munmap(p, bytes);
    }

    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

// A vector whose large buffers come from LargeAllocator.
template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace pellisar
