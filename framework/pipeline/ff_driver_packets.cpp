// The driver's packet engine: one request per stream, the merge of pending packets in time
// order, the per-stream cut-offs, the paced requests, and the ends of streams towards the
// chain.
#include <new>

#include "framework/pipeline/ff_driver.h"
#include "framework/pipeline/ff_driver_callbacks.h"
#include "framework/pipeline/ff_driver_states.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ticks.h"

namespace {

// Rule-flag bit of a switch point (a packet that switches its rule off).
constexpr uint8_t kSwitchOffFlag = 0x02;

// Frees the array but not what its entries point to, so those must be released first. The pointer
// is nulled because other methods test it to see whether the table exists.
template <class T>
void FreeTable(T*& p)
{
    delete[] p;
    p = nullptr;
}

}  // namespace

// The callback holds the driver, so the driver outlives any entry still waiting in the scheduler.
// The driver's table holds the callback in turn, and CloseGetPacketEngine(false) breaks that
// circle.
FFDriver::GetPacketCallback::GetPacketCallback(FFDriver* pDriver, uint16_t unStreamNumber)
    : m_unStreamNumber(unStreamNumber), m_pDriver(pDriver)
{
    m_pDriver->AddRef();
}

FFDriver::GetPacketCallback::~GetPacketCallback()
{
    // The driver is released last, since that may destroy it.
    QZReleaseAndNull(m_pFormat);
    m_pDriver->Release();
}

QZRESULT FFDriver::GetPacketCallback::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

// The new format is held before the old one is let go, so setting the same object again cannot
// drop its last reference. Null just clears it.
void FFDriver::GetPacketCallback::SetFormat(IQZFileFormatObject* pFormat)
{
    IQZFileFormatObject* pHeld = QZHeld(pFormat);
    QZReleaseAndNull(m_pFormat);
    m_pFormat = pHeld;
}

// Keeps one scheduler entry per stream: an earlier one still waiting is removed before the new one
// is made.
void FFDriver::GetPacketCallback::Enter(IQZScheduler* pScheduler, uint32_t ulDelayMs)
{
    if (!pScheduler)
        return;
    if (m_ulHandle)
        pScheduler->Remove(m_ulHandle);
    m_ulHandle = pScheduler->RelativeEnter(this, ulDelayMs);
}

// Cancels the waiting request and lets go of the format. The object can be used again after
// SetFormat and Enter.
void FFDriver::GetPacketCallback::Close(IQZScheduler* pScheduler)
{
    if (m_ulHandle && pScheduler)
        pScheduler->Remove(m_ulHandle);
    m_ulHandle = 0;
    QZReleaseAndNull(m_pFormat);
}

QZRESULT FFDriver::GetPacketCallback::Func()
{
    // Cleared before the call, because RunGetPacket may enter this callback again and store a new
    // handle, which a later clearing would lose.
    m_ulHandle = 0;
    m_pDriver->RunGetPacket(m_unStreamNumber);
    return QZR_OK;
}

FFDriver::TimerCallback::TimerCallback(FFDriver* pDriver) : m_pDriver(pDriver)
{
    m_pDriver->AddRef();
}

FFDriver::TimerCallback::~TimerCallback()
{
    m_pDriver->Release();
}

QZRESULT FFDriver::TimerCallback::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCallback), QZ_QI_ENTRY(IQZCallback)};
    return QIFind(entries, iid, out);
}

QZRESULT FFDriver::TimerCallback::Func()
{
    m_pDriver->m_ulTimerHandle = 0;
    m_pDriver->Stop();
    return QZR_OK;
}

uint32_t FFDriver::Ticks() const
{
    return GetTickCount();
}

// Runs when a stream's wait is over. A late call, after the packet state has ended or for a stream
// out of range, does nothing.
void FFDriver::RunGetPacket(uint16_t unStream)
{
    if (m_nState.load() != kStatePackets || unStream >= m_unStreamCount)
        return;
    ++m_ulGetPacketEvents;
    // PacketReady sets this flag, which shows whether the reader answered within the GetPacket
    // call below.
    m_bPacketArrived = false;
    // A stream that has ended is not asked again, except one ended by a cut-off. Its packets are
    // still fetched, and SelectNextStream drops them.
    if (m_pFileFormat && (!m_pbDone[unStream] || m_pbStopped[unStream]))
        m_pFileFormat->GetPacket(unStream);
    // With no answer yet, the packets already pending for other streams must still move on.
    // Otherwise PacketReady has dealt with the selection.
    if (!m_bPacketArrived)
        SelectNextStream();
}

