/*
 * Tracks how far the streams of a source have buffered and reports when the source as a whole is
 * ready. Packets enter through UpdateCounters, which updates the packet's stream and then the
 * buffered span of the streams; GetStatus averages their percentages. One clock, started by the
 * first packet and reduced by paused time, serves the whole source. Seeks, rebuffering and
 * buffered play set the reason and flags that Reset and UpdateMinimumPreroll read, so these must
 * be set before either runs. A seek made before Init is remembered and carried out there.
 */
#include "framework/engine/buffer_manager.h"

#include <algorithm>

#include "framework/engine/event_list.h"
#include "framework/engine/source_log.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/preference_helpers.h"
#include "framework/runtime/qz_ticks.h"

namespace {

constexpr uint32_t kCategoryCore = 0x434F5245; // "CORE"
constexpr uint8_t kLostPacketCounts = 0x04;

// Null when the source does not offer the interface; otherwise the caller owns the reference from
// QueryInterface and has to release it.
IQZSourceBufferingStats3* BufferingStatsOf(IUnknown* pSource)
{
    void* pStats = nullptr;
    if (QZ_FAILED(pSource->QueryInterface(IID_IQZSourceBufferingStats3, &pStats)))
        return nullptr;
    return static_cast<IQZSourceBufferingStats3*>(pStats);
}

} // namespace

CBufferManager::CBufferManager(IQZBufferedSource* pSource, CQZMapLongToObj* pStreamTable,
                               IQZPreferences* pPreferences)
    : source(pSource), streamTable(pStreamTable)
{
    // The source is kept with a reference until the destructor; the stream table is borrowed and
    // has to stay valid while records are visited.
    if (source)
        source->AddRef();
    uint32_t ulDelay = 0;
    if (pPreferences && QZ_SUCCEEDED(ReadPrefUINT32(pPreferences, "WallclockProofingDelay", ulDelay)))
        wallclockProofingDelay = ulDelay;
}

CBufferManager::~CBufferManager()
{
    if (source)
        source->Release();
}

// Does nothing without a table. The position moves on before fn runs, but fn must still not add or
// remove table entries.
template <class F>
void CBufferManager::ForEachRecord(F fn) const
{
    if (!streamTable)
        return;
    for (auto pos = streamTable->GetStartPosition(); pos;) {
        int32_t lKey = 0;
        void* pValue = nullptr;
        streamTable->GetNextAssoc(pos, lKey, pValue);
        fn(static_cast<STREAM_INFO*>(pValue));
    }
}

// Unsigned subtraction keeps the result right when the tick count wraps. With the first packet at
// tick 1000, now 5000 and 1500 ms paused, the answer is 2500; a pause longer than the whole span
// gives 0 instead of a huge number.
uint32_t CBufferManager::ElapsedMs(uint32_t ulNow) const
{
    if (flags & kWaitingForFirstPacket)
        return 0;
    uint32_t ulSinceFirst = ulNow - firstPacketTick;
    return ulSinceFirst > pausedTime ? ulSinceFirst - pausedTime : 0;
}

// Once the delay is reached the full elapsed time counts, not just the part beyond it: with a
// delay of 2000, 1999 gives 0 and 2000 gives 2000.
uint32_t CBufferManager::ElapsedForStream(const STREAM_INFO* pInfo, uint32_t ulElapsed) const
{
    if (!(pInfo->bufferingState.flags & QZBufferingState::kWaitingForFirstPacket))
        return ulElapsed;
    // A stream still waiting for its first packet counts no time until the proofing delay.
    return ulElapsed >= wallclockProofingDelay ? ulElapsed : 0;
}

