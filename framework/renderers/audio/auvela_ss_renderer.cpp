/*
 * Moves playback from one sub-stream to another by letting the two overlap for a short time.
 * FindLowestStartTime picks the sub-stream whose block is due, and FindLongestOverlap looks for
 * one that can take over from it. AttemptCrossfade writes a block of each and calls
 * SetupCrossFade, which fixes the fade's end; AttemptCrossfadeTermination closes it. They share
 * m_pRecord: while it exists a fade counts as in progress and the two sub-streams' latest times
 * are kept in it, otherwise the base class's times apply.
 */
#include "framework/renderers/audio/auvela_ss_renderer.h"

#include <algorithm>
#include <new>

#include "framework/renderers/audio/auvela_renderer_log.h"
#include "framework/renderers/audio/release_held.h"
#include "framework/engine/renderer_factories.h"

namespace {

constexpr uint32_t kNoneAsStart = 0xFFFFFFFE;
// Discards that move a format's next block forward before a sub-stream is asked again.
constexpr int kDiscardTries = 8;

// Moves a time one further when it would be none.
uint32_t NotNone(uint32_t ulTime) { return ulTime == EW_NO_TIME ? 0 : ulTime; }

}  // namespace

CAuvelaSSRenderer::~CAuvelaSSRenderer() { EndStream(); }

QZRESULT CAuvelaSSRenderer::StartStream(IQZStream* pStream, IUnknown* pPlayer)
{
    const QZRESULT res = CAuvelaRenderer::StartStream(pStream, pPlayer);
    if (res == QZR_OK && AudioPlayer()) {
        // A second start would otherwise overwrite, and leak, the reference taken by the first.
        ReleaseHeld(m_pCrossFade);
        // The interface is optional. Without it SetupCrossFade drops the record and returns
        // QZR_OK, so a change of sub-stream goes on without a fade.
        if (QZ_FAILED(AudioPlayer()->QueryInterface(IID_IQZAudioCrossFade, reinterpret_cast<void**>(&m_pCrossFade))))
            m_pCrossFade = nullptr;
    }
    return res;
}

QZRESULT CAuvelaSSRenderer::EndStream()
{
    ReleaseHeld(m_pCrossFade);
    m_pRecord.reset();
    return CAuvelaRenderer::EndStream();
}

QZRESULT CAuvelaSSRenderer::OnHeader(IQZValues* pHeader)
{
    const QZRESULT res = CAuvelaRenderer::OnHeader(pHeader);
    // The queue is made here for multi-rate content alone, and what an earlier one still holds is
    // flushed before it is replaced.
    if (Flags() & kMultiRate) {
        FlushUnregisterQueue(true);
        m_pQueue = std::make_unique<CQZSimpleList>();
    }
    return res;
}

QZRESULT CAuvelaSSRenderer::OnPreSeek(uint32_t ulOldTime, uint32_t ulNewTime)
{
    // The record's times belong to the position being left, so they must not be reported after the
    // seek.
    m_pRecord.reset();
    return CAuvelaRenderer::OnPreSeek(ulOldTime, ulNewTime);
}

bool CAuvelaSSRenderer::NextBlock(uint16_t unSubStream, uint32_t& ulStart, uint32_t& ulEnd)
{
    CEwFormat* format = Format(unSubStream);
    if (!format || format->GetNextAudioDataTime(ulStart, ulEnd) != QZR_OK)
        return false;
    if (ulStart == EW_NO_TIME)
        ulStart = kNoneAsStart;
    return true;
}

