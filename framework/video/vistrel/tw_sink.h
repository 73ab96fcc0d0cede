// The interfaces between the Vistrel video renderer and the renderers that ride on its video:
// an event sink registered with the renderer receives the user's events on the video's site,
// and the sink manager tells it the site's size and the video's own size.
#pragma once

#include "framework/interfaces/site_geometry.h"
#include "framework/runtime/unknown.h"

inline constexpr GUID IID_ITWSink = {0x5C1E2F40, 0x7A93, 0x4B6D, {0x8E, 0x21, 0x3F, 0x90, 0xA4, 0x5B, 0x17, 0xC2}};
inline constexpr GUID IID_ITWSinkMgr = {0x5C1E2F41, 0x7A93, 0x4B6D, {0x8E, 0x21, 0x3F, 0x90, 0xA4, 0x5B, 0x17, 0xC2}};

class ITWSink : public IUnknown {
public:
    virtual QZRESULT OnEvent(QZxEvent* pEvent) = 0;
    virtual QZRESULT Close() = 0;

protected:
    ~ITWSink() = default;
};

class ITWSinkMgr : public IUnknown {
public:
    virtual QZRESULT AddTWEventSink(ITWSink* pSink) = 0;
    virtual QZRESULT GetSiteSize(QZxRect& rect) = 0;
    virtual QZRESULT GetOriginalSize(QZxRect& rect) = 0;

protected:
    ~ITWSinkMgr() = default;
};
