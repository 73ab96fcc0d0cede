// Blending over a YUV overlay: a site over a site shown through the overlay turns its picture
// into YUVA for it; the YUV site's surface mixes those into I420 blend images of its frame,
// which the blit draws over the overlay.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/runtime/qz_ticks.h"
#include "framework/site/base_site.h"
#include "framework/site/base_surface.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/color_func_access.h"
#include "framework/site/site_lock.h"
#include "framework/site/transitions/transition_generators.h"

namespace {

// Halves go away from zero on both sides, 2.5 to 3 and -2.5 to -3, which matters because
// differences between site origins can be negative.
int RoundToInt(double v)
{
    return static_cast<int>(std::lround(v));
}

// Rounds up to a multiple: 5 with 4 gives 8 / 4 * 4 = 8, and 8 stays 8. The integer arithmetic
// needs a value of zero or more and a positive multiple.
int UpTo(int value, int multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// True only when the site has a surface, its last frame was YUV and its display surface is YUV
// too. Callers of _SearchForYUV may therefore use the found site's surface without a null test.
bool ShownThroughYUVOverlay(CQZBaseSite* site)
{
    CBaseSurface* surface = site ? site->m_pVideoSurface : nullptr;
    return surface && IsYUVColor(GetBitmapColor(&surface->m_lastFrameHeader)) && surface->_IsDisplaySurfaceYuv();
}

// An I420 picture of w x h, all black (the parts no blend reaches stay black).
void MakeBlackI420(QZBlendImage& image, int w, int h)
{
    MakeBitmap(&image.header, kBitmapHeaderSize, CID_I420, w, h, 0, 0);
    const size_t luma = static_cast<size_t>(w) * h;
    // Everything is first set to 128, the neutral chroma value, and then the luma plane at the
    // front is overwritten with 16, video black. An 8 x 4 picture takes 48 bytes: 32 of luma and
    // 16 of chroma.
    image.pixels.assign(luma * 3 / 2, 128);
    std::fill(image.pixels.begin(), image.pixels.begin() + static_cast<ptrdiff_t>(luma), 16);
}

}  // namespace

// Depth-first search that tries the site itself and then the sites it blends over, so an overlay
// is also found through sites in between that are not YUV. The first match wins; null means there
// is no overlay below.
CQZBaseSite* CBaseSurface::_SearchForYUV(CQZBaseSite* pSite)
{
    if (!pSite)
        return nullptr;
    if (ShownThroughYUVOverlay(pSite))
        return pSite;
    for (auto it = pSite->m_AlphaBlendSites.Begin(); it != pSite->m_AlphaBlendSites.End(); ++it) {
        if (CQZBaseSite* found = _SearchForYUV(static_cast<CQZBaseSite*>(it.get_key())))
            return found;
    }
    return nullptr;
}

// Drops both sides of the blending under the site lock: the images mixed for this surface's own
// frame and the YUVA pictures it offers to the sites beneath.
void CBaseSurface::_RemoveYUVImageLists()
{
    SiteLock lock(m_pSite);
    m_BlendImages.clear();
    m_YUVImageMap.clear();
}

// For each site beneath that leads to an overlay, the picture is scaled to the overlay's frame
// pixels as ARGB, faded if a transition is running, and turned into YUVA. The map is emptied
// before the test for colour access, so a call that can convert nothing leaves no old pictures
// behind.
void CBaseSurface::_BuildYUVAImages(QZBitmapInfoHeader* pHeader, uint8_t* pData, int composed)
{
    CQZBaseSite* site = m_pSite;
    m_YUVImageMap.clear();
    if (!m_pColorAccess)
        return;
    const int32_t cid = GetBitmapColor(pHeader);
    for (auto it = site->m_AlphaBlendSites.Begin(); it != site->m_AlphaBlendSites.End(); ++it) {
        auto* beneath = static_cast<CQZBaseSite*>(it.get_key());
        CQZBaseSite* yuvSite = _SearchForYUV(beneath);
        if (!yuvSite)
            continue;
        CBaseSurface* yuvSurface = yuvSite->m_pVideoSurface;
        // The overlay's scale is its size in the window over its source size, or over its display
        // size while no source is known, or else 1. A source 360 wide in a site 720 wide gives
        // 2.0. It is refreshed before the sizes below are divided by it; when the condition fails,
        // the stored scale is used as it is.
        if (!yuvSite->m_bSubRectModeChanged || yuvSite->_TakesPartInAlphaChain()) {
            double sx = 1.0;
            double sy = 1.0;
            if (yuvSurface->m_nLastSrcWidth && yuvSurface->m_nLastSrcHeight) {
                sx = double(yuvSite->m_size.cx) / yuvSurface->m_nLastSrcWidth;
                sy = double(yuvSite->m_size.cy) / yuvSurface->m_nLastSrcHeight;
            } else if (yuvSurface->m_nDisplayWidth && yuvSurface->m_nDisplayHeight) {
                sx = double(yuvSite->m_size.cx) / yuvSurface->m_nDisplayWidth;
                sy = double(yuvSite->m_size.cy) / yuvSurface->m_nDisplayHeight;
            }
            yuvSurface->m_dScaleX = sx;
            yuvSurface->m_dScaleY = sy;
        }
        // A YUV frame that has been composed is taken from m_pImage, which is read as ARGB;
        // otherwise the caller's frame is used in its own format. Format, size and pointer must be
        // switched together.
        const bool useImage = IsYUVColor(cid) && composed && m_pImage;
        const uint8_t* source = useImage ? m_pImage : pData;
        const int32_t sourceCID = useImage ? CID_ARGB : cid;
        const int srcW = useImage ? m_imageHeader.width : pHeader->width;
        const int srcH = useImage ? std::abs(m_imageHeader.height) : std::abs(pHeader->height);
        // Own scale turns picture pixels into window pixels, and the overlay's scale turns those
        // into its frame pixels: 100 wide at scale 1 over an overlay at scale 2 becomes 50.
        const int w = RoundToInt(srcW / (yuvSurface->m_dScaleX / m_dScaleX));
        const int h = RoundToInt(srcH / (yuvSurface->m_dScaleY / m_dScaleY));
        // The buffer is padded to a width divisible by 4 and an even height, so 50 becomes 52
        // while only 50 columns receive picture. The lower bound of 1 gives even a picture scaled
        // to nothing a 4 x 2 buffer.
        const int width = UpTo(std::max(w, 1), 4);
        const int height = UpTo(std::max(h, 1), 2);
        auto record = std::make_unique<QZYUVAImage>();
        MakeBitmap(&record->header, kBitmapHeaderSize, CID_YUVA, width, height, 0, 0);
        record->pixels.assign(static_cast<size_t>(width) * height * 5 / 2, 0);
        // Fully transparent where the scaled picture does not reach.
        std::vector<uint32_t> scaled(static_cast<size_t>(width) * height, 0xFF000000u);
        const int res = m_pColorAccess->ColorConvert(
            CID_ARGB, reinterpret_cast<uint8_t*>(scaled.data()), width, height, width * 4, 0, 0, w, h, sourceCID,
            const_cast<uint8_t*>(source), srcW, srcH, GetBitmapPitch2(sourceCID, srcW), 0, 0, srcW, srcH);
        site->ColorConverterRequest(sourceCID, CID_ARGB, res == -1 ? 0 : 1);
        int d = 0;
        int k = 0;
        if (FadeLevel(false, &d, &k)) {
            const bool crossfade = site->m_pTransitionFunc == &Crossfade;
            const uint32_t fade = site->m_ulTransitionFadeColor;
            for (uint32_t& p : scaled) {
                // The top byte is transparency, not opacity: 0 is opaque and 255 invisible.
                const int t = static_cast<int>(p >> 24);
                if (crossfade) {
                    // A crossfade scales opacity by d / 1024, rounded. An opaque pixel at d = 512
                    // gets (255 * 512 + 512) >> 10 = 128, so its transparency is 127; d = 0 gives
                    // 255, and d = 1024 leaves the pixel as it was.
                    const int nt = 255 - (((255 - t) * d + 512) >> 10);
                    p = (p & 0xFFFFFF) | static_cast<uint32_t>(nt) << 24;
                    continue;
                }
                // Other transitions move the colour towards the fade colour as k grows and lower
                // the transparency as well. At k = 128 a component going from 0 to 255 becomes
                // 127; at k = 255 the transparency is 0, so even the transparent padding is
                // covered by the fade colour.
                uint32_t out = static_cast<uint32_t>(((255 - k) * t) >> 8) << 24;
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int c = static_cast<int>((p >> shift) & 0xFF);
                    const int f = static_cast<int>((fade >> shift) & 0xFF);
                    out |= (static_cast<uint32_t>((c * 256 + (f - c) * k) >> 8) & 0xFF) << shift;
                }
                p = out;
            }
        }
        // The whole padded buffer is converted, not just w x h, so the padding carries its
        // transparency into the YUVA picture.
        const int toYUVA = m_pColorAccess->ColorConvert(
            CID_YUVA, record->pixels.data(), width, height, width, 0, 0, width, height, CID_ARGB,
            reinterpret_cast<uint8_t*>(scaled.data()), width, height, width * 4, 0, 0, width, height);
        site->ColorConverterRequest(CID_ARGB, CID_YUVA, toYUVA == -1 ? 0 : 1);
        {
            SiteLock lock(site);
            // The key is the site directly beneath, not the overlay's site, because
            // _SetUpBlendRects and _RecursiveYUVBlend look a picture up by the site they are
            // blending over.
            m_YUVImageMap[beneath] = std::move(record);
            if (beneath->m_pVideoSurface)
                beneath->m_pVideoSurface->m_bBlendedIntoParent = true;
        }
        // That area is shown through the overlay now.
        if (site->m_Region) {
            stQZRegion* shown = yuvSite->Transition(yuvSite->m_topLeft.x, yuvSite->m_topLeft.y,
                                                    yuvSite->m_topLeft.x + yuvSite->m_size.cx,
                                                    yuvSite->m_topLeft.y + yuvSite->m_size.cy, nullptr);
            if (shown) {
                // Only the part of the overlap inside the overlay site's rectangle leaves this
                // site's region; the rest is still its own to draw. The working region is owned
                // here and must be destroyed.
                QZIntersectRegion(shown, static_cast<stQZRegion*>(*it), shown);
                QZSubtractRegion(site->m_Region, shown, site->m_Region);
                QZDestroyRegion(shown);
            }
        }
    }
}