QZRESULT CBufferManager::Init()
{
    bool bLive = source && source->IsLive();
    if (source && source->IsPalomir())
        flags |= kPalomir;
    else
        flags &= ~kPalomir;
    // Comes after the source's own setting, so a live source ends up with neither flag whatever it
    // answered above.
    if (bLive)
        flags &= ~(kPalomir | kBufferedPlay);
    uint32_t ulAhead = IsBufferAhead() && source ? source->GetPalomirTime() : 0;
    ForEachRecord([&](STREAM_INFO* pInfo) { pInfo->bufferingState.Init(ulAhead); });
    flags |= kInitialized;
    // DoSeek could only note the time while kInitialized was unset; now that the states are ready,
    // the seek is run in full, including its Reset.
    if (flags & kSeekPending)
        DoSeek(seekTime, false);
    return QZR_OK;
}

QZRESULT CBufferManager::SetMinimumPreroll(bool bIsPalomir, uint32_t ulMinPreroll, bool bUpdateStartTimes)
{
    minPreroll = ulMinPreroll;
    if (bIsPalomir)
        flags |= kPalomir;
    else
        flags &= ~kPalomir;
    // A live source overrides the caller's bIsPalomir. This has to precede UpdateMinimumPreroll,
    // which picks the amount to buffer ahead from these flags.
    if (source && source->IsLive())
        flags &= ~(kPalomir | kBufferedPlay);
    UpdateMinimumPreroll(bUpdateStartTimes);
    return QZR_OK;
}

void CBufferManager::UpdateMinimumPreroll(bool bUpdateStartTimes)
{
    uint32_t ulAhead = 0;
    if (IsBufferAhead() && source) {
        ulAhead = source->GetPalomirTime();
    } else {
        // The capped value is stored back, so repeated rebuffers cannot pile up beyond the limit:
        // with a limit of 5000, 4000 plus a further 3000 becomes 5000, and the next addition
        // starts from there.
        extraPreroll = std::min(extraPreroll, maxAdditionalBuffering);
        ulAhead = extraPreroll;
    }
    const bool bRebuffering = bufferingReason == kReasonRebuffer;
    ForEachRecord([&](STREAM_INFO* pInfo) {
        pInfo->bufferingState.SetMinimumPreroll(minPreroll, ulAhead, bRebuffering);
        if (bUpdateStartTimes)
            pInfo->UpdateStartTimes();
    });
    // The targets are now current, so a recomputation put off until the next Reset is no longer
    // due.
    flags &= ~kRecomputeAtReset;
}

void CBufferManager::EnterBufferedPlay()
{
    if (IsBufferAhead())
        return;
    flags |= kBufferedPlay;
    uint32_t ulMs = 0;
    uint32_t ulBytes = 0;
    GetRemainToBuffer(ulMs, ulBytes);
    // While some stream still has to buffer, the new target applies at once. When nothing remains,
    // it waits for the next Reset, so streams that have finished are not given a new target in the
    // middle of play.
    if (ulMs || ulBytes)
        UpdateMinimumPreroll(false);
    else
        flags |= kRecomputeAtReset;
}

void CBufferManager::LeaveBufferedPlay()
{
    if (flags & kBufferedPlay) {
        flags &= ~kBufferedPlay;
        flags |= kRecomputeAtReset;
    }
}

