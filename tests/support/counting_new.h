// Replaces the global operator new and delete so that a test or benchmark can count the heap
// allocations a path makes, or make one of them fail. The replacements are defined here, so exactly one source file of an
// executable includes this header. Every form of new takes its memory from malloc, so every
// delete frees with free. Header-only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace counting_new {

inline std::atomic<bool> g_counting{false};
inline std::atomic<long> g_count{0};
// The counted allocation (from 0) that fails; -1 for none.
inline std::atomic<long> g_failAt{-1};

// Counts the allocations made while it lives.
class Window {
public:
    Window()
    {
        g_count = 0;
        g_counting = true;
    }
    // The allocation of the index (from 0) made in the window fails.
    explicit Window(long failAt) : Window() { g_failAt = failAt; }
    ~Window()
    {
        g_counting = false;
        g_failAt = -1;
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    long Count() const { return g_count.load(); }
};

// Counts the allocation; false when it is the one to fail.
inline bool Note()
{
    if (!g_counting.load(std::memory_order_relaxed))
        return true;
    return g_count++ != g_failAt.load();
}

} // namespace counting_new

void* operator new(std::size_t bytes)
{
    if (!counting_new::Note())
        throw std::bad_alloc();
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    return counting_new::Note() ? std::malloc(bytes ? bytes : 1) : nullptr;
}
void* operator new[](std::size_t bytes)
{
    return ::operator new(bytes);
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept
{
    return ::operator new(bytes, tag);
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
