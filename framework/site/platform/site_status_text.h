// The status text of a site: a small site user that shows a string over the site. Until the
// status strip is built this stand-in only keeps what the site asks of it, in order.
#pragma once

#include <string>
#include <vector>

#include "framework/engine/site_user_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class CQZSiteStatusText final : public IQZSiteUser, public CQZBaseCountingObject {
public:
    CQZSiteStatusText() = default;
    ~CQZSiteStatusText() override = default;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT AttachSite(IQZSite* /*pSite*/) override { return QZR_OK; }
    QZRESULT DetachSite() override { return QZR_OK; }
    QZRESULT HandleEvent(QZxEvent* /*pEvent*/) override { return QZR_OK; }
    bool NeedsWindowedSites() override { return false; }

    // Shows over the site (not referenced: the site owns the status text).
    QZRESULT Create(IQZSite* pParentSite);
    QZRESULT Destroy();
    void ParentChangedSize();
    // Null or empty hides the text.
    void SetStatusText(const char* pszText);

    IQZSite* ParentSite() const { return m_pParentSite; }
    const std::string& Text() const { return m_text; }
    bool Shown() const { return !m_text.empty(); }
    // "Create", "ParentChangedSize", "SetStatusText <text>", "Destroy".
    const std::vector<std::string>& Calls() const { return m_calls; }

private:
    IQZSite* m_pParentSite = nullptr;
    std::string m_text;
    std::vector<std::string> m_calls;
};
