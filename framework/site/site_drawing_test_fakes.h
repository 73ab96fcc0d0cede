// Test stand-ins for drawing site trees: a user that records the surface updates it gets (and
// may handle them or blit a picture in answer), a platform site that records the damage and
// redraw hooks and may veto redraws, a tree of a top-level site with children, and the
// pixel-set oracle of clip regions computed from the tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/qz_ref_count.h"
#include "framework/site/base_site.h"
#include "framework/site/platform/mac_site.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/site/site_test_fakes.h"
#include "tests/support/site/site_engine_fakes.h"

namespace site_test {

class DrawingSiteUser final : public IQZSiteUser {
public:
    virtual ~DrawingSiteUser() { QZReleaseAndNull(site); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSiteUser), QZ_QI_ENTRY(IQZSiteUser)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AttachSite(IQZSite* pSite) override
    {
        site = QZHeld(pSite);
        return QZR_OK;
    }
    QZRESULT DetachSite() override
    {
        QZReleaseAndNull(site);
        return QZR_OK;
    }
    QZRESULT HandleEvent(QZxEvent* pEvent) override
    {
        if (pEvent->event == SITEEV_SURFACE_MODE_CHANGE)
            modeChangeParams.push_back(pEvent->param2);
        if (pEvent->event != SITEEV_SURFACE_UPDATE && pEvent->event != SITEEV_SUBRECT_UPDATE)
            return QZR_OK;
        ++updates;
        codes.push_back(pEvent->event);
        if (pEvent->event == SITEEV_SUBRECT_UPDATE) {
            const auto* info = static_cast<QZSubRectUpdateInfo*>(pEvent->param2);
            subRectExtents.push_back(info->extents);
            subRectBoxes.push_back(info->region->count);
        }
        if (picture) {
            auto* surface = static_cast<IQZVideoSurface*>(pEvent->param1);
            QZxRect dst = pictureDst;
            QZxRect src = pictureSrc;
            surface->Blt(picture, &pictureHeader, dst, src);
        }
        if (handles)
            pEvent->handled = 1;
        return QZR_OK;
    }
    bool NeedsWindowedSites() override { return false; }

    IQZSite* site = nullptr;
    int updates = 0;
    std::vector<uint32_t> codes;
    std::vector<QZxRect> subRectExtents;
    std::vector<int32_t> subRectBoxes;
    // The second parameter of every mode-change notice.
    std::vector<void*> modeChangeParams;
    bool handles = false;
    // Blitted through the event's surface on every update when set.
    uint8_t* picture = nullptr;
    QZBitmapInfoHeader pictureHeader;
    QZxRect pictureDst;
    QZxRect pictureSrc;
};

class RedrawRecordingSite final : public CQZMacSite {
public:
    using CQZMacSite::CQZMacSite;
    void _DamageRect(QZxRect rect) override { damaged.push_back(rect); }
    bool _ShouldEnterForceRedraw() override { return entersRedraw; }
    void _SendOSUpdateMessage() override { ++osUpdates; }

    std::vector<QZxRect> damaged;
    bool entersRedraw = true;
    int osUpdates = 0;
};

// A top-level recording site with a drawing user, and children made by CreateChild (each
// with its own user); released in order at the end, checking no object is left alive.
class SiteDrawingTree {
public:
    SiteDrawingTree()
    {
        m_liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
        context = new SiteTestContext;
        context->AddRef();
        top = new RedrawRecordingSite(context, nullptr, 0);
        top->AddRef();
        topUser = AttachDrawingUser(top);
    }
    SiteDrawingTree(const SiteDrawingTree&) = delete;
    SiteDrawingTree& operator=(const SiteDrawingTree&) = delete;
    ~SiteDrawingTree()
    {
        for (size_t i = 0; i < children.size(); ++i) {
            children[i]->DetachUser();
            childUsers[i]->Release();
            top->DestroyChild(children[i]->AsSite());
            children[i]->Release();
        }
        top->DetachUser();
        topUser->Release();
        EXPECT_EQ(top->Release(), 0u);
        context->Release();
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_liveAtStart);
    }

