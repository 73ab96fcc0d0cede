// The scheduler callbacks of a site: the callback that runs the site's deferred work, and the
// one that sizes the scroll bars again once the window shows. Each keeps its own count, so
// that an entered callback does not keep its site alive; the site removes its entries and
// releases both when it goes.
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
    QZRESULT Func() override;

    CQZBaseSite* Site() const { return m_pSite; }

private:
    CQZBaseSite* m_pSite;
};

class ScrollSiteCallback final : public IQZCallback {
public:
    explicit ScrollSiteCallback(CQZBaseSite* pSite) : m_pSite(pSite) {}
    virtual ~ScrollSiteCallback() = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    QZRESULT Func() override;

private:
    CQZBaseSite* m_pSite;
};
