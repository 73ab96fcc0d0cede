// The focus outline a user asks its site to draw over its picture: the line style and
// colours, the shape (rectangle, ellipse or polygon), and the drawing into a frame.
#include <algorithm>

#include "framework/site/base_site.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/line_rasterisers.h"

namespace {

constexpr uint32_t kFocusShapeRect = 1;
constexpr uint32_t kFocusShapeEllipse = 2;
constexpr uint32_t kFocusShapePolygon = 4;
constexpr uint32_t kFocusStyleSolid = 1;
constexpr uint32_t kFocusStyleCustom = 8;

uint32_t FocusReadNumber(IQZValues* pValues, const char* pszName, uint32_t ulDefault, bool* pPresent = nullptr)
{
    uint32_t value = ulDefault;
    const bool present = QZ_SUCCEEDED(pValues->GetPropertyULONG32(pszName, value));
    if (!present)
        value = ulDefault;
    if (pPresent)
        *pPresent = *pPresent || present;
    return value;
}

}  // namespace

QZRESULT CQZBaseSite::SetStyle(IQZValues* pProperties)
{
    // Without properties the style stays as it is.
    if (!pProperties)
        return QZR_OK;
    m_ulLineStyle = FocusReadNumber(pProperties, "LINE_STYLE", kFocusStyleSolid);
    QZReleaseAndNull(m_pCustomLinePattern);
    m_ulCustomLineEntries = 0;
    if (m_ulLineStyle == kFocusStyleCustom) {
        IQZBuffer* pattern = nullptr;
        if (QZ_SUCCEEDED(pProperties->GetPropertyBuffer("CUSTOM_LINE_PATTERN", pattern)) && pattern) {
            m_pCustomLinePattern = pattern;
            // The line drawer reads no more entries than the buffer holds.
            const uint32_t ulRoom = pattern->GetSize() / sizeof(int32_t);
            m_ulCustomLineEntries = std::min(FocusReadNumber(pProperties, "CUSTOM_LINE_ENTRIES", 0), ulRoom);
        }
    }
    m_ulLineWidth = FocusReadNumber(pProperties, "LINE_WIDTH", 1);
    m_focusColor1.red = static_cast<uint8_t>(FocusReadNumber(pProperties, "RED", 0));
    m_focusColor1.green = static_cast<uint8_t>(FocusReadNumber(pProperties, "GREEN", 0));
    m_focusColor1.blue = static_cast<uint8_t>(FocusReadNumber(pProperties, "BLUE", 0));
    bool bSecond = false;
    m_focusColor2.red = static_cast<uint8_t>(FocusReadNumber(pProperties, "RED2", 0, &bSecond));
    m_focusColor2.green = static_cast<uint8_t>(FocusReadNumber(pProperties, "GREEN2", 0, &bSecond));
    m_focusColor2.blue = static_cast<uint8_t>(FocusReadNumber(pProperties, "BLUE2", 0, &bSecond));
    m_bHasFocusColor2 = bSecond;
    return QZR_OK;
}

QZRESULT CQZBaseSite::SetFocusRect(QZxRect* pRect)
{
    if (m_ulLineWidth == 0 || !pRect)
        return QZR_FAIL;
    if (m_bFocusShown)
        ClearFocus();
    m_focusShape.rect = *pRect;
    m_ulFocusShapeFlags |= kFocusShapeRect;
    m_bFocusShown = true;
    return QZR_OK;
}

QZRESULT CQZBaseSite::SetFocusEllipse(QZxRect* pRect)
{
    if (m_ulLineWidth == 0 || !pRect)
        return QZR_FAIL;
    if (m_bFocusShown)
        ClearFocus();
    m_focusShape.rect = *pRect;
    m_ulFocusShapeFlags |= kFocusShapeEllipse;
    m_bFocusShown = true;
    return QZR_OK;
}

QZRESULT CQZBaseSite::SetFocusPolygon(QZxPoint* pPoints, uint32_t ulNumPoints)
{
    if (m_ulLineWidth == 0 || (!pPoints && ulNumPoints))
        return QZR_FAIL;
    if (m_bFocusShown)
        ClearFocus();
    auto* points = new QZxPoint[ulNumPoints ? ulNumPoints : 1];
    std::copy(pPoints, pPoints + ulNumPoints, points);
    m_focusShape.polygon.points = points;
    m_focusShape.polygon.count = ulNumPoints;
    m_ulFocusShapeFlags |= kFocusShapePolygon;
    m_bFocusShown = true;
    return QZR_OK;
}

QZRESULT CQZBaseSite::ClearFocus()
{
    m_bFocusShown = false;
    if (m_ulFocusShapeFlags & kFocusShapePolygon) {
        m_ulFocusShapeFlags &= ~kFocusShapePolygon;
        delete[] m_focusShape.polygon.points;
        m_focusShape.polygon.points = nullptr;
        m_focusShape.polygon.count = 0;
    } else {
        m_focusShape.rect = QZxRect{};
        m_ulFocusShapeFlags &= ~(kFocusShapeRect | kFocusShapeEllipse);
    }
    return QZR_OK;
}

void CQZBaseSite::_DrawFocusRect(uint8_t* pBits, QZBitmapInfoHeader* pHeader, QZxRect* pRect, void* /*pDevice*/)
{
    if (!m_bFocusShown || !pBits || !pHeader || !pRect || IsYUVColor(GetBitmapColor(pHeader)))
        return;
    const long style = (m_ulLineStyle == 2 || m_ulLineStyle == 4 || m_ulLineStyle == kFocusStyleCustom)
                           ? static_cast<long>(m_ulLineStyle)
                           : static_cast<long>(kFocusStyleSolid);
    const int32_t* pattern =
        m_pCustomLinePattern ? reinterpret_cast<const int32_t*>(m_pCustomLinePattern->GetBuffer()) : nullptr;
    tagPixelProps primary{m_focusColor1.red, m_focusColor1.green, m_focusColor1.blue, 1};
    tagPixelProps secondary{m_focusColor2.red, m_focusColor2.green, m_focusColor2.blue, m_bHasFocusColor2 ? 1u : 0u};
    const long pitch = GetBitmapPitch(pHeader);
    const long width = pRect->right - pRect->left;
    const long height = pRect->bottom - pRect->top;
    auto line = [&](long x1, long y1, long x2, long y2) {
        StraightLine(pBits, pitch, pHeader->bitCount, width, height, x1, y1, x2, y2,
                     static_cast<unsigned char>(m_ulLineWidth), &primary, &secondary, style, pattern,
                     static_cast<long>(m_ulCustomLineEntries));
    };
    if (m_ulFocusShapeFlags & kFocusShapeRect) {
        const QZxRect& r = m_focusShape.rect;
        line(r.left, r.top, r.right, r.top);
        line(r.right, r.top, r.right, r.bottom);
        line(r.right, r.bottom, r.left, r.bottom);
        line(r.left, r.bottom, r.left, r.top);
    } else if ((m_ulFocusShapeFlags & kFocusShapePolygon) && !(m_ulFocusShapeFlags & kFocusShapeEllipse)) {
        const QZxPoint* points = m_focusShape.polygon.points;
        const uint32_t count = m_focusShape.polygon.count;
        if (count == 0)
            return;
        for (uint32_t i = 0; i + 1 < count; ++i)
            line(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
        line(points[count - 1].x, points[count - 1].y, points[0].x, points[0].y);
    }
}
