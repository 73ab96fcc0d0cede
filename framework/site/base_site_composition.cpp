// Composition of a whole scene in the root surface, and the alpha chains: a partly transparent
// site records, during the clip pass, the sites beneath that show through it and where, and
// becomes a notifier of each so that it is redrawn when they draw.
#include "framework/site/base_site.h"
#include "framework/site/bitmap_formats.h"

namespace {

// A null region counts as empty, so callers may pass the result of a failed creation.
bool CompositionRegionHasPixels(const stQZRegion* region) { return region && !QZEmptyRegion(region); }

bool IsFadeShape(TransitionFunc shape)
{
    // Told by the address of the transition function alone; how far the transition has run plays
    // no part here.
    return shape == &Crossfade || shape == &FadeToColor || shape == &FadeFromColor;
}

// Unites into region the one the blender already holds for the key (freeing it), then stores
// key -> region in the blender's map.
void StoreBlendedRegion(CQZBaseSite* pBlender, CQZBaseSite* pKey, stQZRegion* region)
{
    // The map holds one region per key and owns it, so the caller must not use or free region
    // afterwards. The same key can come up more than once in a pass, for instance when several
    // sites that never blit lead to it, and the parts then add up instead of replacing each other.
    void* held = nullptr;
    if (pBlender->m_AlphaBlendSites.Lookup(pKey, held)) {
        QZUnionRegion(region, static_cast<stQZRegion*>(held), region);
        QZDestroyRegion(static_cast<stQZRegion*>(held));
    }
    pBlender->m_AlphaBlendSites.SetAt(pKey, region);
}

// For each entry K -> Q of the site's blend map, the part of cover over Q is recorded as
// blended by the blender over K. Frees cover.
void PassBlendedRegionsOn(CQZBaseSite* pThrough, stQZRegion* cover, CQZBaseSite* pBlender, bool bNotifyThrough)
{
    // Reads the map of pThrough while writing that of pBlender, so the two must be different
    // sites.
    for (auto it = pThrough->m_AlphaBlendSites.Begin(); it != pThrough->m_AlphaBlendSites.End(); ++it) {
        auto* key = static_cast<CQZBaseSite*>(it.get_key());
        stQZRegion* overlap = QZCreateRegion();
        if (!overlap)
            continue;
        // If pThrough shows K in columns 0 to 50 and cover spans 30 to 80, the blender gets K with
        // columns 30 to 50.
        QZIntersectRegion(cover, static_cast<stQZRegion*>(*it), overlap);
        if (!CompositionRegionHasPixels(overlap)) {
            QZDestroyRegion(overlap);
            continue;
        }
        StoreBlendedRegion(pBlender, key, overlap);
        // A blender that never blits is recorded but not made a notifier. For the others
        // bNotifyThrough chooses who holds the notifier: the site passed through, or the site K
        // that really shows.
        if (!pBlender->m_bSiteNeverBlts)
            (bNotifyThrough ? pThrough : key)->_AlphaBlendAddNotifier(pBlender);
    }
    QZDestroyRegion(cover);
}

}  // namespace

QZRESULT CQZBaseSite::LockComposition()
{
    if (m_pParentSite)
        return m_pParentSite->LockComposition();
    if (!m_bCompositionMode)
        return QZR_FAIL;
    // Only a flag: no mutex is held between this call and UnlockComposition.
    m_bCompositionLocked = true;
    return QZR_OK;
}

QZRESULT CQZBaseSite::UnlockComposition()
{
    if (m_pParentSite)
        return m_pParentSite->UnlockComposition();
    // Taken after the climb to the parent, so only the call on the site without a parent locks,
    // and each return below has to unlock.
    _TLSLock();
    if (!m_bCompositionMode) {
        _TLSUnlock();
        return QZR_FAIL;
    }
    m_bCompositionLocked = false;
    m_bInRecomputeClip = true;
    // The clip regions and alpha chains have to be current before everything is marked for redraw,
    // so this comes first, with the flag up just for its duration.
    RecomputeClip();
    m_bInRecomputeClip = false;
    _ForceRedrawAll();
    m_bTransitionRecompute = false;
    FillColorKey();
    _TLSUnlock();
    return QZR_OK;
}

