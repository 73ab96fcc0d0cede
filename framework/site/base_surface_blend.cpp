// The surface's alpha work inside Blt: composing the frame into the site's own ARGB image,
// mixing the images of the sites beneath into its transparent parts, fades, transition
// borders, frame capture and the transparency test of hit-testing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/site/alpha_mix_rows.h"
#include "framework/site/base_site.h"
#include "framework/site/base_surface.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/color_func_access.h"
#include "framework/site/line_rasterisers.h"
#include "framework/site/transitions/transition_generators.h"

namespace {

// The top byte counts transparency, not opacity: 0 hides what lies beneath and 255 shows it in
// full, the reverse of the usual alpha.
inline uint32_t Transparency(uint32_t pixel)
{
    return pixel >> 24;
}

inline uint32_t Channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// One channel moved toward the target by k of 256.
inline uint32_t TowardColour(uint32_t channel, uint32_t target, int k)
{
    // The arithmetic is signed because the target may be the lower value. Moving 64 toward 255
    // with k = 64 gives (16384 + 12224) >> 8 = 111; at k = 255, the most FadeLevel yields, 0
    // reaches 254.
    return static_cast<uint32_t>((static_cast<int>(channel) * 256 + (static_cast<int>(target) - static_cast<int>(channel)) * k) >> 8);
}

int ImageWidth(const QZBitmapInfoHeader& header)
{
    return header.width;
}

int ImageHeight(const QZBitmapInfoHeader& header)
{
    return std::abs(header.height);
}

}  // namespace

// The outputs are written only when the answer is true. A transition at 1000 counts as over even
// while its function is still set, and _AlphaBlend then goes by the pixels' own transparency.
bool CBaseSurface::FadeLevel(bool bTransitionInRule, int* pD, int* pK) const
{
    const TransitionFunc fn = m_pSite->m_pTransitionFunc;
    const bool crossfade = fn == &Crossfade;
    if (!(crossfade || fn == &FadeToColor || fn == &FadeFromColor) || m_pSite->m_lTransitionCompletion == 1000)
        return false;
    int c = m_pSite->m_lTransitionCompletion;
    if (crossfade) {
        // Under the in-rule, completion 250 with both flags false becomes 750, so a site on its
        // way out starts at full strength and loses it.
        const bool turn = bTransitionInRule ? m_pSite->m_bTransitionReversed == m_pSite->m_bTransitionIn
                                            : m_pSite->m_bTransitionReversed;
        if (turn)
            c = 1000 - c;
    } else {
        // The two turns can cancel out: a reversed FadeFromColor runs on the plain completion,
        // like a FadeToColor that is not reversed.
        if (m_pSite->m_bTransitionReversed)
            c = 1000 - c;
        if (fn == &FadeFromColor)
            c = 1000 - c;
    }
    // Thousandths become 1024ths, and k is the same level on a scale of 255, rounded: c = 750
    // gives d = 768 and k = (195840 + 512) >> 10 = 191.
    const int d = static_cast<int>(c * 1024.0 / 1000.0);
    *pD = d;
    *pK = (255 * d + 512) >> 10;
    return true;
}

