// Damage, clip regions and redraw of the site tree. Damage collects in absolute coordinates in
// m_pDirtyRegion; a clip pass walks the tree top-down and gives each site the pixels where it
// draws itself (its shape, clipped by its ancestors and their higher siblings, less its visible
// children); a redraw sends the user the surface update and fills the site black while no frame
// ever reached it.
#include <algorithm>
#include <cstdlib>

#include "framework/runtime/qz_guids.h"
#include "framework/site/base_site.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/site_properties.h"

namespace {

// Narrows to 16 bits: signed for the corner, unsigned for the size. Callers must pass right >=
// left and bottom >= top, since a width of -1 would become 65535.
QZRegionRect DamageRegionRect(int left, int top, int right, int bottom)
{
    return {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<uint16_t>(right - left),
            static_cast<uint16_t>(bottom - top)};
}

// Null counts as empty, so callers can pass m_Region before the first clip pass has created it.
bool DamageRegionHasPixels(const stQZRegion* region) { return region && !QZEmptyRegion(region); }

}  // namespace

// Returns a new region in absolute coordinates that the caller must destroy. When Transition
// yields nothing the result is an empty region, so callers can combine it without a null check.
// Callers that need the border lines as well pass pLines.
stQZRegion* CQZBaseSite::SiteShape(tranLines* pLines)
{
    stQZRegion* shape =
        Transition(m_topLeft.x, m_topLeft.y, m_topLeft.x + m_size.cx, m_topLeft.y + m_size.cy, pLines);
    return shape ? shape : QZCreateRegion();
}

// Takes a rectangle relative to the site, cuts it to the site and adds it in absolute coordinates.
// For a site at (10, 20) sized 30 by 40, {5, 5, 100, 100} becomes {15, 25, 40, 60}.
QZRESULT CQZBaseSite::DamageRect(QZxRect rect)
{
    _TLSLock();
    const int left = m_topLeft.x + std::max(rect.left, 0);
    const int top = m_topLeft.y + std::max(rect.top, 0);
    const int right = m_topLeft.x + std::min(rect.right, m_size.cx);
    const int bottom = m_topLeft.y + std::min(rect.bottom, m_size.cy);
    // Keeps the sizes handed to DamageRegionRect positive. A rectangle beyond the edge turns
    // inside out: left 50 in a site 30 wide at x 10 gives left 60 and right 40.
    if (right > left && bottom > top) {
        const QZRegionRect box = DamageRegionRect(left, top, right, bottom);
        QZUnionRectWithRegion(&box, m_pDirtyRegion, m_pDirtyRegion);
    }
    _TLSUnlock();
    // Runs after the unlock and also when nothing was added, so an override must cope with an
    // empty or inverted rectangle.
    _DamageRect({left, top, right, bottom});
    return QZR_OK;
}

// The region's boxes are not read: the whole site is damaged whatever is passed, null included.
QZRESULT CQZBaseSite::DamageRegion(QZxRegion* /*pRegion*/) { return DamageRect({0, 0, m_size.cx, m_size.cy}); }

// Boxes are relative to the site. Each one goes through DamageRect, which cuts it to the site and
// calls _DamageRect once per box. A null region is accepted and damages nothing.
QZRESULT CQZBaseSite::SubRectDamageRegion(QZxRegion* pRegion)
{
    if (!pRegion)
        return QZR_OK;
    for (int32_t i = 0; i < pRegion->count; ++i) {
        const QZRegionBox& box = pRegion->boxes[i];
        DamageRect({box.x1, box.y1, box.x2, box.y2});
    }
    return QZR_OK;
}

// Takes absolute coordinates, unlike DamageRect, and cuts to the site's shape rather than to
// m_Region, so pixels covered by children count too.
void CQZBaseSite::DamageRectWindowRel(QZxRect absRect)
{
    _TLSLock();
    stQZRegion* damage = QZCreateRectRegion(absRect.left, absRect.top, absRect.right - absRect.left,
                                            absRect.bottom - absRect.top);
    stQZRegion* shape = SiteShape();
    if (damage) {
        QZIntersectRegion(damage, shape, damage);
        if (DamageRegionHasPixels(damage)) {
            QZUnionRegion(m_pDirtyRegion, damage, m_pDirtyRegion);
            // _DamageRect is given the bounding box of the whole shape, not that of the damage
            // just added.
            const QZRegionBox& bounds = shape->extents;
            _DamageRect({bounds.x1, bounds.y1, bounds.x2, bounds.y2});
        }
    }
    QZDestroyRegion(damage);
    QZDestroyRegion(shape);
    _TLSUnlock();
}