void CAuvelaSSRenderer::FindLowestStartTime(uint16_t& unLowest, uint32_t& ulStart, uint32_t& ulEnd, uint16_t& unActive)
{
    unLowest = EW_NO_SUBSTREAM;
    ulStart = ulEnd = EW_NO_TIME;
    unActive = 0;
    const uint16_t current = CurrentSubStream();
    CEwFormat* currentFormat = Format(current);
    if (!currentFormat)
        return;
    // A block more than 5 ms before the written audio is dropped up to it, then asked again.
    auto behind = [&](uint32_t start, bool streamTimeKnown) {
        // During a fade the test is off, since the two sub-streams then overlap written audio on
        // purpose. With 1000 written, a start of 994 is behind (994 + 5 - 1000 = -1), 995 is not.
        const uint32_t latest = LatestActualTime();
        return latest != EW_NO_TIME && streamTimeKnown && EWTimeDiff(start + 5, latest) < 0 && !IsCrossfadeInProgress();
    };
    // The current sub-stream counts as active only with a next block to offer.
    if (currentFormat->IsActive()) {
        uint32_t start = 0;
        uint32_t end = 0;
        bool found = NextBlock(current, start, end);
        // The limit keeps a format whose start does not move from looping forever. After the
        // eighth discard the last block found is used even if it is still behind.
        for (int tries = 0; found && behind(start, true) && tries < kDiscardTries; ++tries) {
            currentFormat->DiscardTillEndOfCrossFade(LatestActualTime());
            found = NextBlock(current, start, end);
        }
        if (found) {
            ++unActive;
            unLowest = current;
            ulStart = start;
            ulEnd = end;
        }
    }
    for (uint16_t i = 0; i < SubStreamCount(); ++i) {
        CEwFormat* format = Format(i);
        if (i == current || !format || !format->IsActive())
            continue;
        // Counted before its block is asked for, unlike the current one, so a sub-stream still
        // waiting for data also helps to reach the 2 that FindLongestOverlap needs.
        ++unActive;
        uint32_t start = 0;
        uint32_t end = 0;
        bool found = NextBlock(i, start, end);
        for (int tries = 0; found && behind(start, LatestStreamTime() != EW_NO_TIME) && tries < kDiscardTries; ++tries) {
            format->DiscardTillEndOfCrossFade(LatestActualTime());
            found = NextBlock(i, start, end);
        }
        if (!found)
            continue;
        // The current sub-stream goes in first and keeps its place unless another starts more than
        // 5 ms earlier. With 1000 as the lowest, 994 replaces it and 995 does not, so small
        // differences cause no switch.
        if (unLowest == EW_NO_SUBSTREAM || EWTimeDiff(start + 5, ulStart) < 0) {
            unLowest = i;
            ulStart = start;
            ulEnd = end;
        }
    }
}

// Among the active sub-streams whose next block starts before ulFromEnd, picks the one whose time
// range ends last, provided it lasts at least as long as unFrom's. Without an overlap ulAudioState
// stays as passed in.
uint16_t CAuvelaSSRenderer::FindLongestOverlap(uint16_t unFrom, uint32_t ulFromEnd, uint16_t unActive,
                                               uint32_t& ulAudioState)
{
    CEwFormat* from = Format(unFrom);
    if (!from || unActive < 2)
        return EW_NO_SUBSTREAM;
    const uint32_t rangeEnd = from->GetCurrentTimeRangeEnd();
    uint16_t target = EW_NO_SUBSTREAM;
    uint32_t best = 0;
    uint16_t examined = 0;
    for (uint16_t i = 0; i < SubStreamCount() && examined < unActive - 1; ++i) {
        CEwFormat* format = Format(i);
        if (i == unFrom || !format || !format->IsActive())
            continue;
        ++examined;
        uint32_t start = 0;
        uint32_t end = 0;
        if (format->GetNextAudioDataTime(start, end) != QZR_OK)
            continue;
        if (EWTimeDiff(start, ulFromEnd) < 0) {
            const uint32_t range = format->GetCurrentTimeRangeEnd();
            // With rangeEnd 5000, a range ending at 4999 is too short and its data up to ulFromEnd
            // is discarded; one ending at 5000 qualifies. On equal ends the first one found stays.
            if (EWTimeDiff(rangeEnd, range) >= 1) {
                format->DiscardTillEndOfCrossFade(ulFromEnd);
            } else if (target == EW_NO_SUBSTREAM || EWTimeDiff(range, best) >= 1) {
                if (target != EW_NO_SUBSTREAM)
                    Format(target)->DiscardTillEndOfCrossFade(ulFromEnd);
                target = i;
                best = range;
                ulAudioState = AUVELA_STATE_CROSSFADE;
            }
        } else if (EWTimeDiff(start, rangeEnd) < 0) {
            ulAudioState = AUVELA_STATE_CROSSFADE;
        }
    }
    return target;
}