// The source is what lies beneath; the site's own picture is the destination and is overwritten in
// place, so a second run over the same area mixes again. Rows are stepped by width alone, which
// needs 32-bit pixels without padding.
void CBaseSurface::_AlphaBlend(stQZRegion* pRegion, uint8_t* pSrc, QZBitmapInfoHeader* pSrcHeader, QZxPoint* pSrcOrigin,
                               uint8_t* pDst, QZBitmapInfoHeader* pDstHeader, QZxPoint* pDstOrigin)
{
    if (!pSrc || !pDst || !pSrcHeader || !pDstHeader || !pSrcOrigin || !pDstOrigin || !pRegion ||
        QZEmptyRegion(pRegion))
        return;
    const int32_t srcCID = GetBitmapColor(pSrcHeader);
    if (GetBitmapColor(pDstHeader) != CID_ARGB || (srcCID != CID_RGB32 && srcCID != CID_ARGB))
        return;
    int d = 0;
    int k = 0;
    const bool fading = FadeLevel(true, &d, &k);
    const TransitionFunc fn = m_pSite->m_pTransitionFunc;
    const bool crossfade = fading && fn == &Crossfade;
    const bool colourFade = fading && !crossfade;
    // Transparency bytes carry meaning for the fades only if the last frame was ARGB; otherwise
    // they treat the pixel as opaque, whatever its top byte holds.
    const bool ownARGB = GetBitmapColor(&m_lastFrameHeader) == CID_ARGB;
    const uint32_t fade = m_pSite->m_ulTransitionFadeColor;
    const int srcW = ImageWidth(*pSrcHeader);
    const int dstW = ImageWidth(*pDstHeader);
    auto* src = reinterpret_cast<const uint32_t*>(pSrc);
    auto* dst = reinterpret_cast<uint32_t*>(pDst);
    for (int32_t b = 0; b < pRegion->count; ++b) {
        const QZRegionBox& box = pRegion->boxes[b];
        // Only where both pictures have pixels.
        const int x1 = std::max({static_cast<int>(box.x1), pSrcOrigin->x, pDstOrigin->x});
        const int y1 = std::max({static_cast<int>(box.y1), pSrcOrigin->y, pDstOrigin->y});
        // The far edges are exclusive. A box that misses either picture ends with x2 <= x1 or y2
        // <= y1, and nothing is written for it.
        const int x2 = std::min({static_cast<int>(box.x2), pSrcOrigin->x + srcW, pDstOrigin->x + dstW});
        const int y2 = std::min({static_cast<int>(box.y2), pSrcOrigin->y + ImageHeight(*pSrcHeader),
                                 pDstOrigin->y + ImageHeight(*pDstHeader)});
        for (int y = y1; y < y2; ++y) {
            const uint32_t* s = src + static_cast<long>(y - pSrcOrigin->y) * srcW + (x1 - pSrcOrigin->x);
            uint32_t* p = dst + static_cast<long>(y - pDstOrigin->y) * dstW + (x1 - pDstOrigin->x);
            if (!fading) {
                if (x2 > x1)
                    AlphaMixRow(s, p, x2 - x1);
                continue;
            }
            for (int x = x1; x < x2; ++x, ++s, ++p) {
                uint32_t dPixel = *p;
                const uint32_t t = Transparency(dPixel);
                int v = 0;
                uint32_t outT = t;
                if (crossfade) {
                    // Opacity is scaled by the fade level and its complement is stored as the new
                    // transparency: t = 55 and d = 512 give f = 200, v = 100 and a stored 155.
                    const int f = ownARGB ? 255 - static_cast<int>(t) : 255;
                    v = (f * d + 512) >> 10;
                    outT = static_cast<uint32_t>(255 - v);
                } else if (colourFade) {
                    dPixel = TowardColour(Channel(dPixel, 16), Channel(fade, 16), k) << 16 |
                             TowardColour(Channel(dPixel, 8), Channel(fade, 8), k) << 8 |
                             TowardColour(Channel(dPixel, 0), Channel(fade, 0), k);
                    // Taking the larger of fade level and opacity spreads the fade colour over
                    // transparent parts too: a clear pixel at k = 128 gets v = 128, an opaque one
                    // 255. The result already contains what is beneath, so it is stored as opaque.
                    v = ownARGB ? std::max(k, 255 - static_cast<int>(t)) : 255;
                    outT = 0;
                }
                *p = outT << 24 | AlphaMixPixel(*s, dPixel, static_cast<uint32_t>(v));
            }
        }
    }
}

