// Repeats of a track: the primary entry's repeat list (one element per repetition), the
// active duration the repetitions give, the hand-over that prepares the peer entry for the
// repetition after the one playing, and the choice of the entry that plays a sought time.
#include <cstdint>
#include <string>

#include "framework/engine/qz_source.h"
#include "framework/engine/source_info.h"
#include "framework/runtime/buffer_text_view.h"

namespace {

constexpr uint32_t kIndefinite = 0xFFFFFFFF;
// "repeatTag" values of a bounded repeat, which cycles through its repetitions up to its
// maximum duration.
constexpr uint32_t kBoundedTag = 2;
// Same cycling as kBoundedTag; the two differ only when no "maxduration" is given, where this one
// is announced as indefinite.
constexpr uint32_t kBoundedIndefiniteTag = 3;

// A null position gives null, so callers that have not checked the list for elements must check
// the result.
SourceInfo::RepeatElement* ElementAt(CQZSimpleList::Position pos)
{
    return pos ? static_cast<SourceInfo::RepeatElement*>(pos->item) : nullptr;
}

// Some callers ignore the result and rely on their variable having been set to 0, which they then
// read as "not given".
bool ReadRequestNumber(IQZValues* pValues, const char* pszName, uint32_t& ulValue)
{
    return pValues && QZ_SUCCEEDED(pValues->GetPropertyULONG32(pszName, ulValue));
}

} // namespace

// The list hangs on the primary entry alone; the other entry reaches it through its peer. Both
// therefore walk the same elements, while each keeps its own cursor, offset and bounded settings.
CQZSimpleList* SourceInfo::GetRepeatList() const
{
    if (IsPrimary())
        return m_pRepeatList;
    return m_pPeer ? m_pPeer->m_pRepeatList : nullptr;
}

// An override wins, and without repeats the source's own end counts. A bounded repeat with a
// maximum ends that long after the first delay. Otherwise the last repetition decides: delays 1000
// and 6000 with a duration of 4000 and no offset give 10000.
uint32_t SourceInfo::GetActiveDuration()
{
    if (m_ulDurationOverride)
        return m_ulDurationOverride;
    CQZSimpleList* pList = GetRepeatList();
    if (!pList || pList->IsEmpty())
        return SourceEnd();
    if ((m_unRepeatBits & REPEAT_BOUNDED) && m_ulMaxDuration)
        return m_ulMaxDuration + ElementAt(pList->GetHeadPosition())->delay;
    const RepeatElement* pLast = ElementAt(pList->GetTailPosition());
    // For a bounded repeat without a maximum this is the end of the current cycle, so the value
    // grows as the offset moves.
    return pLast->delay + pLast->duration + m_ulRepeatOffset;
}

// An unbounded repeat is over once this entry's cursor stands on the last element. A bounded one
// goes round again, so only its maximum can end it; without one it is never over.
bool SourceInfo::AreRepeatsOver()
{
    CQZSimpleList* pList = GetRepeatList();
    if (!pList || pList->IsEmpty())
        return false;
    if (m_unRepeatBits & REPEAT_BOUNDED)
        return m_ulMaxDuration && SourceEnd() >= m_ulMaxDuration + ElementAt(pList->GetHeadPosition())->delay;
    return m_repeatCursor == pList->GetTailPosition();
}

