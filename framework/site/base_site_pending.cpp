// Site operations not yet built: colour controls and capture. Each answers QZR_NOTIMPL (or a
// neutral value) and changes nothing.
#include "framework/site/base_site.h"

QZRESULT CQZBaseSite::CanCapture(int& bCan)
{
    bCan = 0;
    return QZR_NOTIMPL;
}

QZRESULT CQZBaseSite::Capture(IQZSiteCaptureResponse* /*pResponse*/, IQZBuffer* /*pBuffer*/, QZxSize* /*pSize*/,
                              long /*lFormat*/)
{
    return QZR_NOTIMPL;
}

QZRESULT CQZBaseSite::SetBrightness(float /*fBrightness*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetContrast(float /*fContrast*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetSaturation(float /*fSaturation*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetHue(float /*fHue*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetSharpness(float /*fSharpness*/) { return QZR_NOTIMPL; }
QZRESULT CQZBaseSite::SetModeSharpness(uint16_t /*nMode*/) { return QZR_NOTIMPL; }
