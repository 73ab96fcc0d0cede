// Site geometry: sizes and positions applied under the tree lock with the watcher's consent,
// each change damaging the old and new rectangles and re-clipping the tree; the scaling of
// the top-level site in full screen; the move state; the scroll bars of scrolling sites.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/site/base_site.h"
#include "framework/site/base_site_callback.h"
#include "framework/site/platform/site_status_text.h"
#include "framework/site/site_properties.h"

QZRESULT CQZBaseSite::SetSize(QZxSize size)
{
    _TLSLock();
    QZRESULT result;
    // Tasks queued earlier run before this size is applied, so a direct call cannot overtake calls
    // made while the system was not ready. Otherwise the size waits in the queue unclamped, a
    // width of -5 being stored as 4294967291.
    if (_AtSystemTime()) {
        m_pTopLevelSite->ExecutePendingTasks();
        result = _SafeSetSize(size);
    } else {
        SiteTask task;
        task.type = kSiteTaskSetSize;
        task.p[0] = static_cast<uint32_t>(size.cx);
        task.p[1] = static_cast<uint32_t>(size.cy);
        result = QueueTask(task);
    }
    _TLSUnlock();
    return result;
}

QZRESULT CQZBaseSite::SetPosition(QZxPoint position)
{
    _TLSLock();
    QZRESULT result;
    if (_AtSystemTime()) {
        m_pTopLevelSite->ExecutePendingTasks();
        result = _SafeSetPosition(position);
    } else {
        SiteTask task;
        task.type = kSiteTaskSetPosition;
        task.p[0] = static_cast<uint32_t>(position.x);
        task.p[1] = static_cast<uint32_t>(position.y);
        result = QueueTask(task);
    }
    _TLSUnlock();
    return result;
}

QZRESULT CQZBaseSite::GetPosition(QZxPoint& position)
{
    position = m_position;
    return QZR_OK;
}

QZRESULT CQZBaseSite::GetSize(QZxSize& size)
{
    size = m_size;
    return QZR_OK;
}

// Replaces the requested size with the one to show and centres it through m_screenOffset. The
// smaller of the two ratios is used so that both sides fit: on a 640x480 display 400x100 has
// ratios 1.6 and 4.8, becomes 640x160 and gets the offset (0, 160).
void CQZBaseSite::ScaleToFullScreen(QZxSize& size)
{
    uint16_t depth = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    _GetDeviceCaps(nullptr, depth, width, height);
    const double w = width;
    const double h = height;
    QZxSize scaled = size;
    if (m_bPostageStamp) {
        // A postage stamp ignores the requested size. It doubles only when both doubled sides fit,
        // so on a 640 wide display a width of 300 becomes 600 while 400 stays 400.
        const double f = (2.0 * m_postageStampSize.cx > w || 2.0 * m_postageStampSize.cy > h) ? 1.0 : 2.0;
        scaled.cx = static_cast<int32_t>(m_postageStampSize.cx * f + 0.5);
        scaled.cy = static_cast<int32_t>(m_postageStampSize.cy * f + 0.5);
    } else if (size.cx == 0 || size.cy == 0) {
        // Nothing to scale: the size stays as requested, at the screen's origin.
        m_screenOffset = {};
        return;
    } else {
        const double f = std::min(w / size.cx, h / size.cy);
        scaled.cx = static_cast<int32_t>(size.cx * f + 0.5);
        scaled.cy = static_cast<int32_t>(size.cy * f + 0.5);
    }
    m_screenOffset = {(width - scaled.cx) / 2, (height - scaled.cy) / 2};
    size = scaled;
}

// The unread marker is replaced before the property is looked up, so the lookup happens once per
// site and later changes of the property have no effect here.
void CQZBaseSite::ReadSensitivity()
{
    if (m_nSensitivity != kSiteSensitivityUnread)
        return;
    m_nSensitivity = kSiteSensitivityOpaque;
    IQZBuffer* pBuffer = nullptr;
    const char* text = SiteCStringProperty(m_pValues, "sensitivity", pBuffer);
    if (text) {
        if (std::strcmp(text, "transparent") == 0) {
            m_nSensitivity = kSiteSensitivityTransparent;
        } else if (std::strcmp(text, "opaque") != 0) {
            const double percent = std::atof(text);
            // A value that is no number leaves the site opaque.
            if (std::isfinite(percent)) {
                const double v = std::clamp(percent, 0.0, 100.0);
                // The scale is inverted: a higher percentage gives a lower number. For "50", 127.5
                // + 0.5 truncates to 128 and the result is 127; "150" is clamped and gives 0,
                // "-20" gives 255.
                m_nSensitivity = 255 - static_cast<int32_t>(v * 255 / 100 + 0.5);
            }
        }
    }
    QZReleaseAndNull(pBuffer);
}

