/*
 * Turns reports of how far a buffer runs ahead into calls on the source's bandwidth manager.
 * OnBufferReport compares each report with the marks of the current level, and MoveTo stores the
 * new level before it passes the setting on. Buffering, resume and seek go back to level 0 through
 * the same path, while ClearChillState and Close drop the level without telling the manager.
 */
#include "framework/engine/watermark_buffer_control.h"

#include "framework/engine/player_service_interfaces.h"
#include "framework/engine/qz_source.h"

// A control released without Close still gives its source back.
QZWatermarkBufferControl::~QZWatermarkBufferControl()
{
    QZReleaseAndNull(m_pSource);
}

QZRESULT QZWatermarkBufferControl::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZWatermarkBufferControl),
        QZ_QI_ENTRY(IQZBufferControl),
        QZ_QI_ENTRY(IQZWatermarkBufferControl),
    };
    return QIFind(entries, iid, out);
}

QZRESULT QZWatermarkBufferControl::Init(IUnknown*)
{
    return QZR_OK;
}

QZRESULT QZWatermarkBufferControl::SetSource(QZSource* pSource)
{
    // The old source is let go even when the new one is null and the call fails. The level is not
    // touched.
    QZReleaseAndNull(m_pSource);
    if (!pSource)
        return QZR_FAIL;
    m_pSource = pSource;
    m_pSource->AddRef();
    return QZR_OK;
}

void QZWatermarkBufferControl::MoveTo(uint32_t ulLevel, bool bMayAccelerate, bool bUseFactor, uint32_t ulFactor)
{
    // Stored first, so the level moves even with no source or no manager to tell.
    m_ulChillLevel = ulLevel;
    IQZBandwidthManager* pManager = nullptr;
    if (!m_pSource ||
        QZ_FAILED(m_pSource->QueryInterface(IID_IQZBandwidthManager, reinterpret_cast<void**>(&pManager))) || !pManager)
        return;
    pManager->ChangeAccelerationStatus(m_pSource, bMayAccelerate, bUseFactor, ulFactor);
    pManager->Release();
}

// Either measure alone can raise the level, but both must be low to drop it, and the drop goes
// straight to 0. At level 0, 7000000 bytes ahead gives level 1, and two more such reports give
// level 3. At level 1, a time of 15000 with 3000000 bytes changes nothing.
QZRESULT QZWatermarkBufferControl::OnBufferReport(uint32_t ulExcessTime, uint32_t ulExcessBytes)
{
    // One level per report: up past the level's water mark, down to 0 below the low one.
    if (m_ulChillLevel == 0 && (ulExcessBytes > 4000000 || ulExcessTime > 20000))
        MoveTo(1, false, false, 0);
    else if (m_ulChillLevel == 1 && (ulExcessBytes > 5000000 || ulExcessTime > 300000))
        MoveTo(2, false, true, 50);
    else if (m_ulChillLevel == 2 && (ulExcessBytes > 6000000 || ulExcessTime > 400000))
        MoveTo(3, false, true, 1);
    else if (m_ulChillLevel != 0 && ulExcessTime < 10000 && ulExcessBytes < 2000000)
        MoveTo(0, true, false, 0);
    return QZR_OK;
}

void QZWatermarkBufferControl::ResetAcceleration()
{
    // At level 0 the manager is not told again, so repeated seeks cost nothing.
    if (m_ulChillLevel != 0)
        MoveTo(0, true, false, 0);
}

QZRESULT QZWatermarkBufferControl::OnBuffering(uint32_t, uint32_t)
{
    ResetAcceleration();
    return QZR_OK;
}

QZRESULT QZWatermarkBufferControl::OnResume()
{
    ResetAcceleration();
    return QZR_OK;
}

QZRESULT QZWatermarkBufferControl::OnSeek()
{
    ResetAcceleration();
    return QZR_OK;
}

QZRESULT QZWatermarkBufferControl::OnBufferingDone()
{
    return QZR_OK;
}

QZRESULT QZWatermarkBufferControl::OnPause()
{
    return QZR_OK;
}

QZRESULT QZWatermarkBufferControl::OnClipEnd()
{
    return QZR_OK;
}

QZRESULT QZWatermarkBufferControl::ClearChillState()
{
    m_ulChillLevel = 0;
    return QZR_OK;
}

QZRESULT QZWatermarkBufferControl::Close()
{
    ClearChillState();
    QZReleaseAndNull(m_pSource);
    return QZR_OK;
}