// The tables only grow. A count within the capacity reuses them after their contents are released,
// and a larger one replaces them all. Either way each stream starts with fresh state.
QZRESULT FFDriver::InitGetPacketEngine(uint16_t unCount)
{
    if (unCount == 0)
        return QZR_FAIL;
    if (m_unCapacity < unCount) {
        CloseGetPacketEngine(false);
        m_ppGetPacketCallbacks = new (std::nothrow) GetPacketCallback*[unCount]();
        m_ppPendingPackets = new (std::nothrow) IQZPacket*[unCount]();
        // One entry more than there are streams: slot 0 is for the file header.
        m_ppHeaders = new (std::nothrow) IQZValues*[unCount + 1]();
        m_pbDone = new (std::nothrow) bool[unCount]();
        m_pbStopped = new (std::nothrow) bool[unCount]();
        m_pbSinkDone = new (std::nothrow) bool[unCount]();
        m_pulTimeUnits = new (std::nothrow) uint32_t[unCount]();
        m_pulLastSwitchTime = new (std::nothrow) uint32_t[unCount]();
        bool bProbes = (m_ulFlags & kFlagMemory) && (m_ulFlags & kFlagPacket);
        if (bProbes)
            m_ppStreamProbes = new (std::nothrow) CQZMemProbe*[unCount]();
        if (!m_ppGetPacketCallbacks || !m_ppPendingPackets || !m_ppHeaders || !m_pbDone || !m_pbStopped ||
            !m_pbSinkDone || !m_pulTimeUnits || !m_pulLastSwitchTime || (bProbes && !m_ppStreamProbes)) {
            // The capacity is still 0 here, so no entry is touched and just the arrays that were
            // allocated are freed.
            CloseGetPacketEngine(false);
            return QZR_OUTOFMEMORY;
        }
        // Set before the callbacks are made, so that a failure in the loop lets
        // CloseGetPacketEngine release those already in the table.
        m_unCapacity = unCount;
        m_unSinkDoneCapacity = unCount;
        for (uint16_t i = 0; i < unCount; ++i) {
            m_ppGetPacketCallbacks[i] = new (std::nothrow) GetPacketCallback(this, i);
            if (!m_ppGetPacketCallbacks[i]) {
                CloseGetPacketEngine(false);
                return QZR_OUTOFMEMORY;
            }
            m_ppGetPacketCallbacks[i]->AddRef();
            m_ppGetPacketCallbacks[i]->SetFormat(m_pFileFormat);
            // A probe that cannot be allocated is no failure, since each use checks its entry for
            // null.
            if (m_ppStreamProbes)
                m_ppStreamProbes[i] = new (std::nothrow) CQZMemProbe;
        }
    } else {
        QZReleaseAndNull(m_ppHeaders[0]);
        // Goes over the whole capacity and not just the new count, so that nothing stays behind
        // from an earlier pass with more streams.
        for (uint16_t i = 0; i < m_unCapacity; ++i) {
            m_ppGetPacketCallbacks[i]->SetFormat(nullptr);
            QZReleaseAndNull(m_ppPendingPackets[i]);
            QZReleaseAndNull(m_ppHeaders[i + 1]);
        }
        for (uint16_t i = 0; i < unCount; ++i)
            m_ppGetPacketCallbacks[i]->SetFormat(m_pFileFormat);
    }
    for (uint16_t i = 0; i < unCount; ++i)
        ResetStreamState(i);
    return QZR_OK;
}

void FFDriver::ResetStreamState(uint16_t unStream)
{
    m_pbDone[unStream] = m_pbStopped[unStream] = m_pbSinkDone[unStream] = false;
    m_pulTimeUnits[unStream] = 0;
    // Marks that no switch point has been seen, so the first one is not counted as a time unit.
    m_pulLastSwitchTime[unStream] = 0xFFFFFFFF;
}