void CAuvelaSSRenderer::GetLatestTimesForStream(uint16_t unSubStream, uint32_t& ulActual, uint32_t& ulStream)
{
    if (!m_pRecord) {
        CAuvelaRenderer::GetLatestTimesForStream(unSubStream, ulActual, ulStream);
    } else if (unSubStream == m_pRecord->from) {
        ulActual = m_pRecord->fromActual;
        ulStream = m_pRecord->fromStream;
    } else if (unSubStream == m_pRecord->to) {
        ulActual = m_pRecord->toActual;
        ulStream = m_pRecord->toStream;
    } else {
        ulActual = ulStream = EW_NO_TIME;
    }
}

void CAuvelaSSRenderer::OffsetLatestTime(uint16_t unSubStream, int32_t lDelta)
{
    if (!m_pRecord) {
        CAuvelaRenderer::OffsetLatestTime(unSubStream, lDelta);
        return;
    }
    const bool isFrom = unSubStream == m_pRecord->from;
    if (!isFrom && unSubStream != m_pRecord->to)
        return;
    uint32_t& stream = isFrom ? m_pRecord->fromStream : m_pRecord->toStream;
    uint32_t& actual = isFrom ? m_pRecord->fromActual : m_pRecord->toActual;
    double& precise = isFrom ? m_pRecord->fromPrecise : m_pRecord->toPrecise;
    if (stream != EW_NO_TIME) {
        // The fraction lives in the double and the integer is cut from it, so repeated offsets do
        // not add up rounding: 1000.6 with -1 gives 999.6 and 999. The floor of 0 keeps the
        // conversion to unsigned defined.
        precise = std::max(0.0, precise + lDelta);
        stream = uint32_t(precise);
    }
    if (actual != EW_NO_TIME)
        actual += uint32_t(lDelta);
    if (actual != EW_NO_TIME && (LatestActualTime() == EW_NO_TIME || EWTimeDiff(actual, LatestActualTime()) > 0))
        SetLatestActualTime(actual);
    if (stream != EW_NO_TIME && (LatestStreamTime() == EW_NO_TIME || EWTimeDiff(stream, LatestStreamTime()) > 0))
        SetLatestStreamTime(stream, precise);
}

void CAuvelaSSRenderer::CalculateMaxTimeStamp(uint16_t unSubStream, QZAudioData& record, uint32_t ulActualTime,
                                              uint32_t* pDuration, double* pPreciseDuration)
{
    uint32_t rounded = 0;
    double duration = 0;
    CAuvelaRenderer::CalculateMaxTimeStamp(unSubStream, record, ulActualTime, &rounded, &duration);
    if (m_pRecord && unSubStream == m_pRecord->from)
        AdvanceLatestTime(record.ulAudioTime, ulActualTime, rounded, duration, m_pRecord->fromStream,
                          m_pRecord->fromPrecise, m_pRecord->fromActual);
    else if (m_pRecord && unSubStream == m_pRecord->to)
        AdvanceLatestTime(record.ulAudioTime, ulActualTime, rounded, duration, m_pRecord->toStream,
                          m_pRecord->toPrecise, m_pRecord->toActual);
    if (pDuration)
        *pDuration = rounded;
    if (pPreciseDuration)
        *pPreciseDuration = duration;
}

