// The scheduler callback of a site, which runs the site's deferred work. Until that work is
// built the callback does nothing when it runs.
#pragma once

#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"

class CQZBaseSite;

class BaseSiteCallback final : public IQZCallback {
public:
    explicit BaseSiteCallback(CQZBaseSite* pSite) : m_pSite(pSite) {}
    virtual ~BaseSiteCallback() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override { return QZR_OK; }

    CQZBaseSite* Site() const { return m_pSite; }

private:
    CQZBaseSite* m_pSite;
};