// Expects to run at system time or from a caller that has dealt with that, since it applies the
// size at once. A refusal by the watcher skips the change itself, but the composed image is still
// freed, the clip recompute requested and the sensitivity read.
QZRESULT CQZBaseSite::_SafeSetSize(QZxSize size)
{
    _TLSLock();
    size.cx = std::max(size.cx, 0);
    size.cy = std::max(size.cy, 0);
    // Children keep the size they ask for; the scaling applies to the top-level site, before the
    // watcher is asked, so the watcher sees the scaled size.
    if (m_pTopLevelSite == this && IsFullScreen())
        ScaleToFullScreen(size);
    QZRESULT result = QZR_OK;
    if (m_pWatcher) {
        // The watcher may refuse but not rewrite the size.
        QZxSize proposed = size;
        result = m_pWatcher->ChangingSize(m_size, proposed);
    }
    if (m_pVideoSurface)
        m_pVideoSurface->FreeImage();
    if (result == QZR_OK) {
        // DamageOwnRectangle works on the current fields, so it has to run once before m_size
        // changes and once after. Growing an empty site at the origin to 0x10 damages 0 0 0 0 and
        // then 0 0 0 10.
        DamageOwnRectangle();
        m_size = size;
        for (CQZSimpleList::Position pos = m_PassiveWatchers.GetHeadPosition(); pos;)
            static_cast<IQZPassiveSiteWatcher*>(m_PassiveWatchers.GetNext(pos))->SizeChanged(&m_size);
        _SetSize(size);
        uint32_t ulScrolling = 0;
        if (m_pValues && QZ_SUCCEEDED(m_pValues->GetPropertyULONG32("ScrollingSite", ulScrolling)) && ulScrolling) {
            SetXSliderRange(size.cx);
            SetYSliderRange(size.cy);
            m_bScrollingSite = true;
        }
        DamageOwnRectangle();
    }
    const bool bTopWithStatus = m_pTopLevelSite == this && m_pStatusText;
    if (bTopWithStatus)
        m_pStatusText->ParentChangedSize();
    RequestClipRecompute();
    if (bTopWithStatus && m_pStatusText)
        m_pStatusText->ParentChangedSize();
    ReadSensitivity();
    _TLSUnlock();
    return result;
}

// Unlike a size, the position goes to the watcher by reference, and what the watcher leaves there
// is what gets applied.
QZRESULT CQZBaseSite::_SafeSetPosition(QZxPoint position)
{
    _TLSLock();
    QZRESULT result = QZR_OK;
    if (m_pWatcher)
        result = m_pWatcher->ChangingPosition(m_position, position);
    if (result == QZR_OK) {
        DamageOwnRectangle();
        // A site that created its own window keeps its stored position, so the origins of its tree
        // do not shift when the window moves. _SetPosition below still receives the requested
        // point.
        if (!m_bCreatedOwnWindow) {
            m_position = position;
            m_positionSet = position;
        }
        // Must follow the change of m_position and precede the second damage, which is based on
        // the origins computed here.
        ResetOrigin();
        for (CQZSimpleList::Position pos = m_PassiveWatchers.GetHeadPosition(); pos;)
            static_cast<IQZPassiveSiteWatcher*>(m_PassiveWatchers.GetNext(pos))->PositionChanged(&m_position);
        _SetPosition(position);
    }
    // This also runs after a refusal; the unchanged rectangle is then damaged once and the tree
    // re-clipped.
    DamageOwnRectangle();
    RequestClipRecompute();
    if (m_pVideoSurface)
        m_pVideoSurface->UpdateDestRect(0, 0);
    _TLSUnlock();
    return result;
}

// Sums the positions from this site up to the root, then repeats that for the whole subtree,
// because a child's origin depends on its ancestors. A child at (10, 5) in a parent at (100, 50)
// gets (110, 55).
void CQZBaseSite::ResetOrigin()
{
    QZxPoint origin;
    for (CQZBaseSite* site = this; site; site = site->m_pParentSite) {
        origin.x += site->m_position.x;
        origin.y += site->m_position.y;
    }
    m_topLeft = origin;
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->ResetOrigin();
}

QZxPoint CQZBaseSite::GetScreenOffset() { return m_pTopLevelSite->m_screenOffset; }

void CQZBaseSite::SiteMoving(long dx, long dy)
{
    m_bSiteMoving = true;
    if (m_pVideoSurface)
        m_pVideoSurface->UpdateDestRect(static_cast<int>(dx), static_cast<int>(dy));
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->SiteMoving(dx, dy);
    // The recursion reaches this method for each child, so the colour key fill and the callback
    // request are left to the top-level site and happen once per move.
    if (m_pTopLevelSite == this) {
        FillColorKey();
        ScheduleCallback(3, 0, false);
    }
    if (m_pRootSurface)
        m_pRootSurface->CheckDisplay();
}

