// The RTSP adapter once the session is described: play control, packets, stream ends, the
// idle pass with its time-outs and alerts, status, statistics reports and teardown.
#include <strings.h>

#include <cstdio>
#include <new>

#include "framework/net/net_results.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/sources/rtsp_protocol.h"
#include "framework/sources/values_text.h"

namespace {

// The server-error code of an alert: QZR_SE_NO_ERROR for -1 up to QZR_SE_INTERNAL_ERROR for 52.
constexpr uint32_t kServerAlertErrorBase = 0x80041902u;

} // namespace

// Before the first play no request goes out: the flag alone is set, and resume() later sends the
// play. Afterwards a repeated pause sends nothing. While the flag is set, process() returns before
// its time-out checks.
QZRESULT RTSPProtocol::pause()
{
    if (m_bFirstPlayPending) {
        m_bPaused = true;
        return QZR_OK;
    }
    if (m_bPaused)
        return QZR_OK;
    m_bPaused = true;
    return m_pClient ? m_pClient->RequestPause() : QZR_OK;
}

// Only notes the range; the request is made by the next resume(). A live session has no position
// to go to, so there just the packets held by the client are dropped.
QZRESULT RTSPProtocol::seek(uint32_t ulPosition, uint32_t ulEnd)
{
    QZRESULT result = m_pClient ? m_pClient->DiscardForSeek() : QZR_OK;
    if (m_bLive)
        return result;
    // Streams that had ended may deliver again from the new position, so their ends are counted
    // afresh. Without this HandleStreamDone would ignore the second end of a stream and the clip's
    // end would not be told again.
    m_ulStreamsNotDone = static_cast<uint32_t>(m_streams.size());
    for (auto& [number, record] : m_streams)
        record.done = false;
    // Also brings back the server silence check in process(), which is off once the source is
    // done.
    m_bSourceDone = false;
    m_bSeekPending = true;
    m_ulSeekPosition = ulPosition;
    m_ulSeekEnd = ulEnd;
    return result;
}

// Takes the first case that fits: a noted seek, the first play, then a plain pause. The order
// matters, because a seek made before the first play has to start at its own position and not at
// 0.
QZRESULT RTSPProtocol::resume(uint32_t ulEnd)
{
    // The time spent paused must not count as silence of the server, so the clock starts again
    // here.
    m_ulLastPacketTick = GetTickCount();
    if (!m_pClient)
        return QZR_OK;
    if (m_bSeekPending) {
        m_bSeekPending = false;
        m_bFirstPlayPending = false;
        // A stream still playing is paused before the new range is asked; after pause() that has
        // been dealt with.
        if (!m_bPaused)
            m_pClient->RequestPause();
        m_bPaused = false;
        // In mode 1 the wait for data is begun again, so that process() can notice packets that do
        // not arrive.
        if (m_lTransportMode == 1)
            m_pSource->StartDataWait(false);
        // An end given to resume() wins over the seek's. After seek(42000, 60000), resume(0) asks
        // for 42000 to 60000, and resume(50000) on a recorded clip for 42000 to 50000.
        const uint32_t ulTo = ulEnd == 0 || m_bLive ? m_ulSeekEnd : ulEnd;
        return m_pClient->RequestPlay(m_ulSeekPosition, ulTo, 0);
    }
    if (m_bFirstPlayPending) {
        m_bFirstPlayPending = false;
        m_bPaused = false;
        // 0xFFFFFFFF stands for no end: it is sent when ulEnd is 0 and for each live session,
        // whatever end was asked.
        return m_pClient->RequestPlay(0, ulEnd && !m_bLive ? ulEnd : 0xFFFFFFFF, 0);
    }
    if (m_lTransportMode == 1)
        m_pSource->StartDataWait(false);
    if (m_bPaused) {
        m_bPaused = false;
        return m_pClient->RequestResume();
    }
    return QZR_OK;
}

