/*
 * Keeps two process-wide hook pointers behind one mutex, so a hook may be set on one thread and
 * fetched on another. Hooks for class ids are not held here but go straight to the factory class
 * table.
 */
#include "framework/clientkit/media_platform_hooks.h"

#include <mutex>

namespace {

struct PlatformHookTable {
    std::mutex mutex;
    QZCreateHook pfPaceMaker = nullptr;
    QZPluginEntryHook pfVideoSite = nullptr;
};

PlatformHookTable& PlatformHooks()
{
    // Built on first use, so a setter called from another file's static initialiser still finds a
    // constructed table.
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

void RegisterCreateHook(const GUID& clsid, QZCreateHook pfHook) { QZSetFactoryClass(clsid, pfHook); }

QZCreateHook FindCreateHook(const GUID& clsid) { return QZFindFactoryClass(clsid); }

}  // namespace QZMediaPlatformHooks