    // A child of the top-level site at the position and size, above the earlier ones.
    CQZBaseSite* AddChild(QZxPoint at, QZxSize size)
    {
        IQZSite* site = nullptr;
        EXPECT_EQ(top->CreateChild(site), QZR_OK);
        CQZBaseSite* child = SiteOf(site);
        child->SetPosition(at);
        child->SetSize(size);
        children.push_back(child);
        childUsers.push_back(AttachDrawingUser(child));
        return child;
    }
    // Sizes the top-level site and recomputes the tree's clip as the deferred task does.
    void Recompute()
    {
        top->m_bInRecomputeClip = true;
        top->RecomputeClip();
        top->m_bInRecomputeClip = false;
        top->_ForceRedrawAll();
    }
    static StandInSurface* SurfaceOf(CQZBaseSite* site) { return static_cast<StandInSurface*>(site->m_pVideoSurface); }
    // Marks the site's last frame as an RGB32 picture (what takes no part in alpha chains).
    static void GiveOpaqueFrame(CQZBaseSite* site)
    {
        site->m_pVideoSurface->m_lastFrameHeader = {};
        site->m_pVideoSurface->m_lastFrameHeader.size = 52;
        site->m_pVideoSurface->m_lastFrameHeader.bitCount = 32;
        site->m_pVideoSurface->m_lastFrameHeader.planes = 1;
        site->m_pVideoSurface->m_lastFrameHeader.width = 1;
        site->m_pVideoSurface->m_lastFrameHeader.height = 1;
    }

    SiteTestContext* context = nullptr;
    RedrawRecordingSite* top = nullptr;
    DrawingSiteUser* topUser = nullptr;
    std::vector<CQZBaseSite*> children;
    std::vector<DrawingSiteUser*> childUsers;

private:
    static DrawingSiteUser* AttachDrawingUser(CQZBaseSite* site)
    {
        auto* user = new DrawingSiteUser;
        user->AddRef();
        site->AttachUser(user);
        return user;
    }
    int32_t m_liveAtStart = 0;
};

// Whether the site itself draws the absolute pixel, from the tree alone: inside its own and
// every ancestor's rectangle (each narrowed by its clip rectangle), visible, and under none of
// its visible children nor the visible higher siblings of itself and its ancestors.
inline bool SiteOracleRectHas(const CQZBaseSite* site, int x, int y)
{
    const int left = site->m_topLeft.x;
    const int top = site->m_topLeft.y;
    if (x < left || y < top || x >= left + site->m_size.cx || y >= top + site->m_size.cy)
        return false;
    const QZxRect& clip = site->m_rcClip;
    if (clip.left < clip.right && clip.top < clip.bottom)
        return x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
    return true;
}

inline bool SiteOracleDraws(CQZBaseSite* site, int x, int y)
{
    if (!site->IsSiteVisible() || !SiteOracleRectHas(site, x, y))
        return false;
    for (CQZSimpleList::Position pos = site->m_ChildrenList.GetHeadPosition(); pos;) {
        auto* child = static_cast<CQZBaseSite*>(site->m_ChildrenList.GetNext(pos));
        if (child->IsSiteVisible() && SiteOracleRectHas(child, x, y))
            return false;
    }
    for (CQZBaseSite* self = site; self->m_pParentSite; self = self->m_pParentSite) {
        CQZBaseSite* parent = self->m_pParentSite;
        if (!SiteOracleRectHas(parent, x, y))
            return false;
        bool passed = false;
        for (CQZSimpleList::Position pos = parent->m_ChildrenList.GetHeadPosition(); pos;) {
            auto* sibling = static_cast<CQZBaseSite*>(parent->m_ChildrenList.GetNext(pos));
            if (passed && sibling->IsSiteVisible() && SiteOracleRectHas(sibling, x, y))
                return false;
            passed = passed || sibling == self;
        }
    }
    return true;
}

// Pixels (x, y) of the area where the clip region and the oracle disagree, as "x,y" texts.
inline std::vector<std::string> SiteClipMismatches(CQZBaseSite* site, int width, int height)
{
    std::vector<std::string> wrong;
    for (int y = -2; y < height + 2; ++y) {
        for (int x = -2; x < width + 2; ++x) {
            const bool inRegion = site->m_Region && QZPointInRegion(site->m_Region, x, y);
            if (inRegion != SiteOracleDraws(site, x, y))
                wrong.push_back(std::to_string(x) + "," + std::to_string(y));
        }
    }
    return wrong;
}

}  // namespace site_test
