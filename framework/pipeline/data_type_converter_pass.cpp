// The converter's passes: the thread body (run inline by Drive in synchronous mode), Drive,
// Stop, Pause and Resume, the watchdog, and the deliveries the callback managers call.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "framework/pipeline/callback_managers.h"
#include "framework/pipeline/data_type_converter.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

// A new[] copy of the text, or null for none; false when it cannot be allocated.
bool CopyText(const char* pszText, char*& pszCopy)
{
    // The old text goes first, so after a failure the copy is null and not stale. The source must
    // therefore not be the stored copy itself.
    delete[] pszCopy;
    pszCopy = nullptr;
    if (!pszText)
        return true;
    const size_t length = std::strlen(pszText) + 1;
    pszCopy = new (std::nothrow) char[length];
    if (!pszCopy)
        return false;
    std::memcpy(pszCopy, pszText, length);
    return true;
}

}  // namespace

void* CDataTypeConverter::DTDRThreadRoutine(void* pArg)
{
    static_cast<CDataTypeConverter*>(pArg)->ThreadFunc();
    return nullptr;
}

bool CDataTypeConverter::IsCloseRequested()
{
    m_pStateMutex->Lock();
    const bool requested = m_bCloseRequested;
    m_pStateMutex->Unlock();
    return requested;
}

void CDataTypeConverter::SetState(State state)
{
    if (m_pStateMutex)
        m_pStateMutex->Lock();
    m_state.store(state);
    if (m_pStateMutex)
        m_pStateMutex->Unlock();
}

// Runs one life of the driver: set it up, make the passes, close it. On its own thread one driver
// serves all the passes until the loop ends; in synchronous mode Drive calls this each time, so
// each Drive gets a new driver and makes one pass.
QZRESULT CDataTypeConverter::ThreadFunc()
{
    if (!m_bSynchronous)
        m_pStartEvent->Wait(QZ_INFINITE);
    QZRESULT res = QZR_OK;
    if (m_state.load() != kReady)
        res = QZR_UNEXPECTED;
    else if (IsCloseRequested())
        res = QZR_FAIL;
    else
        res = InitDriver();
    // Stored before the ready signal, so that whoever the signal wakes reads the finished result.
    m_threadInitResult = res;
    if (!m_bSynchronous) {
        // Open waits for this, whatever the outcome.
        m_pReadyEvent->SignalEvent();
        // After a failed set-up there is no pass to wait for, and the thread goes straight on to
        // close the driver.
        if (QZ_SUCCEEDED(res))
            m_pGoEvent->Wait(QZ_INFINITE);
    }
    if (QZ_SUCCEEDED(res))
        res = RunPasses(res);
    // Taken out of the member under the mutex, so Stop either finds null or has already taken a
    // reference of its own that outlasts the Release below.
    m_pStateMutex->Lock();
    ConverterDriver* driver = m_pFFDriver;
    m_pFFDriver = nullptr;
    m_pStateMutex->Unlock();
    if (driver) {
        driver->Close(1);
        driver->Release();
        // The host context went with the driver.
        QZReleaseAndNull(m_pDriverContext);
    }
    return res;
}

QZRESULT CDataTypeConverter::InitDriver()
{
    if (m_pFFDriver)
        return QZR_OK;
    ConverterDriver* driver = CreateFFDriver();
    if (!driver)
        return QZR_OUTOFMEMORY;
    // Stored before it is set up, so that ThreadFunc closes and releases it even if a later step
    // fails.
    m_pStateMutex->Lock();
    m_pFFDriver = driver;
    m_pStateMutex->Unlock();
    // The converter has several interface bases, so the cast picks the one that stands for it as
    // the context.
    QZRESULT res = driver->SetClientContext(static_cast<IQZPlugin*>(this));
    if (QZ_SUCCEEDED(res))
        res = driver->InitContext(1, nullptr, nullptr, 0, 0, m_pOptions);
    // The context exists only after InitContext, and the source handlers are loaded and
    // initialised with it. Init comes last because it takes the handler array, along with the
    // callback manager through which the pass's output reaches the CB_ methods.
    if (QZ_SUCCEEDED(res)) {
        QZReleaseAndNull(m_pDriverContext);
        res = driver->GetContext(m_pDriverContext);
    }
    if (QZ_SUCCEEDED(res))
        res = LoadSourceHandlers(m_pDriverContext);
    if (QZ_SUCCEEDED(res) && m_pDriverContext && m_ppHandlerArray)
        res = InitSourceHandlers(m_pDriverContext);
    if (QZ_SUCCEEDED(res))
        res = driver->Init(nullptr, nullptr, nullptr, m_pOptions, m_pCallbackManager, nullptr, m_ppHandlerArray,
                           nullptr);
    return res;
}

