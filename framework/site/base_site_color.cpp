// The picture controls of a site tree: brightness, contrast, saturation, hue and sharpness live
// on the top-level site (a child passes every call up), reach the colour converter at the next
// conversion, and sharpen YUV frames in place before they are drawn.
#include <cstdlib>

#include "framework/site/base_site.h"
#include "framework/site/bitmap_formats.h"

namespace {

// Below this the colour values count as the same for the converter: both are compared in
// twentieths, truncated.
int ColorStep(float value) { return static_cast<int>(value * 20.0); }

bool IsSharpenedFormat(int32_t cid)
{
    return cid == CID_I420 || cid == CID_YV12 || cid == CID_YVU9 || cid == CID_XING || cid == CID_YUVA;
}

}  // namespace

float CQZBaseSite::GetBrightness() { return m_pParentSite ? m_pParentSite->GetBrightness() : m_fBrightness; }
float CQZBaseSite::GetContrast() { return m_pParentSite ? m_pParentSite->GetContrast() : m_fContrast; }
float CQZBaseSite::GetSaturation() { return m_pParentSite ? m_pParentSite->GetSaturation() : m_fSaturation; }
float CQZBaseSite::GetHue() { return m_pParentSite ? m_pParentSite->GetHue() : m_fHue; }
float CQZBaseSite::GetSharpness() { return m_pParentSite ? m_pParentSite->GetSharpness() : m_fSharpness; }

QZRESULT CQZBaseSite::SetColorValue(float CQZBaseSite::*field, float value)
{
    if (m_pParentSite)
        return m_pParentSite->SetColorValue(field, value);
    this->*field = value;
    ScheduleCallback(0, 0, false);
    return QZR_OK;
}

QZRESULT CQZBaseSite::SetBrightness(float fBrightness) { return SetColorValue(&CQZBaseSite::m_fBrightness, fBrightness); }
QZRESULT CQZBaseSite::SetContrast(float fContrast) { return SetColorValue(&CQZBaseSite::m_fContrast, fContrast); }
QZRESULT CQZBaseSite::SetSaturation(float fSaturation) { return SetColorValue(&CQZBaseSite::m_fSaturation, fSaturation); }
QZRESULT CQZBaseSite::SetHue(float fHue) { return SetColorValue(&CQZBaseSite::m_fHue, fHue); }
QZRESULT CQZBaseSite::SetSharpness(float fSharpness) { return SetColorValue(&CQZBaseSite::m_fSharpness, fSharpness); }

QZRESULT CQZBaseSite::SetModeSharpness(uint16_t nMode)
{
    m_nSharpnessMode = nMode;
    return QZR_OK;
}

void CQZBaseSite::CreateColorAccess(IUnknown* pContext)
{
    delete m_pColorAccess;
    m_pColorAccess = new ColorFuncAccess(pContext);
}

QZRESULT CQZBaseSite::CheckColorSettings()
{
    if (m_pParentSite)
        return m_pParentSite->CheckColorSettings();
    if (!m_pColorAccess)
        return QZR_OK;
    float brightness = 0, contrast = 0, saturation = 0, hue = 0;
    m_pColorAccess->GetColorAdjustments(&brightness, &contrast, &saturation, &hue);
    if (ColorStep(m_fBrightness) != ColorStep(brightness) || ColorStep(m_fContrast) != ColorStep(contrast) ||
        ColorStep(m_fSaturation) != ColorStep(saturation) || ColorStep(m_fHue) != ColorStep(hue))
        m_pColorAccess->SetColorAdjustments(m_fBrightness, m_fContrast, m_fSaturation, m_fHue);
    float sharpness = 0;
    int16_t expand = 0;
    m_pColorAccess->GetSharpnessAdjustments(&sharpness, &expand);
    if (sharpness == m_fSharpness)
        return QZR_OK;
    return m_pColorAccess->SetSharpnessAdjustments(m_fSharpness, 0);
}

bool CQZBaseSite::SharpenImage(QZBitmapInfoHeader* pHeader, uint8_t* pData, const QZxRect& rect)
{
    const CQZBaseSite* top = m_pTopLevelSite ? m_pTopLevelSite : this;
    if (!top->m_pColorAccess || !pHeader || !pData)
        return false;
    if (!(static_cast<double>(top->m_fSharpness) + 1.0 > 0.1))
        return false;
    if (!IsSharpenedFormat(GetBitmapColor(pHeader)))
        return false;
    // The rectangle must lie in the luma plane: it is written in place.
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        rect.right > pHeader->width || rect.bottom > std::abs(pHeader->height))
        return false;
    uint8_t* first = pData + SharpenMarkerOffset(pHeader, rect);
    if (*first == 1) {
        // The frame was sharpened when it was drawn before: take the marker out.
        *first = first[1];
        return true;
    }
    const long pitch = GetBitmapPitch(pHeader);
    const long height = rect.bottom - rect.top;
    const long width = rect.right - rect.left;
    if (top->m_nSharpnessMode)
        top->m_pColorAccess->EnhanceUniform(first, height, width, pitch, top->m_fSharpness);
    else
        top->m_pColorAccess->Enhance(first, height, width, pitch, top->m_fSharpness);
    return true;
}

long CQZBaseSite::SharpenMarkerOffset(const QZBitmapInfoHeader* pHeader, const QZxRect& rect)
{
    return rect.left + static_cast<long>(GetBitmapPitch(pHeader)) * rect.top;
}