// Keeps the list strictly rising by delay, which the walks in DoAdjustSeek depend on. A request
// that is not later than the last repetition is accepted with QZR_OK but neither appended nor told
// to the advise sink.
QZRESULT SourceInfo::AppendRepeatRequest(uint16_t unTrackIndex, IQZValues* pRequest)
{
    const std::string id = PropertyText(pRequest, "id");
    uint32_t ulDelay = 0;
    if (id.empty() || !ReadRequestNumber(pRequest, "Delay", ulDelay))
        return QZR_UNEXPECTED;
    SourceInfo* pPrimary = IsPrimary() || !m_pPeer ? this : m_pPeer;
    uint32_t ulStart = 0;
    uint32_t ulEnd = 0;
    ReadRequestNumber(pRequest, "Start", ulStart);
    ReadRequestNumber(pRequest, "End", ulEnd);
    CQZSimpleList*& pList = pPrimary->m_pRepeatList;
    const uint32_t ulSourceDelay = m_pSource ? m_pSource->m_ulDelay : 0;
    // Before the first append there is no list, and the track's own delay stands in for the last
    // repetition's.
    const uint32_t ulLastDelay = pList && !pList->IsEmpty() ? ElementAt(pList->GetTailPosition())->delay : ulSourceDelay;
    if (ulDelay <= ulLastDelay)
        return QZR_OK;

    uint32_t ulDuration = 0;
    uint32_t ulMax = 0;
    const bool bHasDuration = ReadRequestNumber(pRequest, "Duration", ulDuration);
    const bool bHasMax = ReadRequestNumber(pRequest, "maxduration", ulMax);
    uint32_t ulAdvised = bHasDuration ? ulDuration : 0;
    bool bIndefinite = false;
    // An explicit 0 for either value appends nothing, yet the sink is still told below. An absent
    // value is not the same as 0, hence the separate bHas flags.
    if (!(bHasDuration && ulDuration == 0) && !(bHasMax && ulMax == 0)) {
        uint32_t ulTag = 0;
        ReadRequestNumber(pRequest, "repeatTag", ulTag);
        const uint32_t ulClipStart = m_pSource ? m_pSource->m_ulStartTime : 0;
        const uint32_t ulClipEnd = m_pSource ? m_pSource->m_ulEndTime : 0;
        const uint32_t ulClipDuration = m_pSource ? m_pSource->m_ulClipDuration : 0;
        // The track's own first play becomes the head element, so the first request yields two
        // elements. The cursor is set to the head because that is the repetition now playing.
        if (!pList) {
            pList = new CQZSimpleList;
            pList->AddTail(new RepeatElement{m_unTrackIndex, ulClipStart, ulClipEnd, ulSourceDelay, ulClipDuration});
            pPrimary->m_repeatCursor = pList->GetHeadPosition();
        }
        // A start or end of 0, given or missing, falls back to the clip's own times.
        auto* pElement = new RepeatElement{unTrackIndex, ulStart ? ulStart : ulClipStart, ulEnd ? ulEnd : ulClipEnd,
                                           ulDelay, ulClipDuration};
        // "Duration" replaces the clip's length; without it, "maxduration" can only shorten that
        // length.
        if (bHasDuration)
            pElement->duration = ulDuration;
        else if (bHasMax && ulMax < pElement->duration)
            pElement->duration = ulMax;
        pList->AddTail(pElement);

        if (ulTag == kBoundedTag || ulTag == kBoundedIndefiniteTag) {
            pPrimary->m_unRepeatBits |= REPEAT_BOUNDED;
            // The period is the widest gap between neighbouring delays seen so far. HandOverRepeat
            // uses it as the distance from the last repetition of a cycle to the first of the
            // next.
            if (ulDelay - ulLastDelay > pPrimary->m_ulRepeatPeriod)
                pPrimary->m_ulRepeatPeriod = ulDelay - ulLastDelay;
            if (!bHasMax) {
                bIndefinite = ulTag == kBoundedIndefiniteTag;
                ulAdvised = bIndefinite ? kIndefinite : ulClipDuration;
            } else {
                // The maximum counts the first play too: a clip of 4000 with "maxduration" 3000
                // gives 7000, measured from the first delay.
                pPrimary->m_ulMaxDuration = ulMax + ulClipDuration;
                ulAdvised = ulMax;
                if (pElement->duration > ulMax)
                    pElement->duration = ulMax;
            }
            // Both entries test their own bits, period and maximum when they take their turn, so
            // an existing peer must get the same values.
            if (SourceInfo* pOther = pPrimary->m_pPeer) {
                pOther->m_unRepeatBits |= REPEAT_BOUNDED;
                pOther->m_ulRepeatPeriod = pPrimary->m_ulRepeatPeriod;
                pOther->m_ulMaxDuration = pPrimary->m_ulMaxDuration;
            }
        } else {
            ulAdvised = pElement->duration;
        }
    }
    if (m_pRendererAdviseSink)
        m_pRendererAdviseSink->RepeatedTrackDurationSet(id.c_str(), ulAdvised, bIndefinite);
    return QZR_OK;
}