QZRESULT RTSPProtocol::HandlePlayResponse(QZRESULT status)
{
    if (QZ_FAILED(status)) {
        m_pSource->ReportError(status);
        return status;
    }
    // An answer that comes before the first resume() does not count as playing and begins no wait
    // for data.
    if (m_bFirstPlayPending)
        return QZR_OK;
    // From here until data is seen, process() watches the transport time-out instead of the
    // server's silence.
    m_bPlaying = true;
    m_pSource->StartDataWait(false);
    return QZR_OK;
}

// Hands one waiting packet to the caller as an event the caller must delete. With no client or no
// packet the event is null and the result QZR_NO_DATA; a failure of the client is passed on as it
// is.
QZRESULT RTSPProtocol::GetEvent(uint16_t unStream, CQZEvent*& pEvent)
{
    pEvent = nullptr;
    if (!m_pClient)
        return QZR_NO_DATA;
    IQZPacket* pPacket = nullptr;
    QZRESULT result = m_pClient->TakePacket(unStream, pPacket);
    if (QZ_FAILED(result) || !pPacket)
        return QZ_FAILED(result) ? result : QZR_NO_DATA;
    // Data seen once moves process() from the transport time-out to the server silence check.
    m_bDataReceived = true;
    m_ulLastPacketTick = GetTickCount();
    pEvent = new (std::nothrow) CQZEvent(pPacket, pPacket->GetTime());
    // The reference TakePacket gave is returned whether or not the event could be made.
    pPacket->Release();
    return pEvent ? QZR_OK : QZR_OUTOFMEMORY;
}

QZRESULT RTSPProtocol::GetCurrentBuffering(uint16_t unStream, uint32_t& ulLowest, uint32_t& ulHighest,
                                           uint32_t& ulBytes, bool& bDone)
{
    ulLowest = ulHighest = ulBytes = 0;
    bDone = false;
    if (!m_pClient)
        return QZR_OK;
    const QZRESULT result = m_pClient->GetBufferingFigures(unStream, ulLowest, ulHighest, ulBytes, bDone);
    // Bytes waiting in the client prove that the transport works, even if no packet has been taken
    // yet. Without this a source slow to take packets could be told that its transport failed.
    if (QZ_SUCCEEDED(result) && ulBytes)
        m_bDataReceived = true;
    return result;
}

// Packets the client pushes go to the source at once, marked immediate, rather than waiting for
// GetEvent(). A status other than QZR_OK is dropped without an error.
QZRESULT RTSPProtocol::HandlePacket(QZRESULT status, const char*, IQZPacket* pPacket)
{
    if (status != QZR_OK)
        return QZR_OK;
    // Set before the null check, so a call without a packet still counts as a sign of life from
    // the server.
    m_ulLastPacketTick = GetTickCount();
    if (!pPacket)
        return QZR_OK;
    auto* pEvent = new (std::nothrow) CQZEvent(pPacket, pPacket->GetTime());
    if (!pEvent)
        return QZR_OUTOFMEMORY;
    pEvent->isImmediate = 1;
    return m_pSource->EventReady(pEvent);
}

QZRESULT RTSPProtocol::HandleProtocolError(QZRESULT status)
{
    m_bPlaying = false;
    m_pSource->ReportError(status);
    return QZR_OK;
}

// The source hears of a stream's end once. With streams 0 and 1, the ends 0, 0, 1 give two stream
// ends and then one end of clip; an unknown number gives QZR_FAIL.
QZRESULT RTSPProtocol::HandleStreamDone(QZRESULT status, uint16_t unStream)
{
    auto it = m_streams.find(unStream);
    if (it == m_streams.end())
        return QZR_FAIL;
    if (it->second.done)
        return QZR_OK;
    m_pSource->HandleStreamDone(status, unStream);
    it->second.done = true;
    // The test for zero keeps the unsigned count from wrapping round.
    if (m_ulStreamsNotDone > 0 && --m_ulStreamsNotDone == 0)
        m_pSource->SetEndOfClip(false);
    return QZR_OK;
}

