// The reference count of client kit objects: atomic, the object deletes itself at zero, and
// a release of an object whose count is already below 1 stops the process, naming the
// object's source file.
#pragma once

#include <atomic>
#include <cstdint>

[[noreturn]] void QZClientKitReleaseFault(const char* pszSourceFile);

// Placed in the body of a class with a virtual destructor.
#define QZ_CLIENTKIT_REFCOUNT_IMPL                                                                 \
    uint32_t AddRef() override { return static_cast<uint32_t>(m_lRefCount.fetch_add(1) + 1); }     \
    uint32_t Release() override                                                                    \
    {                                                                                              \
        const int32_t before = m_lRefCount.fetch_sub(1);                                           \
        if (before < 1)                                                                            \
            QZClientKitReleaseFault(__FILE__);                                                     \
        if (before != 1)                                                                           \
            return static_cast<uint32_t>(before - 1);                                              \
        delete this;                                                                               \
        return 0;                                                                                  \
    }                                                                                              \
    std::atomic<int32_t> m_lRefCount{0};
