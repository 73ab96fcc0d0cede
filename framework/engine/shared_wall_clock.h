// The wall clock shared by the live sources of one player opened with the same "wallclock"
// URL option: the earliest live packet time any of them has seen. The player's map from
// clock name to clock holds it; it lives until its last user leaves.
#pragma once

#include <cstdint>

#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_string.h"
#include "framework/runtime/simple_list.h"

class SourceInfo;

class SharedWallClock {
public:
    // The clock registers itself under its name in the player's wall-clock map.
    SharedWallClock(const char* pszName, uint32_t ulStartTime, CQZMapStringToOb* pWallClocks);
    ~SharedWallClock() = default;
    SharedWallClock(const SharedWallClock&) = delete;
    SharedWallClock& operator=(const SharedWallClock&) = delete;

    // Adds the entry unless it is a user already.
    void AddUser(SourceInfo* pEntry);
    // Removes the entry; when no user is left, the clock leaves the map and deletes itself.
    void RemoveUser(SourceInfo* pEntry);

    CQZString name;
    // ms; the earliest live packet time seen by any user.
    uint32_t startTime = 0;
    // Not owning; each entry at most once.
    CQZSimpleList users;
    CQZMapStringToOb* wallClocks = nullptr;
};