QZRESULT RTSPProtocol::HandleSourceDone()
{
    // Stops the server silence check in process(), since no more packets are expected.
    m_bSourceDone = true;
    m_pSource->SetEndOfClip(false);
    return QZR_OK;
}

// A change of type 1 reaches the video streams alone. The value is divided by 90 to give the
// milliseconds the source takes: 900000 becomes 10000.
QZRESULT RTSPProtocol::HandlePrerollChange(uint32_t ulType, uint32_t ulValue)
{
    if (ulType != 1)
        return QZR_OK;
    for (auto& [number, record] : m_streams)
        if (strncasecmp(record.mimeType.c_str(), "video/", 6) == 0)
            m_pSource->SetStreamPreroll(number, ulValue / 90);
    return QZR_OK;
}

QZRESULT RTSPProtocol::process_idle()
{
    // The pass calls the source and the client, which may call back into the adapter; a nested
    // pass returns at once instead of running the same step twice.
    if (m_bIdleRunning)
        return QZR_OK;
    m_bIdleRunning = true;
    QZRESULT result = process();
    m_bIdleRunning = false;
    return result;
}

// Does one thing per pass, in this order: a kept result, authentication, an alert, the set-up
// request, then the time-outs. The authentication and pause returns leave without going through
// SetSticky.
QZRESULT RTSPProtocol::process()
{
    // Once a result is kept, later passes return it and do no more work.
    if (m_sticky != QZR_OK)
        return m_sticky;
    QZRESULT result = QZR_OK;
    // While the dialogue runs nothing times out; its answer is sent from here.
    if (m_bAuthRetryPending)
        return RetryWithCredentials();
    if (m_bAuthPending)
        return QZR_OK;
    if (m_ulPendingAction == 2) {
        m_ulPendingAction = 0;
        // Servers older than kAlertAwareServerVersion and codes outside -1 to 52 give the general
        // alert. Otherwise the code is added to the base: 15 gives 0x80041911, and -1 wraps to
        // 0x80041901.
        if (m_ulServerVersion < kAlertAwareServerVersion || m_lAlertCode < -1 || m_lAlertCode > 52)
            result = QZR_SERVER_ALERT;
        else
            result = static_cast<QZRESULT>(kServerAlertErrorBase + static_cast<uint32_t>(m_lAlertCode));
    } else if (m_ulPendingAction == 1) {
        // InitSockets may leave the sockets unmade and still return QZR_OK, as at interrupt time.
        // The action then stays pending and the next pass tries again.
        if (!m_bSocketsReady)
            result = InitSockets();
        // The set-up also waits for the source's file header; the action is cleared before sending
        // so that it goes out once.
        if (result == QZR_OK && m_bSocketsReady && !m_pSource->FileHeaderPending()) {
            m_ulPendingAction = 0;
            result = send_setup_request();
        }
    } else if (m_bPaused) {
        return QZR_OK;
    } else if (m_bHeadersReceived && (m_bDataReceived || !m_bPlaying)) {
        // The time-out is in seconds and the ticks in milliseconds, so 30 allows 30000. A zero
        // tick or time-out turns the check off, and the unsigned difference stays right when the
        // tick count wraps.
        if (!m_bSourceDone && m_ulLastPacketTick && m_ulServerTimeout &&
            GetTickCount() - m_ulLastPacketTick > m_ulServerTimeout * 1000)
            result = QZR_SERVER_TIMEOUT;
    } else if (m_pSource->CheckTransportTimeout(GetTickCount())) {
        // The failure is named by how far the session got: no headers means no connection. With
        // headers, data the client has received clears the doubt; otherwise the transport mode
        // picks the result, and a live multicast from a session description first tries its
        // unicast address.
        if (!m_bHeadersReceived)
            result = QZR_NET_CONNECT;
        else if (m_pClient && m_pClient->HasReceivedData())
            m_bDataReceived = true;
        else if (m_lTransportMode == 1)
            result = QZR_NET_UDP;
        else if (m_lTransportMode == 2)
            result = m_bCloaked ? QZR_DNR : QZR_NET_TCP;
        else if (m_lTransportMode == 0 && m_bSDPMode && m_bLive)
            result = QZ_SUCCEEDED(SwitchToUnicast()) ? QZR_OK : QZR_MULTICAST_JOIN;
        else if (m_lTransportMode == 0)
            result = QZR_MULTICAST_UDP;
    }
    SetSticky(result);
    // QZR_WOULD_BLOCK means that a step has to wait, so the caller sees it as QZR_OK.
    return result == QZR_WOULD_BLOCK ? QZR_OK : result;
}

