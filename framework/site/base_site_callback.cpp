#include "framework/site/base_site_callback.h"

#include "framework/site/base_site.h"

QZRESULT BaseSiteCallback::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

QZRESULT BaseSiteCallback::Func() { return m_pSite->Func(); }

QZRESULT ScrollSiteCallback::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

QZRESULT ScrollSiteCallback::Func()
{
    m_pSite->m_hScrollCallback = 0;
    m_pSite->SizeSliders();
    return QZR_OK;
}