// Rebuilds the blend region and the blend images from the sites above that have a YUVA picture
// ready for this one. Returns 1 if there was at least one such site, otherwise 0.
int CBaseSurface::_SetUpBlendRects(QZBitmapInfoHeader* pHeader, uint8_t* pData)
{
    CQZBaseSite* site = m_pSite;
    QZDestroyRegion(m_pBlendRegion);
    m_pBlendRegion = QZCreateRegion();
    if (site->m_AlphaBlendNotifiers.IsEmpty()) {
        m_bBlendedIntoParent = false;
        return 0;
    }
    int result = 0;
    size_t used = 0;
    const int frameW = pHeader ? pHeader->width : 0;
    const int frameH = pHeader ? std::abs(pHeader->height) : 0;
    for (auto it = site->m_AlphaBlendNotifiers.Begin(); it != site->m_AlphaBlendNotifiers.End(); ++it) {
        auto* above = static_cast<CQZBaseSite*>(*it);
        void* held = nullptr;
        if (!above || !above->m_AlphaBlendSites.Lookup(site, held))
            break;
        // The overlap region belongs to the map of the site above; it is read here and must not be
        // destroyed.
        auto* region = static_cast<stQZRegion*>(held);
        CBaseSurface* aboveSurface = above->m_pVideoSurface;
        auto found = aboveSurface ? aboveSurface->m_YUVImageMap.find(site) : decltype(m_YUVImageMap)::iterator{};
        // Without a picture from the site above, its area is neither added to the blend region nor
        // taken from that site's own region.
        if (!aboveSurface || found == aboveSurface->m_YUVImageMap.end())
            continue;
        const QZYUVAImage& yuva = *found->second;
        const int yuvaW = yuva.header.width;
        const int yuvaH = std::abs(yuva.header.height);
        const double fx = m_dScaleX / aboveSurface->m_dScaleX;
        const double fy = m_dScaleY / aboveSurface->m_dScaleY;
        for (int32_t b = 0; b < region->count; ++b) {
            const QZRegionBox& box = region->boxes[b];
            // Image records from the previous call are reused in order, and the list grows only
            // when there are more boxes than before. Every field must thus be written again below.
            if (used == m_BlendImages.size())
                m_BlendImages.push_back(std::make_unique<QZBlendImage>());
            QZBlendImage& record = *m_BlendImages[used++];
            // Edges are made even because one I420 chroma sample covers 2 x 2 pixels; an edge at
            // 11 moves to 10.
            record.left = RoundToInt((box.x1 - site->m_topLeft.x) / fx) & ~1;
            record.top = RoundToInt((box.y1 - site->m_topLeft.y) / fy) & ~1;
            record.right = RoundToInt((box.x2 - site->m_topLeft.x) / fx) & ~1;
            record.bottom = RoundToInt((box.y2 - site->m_topLeft.y) / fy) & ~1;
            record.offsetX = RoundToInt((box.x1 - above->m_topLeft.x) / fx);
            record.offsetY = RoundToInt((box.y1 - above->m_topLeft.y) / fy);
            record.site = above;
            const int w = record.right - record.left;
            const int h = record.bottom - record.top;
            // The image may be larger than its rectangle: 6 wide is stored as 8. An empty
            // rectangle still gets a valid 4 x 2 picture.
            MakeBlackI420(record, UpTo(std::max(w, 2), 4), UpTo(std::max(h, 2), 2));
            // The rectangle must lie wholly within both the frame and the YUVA picture; it is not
            // clipped, and when the test fails the image stays black. Clearing the low bit of the
            // offsets later can only move the read left or up by one, so the upper bounds still
            // hold.
            const bool inside = pData && pHeader && w > 0 && h > 0 && record.left >= 0 && record.top >= 0 &&
                                record.offsetX >= 0 && record.offsetY >= 0 && record.right <= frameW &&
                                record.bottom <= frameH && record.offsetX + w <= yuvaW && record.offsetY + h <= yuvaH;
            if (inside && m_pColorAccess) {
                m_pColorAccess->I420andYUVA(pData, frameW, frameH, frameW, record.left, record.top,
                                            const_cast<uint8_t*>(yuva.pixels.data()), yuvaW, yuvaH, yuvaW,
                                            record.offsetX & ~1, record.offsetY & ~1, record.pixels.data(),
                                            record.header.width, std::abs(record.header.height), record.header.width,
                                            0, 0, w, h, 0);
                // Sites above the blending site are mixed in afterwards, onto the result just
                // written, so that they end up on top.
                _RecursiveYUVBlend(aboveSurface, &record, {record.left, record.top, record.right, record.bottom},
                                   this, 0, 0);
            }
        }
        if (!m_BlendImages.empty())
            m_ulLastYUVBlendTime = GetTickCount();
        QZUnionRegion(m_pBlendRegion, region, m_pBlendRegion);
        // The overlay now shows this area, so the site above gives it up and does not draw it a
        // second time.
        if (above->m_Region)
            QZSubtractRegion(above->m_Region, region, above->m_Region);
        result = 1;
    }
    // Images of sites no longer over this one are not drawn again.
    m_BlendImages.resize(used);
    return result;
}

