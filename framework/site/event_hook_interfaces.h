// Event hooks of the site manager: a hook sees the events of the sites of one region name (or
// of every region) before their renderers do, and may consume them.
#pragma once

#include <cstdint>

#include "framework/interfaces/site_interfaces.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_IQZEventHook = {0x00000D3A, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};
inline constexpr GUID IID_IQZEventHookMgr = {0x00000D3B, 0x0901, 0x11D1, {0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59}};

class IQZEventHook : public IUnknown {
public:
    virtual QZRESULT HookSiteAdded(IQZSite* pSite) = 0;
    // Sets the event's handled to keep it from the renderer and from later hooks.
    virtual QZRESULT HookHandleEvent(IQZSite* pSite, QZxEvent* pEvent) = 0;
    virtual QZRESULT HookSiteRemoved(IQZSite* pSite) = 0;

protected:
    ~IQZEventHook() = default;
};

class IQZEventHookMgr : public IUnknown {
public:
    // A null or empty region name hooks every region; higher priorities are asked first,
    // among equal ones the newest first.
    virtual QZRESULT AddHook(IQZEventHook* pHook, const char* pszRegionName, uint16_t unPriority) = 0;
    virtual QZRESULT RemoveHook(IQZEventHook* pHook, const char* pszRegionName, uint16_t unPriority) = 0;

protected:
    ~IQZEventHookMgr() = default;
};