QZRESULT CBufferManager::UpdateCounters(IQZPacket* pPacket, uint32_t ulTimeOffset)
{
    const uint32_t ulNow = GetTickCount();
    if (!pPacket)
        return QZR_INVALID_PARAMETER;
    // A lost packet without this flag is accepted but leaves clock, counters and waiting flags
    // untouched.
    if (pPacket->IsLost() && !(pPacket->GetASMFlags() & kLostPacketCounts))
        return QZR_OK;
    void* pFound = nullptr;
    if (!streamTable || !streamTable->Lookup(pPacket->GetStreamNumber(), pFound) || !pFound)
        return QZR_INVALID_PARAMETER;
    auto* pInfo = static_cast<STREAM_INFO*>(pFound);
    QZBufferingState& state = pInfo->bufferingState;

    uint32_t ulSize = 0;
    if (IQZBuffer* pBuffer = pPacket->GetBuffer()) {
        // The buffer is needed for its size alone, and the reference from GetBuffer is given back
        // at once.
        ulSize = pBuffer->GetSize();
        pBuffer->Release();
    }
    const uint32_t t = pPacket->GetTime() + ulTimeOffset;
    const bool bLive = source && source->IsLive();

    bool bFirstOfSource = false;
    // The first packet since a Reset or ReBuffer starts the source's clock. For a live source the
    // states are also reset to begin at this packet's time, since its timeline need not start at a
    // time known beforehand.
    if (flags & kWaitingForFirstPacket) {
        flags &= ~kWaitingForFirstPacket;
        firstPacketTick = ulNow;
        firstPacketTime = t;
        if (bLive)
            ForEachRecord([&](STREAM_INFO* p) { p->bufferingState.Reset(bufferingReason == kReasonSeek, t); });
        bFirstOfSource = true;
    }

    if (state.flags & QZBufferingState::kWaitingForFirstPacket) {
        // The time at which the stream is expected to begin: the first packet's time when live or
        // rebuffering, the seek target after a seek, otherwise the clip start.
        uint32_t ulBase = 0;
        if (bLive || bufferingReason == kReasonRebuffer)
            ulBase = firstPacketTime;
        else if (flags & kSeekPending)
            ulBase = seekTime;
        else
            ulBase = source ? source->GetClipStartTime() : 0;
        // Arrival time since the first packet minus media time since the base. A packet 300 ms
        // after the first one, stamped 1200 with base 1000, gives 300 - 200 = 100. The result is
        // signed because media time can run ahead of the clock.
        const int32_t lDelay = static_cast<int32_t>(ulNow + ulBase - t - firstPacketTick);
        state.wallclockDelay = lDelay;
        BUFFMGR_LOG4(kCategoryCore, "CBufferManager[%p] Wallclock delay for stream %lu set to %ld",
                     static_cast<void*>(this), static_cast<unsigned long>(pInfo->streamNumber),
                     static_cast<long>(lDelay));
        // The other streams take this delay as a first estimate; one that is still waiting
        // replaces it when its own first packet arrives.
        if (bFirstOfSource) {
            ForEachRecord([&](STREAM_INFO* p) {
                if (p == pInfo)
                    return;
                p->bufferingState.wallclockDelay = lDelay;
                BUFFMGR_LOG4(kCategoryCore, "CBufferManager[%p] Wallclock delay for stream %u set to %ld",
                             static_cast<void*>(this), static_cast<unsigned>(p->streamNumber),
                             static_cast<long>(lDelay));
            });
        }
    }

    const bool bAhead = IsBufferAhead();
    const uint32_t ulElapsed = ElapsedMs(ulNow);

    // Checked before OnPacket, so a stream whose first packet is this very one still counts as
    // waiting here. The buffered span is then left alone until a later packet finds no stream
    // waiting.
    bool bSomeStreamWaiting = false;
    if (flags & kStreamsWaitingAfterReset) {
        ForEachRecord([&](STREAM_INFO* p) {
            if (p->bufferingState.flags & QZBufferingState::kWaitingForFirstPacket)
                bSomeStreamWaiting = true;
        });
    }

    state.OnPacket(t, ulSize, ElapsedForStream(pInfo, ulElapsed), bLive, bAhead);

    const int64_t llTime = state.CreateINT64Timestamp(t);
    int64_t llLow = 0;
    int64_t llHigh = 0;
    // Forward play, which includes velocity 0, pairs this stream's lowest time with the highest of
    // the whole source; backward play mirrors that.
    if (velocity >= 0) {
        highestTime = std::max(highestTime, llTime);
        llLow = state.lowestTime;
        llHigh = highestTime;
    } else {
        lowestTime = std::min(lowestTime, llTime);
        llLow = lowestTime;
        llHigh = state.highestTime;
    }

    if (bSomeStreamWaiting)
        return QZR_OK;
    // From here on GetStatus may advance the elapsed time as well.
    flags &= ~kStreamsWaitingAfterReset;
    ForEachRecord([&](STREAM_INFO* p) {
        p->bufferingState.UpdateBufferingInMs(llLow, llHigh, bAhead, p->IsTimeStampDelivery(),
                                              ElapsedForStream(p, ulElapsed));
    });
    return QZR_OK;
}

