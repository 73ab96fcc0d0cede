#include "framework/clientkit/media_platform_hooks.h"

#include <mutex>
#include <vector>

namespace {

struct PlatformHookEntry {
    GUID clsid;
    QZCreateHook pfHook;
};

struct PlatformHookTable {
    std::mutex mutex;
    QZCreateHook pfPaceMaker = nullptr;
    QZPluginEntryHook pfVideoSite = nullptr;
    std::vector<PlatformHookEntry> entries;
};

PlatformHookTable& PlatformHooks()
{
    static PlatformHookTable table;
    return table;
}

}  // namespace

namespace QZMediaPlatformHooks {

void SetPaceMakerHook(QZCreateHook pfHook)
{
    std::lock_guard lock(PlatformHooks().mutex);
    PlatformHooks().pfPaceMaker = pfHook;
}

QZCreateHook PaceMakerHook()
{
    std::lock_guard lock(PlatformHooks().mutex);
    return PlatformHooks().pfPaceMaker;
}

void SetVideoSiteHook(QZPluginEntryHook pfHook)
{
    std::lock_guard lock(PlatformHooks().mutex);
    PlatformHooks().pfVideoSite = pfHook;
}

QZPluginEntryHook VideoSiteHook()
{
    std::lock_guard lock(PlatformHooks().mutex);
    return PlatformHooks().pfVideoSite;
}

void RegisterCreateHook(const GUID& clsid, QZCreateHook pfHook)
{
    std::lock_guard lock(PlatformHooks().mutex);
    auto& entries = PlatformHooks().entries;
    std::erase_if(entries, [&](const PlatformHookEntry& e) { return IsEqualGUID(e.clsid, clsid); });
    if (pfHook)
        entries.push_back({clsid, pfHook});
}

QZCreateHook FindCreateHook(const GUID& clsid)
{
    std::lock_guard lock(PlatformHooks().mutex);
    for (const PlatformHookEntry& e : PlatformHooks().entries) {
        if (IsEqualGUID(e.clsid, clsid))
            return e.pfHook;
    }
    return nullptr;
}

}  // namespace QZMediaPlatformHooks
