/*
 * A clock enters the map when constructed and ends by deleting itself, so it must come from new,
 * and callers must not touch it once its last user is removed.
 */
#include "framework/engine/shared_wall_clock.h"

SharedWallClock::SharedWallClock(const char* pszName, uint32_t ulStartTime, CQZMapStringToOb* pWallClocks)
    : name(pszName ? pszName : ""), startTime(ulStartTime), wallClocks(pWallClocks)
{
    if (wallClocks)
        wallClocks->SetAt(static_cast<const char*>(name), this);
}

void SharedWallClock::AddUser(SourceInfo* pEntry)
{
    if (pEntry && !users.Find(pEntry))
        users.AddTail(pEntry);
}

void SharedWallClock::RemoveUser(SourceInfo* pEntry)
{
    if (auto pos = users.Find(pEntry))
        users.RemoveAt(pos);
    // Also reached when pEntry was no user.
    if (!users.IsEmpty())
        return;
    if (wallClocks)
        wallClocks->RemoveKey(static_cast<const char*>(name));
    delete this;
}
