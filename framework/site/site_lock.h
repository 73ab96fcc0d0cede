// The site tree's lock held for the life of a scope.
#pragma once

#include "framework/site/base_site.h"

class SiteLock {
public:
    explicit SiteLock(CQZBaseSite* pSite) : m_pSite(pSite) { m_pSite->_TLSLock(); }
    ~SiteLock() { m_pSite->_TLSUnlock(); }
    SiteLock(const SiteLock&) = delete;
    SiteLock& operator=(const SiteLock&) = delete;

private:
    CQZBaseSite* m_pSite;
};