void CQZBaseSite::SiteNotMoving()
{
    m_bSiteMoving = false;
    for (CQZSimpleList::Position pos = m_ChildrenList.GetHeadPosition(); pos;)
        static_cast<CQZBaseSite*>(m_ChildrenList.GetNext(pos))->SiteNotMoving();
}

// The rectangle is left untouched when a region is absent, so callers should initialise it
// beforehand.
void CQZBaseSite::GetWindowRect(QZxRect* pRect)
{
    if (!pRect || !m_RegionWithoutChildren || !m_Region)
        return;
    const QZRegionBox& box = m_Region->extents;
    *pRect = {box.x1, box.y1, box.x2, box.y2};
}

long CQZBaseSite::GetSliderWidth()
{
    long width = 0;
    long height = 0;
    _GetSystemSizeOfSliders(&width, &height);
    return width;
}

long CQZBaseSite::GetSliderHeight()
{
    long width = 0;
    long height = 0;
    _GetSystemSizeOfSliders(&width, &height);
    return height;
}

namespace {

// The new slider position for a new range, keeping its share of the old one.
int32_t SiteGeometryRescaledSliderPos(int32_t pos, int32_t oldRange, int32_t newRange)
{
    // An old range of zero has no share to keep and would divide by zero.
    if (oldRange == 0)
        return pos;
    // The product is taken in 64 bits because range times position can exceed 32 bits. Position 30
    // of 100 becomes 60 of 200.
    return static_cast<int32_t>(static_cast<int64_t>(newRange) * pos / oldRange);
}

}  // namespace

void CQZBaseSite::SetXSliderRange(long lRange)
{
    _TryCreateXSlider();
    const auto range = static_cast<int32_t>(lRange);
    if (range == m_lXSliderRange)
        return;
    // The position is rescaled while m_lXSliderRange still holds the old range; storing the new
    // range first would make the ratio 1.
    m_lXSliderPos = SiteGeometryRescaledSliderPos(m_lXSliderPos, m_lXSliderRange, range);
    const long page = m_pParentSite ? m_pParentSite->m_size.cx : 0;
    m_lXSliderRange = range;
    _SetXSliderValues(range, page);
}

void CQZBaseSite::SetYSliderRange(long lRange)
{
    _TryCreateYSlider();
    const auto range = static_cast<int32_t>(lRange);
    if (range == m_lYSliderRange)
        return;
    m_lYSliderPos = SiteGeometryRescaledSliderPos(m_lYSliderPos, m_lYSliderRange, range);
    const long page = m_pParentSite ? m_pParentSite->m_size.cy : 0;
    m_lYSliderRange = range;
    _SetYSliderValues(range, page);
}

void CQZBaseSite::SizeSliders()
{
    long sw = 0;
    long sh = 0;
    _GetSystemSizeOfSliders(&sw, &sh);
    QZxRect bounds;
    // A child's sliders lie along the clipped area of its parent, a root's along its own region.
    // Without a region the bounds keep their default before the screen offset is added.
    const stQZRegion* region = nullptr;
    if (m_pParentSite)
        region = m_pParentSite->m_RegionWithChildren;
    else if (m_RegionWithoutChildren)
        region = m_Region;
    if (region)
        bounds = {region->extents.x1, region->extents.y1, region->extents.x2, region->extents.y2};
    const QZxPoint offset = GetScreenOffset();
    bounds.left += offset.x;
    bounds.right += offset.x;
    bounds.top += offset.y;
    bounds.bottom += offset.y;
    const bool visible = _IsWindowVisible();
    _ShowXSlider(visible && m_bIsVisible);
    _MoveXSlider(bounds.left, bounds.bottom - sh, bounds.right - bounds.left, sh, true);
    _ShowYSlider(visible && m_bIsVisible);
    // The vertical slider is shortened by the height of the horizontal one when that exists, so
    // they do not overlap in the corner.
    _MoveYSlider(bounds.right - sw, bounds.top, sw, (bounds.bottom - bounds.top) - (_DoesXSliderExist() ? sh : 0),
                 true);
    // The window may not be visible yet, so sizing is tried again after 20 ms. A non-zero handle
    // means a retry is already waiting and prevents a second one.
    if (m_bIsVisible && !visible && m_bScrollingSite && !m_hScrollCallback && m_pScheduler) {
        if (!m_pScrollCallback) {
            // The callback object is created on the first wait, held by the reference taken here
            // and reused for later waits.
            m_pScrollCallback = new ScrollSiteCallback(this);
            m_pScrollCallback->AddRef();
        }
        m_hScrollCallback = m_pScheduler->RelativeEnter(m_pScrollCallback, 20);
    }
}