// pHeader has to describe m_pImage, since the pixels come from the member and the bounds from the
// header. Each segment gets 2 * lWidth passes, the first in place and the rest on alternating
// sides: width 2 gives offsets 0, +1, -1 and +2 on lines that are not diagonal.
void CBaseSurface::DrawTransitionBorders(QZBitmapInfoHeader* pHeader, long lWidth, uint32_t colour, int bBlend)
{
    const tranLines& lines = m_pSite->m_TransitionLines;
    if (lWidth == 0 || !m_pImage || !pHeader || lines.count == 0)
        return;
    const int w = ImageWidth(*pHeader);
    const int h = ImageHeight(*pHeader);
    auto* pixels = reinterpret_cast<uint32_t*>(m_pImage);
    const long passes = 2 * lWidth;
    for (int32_t i = 0; i < lines.count; ++i) {
        LineSegment base = lines.segments[i];
        base.x1 -= m_pSite->m_topLeft.x;
        base.x2 -= m_pSite->m_topLeft.x;
        base.y1 -= m_pSite->m_topLeft.y;
        base.y2 -= m_pSite->m_topLeft.y;
        // A vertical segment has no finite slope and a single point would give 0 / 0, so both get
        // 2.0, which selects the sideways shift.
        const double slope = base.x2 == base.x1 ? 2.0
                                                : std::abs(static_cast<double>(base.y2 - base.y1) / (base.x2 - base.x1));
        for (long j = 0; j < passes; ++j) {
            const uint32_t c =
                bBlend ? static_cast<uint32_t>(255 - (256 * j) / passes) << 24 : colour;
            LineSegment s = base;
            if (j > 0) {
                const int o = static_cast<int>((j + 1) / 2);
                const bool odd = (j % 2) == 1;
                if (slope > 1.0) {
                    s.x1 += odd ? o : -o;
                    s.x2 += odd ? o : -o;
                } else if (slope < 1.0) {
                    s.y1 += odd ? o : -o;
                    s.y2 += odd ? o : -o;
                } else {
                    // Moving a diagonal by a pixel on both axes at once would skip the diagonal in
                    // between, so the passes alternate between one axis and both. On a line
                    // falling to the right, passes 1 to 4 move by (0, 1), (1, 0), (-1, 1) and (1,
                    // -1).
                    const int v = static_cast<int>((j + 2) / 4);
                    const int wv = static_cast<int>((j + 3) / 4);
                    const int e = static_cast<int>(j / 4);
                    const bool up = base.y1 > base.y2;
                    const int dx = odd ? -v : v;
                    const int dy = odd ? (up ? -wv : wv) : (up ? e : -e);
                    s.x1 += dx;
                    s.x2 += dx;
                    s.y1 += dy;
                    s.y2 += dy;
                }
            }
            // The bounds are inclusive. Clipping follows the shift because a shifted copy can
            // leave the image where its base does not, for instance starting at x = -1.
            if (s.Clip(0, 0, w - 1, h - 1))
                DrawLine(pixels, w, s.x1, s.y1, s.x2, s.y2, c);
        }
    }
}

