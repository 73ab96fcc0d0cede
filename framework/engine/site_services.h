// What the engine and its players use of the sites and surfaces: the player's site manager,
// which hooks renderers and layout groups to display sites, and the engine's overlay
// manager. The site subsystem supplies the classes through the engine's factories.
#pragma once

#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class CQZSiteManager : public IUnknown {
public:
    virtual ~CQZSiteManager() = default;

    // Each answers QZR_OK when the object was hooked to its site, a failure code otherwise.
    virtual QZRESULT HookupByPlayToFrom(IUnknown* pSiteUserSupplier, IQZValues* pProps, bool bIsPersistent) = 0;
    // Reads the set's "playto" (which must be present), hooks a proxy of the site user to
    // that site and remembers it under the name.
    virtual QZRESULT HookupSingleSiteByPlayToFrom(IUnknown* pSiteUser, IQZValues* pProps, bool bIsPersistent) = 0;
    virtual QZRESULT HookupByLSGName(IUnknown* pSiteUserSupplier, IQZValues* pProps, bool bIsPersistent) = 0;
    virtual QZRESULT HookupSingleSiteByLSGName(IUnknown* pSiteUser, IQZValues* pProps, bool bIsPersistent) = 0;
    // True when a site for the set's "playto", or its layout group "name", exists.
    virtual bool IsSiteAvailableByPlayToFrom(IQZValues* pProps, bool bIsPersistent) = 0;
    virtual bool IsSiteAvailableByLSGName(IQZValues* pProps, bool bIsPersistent) = 0;
    virtual QZRESULT RemoveSitesByLSGName(IQZValues* pProps, bool bIsPersistent) = 0;
    virtual void UnhookAll() = 0;
    virtual bool IsSitePresent(IUnknown* pSite) = 0;
    // Whether a renderer of the player needs keyboard focus.
    virtual void NeedFocus(bool bNeedFocus) = 0;
};

class QZOverlayManager : public IUnknown {
public:
    virtual ~QZOverlayManager() = default;
    virtual QZRESULT Initialize() = 0;
    virtual void Close() = 0;
};