// Spreads one absolute rectangle over a subtree. It is passed down unchanged because the dirty
// regions share that coordinate system, and children are visited even if this site takes no
// damage. _DamageRect is not called here.
void CQZBaseSite::_RecursiveDamageRect(QZxRect rect, bool bForce)
{
    _TLSLock();
    stQZRegion* damage =
        QZCreateRectRegion(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (damage) {
        // Without bForce, damage stays within the pixels the site draws itself. With bForce, or
        // before the first clip pass, the shape below is the sole limit.
        if (m_Region && !bForce)
            QZIntersectRegion(m_Region, damage, damage);
        if (DamageRegionHasPixels(damage)) {
            QZUnionRegion(m_pDirtyRegion, damage, m_pDirtyRegion);
            stQZRegion* shape = SiteShape();
            // Trims the whole collected region, not just the new part, so damage recorded earlier
            // outside the current shape is dropped too.
            QZIntersectRegion(m_pDirtyRegion, shape, m_pDirtyRegion);
            QZDestroyRegion(shape);
        }
        QZDestroyRegion(damage);
    }
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->_RecursiveDamageRect(rect, bForce);
    _TLSUnlock();
}

// The flag marks redraws started by the tree itself, from a clip pass or _ForceRedrawAll, and is
// up just for the length of the call.
void CQZBaseSite::InternalForceRedraw()
{
    m_bInternalForceRedraw = true;
    ForceRedraw();
    m_bInternalForceRedraw = false;
}

// Redraws parents before their children. A site whose own region is empty still takes part while
// it blends over another site or another blends over it.
void CQZBaseSite::_ForceRedrawAll()
{
    if ((IsSiteVisible() && DamageRegionHasPixels(m_Region)) || !m_AlphaBlendNotifiers.IsEmpty() ||
        !m_AlphaBlendSites.IsEmpty())
        InternalForceRedraw();
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->_ForceRedrawAll();
}

// Returns whether the user handled the event, while bSent tells whether there was one to send. In
// whole-surface mode an update goes out even without damage; in sub-rectangle mode an empty dirty
// region sends nothing. In both modes the dirty region is emptied before the user is called, so
// damage added inside the handler waits for the next redraw.
bool CQZBaseSite::SendSurfaceUpdate(bool& bSent)
{
    bSent = false;
    QZxEvent event;
    QZSubRectUpdateInfo info;
    QZxRegion boxes = {};
    stQZRegion* relative = nullptr;
    if (!m_bSendSubRectMessages) {
        event.event = SITEEV_SURFACE_UPDATE;
        event.window = m_pWindow ? m_pWindow->window : nullptr;
        event.param1 = static_cast<IQZVideoSurface*>(m_pVideoSurface);
        QZZeroOutRegion(m_pDirtyRegion);
        bSent = true;
    } else if (DamageRegionHasPixels(m_pDirtyRegion)) {
        relative = QZCreateRegion();
        if (relative) {
            CopyRegion(relative, m_pDirtyRegion);
            // Users get site coordinates: damage {12, 13, 18, 19} in a site at (10, 10) arrives as
            // {2, 3, 8, 9}.
            QZOffsetRegion(relative, -m_topLeft.x, -m_topLeft.y);
            // Once either slider has moved, the whole site is added to the update, whatever part
            // was damaged.
            if (m_lXSliderPos || m_lYSliderPos) {
                const QZRegionRect whole = DamageRegionRect(0, 0, m_size.cx, m_size.cy);
                QZUnionRectWithRegion(&whole, relative, relative);
            }
            QZxWindow* window = GetWindow();
            info.extents = {relative->extents.x1, relative->extents.y1, relative->extents.x2, relative->extents.y2};
            // Borrows the box array of the temporary region, which must therefore live until
            // HandleEvent returns. The info structure is a local as well, so a user must not keep
            // pointers to either.
            boxes = {relative->boxes, relative->count};
            info.region = &boxes;
            info.window = window;
            event.event = SITEEV_SUBRECT_UPDATE;
            event.window = window ? window->window : nullptr;
            event.param1 = static_cast<IQZVideoSurface*>(m_pVideoSurface);
            event.param2 = &info;
            bSent = true;
        }
        QZZeroOutRegion(m_pDirtyRegion);
    }
    if (bSent && m_pUser)
        m_pUser->HandleEvent(&event);
    QZDestroyRegion(relative);
    return bSent && event.handled != 0;
}

// Stretches a single zero pixel of 32 bits over the whole site. The caller must have checked that
// there is a video surface.
void CQZBaseSite::FillSiteBlack()
{
    uint32_t black = 0;
    QZBitmapInfoHeader header;
    header.size = sizeof(QZBitmapInfoHeader);
    header.width = 1;
    header.height = 1;
    header.planes = 1;
    header.bitCount = 32;
    QZxRect src = {0, 0, 1, 1};
    QZxRect dst = {0, 0, m_size.cx, m_size.cy};
    m_pVideoSurface->Blt(reinterpret_cast<uint8_t*>(&black), &header, dst, src);
    // Put back after the blit so that this fill cannot pass for a real frame. Otherwise later
    // redraws would stop filling before any frame had arrived.
    m_bFrameBlitted = false;
}

// Decides whether the site draws, first runs a clip recompute that is still pending, then sends
// the update and falls back to the black fill or the platform's update if the user did not handle
// it. Both early returns leave the dirty region as it is, so the damage is still there for a later
// call.
QZRESULT CQZBaseSite::ForceRedraw()
{
    const bool bOverlay = m_pVideoSurface && m_pVideoSurface->m_nBltMode == 1;
    // A surface in blit mode 1 is exempt from the composition lock and is redrawn even while the
    // tree is locked.
    if (IsCompositionLocked() && !bOverlay)
        return QZR_OK;
    if (!_ShouldEnterForceRedraw())
        return QZR_OK;
    _TLSLock();
    // The user's handler may drop the last outside reference. This one keeps the site alive until
    // the final Release, after which no member may be touched.
    AddRef();
    // Starts empty so that UpdateBltStats reports zeros when no blit sets it during this redraw.
    m_rcLastBlt = {};
    CQZBaseSite* top = m_pTopLevelSite;
    // While the tree's clip is recomputed nothing is drawn: the recompute ends with a redraw of
    // the whole tree.
    if (!top->m_bInRecomputeClip) {
        const bool bDraws = (m_bIsVisible && m_pUser && DamageRegionHasPixels(m_Region)) ||
                            !m_AlphaBlendNotifiers.IsEmpty() || !m_AlphaBlendSites.IsEmpty();
        if (bDraws) {
            // The recompute can redraw sites and so come back into this method. The flag on the
            // top-level site stops such a nested call from starting the recompute again.
            if (!top->m_bInForceRedraw) {
                top->m_bInForceRedraw = true;
                if (top->m_bRecomputeClipPending) {
                    // The pending work runs right here through Func, so its scheduled callback is
                    // cancelled first or it would fire a second time.
                    if (top->m_hCallback && top->m_pScheduler)
                        top->m_pScheduler->Remove(top->m_hCallback);
                    top->m_hCallback = 0;
                    top->Func();
                }
                top->m_bInForceRedraw = false;
            }
            bool bSent = false;
            const bool bHandled = SendSurfaceUpdate(bSent);
            // Black is for a site without a window of its own that has had no frame yet. It does
            // not depend on bSent, so a sub-rectangle site without damage is filled as well.
            if (!bHandled && !m_bFrameBlitted && !m_pWindow && m_pVideoSurface && !bOverlay)
                FillSiteBlack();
            if (!bHandled && m_pWindow && m_pWindow->window)
                _SendOSUpdateMessage();
        }
        if (m_pVideoSurface)
            m_pVideoSurface->UpdateBltStats(&m_rcLastBlt);
    }
    _TLSUnlock();
    // Pairs with a yes from _ShouldEnterForceRedraw. A new early return between the two would have
    // to make this call and also undo the lock and the reference.
    _ExitForceRedraw();
    Release();
    return QZR_OK;
}

// Takes a rectangle relative to the site, stores it in absolute coordinates and passes it on to
// the children. If nothing of it lies inside the site, the old clip stays and the call still
// succeeds.
QZRESULT CQZBaseSite::SetClipRect(QZxRect* pRect)
{
    if (!pRect)
        return QZR_FAIL;
    _TLSLock();
    if (m_size.cx > 0 && m_size.cy > 0) {
        const int right = std::min(pRect->right, m_size.cx);
        const int bottom = std::min(pRect->bottom, m_size.cy);
        // Capping left at right makes a rectangle beyond the edge collapse: 200 to 300 in a site
        // 100 wide becomes 100 to 100, which the next test rejects.
        const int left = std::min(std::max(pRect->left, 0), right);
        const int top = std::min(std::max(pRect->top, 0), bottom);
        if (left < right && top < bottom) {
            m_rcClip = {left + m_topLeft.x, top + m_topLeft.y, right + m_topLeft.x, bottom + m_topLeft.y};
            for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;) {
                auto* child = static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos));
                QZxPoint at;
                child->GetPosition(at);
                // Shifts the clamped rectangle into the child's coordinates. It may turn negative
                // there or exceed the child, and the child's own call clamps it again.
                QZxRect childRect = {left - at.x, top - at.y, right - at.x, bottom - at.y};
                child->SetClipRect(&childRect);
            }
        }
    }
    _TLSUnlock();
    return QZR_OK;
}

