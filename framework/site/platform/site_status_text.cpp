#include "framework/site/platform/site_status_text.h"

#include "framework/runtime/qz_guids.h"
#include "framework/site/site_interfaces.h"

QZRESULT CQZSiteStatusText::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteUser), QZ_QI_ENTRY(IQZSiteUser)};
    return QIFind(entries, iid, out);
}

QZRESULT CQZSiteStatusText::Create(IQZSite* pParentSite)
{
    m_calls.push_back("Create");
    m_pParentSite = pParentSite;
    return QZR_OK;
}

QZRESULT CQZSiteStatusText::Destroy()
{
    m_calls.push_back("Destroy");
    m_pParentSite = nullptr;
    m_text.clear();
    return QZR_OK;
}

void CQZSiteStatusText::ParentChangedSize() { m_calls.push_back("ParentChangedSize"); }

void CQZSiteStatusText::SetStatusText(const char* pszText)
{
    m_text = pszText ? pszText : "";
    m_calls.push_back("SetStatusText " + m_text);
}