QZRESULT CAuvelaSSRenderer::AttemptCrossfade(uint16_t unFrom, uint16_t unTo, uint32_t ulActual, uint32_t ulStream,
                                             uint32_t& ulValue, uint32_t& ulActualOut, uint32_t ulAudioState)
{
    m_pRecord.reset();
    ulValue = EW_NO_TIME;
    ulActualOut = EW_NO_TIME;
    CEwFormat* from = Format(unFrom);
    CEwFormat* to = Format(unTo);
    if (!from || !to)
        return QZR_FAIL;
    const uint32_t state = (Flags() & kEndOfPackets) ? uint32_t(AUVELA_STATE_END_OF_PACKETS) : ulAudioState;
    QZAudioData toBlock;
    uint32_t toActual = EW_NO_TIME;
    QZRESULT res = to->GetAudioData(toBlock, toActual, state, ulActual, ulStream);
    bool allDone = res == QZR_OK;
    if (res == QZR_OK) {
        // Made before the write, so that times updated while it runs can go to the fade's record.
        // endStart and endActual hold the block's start until SetupCrossFade replaces them with
        // the fade's end.
        m_pRecord.reset(new (std::nothrow) CrossFadeRecord{unFrom, unTo, toBlock.ulAudioTime,
                                                           toActual});
        res = WriteToAudioServices(unTo, toBlock, toActual);
        allDone = QZ_SUCCEEDED(res);
    }
    const uint32_t toStart = toBlock.ulAudioTime;
    ReleaseHeld(toBlock.pData);
    if (allDone) {
        QZAudioData fromBlock;
        uint32_t fromActual = EW_NO_TIME;
        res = from->GetAudioData(fromBlock, fromActual, state, ulActual, ulStream);
        allDone = res == QZR_OK;
        if (res == QZR_OK) {
            ulValue = fromBlock.ulAudioTime;
            ulActualOut = fromActual;
            res = WriteToAudioServices(unFrom, fromBlock, fromActual);
            allDone = QZ_SUCCEEDED(res);
        }
        ReleaseHeld(fromBlock.pData);
    }
    // The fade is requested only once both blocks are written. Its result is not passed on; where
    // SetupCrossFade cannot fade, it has reset the record itself.
    if (allDone && toStart != EW_NO_TIME)
        SetupCrossFade(unFrom, unTo, toStart, toActual);
    else
        m_pRecord.reset();
    return res;
}

QZRESULT CAuvelaSSRenderer::SetupCrossFade(uint16_t unFrom, uint16_t unTo, uint32_t ulStart, uint32_t ulActual)
{
    CEwFormat* from = Format(unFrom);
    if (!m_pCrossFade || !from) {
        m_pRecord.reset();
        return QZR_OK;
    }
    int32_t d = EWTimeDiff(from->GetCurrentTimeRangeEnd(), ulActual);
    if (d < 1) {
        m_pRecord.reset();
        return QZR_FAIL;
    }
    // What is left of the old range limits the fade: a range end of 10500 and a start of 10350
    // give 150, and the player is asked for 155. With 400 left it is cut to 200, and the player
    // gets 205.
    d = std::min<int32_t>(d, 200);
    const QZRESULT res = m_pCrossFade->CrossFade(AudioStream(unFrom), AudioStream(unTo), ulStart, ulStart, uint32_t(d) + 5);
    Log(5, "SetupCrossfade: %u to %u at %lu for %lums", unsigned(unFrom), unsigned(unTo),
        static_cast<unsigned long>(ulActual), static_cast<unsigned long>(d));
    if (QZ_FAILED(res)) {
        m_pRecord.reset();
        return res;
    }
    // The old sub-stream has to hold the dry notification until the fade ends, when
    // AttemptCrossfadeTermination hands it to the new one.
    if (unFrom != CurrentSubStream())
        AddDryNotification(unFrom);
    const uint32_t endStart = NotNone(ulStart + uint32_t(d));
    const uint32_t endActual = NotNone(ulActual + uint32_t(d));
    // The record from AttemptCrossfade is updated in place, since it may already hold latest times
    // from the two writes, which a fresh one would lose.
    if (m_pRecord && m_pRecord->from == unFrom && m_pRecord->to == unTo) {
        m_pRecord->endStart = endStart;
        m_pRecord->endActual = endActual;
    } else {
        m_pRecord.reset(new (std::nothrow) CrossFadeRecord{unFrom, unTo, endStart, endActual});
    }
    from->SetCrossFadeEndTime(ulActual + uint32_t(d));
    DoSyncRegister(unTo);
    QueueUnregisterSync(unFrom, ulActual + uint32_t(d));
    // Blocks of other sub-streams inside the fade would compete with it in FindLowestStartTime, so
    // they are dropped up to its end.
    for (uint16_t i = 0; i < SubStreamCount(); ++i)
        if (i != unFrom && i != unTo && Format(i))
            Format(i)->DiscardTillEndOfCrossFade(ulActual + uint32_t(d));
    return QZR_OK;
}