// The last frame's format decides. For the formats listed the mode is switched off, even if it was
// on before, and the call fails. Without a surface there is no format to check and the request is
// accepted.
QZRESULT CQZBaseSite::SendSubRectMessages(bool bSend)
{
    if (m_pVideoSurface) {
        switch (GetBitmapColor(&m_pVideoSurface->m_lastFrameHeader)) {
        case CID_I420:
        case CID_YV12:
        case CID_YVU9:
        case CID_YUY2:
        case CID_UYVY:
        case CID_XING:
        case CID_YUVA:
        case CID_DVPF:
        case CID_NV21:
            m_bSendSubRectMessages = false;
            return QZR_FAIL;
        default:
            break;
        }
    }
    m_bSendSubRectMessages = bSend;
    m_bSubRectModeChanged = true;
    return QZR_OK;
}

// On success the caller owns a reference and must release it. The output is cleared first, so it
// is null when the site has no surface.
QZRESULT CQZBaseSite::GetVideoSurface(IQZVideoSurface*& pSurface)
{
    pSurface = nullptr;
    if (!m_pVideoSurface)
        return QZR_FAIL;
    return m_pVideoSurface->QueryInterface(IID_IQZVideoSurface, reinterpret_cast<void**>(&pSurface));
}

QZRESULT CQZBaseSite::GetSubRectVideoSurface(IQZSubRectVideoSurface*& pSurface)
{
    pSurface = nullptr;
    if (!m_pVideoSurface)
        return QZR_FAIL;
    // The surface's own QueryInterface does not answer it: the site hands it out.
    pSurface = QZHeld(static_cast<IQZSubRectVideoSurface*>(m_pVideoSurface));
    return QZR_OK;
}