// Cancels the requests and releases the pending packets and headers. With bKeep the tables and
// callbacks stay for the next pass; without it everything is freed and the capacity returns to 0.
// It also copes with tables that are partly allocated.
void FFDriver::CloseGetPacketEngine(bool bKeep)
{
    for (uint16_t i = 0; i < m_unCapacity; ++i) {
        if (m_ppGetPacketCallbacks && m_ppGetPacketCallbacks[i])
            m_ppGetPacketCallbacks[i]->Close(m_pScheduler);
        if (m_ppPendingPackets)
            QZReleaseAndNull(m_ppPendingPackets[i]);
        if (m_ppHeaders)
            QZReleaseAndNull(m_ppHeaders[i + 1]);
        if (bKeep)
            ResetStreamState(i);
    }
    if (m_ppHeaders)
        QZReleaseAndNull(m_ppHeaders[0]);
    if (bKeep)
        return;
    if (m_ppGetPacketCallbacks) {
        for (uint16_t i = 0; i < m_unCapacity; ++i)
            QZReleaseAndNull(m_ppGetPacketCallbacks[i]);
    }
    if (m_ppStreamProbes) {
        for (uint16_t i = 0; i < m_unCapacity; ++i)
            delete m_ppStreamProbes[i];
    }
    FreeTable(m_ppGetPacketCallbacks);
    FreeTable(m_ppPendingPackets);
    FreeTable(m_ppHeaders);
    FreeTable(m_pbDone);
    FreeTable(m_pbStopped);
    FreeTable(m_pbSinkDone);
    FreeTable(m_pulTimeUnits);
    FreeTable(m_pulLastSwitchTime);
    FreeTable(m_ppStreamProbes);
    m_unCapacity = 0;
    m_unSinkDoneCapacity = 0;
}

QZRESULT FFDriver::StartPackets()
{
    // The state is read again on each turn, because a reader may answer within GetPacket and so
    // end the pass. Without a file format each stream ends at once.
    for (uint16_t i = 0; i < m_unStreamCount && m_nState.load() == kStatePackets; ++i) {
        if (m_ppStreamProbes && m_ppStreamProbes[i])
            m_ppStreamProbes[i]->Reset();
        if (m_pFileFormat)
            m_pFileFormat->GetPacket(i);
        else
            StreamDone(QZR_OK, i);
    }
    return QZR_OK;
}

// The reader's answer to one request. A packet that is kept goes into its stream's pending slot,
// and the selection then decides which stream's packet is delivered.
QZRESULT FFDriver::PacketReady(QZRESULT status, IQZPacket* pPacket)
{
    m_bPacketArrived = true;
    // Success without a packet is turned into an error, so the code below may use the packet
    // whenever the status is good.
    if (QZ_SUCCEEDED(status) && !pPacket)
        status = QZR_UNEXPECTED;
    uint16_t unStream = 0;
    if (QZ_SUCCEEDED(status)) {
        unStream = pPacket->GetStreamNumber();
        if (m_ppStreamProbes && unStream < m_unCapacity && m_ppStreamProbes[unStream])
            m_ppStreamProbes[unStream]->Freeze();
        // For a live stream with no start time given, the first packet that is not lost sets it. A
        // time of 0 is not written to the options.
        if (m_bFirstPacket && !pPacket->IsLost()) {
            m_bFirstPacket = false;
            if (m_bLiveStream && !m_bStartTimeGiven) {
                m_ulStartTime = pPacket->GetTime();
                if (m_ulStartTime && m_pOptions)
                    m_pOptions->SetPropertyULONG32("StartTime", m_ulStartTime);
            }
        }
    }
    // Once stopped, the packet is dropped. StreamDone then ends all streams together, whichever
    // number it is given.
    if (m_bStop) {
        if (m_nState.load() == kStatePackets)
            StreamDone(QZ_FAILED(status) ? status : QZR_OK, unStream);
        return QZR_OK;
    }
    if (QZ_FAILED(status)) {
        StreamDone(status, 0);
        return QZR_OK;
    }
    // The number comes with the packet, so it is checked before it indexes a table.
    if (unStream >= m_unStreamCount)
        return QZR_FAIL;
    IQZBuffer* pBuffer = pPacket->GetBuffer();
    bool bEmpty = !pBuffer;
    QZReleaseAndNull(pBuffer);
    // An empty switch-off packet is not delivered unless the flag asks for it. The next request
    // follows without the pacer's wait, and the packet does not count towards the cut-offs.
    if ((pPacket->GetASMFlags() & kSwitchOffFlag) && bEmpty && !(m_ulFlags & kFlagPassSwitchOffPackets)) {
        m_ppGetPacketCallbacks[unStream]->Enter(m_pScheduler, 0);
        return QZR_OK;
    }
    IQZPacket* pHeld = QZHeld(pPacket);
    QZReleaseAndNull(m_ppPendingPackets[unStream]);
    m_ppPendingPackets[unStream] = pHeld;
    if (m_ulRateMode)
        ProcessBwControl(pPacket);
    SelectNextStream();
    // Turns any other success code into QZR_OK and leaves a failure as it is.
    if (QZ_SUCCEEDED(m_nResult.load()))
        m_nResult = QZR_OK;
    return QZR_OK;
}