// The steps build on one another: size the image, put the frame in it, draw the borders, then mix
// in the sites beneath. dst is relative to the site, whose size the image has. If no image can be
// had, m_pImage is null, and the later steps test for that.
int CBaseSurface::_AlphaSetupAndBlending(QZBitmapInfoHeader* pHeader, uint8_t* pData, QZxRect& src, QZxRect& dst)
{
    if (!pData || !pHeader)
        return 0;
    CQZBaseSite* site = m_pSite;
    const int32_t cid = GetBitmapColor(pHeader);
    const bool yuv = IsYUVColor(cid);
    const bool argb = cid == CID_ARGB;
    const bool borders = site->_BordersActive();
    const bool fade = site->_FadeTransitionActive();
    // The last alternative covers a YUV frame on a YUV display, which is blended through the
    // pictures that _SetUpBlendRects makes, without the ARGB image.
    const bool noBlending =
        !borders && !fade && !site->_TakesPartInAlphaChain() &&
        ((site->m_AlphaBlendSites.IsEmpty() && site->m_AlphaBlendNotifiers.IsEmpty()) || (yuv && _IsDisplaySurfaceYuv()));
    int composed = 0;
    const bool sized = m_pImage && m_imageHeader.width == site->m_size.cx &&
                       std::abs(m_imageHeader.height) == site->m_size.cy;
    if (!sized && !noBlending) {
        // The header is rewritten before the memory is obtained, so a failure must drop the image
        // too: a block of the old size under the new header could be overrun.
        if (MakeBitmap(&m_imageHeader, kBitmapHeaderSize, CID_ARGB, site->m_size.cx, site->m_size.cy, 0, 0) != 0 &&
            m_imageHeader.imageSize > 0) {
            void* grown = std::realloc(m_pImage, m_imageHeader.imageSize);
            if (grown) {
                m_pImage = static_cast<uint8_t*>(grown);
            } else {
                FreeImage();
            }
        } else {
            FreeImage();
        }
    }
    if (m_pImage && noBlending) {
        FreeImage();
        m_imageHeader = QZBitmapInfoHeader{};
    } else if (m_pImage && (!site->m_AlphaBlendNotifiers.IsEmpty() || argb || borders || fade)) {
        if (m_pColorAccess) {
            const int res = m_pColorAccess->ColorConvert(
                CID_ARGB, m_pImage, m_imageHeader.width, ImageHeight(m_imageHeader), GetBitmapPitch(&m_imageHeader),
                dst.left, dst.top, dst.right - dst.left, dst.bottom - dst.top, cid, pData, pHeader->width,
                std::abs(pHeader->height), GetBitmapPitch(pHeader), src.left, src.top, src.right - src.left,
                src.bottom - src.top);
            site->ColorConverterRequest(cid, CID_ARGB, res == -1 ? 0 : 1);
        }
        composed = 1;
        // The picture now lies in the image at its final scale, so an 80 by 80 frame drawn at 40
        // by 40 leaves src at 40 by 40. With YUV, src keeps addressing the frame.
        if (!yuv)
            src = dst;
    }
    // Borders come after the frame, which would paint over them, and before the mixing, which
    // fills the transparency that blended borders leave.
    if (borders && m_pImage) {
        DrawTransitionBorders(&m_imageHeader, site->m_nTransitionBorderWidth, site->m_ulTransitionBorderColor,
                              site->m_bTransitionBlendBorder ? 1 : 0);
        composed = 1;
    }
    if ((argb || site->_BlendedBordersActive() || fade) && site->m_pParentSite && m_pImage) {
        for (auto it = site->m_AlphaBlendSites.Begin(); it != site->m_AlphaBlendSites.End(); ++it) {
            auto* lower = static_cast<CQZBaseSite*>(it.get_key());
            CBaseSurface* lowerSurface = lower ? lower->m_pVideoSurface : nullptr;
            if (!lowerSurface || !lowerSurface->m_pImage)
                continue;
            if (IsYUVColor(GetBitmapColor(&lowerSurface->m_lastFrameHeader)) && lowerSurface->_IsDisplaySurfaceYuv())
                continue;
            stQZRegion* area = QZCreateRectRegion(dst.left + site->m_topLeft.x, dst.top + site->m_topLeft.y,
                                                  dst.right - dst.left, dst.bottom - dst.top);
            if (!area)
                continue;
            // The stored region is only read; the result goes into area, which this loop owns and
            // destroys.
            QZIntersectRegion(area, static_cast<stQZRegion*>(*it), area);
            _AlphaBlend(area, lowerSurface->m_pImage, &lowerSurface->m_imageHeader, &lower->m_topLeft, m_pImage,
                        &m_imageHeader, &site->m_topLeft);
            QZDestroyRegion(area);
            composed = 1;
        }
    }
    _BuildYUVAImages(pHeader, pData, composed);
    // This also runs when the image was freed above, as the frame itself is handed on.
    if (yuv && _IsDisplaySurfaceYuv() && !site->m_AlphaBlendNotifiers.IsEmpty())
        _SetUpBlendRects(pHeader, pData);
    return composed;
}