QZRESULT CQZBaseSite::BltComposition()
{
    if (m_pParentSite)
        return m_pParentSite->BltComposition();
    _TLSLock();
    // Without a root surface there is nothing to blit, and the call still succeeds.
    if (m_pRootSurface)
        m_pRootSurface->BltComposition();
    _TLSUnlock();
    return QZR_OK;
}

QZRESULT CQZBaseSite::SetCompositionMode(bool bEnable)
{
    if (m_pParentSite)
        return m_pParentSite->SetCompositionMode(bEnable);
    m_bCompositionMode = bEnable;
    return QZR_OK;
}

bool CQZBaseSite::IsCompositionLocked()
{
    if (m_pParentSite)
        return m_pParentSite->IsCompositionLocked();
    // The lock counts only while composition mode is on: SetCompositionMode(false) leaves
    // m_bCompositionLocked as it is, but this then returns false.
    return m_bCompositionLocked && m_bCompositionMode;
}

bool CQZBaseSite::IsCompositionMode()
{
    if (m_pParentSite)
        return m_pParentSite->IsCompositionMode();
    return m_bCompositionMode;
}

bool CQZBaseSite::_TakesPartInAlphaChain()
{
    if (!IsSiteVisible())
        return false;
    if (m_pVideoSurface) {
        // Goes by the format of the last frame, and an unknown one counts like ARGB. A site whose
        // last frame was I420 is not ruled out yet: the tests below can still bring it in.
        const int32_t cid = GetBitmapColor(&m_pVideoSurface->m_lastFrameHeader);
        if (cid == CID_ARGB || cid == CID_UNKNOWN)
            return true;
    }
    if (m_bSiteNeverBlts || m_nSensitivity == kSiteSensitivityTransparent || _BlendedBordersActive())
        return true;
    return IsFadeShape(m_pTransitionFunc);
}

// Called on the site beneath, with the blender as pSite.
void CQZBaseSite::_AlphaBlendAddNotifier(CQZBaseSite* pSite)
{
    const bool bLock = m_pTopLevelSite && m_pTopLevelSite->m_pMutex;
    if (bLock)
        _TLSLock();
    void* held = nullptr;
    // The map serves as a set. The lookup keeps it to one reference per blender however many
    // regions the two share, which matches the single Release in _EmptyNotifierList.
    if (!m_AlphaBlendNotifiers.Lookup(pSite, held)) {
        pSite->AddRef();
        m_AlphaBlendNotifiers.SetAt(pSite, pSite);
    }
    if (bLock)
        _TLSUnlock();
}

void CQZBaseSite::_EmptyNotifierList()
{
    const bool bLock = m_pTopLevelSite && m_pTopLevelSite->m_pMutex;
    if (bLock)
        _TLSLock();
    for (auto it = m_AlphaBlendNotifiers.Begin(); it != m_AlphaBlendNotifiers.End(); ++it)
        static_cast<CQZBaseSite*>(*it)->Release();
    m_AlphaBlendNotifiers.RemoveAll();
    if (bLock)
        _TLSUnlock();
}

void CQZBaseSite::_RemoveAllNotifiers()
{
    _EmptyNotifierList();
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->_RemoveAllNotifiers();
}

void CQZBaseSite::_EmptyBlenderList()
{
    const bool bLock = m_pTopLevelSite && m_pTopLevelSite->m_pMutex;
    if (bLock)
        _TLSLock();
    // Frees the regions only: unlike the notifier map, this one holds no references on the sites
    // that are its keys.
    for (auto it = m_AlphaBlendSites.Begin(); it != m_AlphaBlendSites.End(); ++it)
        QZDestroyRegion(static_cast<stQZRegion*>(*it));
    m_AlphaBlendSites.RemoveAll();
    if (bLock)
        _TLSUnlock();
}