void CBufferManager::UpdateElapsedTimeAllStreams()
{
    const uint32_t ulElapsed = ElapsedMs(GetTickCount());
    ForEachRecord([&](STREAM_INFO* p) { p->bufferingState.UpdateElapsedTime(ElapsedForStream(p, ulElapsed)); });
}

// Polling has an effect: it refreshes the elapsed time and, once buffering is done, clears the
// buffering reason. pStatusDesc is null on return.
QZRESULT CBufferManager::GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone)
{
    unStatusCode = 4;
    pStatusDesc = nullptr;
    unPercentDone = 0;
    if (!(flags & kStreamsWaitingAfterReset))
        UpdateElapsedTimeAllStreams();
    uint32_t ulSum = 0;
    uint32_t ulCount = 0;
    ForEachRecord([&](STREAM_INFO* p) {
        ulSum += p->bufferingState.GetPercentDone();
        ++ulCount;
    });
    // A source without stream records has nothing to buffer.
    uint32_t ulPercent = ulCount ? ulSum / ulCount : 100;
    // The division rounds down, so percentages of 100, 100 and 99 average to 99 and the source
    // still counts as buffering.
    if (ulPercent < 100) {
        unStatusCode = 2;
        unPercentDone = static_cast<uint16_t>(ulPercent);
    } else {
        unPercentDone = 100;
        // With the reason cleared, a later pause is again counted by DoResume, which leaves pauses
        // out during a seek.
        bufferingReason = kReasonNone;
    }
    return QZR_OK;
}

void CBufferManager::GetRemainToBuffer(uint32_t& ulRemainMs, uint32_t& ulRemainBytes)
{
    ulRemainMs = 0;
    ulRemainBytes = 0;
    ForEachRecord([&](STREAM_INFO* p) {
        uint32_t ulMs = 0;
        uint32_t ulBytes = 0;
        p->bufferingState.GetRemainToBuffer(ulMs, ulBytes);
        // Streams fill side by side, so the time is the longest one while the bytes add up: 500 ms
        // with 1000 bytes and 800 ms with 2000 bytes give 800 and 3000.
        ulRemainMs = std::max(ulRemainMs, ulMs);
        ulRemainBytes += ulBytes;
    });
}

void CBufferManager::FetchTransportStats(STREAM_INFO* pInfo, IQZSourceBufferingStats3* pStats)
{
    uint32_t ulLow = 0;
    uint32_t ulHigh = 0;
    uint32_t ulBytes = 0;
    bool bDone = false;
    // Without the interface or on a failed call the state is still updated, with zeros, so no
    // figures from an earlier call linger.
    if (pStats && QZ_FAILED(pStats->GetCurrentBuffering(pInfo->streamNumber, ulLow, ulHigh, ulBytes, bDone))) {
        ulLow = ulHigh = ulBytes = 0;
        bDone = false;
    }
    pInfo->bufferingState.UpdateTransportStats(ulLow, ulHigh, ulBytes, bDone);
}

