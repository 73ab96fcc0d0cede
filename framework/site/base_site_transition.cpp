// The site's side of transitions: its current shape from the chosen generator and progress,
// slides that move the site, and the damage and re-clip of the tree when the progress changes.
#include <algorithm>

#include "framework/site/base_site.h"
#include "framework/site/transitions/transition_regions.h"

namespace {

bool IsWholeSiteShape(TransitionFunc shape)
{
    return shape == &DefaultTransition || shape == &SlideFromLeft || shape == &SlideFromTop ||
           shape == &SlideFromRight || shape == &SlideFromBottom || shape == &Crossfade || shape == &FadeToColor ||
           shape == &FadeFromColor;
}

bool TransitionRectValid(const QZxRect& rect) { return rect.left < rect.right && rect.top < rect.bottom; }

// The part of a slide still hidden at the progress: n - n * e / 1000, truncated.
int32_t SlideHiddenPart(int32_t n, int32_t e) { return static_cast<int32_t>(n + (n / -1000.0) * e); }

}  // namespace

stQZRegion* CQZBaseSite::Transition(long left, long top, long right, long bottom, tranLines* pLines)
{
    int32_t completeness = m_lTransitionCompletion;
    if (pLines)
        pLines->Destroy();
    if (IsWholeSiteShape(m_pTransitionFunc)) {
        stQZRegion* shape = m_pTransitionFunc(static_cast<int32_t>(left), static_cast<int32_t>(top),
                                              static_cast<int32_t>(right), static_cast<int32_t>(bottom), completeness,
                                              m_pContext, nullptr);
        if (shape && TransitionRectValid(m_rcClip)) {
            stQZRegion* clip = QZCreateRectRegion(m_rcClip.left, m_rcClip.top, m_rcClip.right - m_rcClip.left,
                                                  m_rcClip.bottom - m_rcClip.top);
            if (clip)
                QZIntersectRegion(shape, clip, shape);
            QZDestroyRegion(clip);
        }
        return shape;
    }
    tranLines* lines = completeness >= 1 && completeness <= 999 ? pLines : nullptr;
    const double tileWidth = static_cast<double>(right - left) / m_nTransitionHorzRepeat;
    const double tileHeight = static_cast<double>(bottom - top) / m_nTransitionVertRepeat;
    if (m_bTransitionReversed)
        completeness = 1000 - completeness;
    stQZRegion* shape = QZCreateRegion();
    if (!shape)
        return nullptr;
    for (int32_t i = 0; i < m_nTransitionHorzRepeat; ++i) {
        const auto tileLeft = static_cast<int32_t>(static_cast<int32_t>(i * tileWidth) + left);
        const auto tileRight = static_cast<int32_t>(tileLeft + tileWidth);
        for (int32_t j = 0; j < m_nTransitionVertRepeat; ++j) {
            const auto tileTop = static_cast<int32_t>(static_cast<int32_t>(j * tileHeight) + top);
            const auto tileBottom = static_cast<int32_t>(tileTop + tileHeight);
            stQZRegion* tile =
                m_pTransitionFunc(tileLeft, tileTop, tileRight, tileBottom, completeness, m_pContext, lines);
            if (tile)
                QZCombineRgn(shape, shape, tile, 2);
            QZDestroyRegion(tile);
        }
    }
    if (lines)
        lines->Clip(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - 1),
                    static_cast<int>(bottom - 1));
    if (m_bTransitionReversed == m_bTransitionIn) {
        shape = InvertRGN(shape, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                          static_cast<int>(bottom));
        if (!shape)
            return nullptr;
    }
    QZxRect bounds = {m_topLeft.x, m_topLeft.y, m_topLeft.x + m_size.cx, m_topLeft.y + m_size.cy};
    if (TransitionRectValid(m_rcClip)) {
        bounds = {std::max(bounds.left, m_rcClip.left), std::max(bounds.top, m_rcClip.top),
                  std::min(bounds.right, m_rcClip.right), std::min(bounds.bottom, m_rcClip.bottom)};
        bounds.left = std::min(bounds.left, bounds.right);
        bounds.top = std::min(bounds.top, bounds.bottom);
    }
    stQZRegion* site = QZCreateRectRegion(static_cast<int16_t>(bounds.left), static_cast<int16_t>(bounds.top),
                                          static_cast<int16_t>(bounds.right - bounds.left),
                                          static_cast<int16_t>(bounds.bottom - bounds.top));
    if (site)
        QZIntersectRegion(shape, site, shape);
    QZDestroyRegion(site);
    return shape;
}

QZRESULT CQZBaseSite::SetPercentage(uint32_t ulThousandths)
{
    _TLSLock();
    const auto completeness = static_cast<int32_t>(ulThousandths);
    if (completeness == m_lTransitionCompletion) {
        _TLSUnlock();
        return QZR_OK;
    }
    m_lTransitionCompletion = completeness;
    const QZxPoint oldOrigin = m_topLeft;
    const QZxSize oldSize = m_size;
    DamageOwnRectangle();
    const int32_t e = m_bTransitionReversed ? 1000 - completeness : completeness;
    bool bSlide = true;
    if (m_pTransitionFunc == &SlideFromLeft)
        m_position.x = m_positionSet.x - SlideHiddenPart(m_size.cx, e);
    else if (m_pTransitionFunc == &SlideFromTop)
        m_position.y = m_positionSet.y - SlideHiddenPart(m_size.cy, e);
    else if (m_pTransitionFunc == &SlideFromRight)
        m_position.x = m_positionSet.x + SlideHiddenPart(m_size.cx, e);
    else if (m_pTransitionFunc == &SlideFromBottom)
        m_position.y = m_positionSet.y + SlideHiddenPart(m_size.cy, e);
    else
        bSlide = false;
    if (bSlide)
        ResetOrigin();
    if (m_topLeft.x != oldOrigin.x || m_topLeft.y != oldOrigin.y || m_size.cx != oldSize.cx ||
        m_size.cy != oldSize.cy)
        DamageOwnRectangle();
    if (m_pTopLevelSite != this)
        m_pTopLevelSite->m_bTransitionRecompute = true;
    RequestClipRecompute();
    _TLSUnlock();
    return QZR_OK;
}

bool CQZBaseSite::_BordersActive() { return m_TransitionLines.count > 0 && m_nTransitionBorderWidth != 0; }

bool CQZBaseSite::_BlendedBordersActive()
{
    return _BordersActive() && m_bTransitionBlendBorder && m_lTransitionCompletion < 1000;
}

bool CQZBaseSite::_FadeTransitionActive()
{
    return (m_pTransitionFunc == &Crossfade || m_pTransitionFunc == &FadeToColor ||
            m_pTransitionFunc == &FadeFromColor) &&
           m_lTransitionCompletion < 1000;
}
