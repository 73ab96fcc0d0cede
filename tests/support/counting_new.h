// Replaces the global operator new and delete so that a test or benchmark can count the heap
// allocations a path makes. The replacements are defined here, so exactly one source file of an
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

// Counts the allocations made while it lives.
class Window {
public:
    Window()
    {
        g_count = 0;
        g_counting = true;
    }
    ~Window() { g_counting = false; }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    long Count() const { return g_count.load(); }
};

inline void Note()
{
    if (g_counting.load(std::memory_order_relaxed))
        ++g_count;
}

} // namespace counting_new

void* operator new(std::size_t bytes)
{
    counting_new::Note();
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    counting_new::Note();
    return std::malloc(bytes ? bytes : 1);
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
