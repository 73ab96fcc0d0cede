// The site and surface plug-in: a plug-in and a class factory in one object, through which the
// media platform makes the top-level site of a player window (asked for as IQZSiteWindowed)
// and the site event handler.
#pragma once

#include <cstdint>

#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

inline constexpr uint32_t kSiteSurfFactoryVersion = 0xA0004477;

class SiteSurfFactory final : public IQZPlugin, public IQZCommonClassFactory, public CQZBaseCountingObject {
public:
    SiteSurfFactory() = default;
    ~SiteSurfFactory() override;
    SiteSurfFactory(const SiteSurfFactory&) = delete;
    SiteSurfFactory& operator=(const SiteSurfFactory&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Leaves bLoadMultiple as the caller set it.
    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;

    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override;
    // Aggregation is not offered.
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter) override;

private:
    IUnknown* m_pContext = nullptr;
};

// The plug-in entry: a new factory with one reference in *ppOut; QZR_OUTOFMEMORY and null when
// none can be made.
QZRESULT VIDEOSITE_QZCREATEINSTANCE(IQZPlugin** ppOut);

// Makes the media platform reach this plug-in when it is asked for a site.
void RegisterVideoSite();