QZRESULT CDataTypeConverter::RunPasses(QZRESULT res)
{
    while (res == QZR_OK) {
        m_pStateMutex->Lock();
        if (m_bCloseRequested) {
            m_pStateMutex->Unlock();
            break;
        }
        m_state.store(kRunning);
        // Drive may replace the texts while this pass runs.
        const std::string url = m_pszURL ? m_pszURL : "";
        const bool hasURL = m_pszURL != nullptr;
        const std::string output = m_pszOutputFileName ? m_pszOutputFileName : "";
        const bool hasOutput = m_pszOutputFileName != nullptr && !m_bSuppressWriter;
        m_pStateMutex->Unlock();
        // Cleared before the driver starts, since the CB_ methods drop whatever arrives while it
        // is set.
        m_bTerminated.store(false);
        m_ulLastPacketTime.store(0);
        // A packet can be left over from a pass that was stopped or failed while paused; it must
        // not turn up in this one.
        ReleaseHeldPacket();
        m_ulLastPercent = 0;

        res = m_pFFDriver->Drive(hasURL ? url.c_str() : nullptr, hasOutput ? output.c_str() : nullptr);
        // Covers a driver that returns without a termination. If the driver's own is still on its
        // way, both may arrive, and CB_OnTermination lets only the first through.
        if (!m_bTerminated.load())
            m_pCallbackManager->OnTermination(res);
        SetState(kReady);
        if (m_bSynchronous)
            break;
        if (!IsCloseRequested())
            m_pGoEvent->Wait(QZ_INFINITE);
    }
    return res;
}

QZRESULT CDataTypeConverter::Drive(const char* pszURL, const char* pszOutputFileName)
{
    // Ends a running or paused pass first, which leaves the state at kStopped; a converter that is
    // ready is left alone.
    QZRESULT res = Stop();
    if (!m_pStateMutex)
        return res;
    // RunPasses copies both texts under this mutex, so they cannot change halfway through its
    // copy.
    m_pStateMutex->Lock();
    const State state = m_state.load();
    if (state != kReady && state != kStopped) {
        m_pStateMutex->Unlock();
        return QZR_UNEXPECTED;
    }
    bool copied = CopyText(pszURL, m_pszURL);
    // A null output name leaves the stored name and the option as they were, while a null URL
    // clears the stored URL.
    if (copied && pszOutputFileName) {
        copied = CopyText(pszOutputFileName, m_pszOutputFileName);
        if (copied && QZ_FAILED(SetCStringPropertyCCF(m_pOptions, "OutputFileName", pszOutputFileName, m_pFactory)))
            copied = false;
    }
    m_pStateMutex->Unlock();
    if (!copied)
        return QZR_OUTOFMEMORY;

    if (m_bSynchronous) {
        res = ThreadFunc();
    } else {
        m_pGoEvent->SignalEvent();
        res = QZR_OK;
    }
    if (m_pScheduler && m_ulInProgressTimeout != 0)
        ArmWatchdog();
    return res;
}

QZRESULT CDataTypeConverter::Stop()
{
    // Cancelled first, so that no check fires for a pass that is already being stopped.
    if (m_pWatchdog)
        m_pWatchdog->Cancel(m_pScheduler);
    if (!m_pStateMutex)
        return QZR_UNEXPECTED;
    m_pStateMutex->Lock();
    switch (m_state.load()) {
    case kRunning:
        m_state.store(kStopped);
        break;
    case kPaused:
        m_state.store(kStopped);
        // Pause left this mutex locked. It must be released here, or the driver's thread would
        // stay blocked and never see the stop.
        m_pThrottleMutex->Unlock();
        break;
    case kReady:
    case kStopped:
        m_pStateMutex->Unlock();
        return QZR_OK;
    case kClosed:
        m_pStateMutex->Unlock();
        return QZR_UNEXPECTED;
    }
    // The reference keeps the driver alive after the unlock, when ThreadFunc may be releasing its
    // own. The calls below run without the mutex because they reach the output, the response and
    // the driver.
    ConverterDriver* driver = QZHeld(m_pFFDriver);
    m_pStateMutex->Unlock();
    if (!driver)
        return QZR_UNEXPECTED;
    // Terminated before the driver is stopped: the termination its stop brings on is dropped.
    CB_OnTermination(QZR_CLOSED);
    driver->Stop();
    driver->Release();
    return QZR_OK;
}

