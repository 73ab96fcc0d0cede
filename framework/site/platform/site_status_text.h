// The status text of a site: a small site user that makes a child site of the site, places it
// as a strip along the bottom edge, shows the strip while the text is not empty and hides it
// when the text becomes empty. This device draws nothing into the strip: what shows is the
// child site's place, order and visibility, and the redraw a new text asks for.
//
// Threads: the site calls it under its tree lock.
#pragma once

#include <string>

#include "framework/engine/site_user_interfaces.h"
#include "framework/interfaces/site_geometry.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/unknown.h"

class CQZSiteStatusText final : public IQZSiteUser, public CQZBaseCountingObject {
public:
    // The height of the strip.
    static constexpr int32_t StatusStripHeight = 21;

    CQZSiteStatusText() = default;
    ~CQZSiteStatusText() override;
    CQZSiteStatusText(const CQZSiteStatusText&) = delete;
    CQZSiteStatusText& operator=(const CQZSiteStatusText&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // The child site's user: attached once, detached once.
    QZRESULT AttachSite(IQZSite* pSite) override;
    QZRESULT DetachSite() override;
    QZRESULT HandleEvent(QZxEvent* pEvent) override;
    bool NeedsWindowedSites() override { return false; }

    // Makes the strip as a child of the parent, which it keeps referenced until Destroy.
    QZRESULT Create(IQZSite* pParent);
    // Places the strip along the parent's bottom edge; QZR_OK in every case.
    QZRESULT UpdatePosition();
    QZRESULT ParentChangedSize();
    // Null is the empty text, which hides the strip.
    void SetStatusText(const char* pszText);
    // Destroys the strip and lets go of the parent; a second call does nothing.
    void Destroy();

    const std::string& Text() const { return m_strStatus; }
    // Whether the strip's site is shown.
    bool Shown();
    IQZSite* ParentSite() const { return m_pParentSite; }
    IQZSite* ChildSite() const { return m_pChildSite; }
    // The strip in the parent's coordinates: x, y, width, height.
    struct Strip {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    const Strip& StripRect() const { return m_rcStrip; }

private:
    // Calls the operation on the child's second site face, when there is one.
    template <typename Call>
    void OnChildSite2(Call call);

    IQZSite* m_pChildSite = nullptr;
    IQZSite* m_pParentSite = nullptr;
    Strip m_rcStrip;
    std::string m_strStatus;
};