// Computes this site before its children, because their clipping starts from the region this site
// has just stored. Started below the top-level site, it refreshes just that subtree and relies on
// what the ancestors last computed.
void CQZBaseSite::RecomputeClip()
{
    if (IsCompositionLocked())
        return;
    m_bClipComputed = false;
    // Notifiers are rebuilt by the alpha chains during the pass, so a full pass clears them first
    // or stale blenders would remain.
    if (m_pTopLevelSite == this)
        _RemoveAllNotifiers();
    ComputeSubRects();
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->RecomputeClip();
    // Waits until the whole tree has been computed, since it is run once from the top.
    if (m_pTopLevelSite == this)
        FindLinkedSites();
    SetClipping();
}

// Builds m_RegionWithChildren, the shape after clipping by ancestors and higher siblings, and from
// it m_Region, which also leaves out the visible children. A site that is not visible gets two
// empty regions. The site is redrawn just when its region or rectangle changed.
bool CQZBaseSite::ComputeSubRects()
{
    _TLSLock();
    if (m_pVideoSurface)
        m_pVideoSurface->_RemoveYUVImageLists();
    if (m_pValues) {
        m_bSiteNeverBlts = false;
        IQZBuffer* pBuffer = nullptr;
        if (const char* value = SiteCStringProperty(m_pValues, "SiteNeverBlts", pBuffer)) {
            // Reads the leading number, so "1" switches it on while "0", "2" or a word leave it
            // off. The buffer is released after the text has been parsed.
            m_bSiteNeverBlts = std::strtol(value, nullptr, 10) == 1;
            if (m_bSiteNeverBlts)
                m_nSensitivity = kSiteSensitivityTransparent;
        }
        QZReleaseAndNull(pBuffer);
    }
    // Kept until the comparison below, which needs both the old and the new region.
    stQZRegion* oldRegion = m_Region;
    QZDestroyRegion(m_RegionWithoutChildren);
    QZDestroyRegion(m_RegionWithChildren);
    m_RegionWithoutChildren = nullptr;
    if (IsSiteVisible()) {
        stQZRegion* shape = SiteShape(&m_TransitionLines);
        if (m_pParentSite)
            m_pParentSite->BuildParnetClipping(shape, this);
        m_RegionWithChildren = shape;
        m_Region = QZCreateRegion();
        CopyRegion(m_Region, shape);
        if (DamageRegionHasPixels(m_Region)) {
            for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;) {
                auto* child = static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos));
                if (!child->IsSiteVisible())
                    continue;
                stQZRegion* childShape = child->SiteShape();
                // The child's full shape is enough here: whatever lies outside this site was not
                // in m_Region to begin with.
                QZSubtractRegion(m_Region, childShape, m_Region);
                QZDestroyRegion(childShape);
            }
        }
    } else {
        m_RegionWithChildren = QZCreateRegion();
        m_Region = QZCreateRegion();
    }
    const QZxRect current = {m_topLeft.x, m_topLeft.y, m_topLeft.x + m_size.cx, m_topLeft.y + m_size.cy};
    const bool bSameRect = m_rcLastClipRect.left == current.left && m_rcLastClipRect.top == current.top &&
                           m_rcLastClipRect.right == current.right && m_rcLastClipRect.bottom == current.bottom;
    // The first pass has no old region and so counts as changed. The rectangle is compared too,
    // because a fully covered site that moves has an empty region both before and after.
    const bool bChanged = !(oldRegion && QZEqualRegion(oldRegion, m_Region) && bSameRect);
    m_rcLastClipRect = current;
    QZDestroyRegion(oldRegion);
    // From here on, BuildParnetClipping can use the stored region when the children are computed.
    m_bClipComputed = true;

    ComputeAlphaChains();

    // Copied after the alpha chains have run, so that changes they make to m_Region are included.
    m_RegionWithoutChildren = QZCreateRegion();
    CopyRegion(m_RegionWithoutChildren, m_Region);
    QZxPoint origin = m_position;
    for (CQZBaseSite* up = m_pParentSite; up; up = up->m_pParentSite) {
        origin.x += up->m_position.x;
        origin.y += up->m_position.y;
    }
    // Sums the positions up the parents: (30, 20) in a site at (10, 10) under a top-level site at
    // (0, 0) gives (40, 30). The shapes above have already used m_topLeft, so whoever moves a site
    // must update it before the pass.
    m_topLeft = origin;
    if (bChanged) {
        InternalForceRedraw();
        if (m_pVideoSurface)
            m_pVideoSurface->FillColorKey();
    }
    SizeSliders();
    _TLSUnlock();
    return true;
}

