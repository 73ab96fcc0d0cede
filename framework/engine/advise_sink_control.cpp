#include "framework/engine/advise_sink_control.h"

#include <algorithm>
#include <new>

CQZAdviseSinkControl::CQZAdviseSinkControl()
    : m_fanOut(&CQZAdviseSinkControl::Issue, QZ_ADVISE_ALL_EVENTS),
      m_pMediaTimes(new (std::nothrow) CRingBuffer(kInitialRingCapacity)),
      m_pWarpedTimes(new (std::nothrow) CRingBuffer(kInitialRingCapacity))
{
}

CQZAdviseSinkControl::~CQZAdviseSinkControl()
{
    delete m_pMediaTimes;
    delete m_pWarpedTimes;
}

QZRESULT CQZAdviseSinkControl::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {
        QZ_QI_UNKNOWN_ENTRY(IQZClientAdviseSink),
        QZ_QI_ENTRY(IQZClientAdviseSink),
        QZ_QI_ENTRY(IQZInterruptSafe),
        QZ_QI_ENTRY(IQZPlaybackVelocity),
        QZ_QI_ENTRY(IQZPlaybackVelocityTimeRegulator),
        QZ_QI_ENTRY(IQZPlaybackVelocityResponse),
    };
    return QIFind(entries, iid, out);
}

QZRESULT CQZAdviseSinkControl::Fan(uint32_t ulEvent, uint32_t ulFirst, uint32_t ulSecond, const char* pszText)
{
    m_fanOut.CallAll(ulEvent, ulFirst, ulSecond, pszText);
    return QZR_OK;
}

QZRESULT CQZAdviseSinkControl::OnPosLength(uint32_t ulPosition, uint32_t ulLength)
{
    // In key-frame trick play the clock runs on the warped timeline; the application hears
    // media time.
    if (m_lVelocity != 100 && m_bKeyFrameMode)
        ulPosition = std::min(ulLength, GetOriginalTime(ulPosition));
    return Fan(QZ_ADVISE_POS_LENGTH, ulPosition, ulLength);
}
QZRESULT CQZAdviseSinkControl::OnPresentationOpened() { return Fan(QZ_ADVISE_PRESENTATION_OPENED); }
QZRESULT CQZAdviseSinkControl::OnPresentationClosed() { return Fan(QZ_ADVISE_PRESENTATION_CLOSED); }
QZRESULT CQZAdviseSinkControl::OnStatisticsChanged() { return Fan(QZ_ADVISE_STATISTICS_CHANGED); }
QZRESULT CQZAdviseSinkControl::OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime)
{
    ClearAllRegulatorTimes();
    return Fan(QZ_ADVISE_PRE_SEEK, ulOldTime, ulNewTime);
}
QZRESULT CQZAdviseSinkControl::OnPostSeek(uint32_t ulOldTime, uint32_t ulNewTime)
{
    return Fan(QZ_ADVISE_POST_SEEK, ulOldTime, ulNewTime);
}
QZRESULT CQZAdviseSinkControl::OnStop() { return Fan(QZ_ADVISE_STOP); }
QZRESULT CQZAdviseSinkControl::OnPause(uint32_t ulTime) { return Fan(QZ_ADVISE_PAUSE, ulTime); }
QZRESULT CQZAdviseSinkControl::OnBegin(uint32_t ulTime) { return Fan(QZ_ADVISE_BEGIN, ulTime); }
QZRESULT CQZAdviseSinkControl::OnBuffering(uint32_t ulFlags, uint16_t unPercentComplete)
{
    return Fan(QZ_ADVISE_BUFFERING, ulFlags, unPercentComplete);
}
QZRESULT CQZAdviseSinkControl::OnContacting(const char* pszHostName)
{
    return Fan(QZ_ADVISE_CONTACTING, 0, 0, pszHostName);
}

QZRESULT CQZAdviseSinkControl::UpdateVelocity(int32_t lVelocity)
{
    return Fan(QZ_ADVISE_UPDATE_VELOCITY, static_cast<uint32_t>(lVelocity));
}

QZRESULT CQZAdviseSinkControl::UpdateKeyFrameMode(bool bKeyFrameMode)
{
    return Fan(QZ_ADVISE_UPDATE_KEY_FRAME_MODE, bKeyFrameMode ? 1u : 0u);
}

void CQZAdviseSinkControl::Issue(IUnknown* pUnknown, uint32_t ulEvent, uint32_t ulFirst, uint32_t ulSecond,
                                 const char* pszText)
{
    auto* sink = static_cast<IQZClientAdviseSink*>(pUnknown);
    switch (ulEvent) {
    case QZ_ADVISE_POS_LENGTH:
        sink->OnPosLength(ulFirst, ulSecond);
        return;
    case QZ_ADVISE_PRESENTATION_OPENED:
        sink->OnPresentationOpened();
        return;
    case QZ_ADVISE_PRESENTATION_CLOSED:
        sink->OnPresentationClosed();
        return;
    case QZ_ADVISE_STATISTICS_CHANGED:
        sink->OnStatisticsChanged();
        return;
    case QZ_ADVISE_PRE_SEEK:
        sink->OnPreSeek(ulFirst, ulSecond);
        return;
    case QZ_ADVISE_POST_SEEK:
        sink->OnPostSeek(ulFirst, ulSecond);
        return;
    case QZ_ADVISE_STOP:
        sink->OnStop();
        return;
    case QZ_ADVISE_PAUSE:
        sink->OnPause(ulFirst);
        return;
    case QZ_ADVISE_BEGIN:
        sink->OnBegin(ulFirst);
        return;
    case QZ_ADVISE_BUFFERING:
        sink->OnBuffering(ulFirst, static_cast<uint16_t>(ulSecond));
        return;
    case QZ_ADVISE_CONTACTING:
        sink->OnContacting(pszText);
        return;
    case QZ_ADVISE_UPDATE_VELOCITY:
    case QZ_ADVISE_UPDATE_KEY_FRAME_MODE: {
        IQZPlaybackVelocityResponse* response = nullptr;
        if (QZ_FAILED(sink->QueryInterface(IID_IQZPlaybackVelocityResponse, reinterpret_cast<void**>(&response))) ||
            !response)
            return;
        if (ulEvent == QZ_ADVISE_UPDATE_VELOCITY)
            response->UpdateVelocity(static_cast<int32_t>(ulFirst));
        else
            response->UpdateKeyFrameMode(ulFirst != 0);
        response->Release();
        return;
    }
    default:
        return;
    }
}