// The first pass finds the time span covered by all streams that hold bytes, the second measures
// each stream against it. When no stream holds bytes the call succeeds with bValid false and every
// amount 0.
QZRESULT CBufferManager::GetExcessBufferInfo(uint32_t& ulMissingMs, uint32_t& ulMissingBytes, uint32_t& ulExcessMs,
                                             uint32_t& ulExcessBytes, bool& bValid, uint32_t& ulMaxStreamExcessMs,
                                             uint32_t& ulTotalStreamExcessBytes)
{
    ulMissingMs = ulMissingBytes = ulExcessMs = ulExcessBytes = 0;
    ulMaxStreamExcessMs = ulTotalStreamExcessBytes = 0;
    bValid = false;

    IQZSourceBufferingStats3* pStats = source ? BufferingStatsOf(source) : nullptr;
    bool bAnyBytes = false;
    uint32_t ulLow = 0;
    uint32_t ulHigh = 0;
    ForEachRecord([&](STREAM_INFO* p) {
        FetchTransportStats(p, pStats);
        const QZBufferingState& state = p->bufferingState;
        if (!state.transportBytes)
            return;
        if (!bAnyBytes) {
            ulLow = state.transportLowTime;
            ulHigh = state.transportHighTime;
            bAnyBytes = true;
            return;
        }
        // The signed difference keeps the order right across the 32-bit wrap: 0xFFFFFFF0 minus
        // 0x10 is -32, so it counts as the earlier time.
        if (static_cast<int32_t>(state.transportLowTime - ulLow) < 0)
            ulLow = state.transportLowTime;
        if (static_cast<int32_t>(state.transportHighTime - ulHigh) > 0)
            ulHigh = state.transportHighTime;
    });
    if (pStats)
        pStats->Release();
    if (!bAnyBytes)
        return QZR_OK;

    ForEachRecord([&](STREAM_INFO* p) {
        uint32_t ulStreamMs = 0;
        uint32_t ulStreamBytes = 0;
        p->bufferingState.GetExcessBufferInfo(ulLow, ulHigh, ulMissingMs, ulMissingBytes, ulExcessMs, ulExcessBytes,
                                              ulStreamMs, ulStreamBytes);
        ulTotalStreamExcessBytes += ulStreamBytes;
        ulMaxStreamExcessMs = std::max(ulMaxStreamExcessMs, ulStreamMs);
    });
    bValid = true;
    // Missing and excess time are set against each other, so at most one remains: 3000 excess and
    // 1000 missing leave 2000 excess. Bytes are not netted; any missing bytes simply cancel the
    // excess.
    if (ulExcessMs > ulMissingMs) {
        ulExcessMs -= ulMissingMs;
        ulMissingMs = 0;
    } else {
        ulMissingMs -= ulExcessMs;
        ulExcessMs = 0;
    }
    if (ulMissingBytes)
        ulExcessBytes = 0;
    return QZR_OK;
}

QZRESULT CBufferManager::DoSeek(uint32_t ulSeekTime, bool bKeepDone)
{
    // Set before Reset, which takes the reason as its sign to treat the streams as seeking and
    // flush their queued events.
    bufferingReason = kReasonSeek;
    flags |= kSeekPending;
    ForEachRecord([](STREAM_INFO* p) { p->bufferingState.flags |= QZBufferingState::kAfterSeek; });
    seekTime = ulSeekTime;
    if (flags & kInitialized)
        Reset(ulSeekTime, bKeepDone);
    return QZR_OK;
}