QZRESULT CDataTypeConverter::Pause()
{
    if (m_bSynchronous || !m_pStateMutex)
        return QZR_UNEXPECTED;
    QZRESULT res = QZR_UNEXPECTED;
    m_pStateMutex->Lock();
    if (m_state.load() == kRunning) {
        // Stays locked until Resume or Stop unlocks it; that is what holds the driver's thread at
        // its next packet.
        m_pThrottleMutex->Lock();
        m_state.store(kPaused);
        res = QZR_OK;
    }
    m_pStateMutex->Unlock();
    // A paused pass makes no progress, so a check left running would take it for stalled.
    if (m_pWatchdog)
        m_pWatchdog->Cancel(m_pScheduler);
    return res;
}

QZRESULT CDataTypeConverter::Resume()
{
    if (m_bSynchronous || !m_pStateMutex)
        return QZR_UNEXPECTED;
    QZRESULT res = QZR_UNEXPECTED;
    m_pStateMutex->Lock();
    if (m_state.load() == kPaused) {
        // Running before the driver thread is let go: a packet it then sends is delivered, not held.
        m_state.store(kRunning);
        m_pThrottleMutex->Unlock();
        res = QZR_OK;
    }
    m_pStateMutex->Unlock();
    // The watchdog object exists only if an earlier Drive had a timeout, so without one nothing is
    // armed here.
    if (m_pScheduler && m_pWatchdog)
        ArmWatchdog();
    return res;
}

void CDataTypeConverter::ArmWatchdog()
{
    if (!m_pWatchdog) {
        m_pWatchdog = QZHeld(new (std::nothrow) CQZGenericCallback(this, &OnWatchdog));
        if (!m_pWatchdog)
            return;
    }
    // Cancelling first keeps a single check pending, measured from the packet time taken on the
    // next line.
    m_pWatchdog->Cancel(m_pScheduler);
    m_ulArmedPacketTime = m_ulLastPacketTime.load();
    m_pWatchdog->ScheduleRelative(m_pScheduler, m_ulInProgressTimeout);
}

void CDataTypeConverter::OnWatchdog(void* pContext)
{
    auto* self = static_cast<CDataTypeConverter*>(pContext);
    // No new check is scheduled here; the next Drive or Resume arms the watchdog again.
    if (self->m_state.load() != kRunning)
        return;
    const uint32_t last = self->m_ulLastPacketTime.load();
    // With a timeout of 5000, armed at time 0 and a packet at 1000, the first check finds 1000 > 0
    // and looks again 5000 later. If the time is still 1000 then, 1000 > 1000 fails and the pass
    // is stopped. A time that is equal or goes back counts as no progress.
    if (last > self->m_ulArmedPacketTime) {
        self->m_ulArmedPacketTime = last;
        self->m_pWatchdog->ScheduleRelative(self->m_pScheduler, self->m_ulInProgressTimeout);
        return;
    }
    self->Stop();
}

void CDataTypeConverter::ReportProgress(uint32_t ulPercent)
{
    if (m_pSink)
        m_pSink->OnProgressPercent(ulPercent);
    if (m_pResponse)
        m_pResponse->OnProgress(ulPercent);
    m_ulLastPercent = ulPercent;
}

void CDataTypeConverter::ReleaseHeldPacket()
{
    QZReleaseAndNull(m_pHeldPacket);
    m_heldStatus = QZR_OK;
}

QZRESULT CDataTypeConverter::DeliverHeldPacket()
{
    if (!m_pHeldPacket)
        return QZR_OK;
    IQZPacket* held = m_pHeldPacket;
    const QZRESULT heldStatus = m_heldStatus;
    // Emptied before the output is called, so that a call back into the converter cannot deliver
    // the same packet twice.
    m_pHeldPacket = nullptr;
    const QZRESULT res = m_pOutput ? m_pOutput->OnPacket(heldStatus, held) : QZR_OK;
    held->Release();
    return res;
}