// Loads one repetition into this entry. The caller must have set m_ulRepeatOffset beforehand,
// since it goes into the source's delay: an element at 2000 with an offset of 12000 plays at
// 14000. With a null element or no source the entry is only reset.
void SourceInfo::PrepareRepetition(CQZSimpleList::Position element)
{
    Reset();
    const RepeatElement* pElement = ElementAt(element);
    if (!pElement || !m_pSource)
        return;
    m_repeatCursor = element;
    m_unTrackIndex = pElement->trackIndex;
    // The repetition's clip at the repetition's place on the timeline.
    m_pSource->SetPlayTimes(pElement->start, pElement->end, pElement->delay + m_ulRepeatOffset, pElement->duration);
    m_pSource->ReSetup();
}

// Called on the entry that is now playing; it readies the peer, not itself. The next element in
// the list follows, or the head again for a bounded repeat; when nothing follows, the peer is just
// reset.
void SourceInfo::HandOverRepeat()
{
    CQZSimpleList* pList = GetRepeatList();
    SourceInfo* pPeer = m_pPeer;
    if (!pList || pList->IsEmpty() || !pPeer)
        return;
    const RepeatElement* pFirst = ElementAt(pList->GetHeadPosition());
    CQZSimpleList::Position next = nullptr;
    const bool bBounded = (m_unRepeatBits & REPEAT_BOUNDED) != 0;
    if (bBounded && m_ulMaxDuration && SourceEnd() >= m_ulMaxDuration + pFirst->delay) {
        // No more repetitions.
    } else if (m_repeatCursor == pList->GetTailPosition()) {
        if (bBounded) {
            next = pList->GetHeadPosition();
            // The source's delay already contains the current offset, so cycles add up. With
            // delays 0 and 2000 and a period of 2000, the last repetition at 2000 gives an offset
            // of 4000; a cycle later it plays at 6000 and gives 8000.
            m_ulRepeatOffset = m_ulRepeatPeriod + (m_pSource ? m_pSource->m_ulDelay : 0) - pFirst->delay;
            // Must come before PrepareRepetition, which places the peer's clip using the peer's
            // own offset.
            pPeer->m_ulRepeatOffset = m_ulRepeatOffset;
        }
    } else {
        next = m_repeatCursor ? m_repeatCursor->next : nullptr;
    }
    if (next)
        pPeer->PrepareRepetition(next);
    else
        pPeer->Reset();
    if (m_pPlayer)
        m_pPlayer->GroupTrackStarted(m_unGroupIndex, m_unTrackIndex, true);
    // TimeSyncLocked calls this method while the bit is set, so clearing it makes the hand-over
    // happen once per change of entry.
    pPeer->m_unRepeatBits &= ~REPEAT_PEER_STANDING_BY;
}