QZRESULT CBufferManager::Reset(uint32_t ulSeekTime, bool bKeepDone)
{
    // Targets put off by entering or leaving buffered play are applied first, before the states
    // are reset.
    if (flags & kRecomputeAtReset)
        UpdateMinimumPreroll(false);
    firstPacketTick = 0;
    firstPacketTime = 0;
    const bool bSeeking = bufferingReason == kReasonSeek;
    ForEachRecord([&](STREAM_INFO* p) {
        // With bKeepDone, streams that have already ended or have a packet on request keep those
        // marks.
        if (!bKeepDone)
            p->flags &= static_cast<uint8_t>(~(STREAM_INFO::kNoMorePackets | STREAM_INFO::kPacketRequested));
        p->flags &= static_cast<uint8_t>(~STREAM_INFO::kSourceMark2);
        p->bufferingState.Reset(bSeeking, ulSeekTime);
        if (!bSeeking)
            return;
        // Events queued before the seek go to their renderers at once.
        while (!p->IsEmpty()) {
            // Taking the event off the queue passes its ownership on: to the source, or to the
            // delete when there is none.
            auto* pEvent = static_cast<CQZEvent*>(p->RemoveHead());
            pEvent->isPreSeek = 1;
            if (source)
                source->EventReady(pEvent);
            else
                delete pEvent;
        }
    });
    // Opposite extremes, so the first packet's time replaces whichever bound the direction of play
    // uses.
    highestTime = 0;
    lowestTime = 0xFFFFFFFF;
    pausedTime = 0;
    flags |= kWaitingForFirstPacket | kStreamsWaitingAfterReset;
    return QZR_OK;
}

QZRESULT CBufferManager::AddSeekGap(uint32_t ulGap)
{
    seekTime += ulGap;
    ForEachRecord([&](STREAM_INFO* p) {
        p->bufferingState.AdjustSeekTime(seekTime);
        // A stream past its first packet had its delay computed from the old seek time, so it
        // grows by the gap. One still waiting will use the new seekTime by itself.
        if (!(p->bufferingState.flags & QZBufferingState::kWaitingForFirstPacket))
            p->bufferingState.wallclockDelay += static_cast<int32_t>(ulGap);
    });
    return QZR_OK;
}

void CBufferManager::DoPause()
{
    flags |= kPaused;
    pauseTick = GetTickCount();
}

QZRESULT CBufferManager::DoResume()
{
    // Paused time counts only while the clock runs; during a seek or before the first packet there
    // is no running span to take it from.
    if ((flags & kPaused) && bufferingReason != kReasonSeek && !(flags & kWaitingForFirstPacket))
        pausedTime += GetTickCount() - pauseTick;
    flags &= ~kPaused;
    if (!(flags & kResumedOnce)) {
        flags |= kResumedOnce;
        UpdateMinimumPreroll(false);
    }
    return QZR_OK;
}

void CBufferManager::OnResumed()
{
    IQZSourceBufferingStats3* pStats = source ? BufferingStatsOf(source) : nullptr;
    ForEachRecord([&](STREAM_INFO* p) {
        // The transport figures are refreshed first, so each state resumes with current numbers.
        FetchTransportStats(p, pStats);
        p->bufferingState.OnResumed();
    });
    if (pStats)
        pStats->Release();
}

QZRESULT CBufferManager::ReBuffer(uint32_t ulExtraPreroll)
{
    // Has to precede UpdateMinimumPreroll, which passes it to the streams as bRebuffering. Unlike
    // a seek there is no Reset: queued events and stream marks stay.
    bufferingReason = kReasonRebuffer;
    extraPreroll += ulExtraPreroll;
    if (source && source->IsLive())
        flags &= ~(kPalomir | kBufferedPlay);
    // Elapsed time reads 0 until the next counted packet restarts the clock.
    flags |= kWaitingForFirstPacket;
    UpdateMinimumPreroll(false);
    return QZR_OK;
}

void CBufferManager::Stop()
{
    ForEachRecord([](STREAM_INFO* p) { p->bufferingState.Stop(); });
}

void CBufferManager::SetVelocity(int32_t lVelocity)
{
    // UpdateCounters reads the sign to choose the direction of the span, so the manager keeps a
    // copy beside those in the states.
    velocity = lVelocity;
    ForEachRecord([&](STREAM_INFO* p) { p->bufferingState.SetVelocity(lVelocity); });
}

void CBufferManager::SetKeyFrameMode(bool bKeyFrameMode)
{
    keyFrameMode = bKeyFrameMode;
    ForEachRecord([&](STREAM_INFO* p) { p->bufferingState.SetKeyFrameMode(bKeyFrameMode); });
}
