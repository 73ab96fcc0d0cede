// The values the container tests store: numbers standing in for pointers, never dereferenced.
#pragma once

#include <cstdint>

inline void* FakePointer(uintptr_t v)
{
    return reinterpret_cast<void*>(v);
}