// Reports connecting to the host until the options are answered; after that the caller's values
// are left untouched, so they must be set beforehand.
QZRESULT RTSPProtocol::GetStatus(uint16_t& unStatus, std::string& text, uint16_t& unPercent)
{
    if (m_bOptionsAnswered)
        return QZR_OK;
    unStatus = 3;
    unPercent = 0;
    if (!m_host.empty())
        text = m_host;
    return QZR_OK;
}

QZRESULT RTSPProtocol::GetStatus(uint16_t& unStatus, IQZBuffer*& pText, uint16_t& unPercent)
{
    std::string text;
    const QZRESULT result = GetStatus(unStatus, text, unPercent);
    // With no text the caller's pointer is not written. A buffer that is made here is the caller's
    // to release.
    if (!text.empty())
        pText = NewTextBuffer(text);
    return result;
}

QZRESULT RTSPProtocol::InitializeStatistics(uint32_t ulRegistryId)
{
    m_ulRegistryId = ulRegistryId;
    return QZR_OK;
}

QZRESULT RTSPProtocol::UpdateStatistics()
{
    return m_pClientStatistics ? m_pClientStatistics->UpdateStatistics() : QZR_FAIL;
}

bool RTSPProtocol::IsRateAdaptationUsed()
{
    return m_pClient2 && m_pClient2->UsesRateAdaptation();
}

uint32_t RTSPProtocol::GetTDTFeatureLevel()
{
    return m_pClient2 ? m_pClient2->GetTransportFeatureLevel() : 0;
}

// Makes a stream's figures under a registry entry named after the source's own, such as
// name.Stream0 for stream 0. Without a registry or a name for the source the result is null;
// otherwise the caller owns the object.
STREAM_STATS* RTSPProtocol::create_statistics(uint16_t unStream)
{
    IQZRegistry* pRegistry = m_pSource->Registry();
    if (!pRegistry)
        return nullptr;
    IQZBuffer* pName = nullptr;
    if (QZ_FAILED(pRegistry->GetPropName(m_pSource->StatisticsId(), pName)) || !pName)
        return nullptr;
    const char* pszName = reinterpret_cast<const char*>(pName->GetBuffer());
    // The name is copied into the key before its buffer is released.
    const std::string key = std::string(pszName ? pszName : "") + ".Stream" + std::to_string(unStream);
    pName->Release();
    // An entry left under the same name is used again; one is added just when the lookup gives 0.
    uint32_t ulId = pRegistry->GetId(key.c_str());
    if (!ulId)
        ulId = pRegistry->AddComp(key.c_str());
    return new (std::nothrow) STREAM_STATS(m_pContext, ulId);
}

QZRESULT RTSPProtocol::GetStreamStatistics(uint16_t unStream, STREAM_STATS*& pStats)
{
    auto it = m_streams.find(unStream);
    // The object stays with the stream's record: callers must not delete it, nor keep it past
    // ClearStreams() or UpdateRegistry().
    pStats = it == m_streams.end() ? nullptr : it->second.pStats;
    return pStats ? QZR_OK : QZR_FAIL;
}

