// The event handler that fans the platform's events out to the registered windowless sites:
// each platform event becomes a site event record (no window, result and handled 0) handed
// to every registered site, whatever the ones before did with it.
#pragma once

#include <cstdint>

#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/interfaces/site_faces.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class CQZSiteEventHandler final : public IQZSiteEventHandler,
                                  public IQZSiteEventRegistration,
                                  public CQZBaseCountingObject {
public:
    // Answers what the new handler answers for IQZSiteEventHandler.
    static QZRESULT CreateInstance(void** ppOut, IUnknown* pContext);

    explicit CQZSiteEventHandler(IUnknown* pContext);
    CQZSiteEventHandler(const CQZSiteEventHandler&) = delete;
    CQZSiteEventHandler& operator=(const CQZSiteEventHandler&) = delete;
    ~CQZSiteEventHandler() override;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Register(IQZSiteWindowless* pSite) override;
    QZRESULT UnRegister(IQZSiteWindowless* pSite) override;
    QZRESULT EventOccurred(const QZPlatformEvent* pEvent) override;

    int32_t RegisteredCount() const { return m_sites.GetCount(); }

private:
    CQZMapPtrToPtr m_sites;
    IUnknown* m_pContext;
};
