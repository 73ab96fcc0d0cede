// The atomic reference count of framework objects that are not aggregatable: the count
// starts at 0, the creator adds the first reference, and the last Release deletes the
// object through its virtual destructor.
#pragma once

#include <atomic>
#include <cstdint>

// Placed in the body of a class with a virtual destructor; gives it m_lRefCount and the
// AddRef and Release of all its interfaces.
#define QZ_REFCOUNT_IMPL                                                                           \
    uint32_t AddRef() override { return static_cast<uint32_t>(m_lRefCount.fetch_add(1) + 1); }     \
    uint32_t Release() override                                                                    \
    {                                                                                              \
        int32_t remaining = m_lRefCount.fetch_sub(1) - 1;                                          \
        if (remaining != 0)                                                                        \
            return static_cast<uint32_t>(remaining);                                               \
        delete this;                                                                               \
        return 0;                                                                                  \
    }                                                                                              \
    std::atomic<int32_t> m_lRefCount{0};