// Moves a stream's figures to another registry entry by making a new object and copying the old
// figures over. An unknown stream is no error.
QZRESULT RTSPProtocol::UpdateRegistry(uint16_t unStream, uint32_t ulRegistryId)
{
    if (!m_pSource->Registry())
        return QZR_FAIL;
    auto it = m_streams.find(unStream);
    if (it == m_streams.end())
        return QZR_OK;
    // Made before the old object is touched, so running out of memory leaves the stream as it was.
    auto* pNew = new (std::nothrow) STREAM_STATS(m_pContext, ulRegistryId);
    if (!pNew)
        return QZR_OUTOFMEMORY;
    if (it->second.pStats)
        *pNew = *it->second.pStats;
    delete it->second.pStats;
    it->second.pStats = pNew;
    // The client must be given the new object, because the one it may have been bound to has been
    // deleted.
    if (m_pClient2)
        m_pClient2->BindStreamStatistics(unStream, pNew);
    return QZR_OK;
}

// Puts the report together from the sections the mask asks for and sends it through the client. An
// empty report, or a session without a client, gives QZR_OK and sends nothing.
QZRESULT RTSPProtocol::send_statistics(uint32_t ulMask)
{
    QZSessionReportFigures session = m_pSource->SessionFigures();
    // The reference stream is the source's audio stream of the maker's audio family.
    std::optional<QZStreamReportFigures> reference;
    std::vector<QZStreamReportFigures> streams;
    for (uint16_t number : m_streamOrder) {
        // The index operator would add an empty record for a missing number, so m_streamOrder and
        // m_streams must hold the same numbers.
        const StreamRecord& record = m_streams[number];
        QZStreamReportFigures figures = StreamReportFigures(record.pStats, m_pSource->Registry());
        if (number == session.ulAudioStreamNumber)
            reference = figures;
        streams.push_back(std::move(figures));
    }
    // A negative mode, meaning none chosen, is reported as 0xFFFFFFFF.
    session.transportMode = m_lTransportMode < 0 ? 0xFFFFFFFF : static_cast<uint32_t>(m_lTransportMode);
    session.sessionOpenTick = m_ulOpenTick;
    session.live = m_bLive;
    std::string report = StatisticsSections123(ulMask, reference, m_lTransportMode, session.timeToFirstData,
                                               m_pSource->InformationLog());
    // Bit 8 of the mask adds the fourth section, which covers all the streams.
    if (ulMask & 8)
        report += StatisticsSection4(static_cast<uint32_t>(m_streams.size()), streams, session);
    if (report.empty() || !m_pClient)
        return QZR_OK;
    return m_pClient->SendStatisticsReport(report.c_str());
}

// Ends the session and may be called again, as a missing client is skipped. The teardown request
// must come before ShutdownClient(), which lets the client go.
QZRESULT RTSPProtocol::stop()
{
    if (m_pClient)
        m_pClient->RequestTeardown();
    ShutdownClient();
    m_bSourceDone = true;
    ReleaseRevert();
    // The streams go after the client, which may have been bound to their statistics objects.
    ClearStreams();
    m_bDataReceived = false;
    m_bPlaying = false;
    return QZR_OK;
}

QZRESULT RTSPProtocol::SwitchToUnicast()
{
    if (m_unicastURL.empty())
        return QZR_FAIL;
    // A copy is passed so that the pointer stays valid even if the redirect changes m_unicastURL.
    const std::string url = m_unicastURL;
    return HandleRedirectRequest(url.c_str(), 0);
}

// Lets go of the client's second interface, hands the bandwidth detection back to the source while
// the client still exists, and only then shuts the client down. It does nothing when there is no
// client.
void RTSPProtocol::ShutdownClient()
{
    QZReleaseAndNull(m_pClient2);
    if (m_pClient) {
        if (IQZAutoBWDetection* pDetection = QZQueryAs<IQZAutoBWDetection>(m_pClient, IID_IQZAutoBWDetection)) {
            m_pSource->ShutdownABD(pDetection);
            pDetection->Release();
        }
        m_pClient->Shutdown();
        QZReleaseAndNull(m_pClient);
    }
}

// The records own their statistics objects through plain pointers, so clearing the map alone would
// leak them.
void RTSPProtocol::ClearStreams()
{
    for (auto& [number, record] : m_streams)
        delete record.pStats;
    m_streams.clear();
    m_streamOrder.clear();
    m_bAnyRuleBook = false;
}