IQZBuffer* CBaseSurface::TakeCaptureBuffer(CQZBaseSite* pSite, bool& bHeld)
{
    IQZBuffer* buffer = pSite->m_pCaptureBuffer;
    pSite->m_pCaptureBuffer = nullptr;
    bHeld = false;
    if (!buffer)
        return nullptr;
    // A buffer with more than one holder refuses to be resized, so while the caller still holds
    // it the site's hold is given back first and the caller's keeps it alive; a buffer the
    // caller has let go of stays held until the response has had it.
    if (buffer->AddRef() > 2) {
        // AddRef returns the new count: caller, site and this probe make 3. The two releases give
        // back the probe and the site's hold.
        buffer->Release();
        buffer->Release();
    } else {
        buffer->Release();
        bHeld = true;
    }
    return buffer;
}

// Conversion is tried first, and a plain copy follows if it is ruled out or fails. The response is
// called either way, with a failure status if neither filled the buffer, and with a null buffer if
// the site had none.
void CBaseSurface::CaptureImage(uint8_t* pData, QZBitmapInfoHeader* pHeader)
{
    CQZBaseSite* site = m_pSite;
    if (!site || !pData || !site->m_pCaptureResponse || !pHeader)
        return;
    const int32_t inCID = GetBitmapColor(pHeader);
    const int32_t frameW = pHeader->width;
    const int32_t frameH = std::abs(pHeader->height);
    const bool sized = site->m_captureSize.cx != 0 && site->m_captureSize.cy != 0;
    const int32_t outW = sized ? site->m_captureSize.cx : frameW;
    const int32_t outH = sized ? site->m_captureSize.cy : frameH;
    const int32_t outCID = site->m_nCaptureFormat == CID_UNKNOWN ? inCID : site->m_nCaptureFormat;
    QZBitmapInfoHeader outHeader{};
    const bool made = MakeBitmap(&outHeader, kBitmapHeaderSize, outCID, outW, outH, 0, 0) != 0;
    bool bufferHeld = false;
    IQZBuffer* buffer = TakeCaptureBuffer(site, bufferHeld);
    QZRESULT status = QZR_FAIL;
    bool done = false;
    if (buffer && made && m_pColorAccess && m_pColorAccess->CheckColorConverter(inCID, outCID) &&
        QZ_SUCCEEDED(buffer->SetSize(outHeader.imageSize))) {
        const int res = m_pColorAccess->ColorConvert(outCID, buffer->GetBuffer(), outW, outH, GetBitmapPitch(&outHeader),
                                                     0, 0, outW, outH, inCID, pData, frameW, frameH,
                                                     GetBitmapPitch(pHeader), 0, 0, frameW, frameH);
        site->ColorConverterRequest(inCID, outCID, res == -1 ? 0 : 1);
        status = res == 0 ? QZR_OK : QZR_FAIL;
        done = res == 0;
    }
    if (!done) {
        // Unchanged: the frame as it came.
        outHeader = *pHeader;
        if (buffer && pHeader->imageSize > 0 && QZ_SUCCEEDED(buffer->SetSize(pHeader->imageSize))) {
            std::memcpy(buffer->GetBuffer(), pData, pHeader->imageSize);
            status = QZR_OK;
        }
    }
    IQZSiteCaptureResponse* response = site->m_pCaptureResponse;
    // The member is cleared before the call, so a capture requested from inside CaptureDone is not
    // wiped out afterwards.
    site->m_pCaptureResponse = nullptr;
    response->CaptureDone(status, &outHeader, buffer);
    response->Release();
    if (bufferHeld)
        buffer->Release();
}

bool CBaseSurface::IsPixelTransparent(QZxPoint point, int nThreshold)
{
    if (GetBitmapColor(&m_lastFrameHeader) != CID_ARGB || !m_pImage)
        return false;
    const int x = point.x - m_pSite->m_topLeft.x;
    const int y = point.y - m_pSite->m_topLeft.y;
    if (x < 0 || y < 0 || x >= m_imageHeader.width || y >= ImageHeight(m_imageHeader))
        return false;
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(m_pImage)[static_cast<long>(y) * m_imageHeader.width + x];
    // The comparison is strict: a pixel of 100 against a threshold of 100 does not count as
    // transparent.
    return static_cast<int>(Transparency(pixel)) > nThreshold;
}
