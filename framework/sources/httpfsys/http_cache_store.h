// The disk cache's stores. Opening one writes its descriptor file, "TESSOLANFSDB", the local time
// of writing and "Partitioning=0" on three lines, and gives no store: the cache holds nothing,
// so every lookup misses and every write or cleaning fails at once.
#pragma once

#include <cstdint>
#include <string>

#include "framework/runtime/unknown.h"

// A key or a value handed to a store.
struct DBT {
    const void* data = nullptr;
    size_t size = 0;
};

// An open store; none is ever made.
struct DB;

// Flag 1 writes the descriptor file at the path, replacing what was there, when the path's folder
// exists and has room. The mode, type and open information are not used. Always gives no store.
DB* dbopen(IUnknown* pContext, const char* pszPath, uint32_t ulFlags, uint32_t ulMode, uint32_t ulType,
           const void* pOpenInfo);

// Free space of the folder in megabytes: 20, whatever the folder.
uint32_t GetFreeMbyteCount(const std::string& folder);
