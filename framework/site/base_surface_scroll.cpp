// Scrolling sites: a site whose property set holds "ScrollingSite" shows a picture larger than
// its window through sliders; the slider positions choose the part of the picture shown.
#include "framework/site/base_site.h"
#include "framework/site/base_surface.h"

#include <algorithm>

namespace {

int32_t SurfaceScrollRound(double value) { return static_cast<int32_t>(value + 0.5); }

// The offset into the picture along one axis: none until the slider has moved, or while its
// range is the parent's extent.
int32_t SurfaceScrollOffset(int32_t extent, long pos, long range, long parentExtent, long sliderExtent, double scale)
{
    if (pos == 0 || range == parentExtent || scale == 0.0)
        return 0;
    const double share = std::min(1.0, static_cast<double>(pos) / static_cast<double>(range - parentExtent));
    return SurfaceScrollRound((extent - 1 - parentExtent + sliderExtent) * share / scale);
}

}  // namespace

void CBaseSurface::_ScrollDestination(QZxRect& dst, int32_t& scrollX, int32_t& scrollY)
{
    scrollX = 0;
    scrollY = 0;
    uint32_t ulScrolling = 0;
    if (!m_pSite->m_pValues || QZ_FAILED(m_pSite->m_pValues->GetPropertyULONG32("ScrollingSite", ulScrolling)) ||
        !ulScrolling)
        return;
    QZxRect window{};
    m_pSite->GetWindowRect(&window);
    const QZxPoint topLeft = m_pSite->m_topLeft;
    const CQZBaseSite* parent = m_pSite->m_pParentSite;
    const int32_t width = dst.right - dst.left;
    if (width > window.right - window.left) {
        m_pSite->SafeSetXSliderRange(width - 1);
        const long sliderWidth = m_pSite->GetSliderWidth();
        scrollX = SurfaceScrollOffset(width, m_pSite->GetXSliderPos(), m_pSite->GetXSliderRange(),
                                      parent ? parent->m_size.cx : 0, sliderWidth, m_dScaleX);
        dst.left = topLeft.x;
        dst.right = topLeft.x + (window.right - window.left) - static_cast<int32_t>(sliderWidth);
    }
    const int32_t height = dst.bottom - dst.top;
    if (height > window.bottom - window.top) {
        m_pSite->SafeSetYSliderRange(height - 1);
        const long sliderHeight = m_pSite->GetSliderHeight();
        scrollY = SurfaceScrollOffset(height, m_pSite->GetYSliderPos(), m_pSite->GetYSliderRange(),
                                      parent ? parent->m_size.cy : 0, sliderHeight, m_dScaleY);
        dst.top = topLeft.y;
        dst.bottom = topLeft.y + (window.bottom - window.top) - static_cast<int32_t>(sliderHeight);
    }
}