// A parent must be done before its children, since a child of a site that never blits reads the
// parent's finished blend map. Notifiers are only added here; _RemoveAllNotifiers clears old ones.
void CQZBaseSite::ComputeAlphaChains()
{
    _EmptyBlenderList();
    CQZBaseSite* parent = m_pParentSite;
    if (parent && IsSiteVisible() && _TakesPartInAlphaChain()) {
        // Narrowed down to where the parent itself shows beneath this site. With the parent at
        // columns 0 to 100, a lower sibling at 0 to 60 and this site at 40 to 80, the loop leaves
        // 60 to 100 and the cut with the own shape 60 to 80.
        stQZRegion* cover = parent->SiteShape();
        if (CompositionRegionHasPixels(cover)) {
            for (CQZSimpleList::Position pos = parent->m_ChildrenList.GetHeadPosition(); pos;) {
                auto* below = static_cast<CQZBaseSite*>(parent->m_ChildrenList.GetNext(pos));
                // The list runs from the lowest child to the highest, so siblings above this site
                // are left out.
                if (below == this)
                    break;
                if (!below->IsSiteVisible())
                    continue;
                stQZRegion* shape = below->SiteShape();
                QZSubtractRegion(cover, shape, cover);
                QZDestroyRegion(shape);
            }
        }
        stQZRegion* own = SiteShape();
        QZIntersectRegion(cover, own, cover);
        QZDestroyRegion(own);
        if (!CompositionRegionHasPixels(cover) || !_TakesPartInAlphaChain()) {
            QZDestroyRegion(cover);
        } else if (parent->m_bSiteNeverBlts) {
            // What shows through the parent shows through this site too.
            PassBlendedRegionsOn(parent, cover, this, false);
        } else {
            // The map takes cover over, so this branch does not free it.
            StoreBlendedRegion(this, parent, cover);
            if (!m_bSiteNeverBlts)
                parent->_AlphaBlendAddNotifier(this);
        }
        for (CQZSimpleList::Position pos = parent->m_ChildrenList.GetHeadPosition(); pos;) {
            auto* below = static_cast<CQZBaseSite*>(parent->m_ChildrenList.GetNext(pos));
            if (below == this)
                break;
            // The parts hidden from the parent by lower siblings are recorded here, under those
            // siblings and their descendants.
            below->AlphaBlendComputeSubRects(this);
        }
    }
    if (!m_bSiteNeverBlts)
        return;
    // Where a site that never blits covers another, that one draws itself.
    for (auto it = m_AlphaBlendSites.Begin(); it != m_AlphaBlendSites.End(); ++it) {
        auto* beneath = static_cast<CQZBaseSite*>(it.get_key());
        stQZRegion* shown = QZCreateRegion();
        if (!shown)
            continue;
        // A copy, because the cuts below must not shrink the region kept in the blend map.
        CopyRegion(shown, static_cast<stQZRegion*>(*it));
        if (m_pParentSite)
            m_pParentSite->_RemoveHigherOrderSiblings(shown, this);
        for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;) {
            auto* child = static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos));
            if (!child->IsSiteVisible())
                continue;
            // Visible children of this site draw over it themselves, so their area is not handed
            // to the site beneath.
            stQZRegion* shape = child->SiteShape();
            QZSubtractRegion(shown, shape, shown);
            QZDestroyRegion(shape);
        }
        // Adds to a clip region that must already exist; a site without one is skipped.
        if (CompositionRegionHasPixels(shown) && beneath->m_Region)
            QZUnionRegion(beneath->m_Region, shown, beneath->m_Region);
        QZDestroyRegion(shown);
    }
}