// Returns the entry that is to play the sought time: this one, or its peer, loaded with a fitting
// repetition if what it holds does not reach the time. Both entries must point at each other,
// because the closing steps follow the chosen entry's own peer pointer.
SourceInfo* SourceInfo::DoAdjustSeek(uint32_t ulTime)
{
    CQZSimpleList* pList = GetRepeatList();
    SourceInfo* pPeer = m_pPeer;
    if (!pList || pList->IsEmpty() || !pPeer || !m_pSource)
        return this;
    const RepeatElement* pFirst = ElementAt(pList->GetHeadPosition());
    const RepeatElement* pLast = ElementAt(pList->GetTailPosition());
    const bool bBounded = (m_unRepeatBits & REPEAT_BOUNDED) != 0;
    const uint32_t ulDelay = m_pSource->m_ulDelay;
    const uint32_t ulEnd = SourceEnd();
    SourceInfo* pChosen = this;
    CQZSimpleList::Position found = m_repeatCursor;
    // This entry stays if the time falls in its present clip, or if an unbounded repeat is sought
    // past its end, where no repetition could play.
    if ((ulDelay <= ulTime && ulTime < ulEnd) || (!bBounded && ulTime > GetActiveDuration())) {
        pChosen = this;
    } else {
        if (!m_pSource->IsSourceDone())
            m_pSource->SetEndOfClip(true);
        m_ulState |= STATE_DONE;
        // Outside the present clip, a time below its end lies before its start. The remaining
        // case, from this clip's end up to the peer's end, needs no loading because the peer is
        // already prepared for it.
        if (ulTime < ulEnd || ulTime >= pPeer->SourceEnd()) {
            // Before the first repetition this entry itself rewinds to the head, and any cycles
            // counted so far are dropped on both entries.
            if (ulTime < pFirst->delay) {
                found = pList->GetHeadPosition();
                m_repeatCursor = found;
                if (m_ulRepeatOffset) {
                    m_ulRepeatOffset = 0;
                    pPeer->m_ulRepeatOffset = 0;
                    if (m_pPlayer)
                        m_pPlayer->AdjustPresentationTime();
                }
            } else {
                // One cycle of a bounded repeat; none for an unbounded one, and then the
                // offset is never moved (a cycle of 0 would never bring the time nearer).
                const int64_t llCycle =
                    bBounded ? int64_t{m_ulRepeatPeriod} + pLast->delay - pFirst->delay : 0;
                // Signed 64-bit arithmetic keeps the sums and the step backwards from wrapping
                // around.
                int64_t llOffset = m_ulRepeatOffset;
                const int64_t llTime = ulTime;
                CQZSimpleList::Position pos = m_repeatCursor ? m_repeatCursor : pList->GetHeadPosition();
                if (ulTime < ulDelay) {
                    if (bBounded && llCycle > 0) {
                        // Going back, whole cycles are taken off first, then the list is walked
                        // from its tail. With delays 0 and 2000, a cycle of 4000 and an offset of
                        // 12000, time 5000 brings the offset to 4000; the tail would start at
                        // 6000, so the head at 4000 is taken.
                        while (llTime < pFirst->delay + llOffset)
                            llOffset -= llCycle;
                        pos = pList->GetTailPosition();
                    }
                    while (pos != pList->GetHeadPosition() && ElementAt(pos)->delay + llOffset > llTime)
                        pos = pos->prev;
                } else {
                    const int64_t llDuration = m_pSource->m_ulClipDuration;
                    if (bBounded && llCycle > 0) {
                        // Going forward, cycles are added until the last repetition's end reaches
                        // the time, then the first repetition ending no earlier is taken. A time
                        // in a gap therefore gets the repetition after it.
                        while (llDuration + pLast->delay + llOffset < llTime)
                            llOffset += llCycle;
                        pos = pList->GetHeadPosition();
                    }
                    while (pos != pList->GetTailPosition() && ElementAt(pos)->delay + llDuration + llOffset < llTime)
                        pos = pos->next;
                }
                pChosen = pPeer;
                found = pos;
                pPeer->m_repeatCursor = pos;
                pPeer->m_ulState |= STATE_WAITING_FOR_RESUME;
                // The player is told once, and only if the offset really changed, however many
                // cycles were crossed.
                if (llOffset != int64_t{m_ulRepeatOffset}) {
                    m_ulRepeatOffset = static_cast<uint32_t>(llOffset);
                    pPeer->m_ulRepeatOffset = m_ulRepeatOffset;
                    if (m_pPlayer)
                        m_pPlayer->AdjustPresentationTime();
                }
            }
            pChosen->PrepareRepetition(found);
        } else {
            pChosen = pPeer;
            found = pPeer->m_repeatCursor;
        }
    }
    // With no later element in the list, or a time past the active duration, whatever the other
    // entry had prepared no longer applies.
    if (found == pList->GetTailPosition() || ulTime > GetActiveDuration())
        pChosen->m_pPeer->Reset();
    pChosen->m_unRepeatBits &= ~REPEAT_PEER_STANDING_BY;
    // Marking the other entry as standing by makes the chosen one's next time sync run
    // HandOverRepeat, which prepares the repetition after the sought one.
    pChosen->m_pPeer->m_unRepeatBits |= REPEAT_PEER_STANDING_BY;
    if (pChosen != this) {
        pChosen->m_unRepeatBits |= REPEAT_BEGIN_AFTER_SEEK;
        pChosen->m_ulSeekTarget = ulTime;
    }
    return pChosen;
}