// Delivers the earliest pending packet, unless its stream has ended, and then schedules that
// stream's next request. With nothing pending it does nothing.
QZRESULT FFDriver::SelectNextStream()
{
    if (m_unStreamCount == 0)
        return QZR_OK;
    int32_t nBest = -1;
    uint32_t ulBestTime = 0;
    for (uint16_t i = 0; i < m_unStreamCount; ++i) {
        IQZPacket* pPending = m_ppPendingPackets[i];
        if (!pPending)
            continue;
        uint32_t ulTime = pPending->GetTime();
        // The signed difference keeps the order when times wrap: 0x000001F4 comes 1000 ms after
        // 0xFFFFFE0C. On equal times the lower stream number wins.
        if (nBest < 0 || static_cast<int32_t>(ulTime - ulBestTime) < 0) {
            nBest = i;
            ulBestTime = ulTime;
        }
    }
    if (nBest < 0)
        return QZR_OK;
    auto unStream = static_cast<uint16_t>(nBest);
    IQZPacket* pPacket = m_ppPendingPackets[unStream];
    bool bSwitchPoint = !pPacket->IsLost() && (pPacket->GetASMFlags() & kSwitchOffFlag);

    // The stream ends at the first switch point at or after the limit, not at the limit itself.
    // StreamDone marks it as done, which keeps this packet from the chain below.
    if (m_ulProcessUntil && !m_pbDone[unStream] && bSwitchPoint && ulBestTime >= m_ulProcessUntil) {
        m_pbStopped[unStream] = true;
        StreamDone(QZR_OK, unStream);
    }
    if (m_ulProcessTimeUnits && !m_pbDone[unStream] && bSwitchPoint) {
        uint32_t& ulLast = m_pulLastSwitchTime[unStream];
        // Counts changes of switch-point time, so several packets of one time count once. With a
        // limit of 3, the times 500, 600, 600, 700 and 800 give counts 0, 1, 1, 2 and 3, and the
        // stream ends at 800.
        if (ulLast != 0xFFFFFFFF && ulLast != ulBestTime && ++m_pulTimeUnits[unStream] >= m_ulProcessTimeUnits) {
            m_pbStopped[unStream] = true;
            StreamDone(QZR_OK, unStream);
        }
        ulLast = ulBestTime;
    }
    if (m_pChainEntry && !m_pbDone[unStream])
        m_pChainEntry->OnPacket(QZR_OK, pPacket);
    // The chain may have ended the pass (and emptied the tables) while it had the packet.
    if (m_ppPendingPackets && m_ppPendingPackets[unStream] == pPacket)
        QZReleaseAndNull(m_ppPendingPackets[unStream]);
    // After the last stream has ended, or once the tables are gone, no further request is made.
    if (m_unStreamsLeft == 0 || !m_ppGetPacketCallbacks)
        return QZR_OK;
    m_ppGetPacketCallbacks[unStream]->Enter(m_pScheduler, m_pacer.Delay(ulBestTime, Ticks()));
    return QZR_OK;
}

QZRESULT FFDriver::StreamDone(uint16_t unStreamNumber)
{
    return StreamDone(QZR_OK, unStreamNumber);
}

// A stop or a failure ends all remaining streams with the same status; otherwise just the given
// stream ends. A stream already done is not reported to the chain again.
QZRESULT FFDriver::StreamDone(QZRESULT status, uint16_t unStream)
{
    if (m_unStreamsLeft == 0)
        return QZR_UNEXPECTED;
    if (m_nState.load() != kStatePackets)
        return QZR_OK;
    if (m_bStop || QZ_FAILED(status)) {
        // Zeroed before the chain is told, so a StreamDone call made from within it returns early
        // and does not start the same loop again.
        m_unStreamsLeft = 0;
        for (uint16_t i = 0; i < m_unStreamCount; ++i) {
            if (m_pbDone[i])
                continue;
            m_pbDone[i] = true;
            if (m_ppStreamProbes && m_ppStreamProbes[i])
                m_ppStreamProbes[i]->Freeze();
            if (m_pChainEntry)
                m_pChainEntry->OnStreamDone(status, i);
        }
    } else if (unStream < m_unStreamCount && !m_pbDone[unStream]) {
        m_pbDone[unStream] = true;
        --m_unStreamsLeft;
        if (m_pChainEntry)
            m_pChainEntry->OnStreamDone(status, unStream);
    }
    // The termination follows the last stream's end and carries the status of the call that ended
    // it.
    if (m_unStreamsLeft == 0 && m_pChainEntry)
        m_pChainEntry->OnTermination(status);
    return QZR_OK;
}