// Copies each blend image into the frame at its rectangle, converting from I420 to the frame's
// format. With no images it succeeds even for a null frame; with images, a missing frame, header
// or colour access is a failure.
QZRESULT CBaseSurface::_DrawBlendImagesIntoFrame(uint8_t* pFrame, const QZBitmapInfoHeader* pHeader)
{
    if (m_BlendImages.empty())
        return QZR_OK;
    if (!pFrame || !pHeader || !m_pColorAccess)
        return QZR_FAIL;
    const int32_t cid = GetBitmapColor(pHeader);
    const int width = pHeader->width;
    const int height = std::abs(pHeader->height);
    for (const std::unique_ptr<QZBlendImage>& image : m_BlendImages) {
        const int w = image->right - image->left;
        const int h = image->bottom - image->top;
        if (w <= 0 || h <= 0)
            continue;
        // Only w x h is copied, so the padding columns and rows of the image never reach the
        // frame.
        const int res = m_pColorAccess->ColorConvert(
            cid, pFrame, width, height, GetBitmapPitch2(cid, width), image->left, image->top, w, h, CID_I420,
            image->pixels.data(), image->header.width, std::abs(image->header.height),
            GetBitmapPitch2(CID_I420, image->header.width), 0, 0, w, h);
        m_pSite->ColorConverterRequest(CID_I420, cid, res == -1 ? 0 : 1);
        // The first failed conversion ends the work; images drawn before it remain in the frame.
        if (res != 0)
            return QZR_FAIL;
    }
    return QZR_OK;
}