QZRESULT CDataTypeConverter::CB_OnFileHeader(QZRESULT status, IQZValues* pHeader)
{
    if (m_bTerminated.load())
        return QZR_OK;
    if (m_pSink)
        m_pSink->OnProgressStart(0);
    return m_pOutput ? m_pOutput->OnFileHeader(status, pHeader) : QZR_OK;
}

QZRESULT CDataTypeConverter::CB_OnStreamHeader(QZRESULT status, IQZValues* pHeader)
{
    if (m_bTerminated.load())
        return QZR_OK;
    uint32_t duration = 0;
    // Progress is measured against the longest stream: with durations of 1000 and 4000, a packet
    // at 2000 is 50 percent.
    if (pHeader && QZ_SUCCEEDED(status) && pHeader->GetPropertyULONG32("Duration", duration) == QZR_OK)
        m_ulLongestDuration = std::max(m_ulLongestDuration, duration);
    const QZRESULT res = m_pOutput ? m_pOutput->OnStreamHeader(status, pHeader) : QZR_OK;
    // Also sets the last percent back to 0, so a header in mid-pass lets later packets report
    // lower values again.
    ReportProgress(0);
    return res;
}

QZRESULT CDataTypeConverter::CB_OnStreamDone(QZRESULT status, uint16_t unStreamNumber)
{
    if (m_bTerminated.load())
        return QZR_OK;
    // A packet held while paused goes before the end of its stream, or it would be lost.
    if (m_state.load() != kPaused)
        DeliverHeldPacket();
    return m_pOutput ? m_pOutput->OnStreamDone(status, unStreamNumber) : QZR_OK;
}

QZRESULT CDataTypeConverter::CB_OnPacket(QZRESULT status, IQZPacket* pPacket)
{
    if (m_bTerminated.load())
        return QZR_OK;
    uint32_t percent = 0;
    if (pPacket) {
        const uint32_t time = pPacket->GetTime();
        m_ulLastPacketTime.store(time);
        // In 64 bits: a 32-bit product wraps after about 11.9 hours of media. Packets a little
        // past the longest duration report 100.
        if (m_ulLongestDuration != 0)
            percent = static_cast<uint32_t>(
                std::min<uint64_t>(static_cast<uint64_t>(time) * 100 / m_ulLongestDuration, 100));
    }
    // The packet outlives this call, so it is kept with its own reference and with the status it
    // came with.
    auto hold = [this](QZRESULT heldStatus, IQZPacket* packet) {
        ReleaseHeldPacket();
        m_pHeldPacket = QZHeld(packet);
        m_heldStatus = heldStatus;
    };
    // Catches a packet that was already on its way to this thread when Pause took effect.
    if (m_state.load() == kPaused) {
        hold(status, pPacket);
        return QZR_OK;
    }
    // The held packet is older and must reach the output first. If the output does not answer
    // QZR_OK, that answer is returned at once.
    QZRESULT res = DeliverHeldPacket();
    if (res != QZR_OK)
        return res;
    // Read again because the pass may have been paused while the held packet was being delivered.
    if (m_state.load() == kPaused)
        hold(status, pPacket);
    else
        res = m_pOutput ? m_pOutput->OnPacket(status, pPacket) : QZR_OK;
    // Only a rise is reported: packets at 500, 505 and 510 of 1000 give 50, 50 and 51, and the
    // second 50 is not sent.
    if (percent > m_ulLastPercent)
        ReportProgress(percent);
    return res;
}

QZRESULT CDataTypeConverter::CB_OnTermination(QZRESULT status)
{
    bool expected = false;
    // The exchange lets one caller through per pass. When Stop has sent QZR_CLOSED, a later
    // termination from the driver ends here, and so do the packets and headers that follow it.
    if (!m_bTerminated.compare_exchange_strong(expected, true))
        return QZR_OK;
    // Only a good end delivers the held packet and completes the progress; after any other status
    // the packet stays until the next pass or clean-up drops it.
    if (status == QZR_OK) {
        DeliverHeldPacket();
        // A pass that got to 50 is closed with 100. One that already reported 100 does not repeat
        // it, and one that never rose above 0 reports nothing more.
        if (m_ulLastPercent >= 1 && m_ulLastPercent <= 99)
            ReportProgress(100);
        if (m_pSink)
            m_pSink->OnProgressComplete();
    }
    if (m_pOutput)
        m_pOutput->OnTermination(status);
    if (m_pResponse)
        m_pResponse->OnTerminate(status);
    return QZR_OK;
}