void CQZBaseSite::AlphaBlendComputeSubRects(CQZBaseSite* pBlender)
{
    // Also ends the walk into the blender's own subtree, so it never blends over its own children.
    if (pBlender == this)
        return;
    if (pBlender && !pBlender->_TakesPartInAlphaChain())
        return;
    if (IsSiteVisible()) {
        stQZRegion* covered = SiteShape(&m_TransitionLines);
        if (m_pParentSite)
            m_pParentSite->AlphaBlendBuildParnetClipping(covered, this, pBlender);
        if (CompositionRegionHasPixels(covered)) {
            // Each child records its own part in the recursion at the end; cutting the children
            // out here keeps an area from being recorded for both.
            for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;) {
                auto* child = static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos));
                if (!child->IsSiteVisible())
                    continue;
                stQZRegion* shape = child->SiteShape();
                QZSubtractRegion(covered, shape, covered);
                QZDestroyRegion(shape);
            }
        }
        if (!CompositionRegionHasPixels(covered)) {
            QZDestroyRegion(covered);
            covered = nullptr;
        } else if (pBlender) {
            // The blender's opaque children hide what is beneath them.
            stQZRegion* blended = pBlender->SiteShape();
            for (CQZSimpleList::Position pos = pBlender->m_ChildrenList.GetHeadPosition(); pos;) {
                auto* child = static_cast<CQZBaseSite*>(pBlender->m_ChildrenList.GetNext(pos));
                if (!child->IsSiteVisible() || child->_BordersActive())
                    continue;
                // From 1000 on bFading is false, yet a visible child whose m_pTransitionFunc is
                // still a fade is kept by _TakesPartInAlphaChain in the next test.
                const bool bFading = IsFadeShape(child->m_pTransitionFunc) && child->m_lTransitionCompletion <= 999;
                if (bFading || child->_TakesPartInAlphaChain() || !child->m_AlphaBlendSites.IsEmpty() ||
                    !child->m_AlphaBlendNotifiers.IsEmpty())
                    continue;
                stQZRegion* shape = child->SiteShape();
                QZSubtractRegion(blended, shape, blended);
                QZDestroyRegion(shape);
            }
            QZIntersectRegion(covered, blended, covered);
            QZDestroyRegion(blended);
        }
        // Tested again because the cut with the blender's shape may have left nothing.
        if (covered && CompositionRegionHasPixels(covered) && pBlender && pBlender->_TakesPartInAlphaChain()) {
            if (m_bSiteNeverBlts) {
                // This site draws no pixels of its own, so the sites showing through it are
                // recorded in its place, while the notifier is still set on this one.
                PassBlendedRegionsOn(this, covered, pBlender, true);
            } else {
                StoreBlendedRegion(pBlender, this, covered);
                if (!pBlender->m_bSiteNeverBlts)
                    _AlphaBlendAddNotifier(pBlender);
            }
        } else {
            QZDestroyRegion(covered);
        }
    }
    // Outside the visibility test, so children are visited even when this site has no part left.
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->AlphaBlendComputeSubRects(pBlender);
}

// Shrinks the caller's region in place, one level per call up to the root, by what lies over
// pChild and by each ancestor's shape.
void CQZBaseSite::AlphaBlendBuildParnetClipping(stQZRegion* pRegion, CQZBaseSite* pChild, CQZBaseSite* pBlender)
{
    const bool bBlenderSibling = pBlender && pBlender->m_pParentSite == this;
    bool bPassed = false;
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;) {
        auto* sibling = static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos));
        // The blender blends over the children between the child and itself only.
        if (bBlenderSibling && sibling == pBlender)
            break;
        // Tested before bPassed is set, so pChild does not cut itself out. With children A, B, C,
        // D, pChild A and blender D, the shapes of B and C are removed and the loop stops at D.
        if (bPassed && sibling->IsSiteVisible()) {
            stQZRegion* shape = sibling->SiteShape();
            QZSubtractRegion(pRegion, shape, pRegion);
            QZDestroyRegion(shape);
        }
        if (sibling == pChild)
            bPassed = true;
    }
    stQZRegion* shape = SiteShape();
    QZIntersectRegion(pRegion, shape, pRegion);
    QZDestroyRegion(shape);
    if (m_pParentSite)
        m_pParentSite->AlphaBlendBuildParnetClipping(pRegion, this, pBlender);
}

void CQZBaseSite::ColorConverterRequest(int fromCID, int toCID, int found)
{
    // Needs m_pTopLevelSite to be set; this site goes along as the key of the request.
    m_pTopLevelSite->InternalColorConverterRequest(fromCID, toCID, found, this);
}

void CQZBaseSite::InternalColorConverterRequest(int fromCID, int toCID, int found, CQZBaseSite* pRequester)
{
    IQZSite* key = pRequester->AsSite();
    void* held = nullptr;
    const bool bRecorded = m_ColorConverterRequests.Lookup(key, held);
    // One request is kept per site: while one is recorded, another missing converter for that site
    // changes nothing.
    if (!found) {
        if (bRecorded)
            return;
        m_ColorConverterRequests.SetAt(key, new SiteColorConverterRequest{fromCID, toCID});
        if (m_pScheduler) {
            // The pending callback is removed first, so that only one is scheduled, now with no
            // delay.
            if (m_hCallback)
                m_pScheduler->Remove(m_hCallback);
            m_hCallback = m_pScheduler->RelativeEnter(m_pCallback, 0);
        }
        m_bUpgradeRequested = true;
        return;
    }
    if (bRecorded) {
        delete static_cast<SiteColorConverterRequest*>(held);
        m_ColorConverterRequests.RemoveKey(key);
        // With two sites waiting, the first converter found leaves the flag up; it falls when the
        // last request is gone.
        if (m_ColorConverterRequests.IsEmpty())
            m_bUpgradeRequested = false;
    }
}