QZRESULT CAuvelaSSRenderer::AttemptCrossfadeTermination(uint16_t& unLowest, uint32_t ulActual, bool bStreamDone)
{
    const QZRESULT done = bStreamDone ? QZR_STREAM_DONE : QZR_OK;
    if (!m_pRecord)
        return done;
    CEwFormat* from = Format(m_pRecord->from);
    if (from && from->IsActive()) {
        if (unLowest != m_pRecord->from)
            return done;
        // With endActual 2000 and blocks of 100, a block at 1850 ends at 1950 and still belongs to
        // the fade, while one at 1900 reaches 2000 and ends it. A finished stream ends it in
        // either case.
        if (EWTimeDiff(ulActual + uint32_t(from->BlockDuration()), m_pRecord->endActual) < 0 && !bStreamDone)
            return QZR_OK;
    }
    if (unLowest != m_pRecord->from)
        Log(5, "Crossfade Aborted - Switching");
    const CrossFadeRecord record = *m_pRecord;
    AddDryNotification(record.to);
    // The old sub-stream may have been written further than the new one. The latest times are then
    // pulled back to the new one's, say from 5200 to 5100, so that its next blocks do not count as
    // behind.
    if (record.toStream != EW_NO_TIME && LatestStreamTime() != EW_NO_TIME &&
        EWTimeDiff(record.toStream, LatestStreamTime()) < 0) {
        SetLatestStreamTime(record.toStream, record.toPrecise);
        SetLatestActualTime(record.toActual);
    }
    m_pRecord.reset();
    // The old sub-stream's block is not to be played after the fade, so the choice made before is
    // withdrawn.
    unLowest = EW_NO_SUBSTREAM;
    return done;
}

QZRESULT CAuvelaRendererFactory::CreateAuvelaRenderer(IUnknown** ppOut)
{
    if (!ppOut)
        return QZR_FAIL;
    *ppOut = nullptr;
    auto* renderer = new (std::nothrow) CAuvelaSSRenderer;
    if (!renderer)
        return QZR_FAIL;
    const QZRESULT res = renderer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppOut));
    if (QZ_FAILED(res)) {
        // Nothing holds the object: a reference taken and given back deletes it.
        *ppOut = nullptr;
        renderer->AddRef();
        renderer->Release();
    }
    return res;
}

void InstallAuvelaRenderer()
{
    // The lambda turns the entry's reference parameter into the pointer that CreateAuvelaRenderer
    // takes, so the null check there matters to direct callers.
    QZGetRendererFactories().ewRender = [](IUnknown*& pOut) { return CAuvelaRendererFactory::CreateAuvelaRenderer(&pOut); };
}
