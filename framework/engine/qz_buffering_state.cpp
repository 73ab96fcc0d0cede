/*
 * Keeps a target in ms and one in bytes for a stream and tracks what is still missing from both.
 * The header and the optional property interface supply sizes and rates,
 * setupMinPrerollAndBuffering() turns them into targets, and startBuffering() copies those into
 * the remaining values. Packets and elapsed time then lower the remaining values through
 * RemainingCandidate(), and the getters report them as amounts or a percent. The flags word ties
 * the steps together: it selects the start or after-seek settings and decides whether ms and bytes
 * finish together. Init() or SetMinimumPreroll() must follow a new header, since OnStreamHeader()
 * does not recompute the targets.
 */
#include "framework/engine/qz_buffering_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/engine/source_log.h"

namespace {

constexpr uint32_t kBufferingLogCategory = 0x434F5245; // "CORE"
constexpr uint32_t kPhaseBits = 0x7E;          // bits 1-6
constexpr uint32_t kSavedBits = kPhaseBits << QZBufferingState::kSavedCopyShift;

uint32_t Saturate32(double value)
{
    // The clamp comes before the cast because converting a double outside the range of uint32_t is
    // undefined behaviour.
    return value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

uint32_t Saturate32(uint64_t value)
{
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// ms of data at a rate in bit/s, as bytes.
uint32_t BytesFor(uint32_t ulMs, uint32_t ulBitsPerSecond)
{
    // Worked in double since ms times bit/s soon exceeds 32 bits: 3000 ms at 64000 bit/s is
    // 192000000 / 8000 = 24000 bytes. The 8000 combines 8 bits per byte with 1000 ms per second.
    return Saturate32(static_cast<double>(ulMs) * ulBitsPerSecond / 8000.0);
}

unsigned long UL(uint32_t value)
{
    return value;
}

} // namespace

QZBufferingState::QZBufferingState() = default;

QZBufferingState::~QZBufferingState()
{
    if (bandwidthInfo)
        bandwidthInfo->Release();
    if (mimeType)
        mimeType->Release();
}

const char* QZBufferingState::MimeText() const
{
    return mimeType && mimeType->GetBuffer() ? reinterpret_cast<const char*>(mimeType->GetBuffer()) : "(null)";
}

bool QZBufferingState::IsTimeBased() const
{
    // Being time-based depends on more than the header: it is suspended at a velocity other than
    // 100 and while the stream's last packet was a buffer-ahead one. Callers therefore ask again
    // each time instead of keeping the answer.
    if ((flags & kBufferAheadPacket) || velocity != 100)
        return false;
    return (flags & ((flags & kAfterSeek) ? kTimeBasedAfterSeek : kTimeBasedAtStart)) != 0;
}

bool QZBufferingState::IsPreDataNeeded() const
{
    return (flags & ((flags & kAfterSeek) ? kPreDataAfterSeek : kPreDataAtStart)) != 0;
}

bool QZBufferingState::IsPrerollNeeded() const
{
    return (flags & ((flags & kAfterSeek) ? kPrerollAfterSeek : kPrerollAtStart)) != 0;
}

int64_t QZBufferingState::CreateINT64Timestamp(uint32_t ulTime) const
{
    // Each counted wrap adds 0xFFFFFFFF, so with wrapCount 1 the time 0x10 becomes 0x10000000F.
    // The result depends on the current wrapCount, so OnPacket() has to update that first.
    return static_cast<int64_t>(wrapCount) * 0xFFFFFFFFll + ulTime;
}

void QZBufferingState::OnStreamHeader(uint32_t ulStreamNumber, uint32_t ulPreroll, uint32_t ulPreData,
                                      bool bPreDataAtStart, bool bPreDataAfterSeek, bool bPrerollAtStart,
                                      bool bPrerollAfterSeek, uint32_t ulAvgBitRate, uint32_t ulMaxBitRate,
                                      IQZBuffer* pMimeType)
{
    // The new buffer is referenced before the old one is released, so passing the buffer already
    // held cannot destroy it in between. A null buffer simply drops the old type.
    if (pMimeType)
        pMimeType->AddRef();
    if (mimeType)
        mimeType->Release();
    mimeType = pMimeType;
    QZBUFSTATE_LOG4(kBufferingLogCategory,
                    "QZBufferingState[%s-%p]::OnStreamHeader()\n\t\tStreamNum=%lu PreRoll=%lu PreData=%lu PDStart=%d "
                    "PDSeek=%d PRStart=%d PRSeek=%d AvgBitRate=%lu MaxBitRate=%lu mimeType=%s",
                    MimeText(), static_cast<void*>(this), UL(ulStreamNumber), UL(ulPreroll), UL(ulPreData),
                    static_cast<int>(bPreDataAtStart), static_cast<int>(bPreDataAfterSeek),
                    static_cast<int>(bPrerollAtStart), static_cast<int>(bPrerollAfterSeek), UL(ulAvgBitRate),
                    UL(ulMaxBitRate), MimeText());

    streamNumber = ulStreamNumber;
    preroll = ulPreroll;
    preData = ulPreData;
    // The settings of an earlier header are cleared first, because the lines below only add bits.
    // kAfterSeek and the packet flags survive a new header.
    flags &= ~(kPreDataAtStart | kPrerollAtStart | kPreDataAfterSeek | kPrerollAfterSeek | kAudioStream);
    if (bPreDataAtStart)
        flags |= kPreDataAtStart;
    if (bPrerollAtStart)
        flags |= kPrerollAtStart;
    if (bPreDataAfterSeek)
        flags |= kPreDataAfterSeek;
    if (bPrerollAfterSeek)
        flags |= kPrerollAfterSeek;
    avgBandwidth = ulAvgBitRate;
    maxBandwidth = std::max(ulAvgBitRate, ulMaxBitRate);
    flags |= kTimeBasedAtStart | kTimeBasedAfterSeek;
    // A maximum rate of 0 also lands here, as it is not above the average. The start and
    // after-seek phases are judged separately, so one can be time-based while the other is not.
    if (ulMaxBitRate <= ulAvgBitRate) {
        // A constant-rate stream that asks for pre-data only buffers by bytes.
        if (bPreDataAtStart && !bPrerollAtStart)
            flags &= ~kTimeBasedAtStart;
        if (bPreDataAfterSeek && !bPrerollAfterSeek)
            flags &= ~kTimeBasedAfterSeek;
    }
    // The size check keeps memcmp from reading past a shorter buffer; the text need not be
    // null-terminated for this test.
    if (mimeType && mimeType->GetBuffer() && mimeType->GetSize() >= 5 &&
        std::memcmp(mimeType->GetBuffer(), "audio", 5) == 0)
        flags |= kAudioStream;
}

void QZBufferingState::OnStream(IUnknown* pStream)
{
    QZBUFSTATE_LOG4(kBufferingLogCategory, "QZBufferingState[%s-%p]::OnStream(pStream=0x%08x)", MimeText(),
                    static_cast<void*>(this), static_cast<unsigned>(reinterpret_cast<uintptr_t>(pStream)));
    // The old interface goes first, so a stream that is null or does not answer leaves
    // bandwidthInfo null and the header's values stay in use. The reference QueryInterface hands
    // out is kept until the next call or the destructor.
    if (bandwidthInfo) {
        bandwidthInfo->Release();
        bandwidthInfo = nullptr;
    }
    if (!pStream)
        return;
    void* pProps = nullptr;
    if (QZ_SUCCEEDED(pStream->QueryInterface(IID_IQZASMProps, &pProps)))
        bandwidthInfo = static_cast<IQZASMProps*>(pProps);
}

uint32_t QZBufferingState::AvgBandwidth()
{
    if (bandwidthInfo) {
        uint32_t ulBandwidth = 0;
        bandwidthInfo->GetBandwidth(ulBandwidth);
        // An answer of 0 keeps the last known rate. The maximum only rises here, so it is never
        // left below an average that was just taken over.
        if (ulBandwidth) {
            avgBandwidth = ulBandwidth;
            maxBandwidth = std::max(maxBandwidth, ulBandwidth);
        }
    }
    return avgBandwidth;
}

// Builds the targets in three steps: start from preroll and preData, bring ms and bytes into line
// at the maximum rate, then add the time the arguments ask for at the average rate. The remaining
// values are not touched, so callers follow up with startBuffering() or the calc methods.
void QZBufferingState::setupMinPrerollAndBuffering(uint32_t ulMinPrerollMs, uint32_t ulMinBufferingMs)
{
    if (bandwidthInfo) {
        uint32_t ulPreData = 0;
        bandwidthInfo->GetPreData(ulPreData);
        if (ulPreData)
            preData = ulPreData;
    }
    minPrerollBytes = minBufferingBytes = preData;
    minPrerollMs = minBufferingMs = preroll;
    // With neither preroll nor pre-data the targets stay zero, whatever minimum or buffer-ahead
    // time the arguments carry.
    if (minPrerollBytes == 0 && minPrerollMs == 0)
        return;

    AvgBandwidth();
    uint32_t ulRate = AvgBandwidth();
    maxBandwidth = std::max(maxBandwidth, avgBandwidth);
    // Without a rate, time cannot be converted to bytes. The ms targets take the arguments as they
    // are and the byte targets stay at preData.
    if (ulRate == 0 || maxBandwidth == 0) {
        minPrerollMs = ulMinPrerollMs;
        minBufferingMs = ulMinBufferingMs;
        return;
    }

    // The larger demand wins. At 64000 bit/s, a 3000 ms preroll needs 24000 bytes, which replaces
    // a preData of 1000; a preData of 48000 is larger and lifts the ms targets to 48000 * 8000 /
    // 64000 = 6000 instead.
    uint32_t ulBytesAtMax = BytesFor(minPrerollMs, maxBandwidth);
    if (minPrerollBytes < ulBytesAtMax) {
        minPrerollBytes = minBufferingBytes = ulBytesAtMax;
    } else {
        double msForBytes = static_cast<double>(minPrerollBytes) * 8000.0 / maxBandwidth;
        // Capped at 0x7FFFFFFF before the cast, since a large preData at a low rate gives more ms
        // than the integer can hold.
        uint32_t ulMsForBytes = msForBytes >= 2147483647.0 ? 0x7FFFFFFFu : static_cast<uint32_t>(msForBytes);
        if (minPrerollMs < ulMsForBytes)
            minPrerollMs = minBufferingMs = ulMsForBytes;
    }

    uint32_t ulExtraPreroll = 0;
    uint32_t ulExtraBuffering = 0;
    if (minPrerollMs < ulMinPrerollMs) {
        ulExtraPreroll = ulMinPrerollMs - minPrerollMs;
        ulExtraBuffering = ulMinPrerollMs - minBufferingMs;
        minPrerollMs = minBufferingMs = ulMinPrerollMs;
    }
    if (minBufferingMs < ulMinBufferingMs) {
        ulExtraBuffering = ulMinBufferingMs - minBufferingMs;
        minBufferingMs = ulMinBufferingMs;
    }
    // The added time is priced at the average rate, not the maximum. With 1000 ms and 1000 bytes
    // at 8000 bit/s, a buffering minimum of 11000 ms adds 10000 ms and so 10000 bytes, giving
    // 11000. The sum is made in 64 bits so that it saturates instead of wrapping.
    minPrerollBytes = Saturate32(static_cast<uint64_t>(minPrerollBytes) + BytesFor(ulExtraPreroll, ulRate));
    minBufferingBytes = Saturate32(static_cast<uint64_t>(minBufferingBytes) + BytesFor(ulExtraBuffering, ulRate));
}

// Opens a new buffering phase from the current targets: everything is missing again and the
// buffered counts restart at zero. It must run after the targets are set.
void QZBufferingState::startBuffering(bool bIsRebuffering)
{
    if (minBufferingMs == 0 && remainingMs != 0 && IsTimeBased()) {
        remainingMs = 0;
        remainingBytes = minBufferingBytes;
    } else {
        remainingMs = minBufferingMs;
        // This reads the remainingBytes of the previous phase, so it has to come before the
        // assignment below. A time-based stream whose byte target has become zero gets nothing
        // left to wait for in ms either.
        if (minBufferingBytes == 0 && remainingBytes != 0 && IsTimeBased())
            remainingMs = 0;
        remainingBytes = minBufferingBytes;
    }
    bufferedMs = 0;
    bufferedBytes = 0;
    // A stream already waiting keeps its start time. Otherwise the edge that play moves away from
    // is pinned to the last packet, and OnPacket() sets the opposite edge when the next one comes.
    if (bIsRebuffering && !(flags & kWaitingForFirstPacket)) {
        // The rebuffer phase starts at the last packet.
        flags |= kWaitingForFirstPacket;
        if (velocity >= 0)
            lowestTime = CreateINT64Timestamp(lastTime);
        else
            highestTime = CreateINT64Timestamp(lastTime);
    }
}

void QZBufferingState::Init(uint32_t ulBufferAheadMs)
{
    QZBUFSTATE_LOG4(kBufferingLogCategory, "QZBufferingState[%s-%p]::Init(ulPalomirTime=%lu)", MimeText(),
                    static_cast<void*>(this), UL(ulBufferAheadMs));
    setupMinPrerollAndBuffering(preroll, preroll + ulBufferAheadMs);
    startBuffering(false);
}

void QZBufferingState::SetMinimumPreroll(uint32_t ulSourcePreroll, uint32_t ulBufferAheadMs, bool bIsRebuffering)
{
    QZBUFSTATE_LOG4(kBufferingLogCategory,
                    "QZBufferingState[%s-%p]::SetMinimumPreroll(ulSourcePreroll=%lu,ulPalomirTime=%lu,"
                    "bIsRebuffering=%lu)",
                    MimeText(), static_cast<void*>(this), UL(ulSourcePreroll), UL(ulBufferAheadMs),
                    static_cast<unsigned long>(bIsRebuffering));
    // The source may raise a stream's preroll but not lower it. The buffer-ahead time goes on top
    // of the larger value and so affects only the buffering target.
    uint32_t ulPreroll = std::max(preroll, ulSourcePreroll);
    setupMinPrerollAndBuffering(ulPreroll, ulPreroll + ulBufferAheadMs);
    startBuffering(bIsRebuffering);
}

void QZBufferingState::UpdatePreroll(uint32_t ulPreroll)
{
    QZBUFSTATE_LOG4(kBufferingLogCategory, "QZBufferingState[%s-%p]::UpdatePreroll(ulPreroll=%lu)", MimeText(),
                    static_cast<void*>(this), UL(ulPreroll));
    uint32_t ulOldPreroll = preroll;
    // Both minimums keep their distance from the old preroll: with a preroll of 1000 and a minimum
    // of 5000, a new preroll of 2000 asks for 6000. They are computed before preroll is
    // overwritten below.
    uint32_t ulMinPreroll = ulPreroll + minPrerollMs - ulOldPreroll;
    uint32_t ulMinBuffering = ulPreroll + minBufferingMs - ulOldPreroll;
    preroll = ulPreroll;
    setupMinPrerollAndBuffering(ulMinPreroll, ulMinBuffering);
    // A rate argument of 0 selects the plain target-minus-buffered rule, so data already received
    // still counts against the new targets.
    calcRemainingToBufferInMs(0);
    calcRemainingToBuffer(0);
}

namespace {

// The remaining rule shared by bytes and ms. Answers true when the remaining value is set
// (final); else ulDone is the candidate of step 4.
bool RemainingCandidate(uint32_t ulTarget, uint32_t ulPreTarget, uint32_t ulHave, uint32_t ulRate,
                        int32_t lVelocity, uint32_t& ulRemaining, uint32_t& ulCandidate)
{
    if (ulRate == 0) {
        ulCandidate = ulHave >= ulTarget ? 0 : ulTarget - ulHave;
        return false;
    }
    if (ulHave < ulPreTarget) {
        // Below the preroll target the remaining value must not reach 0, as that would read as
        // finished. It is held at 1 even when the buffering target is already met.
        ulRemaining = ulHave >= ulTarget ? 1 : ulTarget - ulHave;
        return true;
    }
    // Above the preroll target, fast arrival shortens the wait. With a target of 11000, a preroll
    // target of 1000, 6000 in, a rate value of 100 and velocity 100, k is 100 - 60 = 40, o is 5000
    // / 40 = 125 and 10875 remain. Once ulHave / ulRate reaches the absolute velocity, k is no
    // longer positive and nothing remains.
    double k = std::abs(static_cast<double>(lVelocity)) - static_cast<double>(ulHave) / ulRate;
    if (k > 0) {
        double o = static_cast<double>(ulHave - ulPreTarget) / k;
        ulCandidate = o >= ulTarget ? 0 : ulTarget - static_cast<uint32_t>(o);
    } else {
        ulCandidate = 0;
    }
    return false;
}

} // namespace

void QZBufferingState::calcRemainingToBuffer(uint32_t ulExpectedBytes)
{
    uint32_t ulCandidate = 0;
    if (RemainingCandidate(minBufferingBytes, minPrerollBytes, bufferedBytes, ulExpectedBytes, velocity,
                           remainingBytes, ulCandidate))
        return;
    // For a time-based stream, whichever measure finishes first ends the other as well. Otherwise
    // bytes and ms run down independently. calcRemainingToBufferInMs() mirrors this.
    if (ulCandidate == 0 && remainingBytes != 0 && IsTimeBased())
        remainingMs = remainingBytes = 0;
    else
        remainingBytes = ulCandidate;
}

void QZBufferingState::calcRemainingToBufferInMs(uint32_t ulElapsedMs)
{
    uint32_t ulCandidate = 0;
    if (RemainingCandidate(minBufferingMs, minPrerollMs, bufferedMs, ulElapsedMs, velocity, remainingMs,
                           ulCandidate))
        return;
    if (ulCandidate == 0 && remainingMs != 0 && IsTimeBased())
        remainingMs = remainingBytes = 0;
    else
        remainingMs = ulCandidate;
}

void QZBufferingState::OnPacket(uint32_t ulTime, uint32_t ulSize, uint32_t ulElapsedMs, bool /*bIsLive*/,
                                bool bBufferAhead)
{
    // A step back of at least 0x30000000 counts as a wrap and a smaller one as reordering. From
    // 0xF0000000 to 0x10 is a step of 0xEFFFFFF0, hence a wrap. The count must rise before the
    // time is widened below.
    if (ulTime < lastTime && lastTime - ulTime >= 0x30000000u)
        ++wrapCount;
    lastTime = ulTime;
    // Stored before the calculations because IsTimeBased() reads it, also in later calls, until a
    // packet without buffer-ahead arrives.
    if (bBufferAhead)
        flags |= kBufferAheadPacket;
    else
        flags &= ~kBufferAheadPacket;
    int64_t t = CreateINT64Timestamp(ulTime);
    bool bForward = velocity >= 0;

    // The first packet of a phase replaces the leading edge left from earlier data. The other edge
    // holds the phase's starting point and stays as it is.
    if (flags & kWaitingForFirstPacket) {
        if (bForward)
            highestTime = t;
        else
            lowestTime = t;
        flags &= ~kWaitingForFirstPacket;
    }
    if (bForward) {
        highestTime = std::max(highestTime, t);
        // Packets from before the starting point add no bytes. In reverse play the same test runs
        // against highestTime.
        if (t >= lowestTime)
            bufferedBytes += ulSize;
    } else {
        lowestTime = std::min(lowestTime, t);
        if (t <= highestTime)
            bufferedBytes += ulSize;
    }

    if (!bBufferAhead) {
        // A remaining count that has reached 0 stays there for later packets; a finished phase
        // does not reopen until the targets or the phase are set again.
        if (remainingBytes)
            calcRemainingToBuffer(0);
        return;
    }
    AvgBandwidth();
    if (remainingBytes == 0)
        return;
    // avgBandwidth / 8 is one second of data in bytes. With less than that in, the rate rule is
    // not used and plain subtraction applies.
    if (bufferedBytes < avgBandwidth / 8) {
        calcRemainingToBuffer(0);
    } else if (ulElapsedMs) {
        // At least 1, because 0 would make RemainingCandidate() fall back to its rule without a
        // rate.
        uint32_t ulExpected = std::max<uint32_t>(BytesFor(ulElapsedMs, avgBandwidth), 1);
        calcRemainingToBuffer(ulExpected);
    } else if (bufferedBytes >= minPrerollBytes) {
        if (IsTimeBased())
            remainingMs = 0;
        remainingBytes = 0;
    } else {
        calcRemainingToBuffer(0);
    }
}

void QZBufferingState::UpdateBufferingInMs(int64_t llLowTime, int64_t llHighTime, bool bBufferAhead,
                                           bool bTimeStampDelivery, uint32_t ulElapsedMs)
{
    if (IsTimeBased()) {
        // Here buffering is measured by the wall clock, not by packet times. The subtraction is
        // done in 64 bits and floored at 0, so a delay longer than the elapsed time does not wrap
        // to a huge value.
        bufferedMs = static_cast<uint32_t>(std::max<int64_t>(static_cast<int64_t>(ulElapsedMs) - wallclockDelay, 0));
    } else {
        // Before its first packet a stream playing forward has no start of its own in this phase,
        // so the source's lowest time stands in. If the high time is not beyond the start,
        // bufferedMs keeps its last value.
        int64_t llStart = ((flags & kWaitingForFirstPacket) && velocity >= 0) ? llLowTime : lowestTime;
        if (llHighTime > llStart)
            bufferedMs = Saturate32(static_cast<uint64_t>(llHighTime - llStart));
    }

    if (!bBufferAhead) {
        if (remainingMs)
            calcRemainingToBufferInMs(0);
        return;
    }
    if (remainingMs == 0)
        return;
    // With time-stamp delivery, exceeding the preroll target is enough and the buffer-ahead part
    // is not waited for. The checks below treat under a second as too little for the rate rule and
    // accept the preroll alone when no time has elapsed.
    if (bTimeStampDelivery && bufferedMs > minPrerollMs) {
        remainingMs = 0;
        if (IsTimeBased())
            remainingBytes = 0;
    } else if (bufferedMs < 1000) {
        calcRemainingToBufferInMs(0);
    } else if (ulElapsedMs == 0 && bufferedMs >= minPrerollMs) {
        remainingMs = 0;
        if (IsTimeBased())
            remainingBytes = 0;
    } else if (ulElapsedMs == 0) {
        calcRemainingToBufferInMs(0);
    } else {
        calcRemainingToBufferInMs(ulElapsedMs);
    }
}

void QZBufferingState::UpdateElapsedTime(uint32_t ulElapsedMs)
{
    // Lets the wall clock advance a time-based stream without a new packet. For others bufferedMs
    // comes from packet times and must not be overwritten here.
    if (!IsTimeBased())
        return;
    bufferedMs = static_cast<uint32_t>(std::max<int64_t>(static_cast<int64_t>(ulElapsedMs) - wallclockDelay, 0));
    if (remainingMs)
        calcRemainingToBufferInMs(0);
}

uint32_t QZBufferingState::LocalDataMissingMs() const
{
    if (flags & kLocalDataEnded)
        return 0;
    // Returns at least 1 so that a stream with zero preroll is not reported done before its first
    // packet.
    if (flags & kWaitingForFirstPacket)
        return std::max<uint32_t>(minPrerollMs, 1);
    const int64_t llRead = highestTime - lowestTime;
    return llRead >= static_cast<int64_t>(minPrerollMs) ? 0 : static_cast<uint32_t>(minPrerollMs - llRead);
}

void QZBufferingState::GetRemainToBuffer(uint32_t& ulRemainMs, uint32_t& ulRemainBytes)
{
    if ((flags & kAudioStream) && velocity != 100) {
        ulRemainMs = 0;
        ulRemainBytes = 0;
        return;
    }
    if (flags & kLocalData) {
        ulRemainMs = LocalDataMissingMs();
        ulRemainBytes = 0;
        return;
    }
    bool bPreData = IsPreDataNeeded();
    // A stream that needs pre-data alone and is not time-based waits on bytes only; its ms value
    // is hidden from the caller but still kept.
    ulRemainMs = (!bPreData || IsTimeBased() || IsPrerollNeeded()) ? remainingMs : 0;
    ulRemainBytes = bPreData ? remainingBytes : 0;
}

// Not a plain query: on reaching 100 it zeroes both remaining values, which ends the phase for
// OnPacket() and UpdateBufferingInMs() too.
uint16_t QZBufferingState::GetPercentDone()
{
    if ((flags & kLocalData) && !((flags & kAudioStream) && velocity != 100)) {
        const uint32_t ulMissing = LocalDataMissingMs();
        if (ulMissing == 0) {
            remainingMs = 0;
            remainingBytes = 0;
            return 100;
        }
        // The missing time can exceed the preroll when AdjustSeekTime() moves the start past the
        // packets read. With times 5500 to 5000 and a preroll of 1000, 1500 are missing; the
        // larger target gives 0 percent instead of an unsigned underflow.
        const uint32_t ulTarget = std::max<uint32_t>(minPrerollMs, ulMissing);
        return static_cast<uint16_t>(static_cast<uint64_t>(ulTarget - ulMissing) * 100 / ulTarget);
    }
    auto percent = [](uint32_t ulTarget, uint32_t ulRemaining) -> uint32_t {
        if (ulTarget == 0)
            return 100;
        if (ulRemaining >= ulTarget)
            return 0;
        return static_cast<uint32_t>(static_cast<uint64_t>(ulTarget - ulRemaining) * 100 / ulTarget);
    };
    uint32_t ulBytePct = percent(minBufferingBytes, remainingBytes);
    uint32_t ulMsPct = percent(minBufferingMs, remainingMs);

    bool bTimeBased = IsTimeBased();
    bool bPreData = IsPreDataNeeded();
    uint32_t ulPercent = 0;
    uint32_t ulRemaining = 0;
    // Bytes alone decide for a constant-rate stream with pre-data only, and ms alone when no rate
    // is known and no pre-data is needed. In the other cases the further advanced of the two
    // counts.
    if (!bTimeBased && !IsPrerollNeeded() && bPreData && avgBandwidth == maxBandwidth) {
        ulPercent = ulBytePct;
        ulRemaining = remainingBytes;
    } else if (!bPreData && avgBandwidth == 0 && maxBandwidth == 0) {
        ulPercent = ulMsPct;
        ulRemaining = remainingMs;
    } else if (ulMsPct > ulBytePct) {
        ulPercent = ulMsPct;
        ulRemaining = remainingMs;
    } else {
        ulPercent = ulBytePct;
        ulRemaining = remainingBytes;
    }
    // Division rounds down, so 100 with something remaining arises only from a zero target. After
    // a seek that is held at 99 to keep the phase open.
    if ((flags & kAfterSeek) && ulPercent == 100 && ulRemaining != 0)
        ulPercent = 99;
    if (((flags & kAudioStream) && velocity != 100) || ulPercent == 100) {
        remainingMs = 0;
        remainingBytes = 0;
        return 100;
    }
    return static_cast<uint16_t>(ulPercent);
}

void QZBufferingState::GetExcessBufferInfo(uint32_t ulLowTime, uint32_t ulHighTime, uint32_t& ulMissingMs,
                                           uint32_t& ulMissingBytes, uint32_t& ulExcessMs, uint32_t& ulExcessBytes,
                                           uint32_t& ulStreamExcessMs, uint32_t& ulStreamExcessBytes)
{
    ulStreamExcessMs = 0;
    ulStreamExcessBytes = 0;
    // When the transport holds data, the span starts at its low time and not at the one passed in.
    if (transportBytes)
        ulLowTime = transportLowTime;
    uint32_t ulSpan = ulHighTime - ulLowTime;
    uint32_t ulMissing = 0;
    if (ulSpan > minBufferingMs)
        ulStreamExcessMs = ulSpan - minBufferingMs;
    else
        ulMissing = minBufferingMs - ulSpan;
    uint32_t ulMissingB = 0;
    if (transportBytes > minBufferingBytes)
        ulStreamExcessBytes = transportBytes - minBufferingBytes;
    else
        ulMissingB = minBufferingBytes - transportBytes;

    bool bPreData = IsPreDataNeeded();
    if (!bPreData || IsTimeBased() || IsPrerollNeeded()) {
        // Streams cover the same stretch of time, so ms totals take the largest, while bytes of
        // different streams add up. The caller must therefore initialise the totals before the
        // first stream.
        ulMissingMs = std::max(ulMissingMs, ulMissing);
        ulExcessMs = std::max(ulExcessMs, ulStreamExcessMs);
    }
    if (bPreData) {
        ulMissingBytes += ulMissingB;
        ulExcessBytes += ulStreamExcessBytes;
    }
}

void QZBufferingState::UpdateTransportStats(uint32_t ulLowTime, uint32_t ulHighTime, uint32_t ulBytes, bool bDone)
{
    transportLowTime = ulLowTime;
    transportHighTime = ulHighTime;
    transportBytes = ulBytes;
    transportDone = bDone;
}

void QZBufferingState::Reset(bool bIsSeeking, uint32_t ulSeekTime)
{
    QZBUFSTATE_LOG4(kBufferingLogCategory, "QZBufferingState[%s-%p]::Reset(bIsSeeking=%lu,ulSeekTime=%lu)", MimeText(),
                    static_cast<void*>(this), static_cast<unsigned long>(bIsSeeking), UL(ulSeekTime));
    startBuffering(false);
    // Clearing lastTime along with wrapCount matters: a leftover high value would make the first
    // packet after a backward seek count as a wrap. Without a seek the time edges are left alone.
    wrapCount = 0;
    lastTime = 0;
    flags |= kWaitingForFirstPacket;
    flags &= ~kLocalDataEnded;
    if (bIsSeeking)
        lowestTime = highestTime = ulSeekTime;

    if ((flags & kKeyFrameMode) && velocity != 100) {
        // Key-frame trick play buffers by preroll only, keeping the header's settings aside.
        if (IsPreDataNeeded() && !(flags & kSavedCopyPresent)) {
            // Bits 1-6 move to bits 8-13, clear of kAfterSeek at bit 7. Pre-data in both phases is
            // 0x0A and is stored as 0x500. An existing copy is not overwritten, so repeated resets
            // in trick play keep the header's settings.
            flags |= ((flags & kPhaseBits) << kSavedCopyShift) | kSavedCopyPresent;
            flags &= ~(kPreDataAtStart | kPreDataAfterSeek | kTimeBasedAtStart | kTimeBasedAfterSeek);
            flags |= kPrerollAtStart | kPrerollAfterSeek;
        }
    } else if (flags & kSavedCopyPresent) {
        // The live bits are replaced as a whole by the saved ones, 0x500 becoming 0x0A again. This
        // happens only in Reset(), so a change of velocity or mode alone restores nothing.
        flags = (flags & ~kPhaseBits) | ((flags & kSavedBits) >> kSavedCopyShift);
        flags &= ~(kSavedBits | kSavedCopyPresent);
    }
}

void QZBufferingState::AdjustSeekTime(uint32_t ulSeekTime)
{
    QZBUFSTATE_LOG4(kBufferingLogCategory, "QZBufferingState[%s-%p]::AdjustSeekTime(ulSeekTime=%lu)", MimeText(),
                    static_cast<void*>(this), UL(ulSeekTime));
    int64_t t = CreateINT64Timestamp(ulSeekTime);
    if (velocity < 0) {
        bufferedMs = 0;
        bufferedBytes = 0;
        highestTime = t;
        return;
    }
    // Moving the start forward invalidates what was counted from the earlier start. Moving it back
    // keeps the counts. The remaining values follow at the next update.
    if (t > lowestTime && bufferedBytes) {
        bufferedMs = 0;
        bufferedBytes = 0;
    }
    lowestTime = t;
}

void QZBufferingState::Stop()
{
    QZBUFSTATE_LOG4(kBufferingLogCategory, "QZBufferingState[%s-%p]::Stop()", MimeText(), static_cast<void*>(this));
    // Zero remaining values make later packets skip the calculations; the targets stay for the
    // next startBuffering().
    remainingMs = 0;
    remainingBytes = 0;
}

void QZBufferingState::OnResumed()
{
    QZBUFSTATE_LOG4(kBufferingLogCategory, "QZBufferingState[%s-%p]::OnResumed %i %lu", MimeText(), static_cast<void*>(this),
                    static_cast<int>(streamNumber), UL(bufferedBytes + transportBytes));
}

void QZBufferingState::SetKeyFrameMode(bool bKeyFrameMode)
{
    // Only records the mode. The buffering settings change at the next Reset(), which also looks
    // at the velocity.
    if (bKeyFrameMode)
        flags |= kKeyFrameMode;
    else
        flags &= ~kKeyFrameMode;
}