// Walks up from pSurface and mixes each higher site's picture into pImage, whose place in the
// frame of pRoot is area. Returns 1 once a site directly above has a picture for this one, even if
// none of its boxes meets the area.
int CBaseSurface::_RecursiveYUVBlend(CBaseSurface* pSurface, QZBlendImage* pImage, QZxRect area, CBaseSurface* pRoot,
                                     long offsetX, long offsetY)
{
    // Positions are worked out from the YUV site's origin at every level, so that a blending
    // site away from that origin lands where it is; the offsets carry the shifts used so far.
    CQZBaseSite* site = pSurface->m_pSite;
    const QZxPoint rootAt = pRoot->m_pSite->m_topLeft;
    int result = 0;
    for (auto it = site->m_AlphaBlendNotifiers.Begin(); it != site->m_AlphaBlendNotifiers.End(); ++it) {
        auto* above = static_cast<CQZBaseSite*>(*it);
        void* held = nullptr;
        if (!above || !above->m_AlphaBlendSites.Lookup(site, held))
            return result;
        auto* region = static_cast<stQZRegion*>(held);
        CBaseSurface* aboveSurface = above->m_pVideoSurface;
        if (!aboveSurface)
            continue;
        auto found = aboveSurface->m_YUVImageMap.find(site);
        if (found == aboveSurface->m_YUVImageMap.end())
            continue;
        result = 1;
        const QZYUVAImage& yuva = *found->second;
        const int yuvaW = yuva.header.width;
        const int yuvaH = std::abs(yuva.header.height);
        const double rx = pRoot->m_dScaleX / aboveSurface->m_dScaleX;
        const double ry = pRoot->m_dScaleY / aboveSurface->m_dScaleY;
        const int imageW = pImage->header.width;
        const int imageH = std::abs(pImage->header.height);
        for (int32_t b = 0; b < region->count; ++b) {
            const QZRegionBox& box = region->boxes[b];
            // The box in the root's frame pixels, clipped to the area.
            const int x1 = std::clamp(RoundToInt((box.x1 - rootAt.x) / rx), area.left, area.right);
            const int x2 = std::clamp(RoundToInt((box.x2 - rootAt.x) / rx), area.left, area.right);
            const int y1 = std::clamp(RoundToInt((box.y1 - rootAt.y) / ry), area.top, area.bottom);
            const int y2 = std::clamp(RoundToInt((box.y2 - rootAt.y) / ry), area.top, area.bottom);
            // A box outside the area is clamped to a single edge and dropped: with an area from 10
            // to 50, a box from 60 to 80 becomes 50 to 50.
            if (x2 <= x1 || y2 <= y1)
                continue;
            // Position within the image, made even for the chroma: with area.left 10 and x1 15 the
            // shift is 4, so blending starts one pixel before the box.
            const int shiftX = (x1 - area.left) & ~1;
            const int shiftY = (y1 - area.top) & ~1;
            // The same point within the upper site's picture. With the root at 0, that site at 8,
            // a ratio of 1, area.left 10 and a shift of 4, it is -8 + 10 + 4 = 6.
            const int inX = RoundToInt((rootAt.x - above->m_topLeft.x) / rx + area.left + shiftX) & ~1;
            const int inY = RoundToInt((rootAt.y - above->m_topLeft.y) / ry + area.top + shiftY) & ~1;
            // The size stops at whichever ends first: the box, the image or the upper picture.
            // Going on with x2 = 30, an image 20 wide and a picture 18 wide, it is the least of
            // 16, 16 and 12.
            const int w = std::min({x2 - area.left - shiftX, imageW - shiftX, yuvaW - inX});
            const int h = std::min({y2 - area.top - shiftY, imageH - shiftY, yuvaH - inY});
            if (w <= 0 || h <= 0 || inX < 0 || inY < 0)
                continue;
            if (pRoot->m_pColorAccess)
                pRoot->m_pColorAccess->I420andYUVA(pImage->pixels.data(), imageW, imageH, imageW, shiftX, shiftY,
                                                   const_cast<uint8_t*>(yuva.pixels.data()), yuvaW, yuvaH, yuvaW,
                                                   inX, inY, pImage->pixels.data(), imageW, imageH, imageW, shiftX,
                                                   shiftY, w, h, 0);
            // Going up only after this level is mixed keeps the stacking order. The whole area is
            // passed on, not the clipped box; the summed offsets are carried along but no position
            // is computed from them.
            _RecursiveYUVBlend(aboveSurface, pImage, area, pRoot, offsetX + shiftX, offsetY + shiftY);
        }
    }
    return result;
}