// Cuts pRegion in place by the siblings above pChild, then by what this site itself may cover. A
// computed site's stored region already includes the cuts of its ancestors, so the walk ends
// there; otherwise it goes on up to the parent.
void CQZBaseSite::BuildParnetClipping(stQZRegion* pRegion, CQZBaseSite* pChild)
{
    _RemoveHigherOrderSiblingsHere(pRegion, pChild);
    if (m_bClipComputed) {
        if (m_RegionWithChildren)
            QZIntersectRegion(pRegion, m_RegionWithChildren, pRegion);
        return;
    }
    stQZRegion* shape = SiteShape(&m_TransitionLines);
    QZIntersectRegion(pRegion, shape, pRegion);
    QZDestroyRegion(shape);
    if (m_pParentSite)
        m_pParentSite->BuildParnetClipping(pRegion, this);
}

// Unlike BuildParnetClipping, this goes up through all the ancestors and cuts just their higher
// siblings, without limiting the region to the ancestors' shapes.
void CQZBaseSite::_RemoveHigherOrderSiblings(stQZRegion* pRegion, CQZBaseSite* pChild)
{
    _RemoveHigherOrderSiblingsHere(pRegion, pChild);
    if (m_pParentSite)
        m_pParentSite->_RemoveHigherOrderSiblings(pRegion, this);
}

// Later entries in the child list lie higher. With children A, B, C and pChild B, just C is cut
// out.
void CQZBaseSite::_RemoveHigherOrderSiblingsHere(stQZRegion* pRegion, CQZBaseSite* pChild)
{
    bool bPassed = false;
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;) {
        auto* sibling = static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos));
        if (bPassed && sibling->IsSiteVisible()) {
            stQZRegion* shape = sibling->SiteShape();
            QZSubtractRegion(pRegion, shape, pRegion);
            QZDestroyRegion(shape);
        }
        // Tested after the cut so that pChild does not remove itself.
        if (sibling == pChild)
            bPassed = true;
    }
}

// Moves and shapes the platform windows of sites below the top-level one, whose own window is left
// alone. It uses m_topLeft and m_Region, so it must follow ComputeSubRects. Children are visited
// even if this site has no window.
void CQZBaseSite::SetClipping()
{
    if (m_pParentSite && m_pWindow && m_pWindow->window) {
        SafeMoveWindow(m_pWindow->window, m_topLeft.x, m_topLeft.y, m_size.cx, m_size.cy, m_bIsVisible);
        SafeSetWindowRgn(m_pWindow->window, m_Region, true);
    }
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->SetClipping();
}
