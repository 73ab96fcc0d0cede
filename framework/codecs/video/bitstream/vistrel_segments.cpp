// The segment table of the segmented form: slice starts, segment validity and the skip over
// damaged segments.
#include <algorithm>

#include "framework/codecs/video/bitstream/vistrel_bs.h"

namespace vistrel {

void CVistrelBs::PutSliceOffsets(uint32_t count, const ILVC_Segment_Info* segments)
{
    if (segments) {
        m_givenSegments.assign(segments, segments + count);
    } else {
        m_givenSegments.clear();
    }
    // The filter depends on the size of the current buffer, so the table as given is kept apart.
    // It can then be filtered again from the full list.
    refilterSegments();
}

// Entries must lie inside the buffer and increase: others are dropped, so no position outside
// the buffer is ever taken for a segment start.
void CVistrelBs::refilterSegments()
{
    m_segments.clear();
    for (const ILVC_Segment_Info& entry : m_givenSegments) {
        if (entry.offset >= GetMaxBsSize()) {
            continue;
        }
        // Equal offsets are dropped too. With a 100-byte buffer, offsets 0, 40, 30, 60, 120 become
        // 0, 40, 60: 30 is not above the last kept entry and 120 lies outside.
        if (!m_segments.empty() && entry.offset <= m_segments.back().offset) {
            continue;
        }
        m_segments.push_back(entry);
    }
}

// Walks to the last entry that starts at or before p, relying on the increasing offsets. The table
// must not be empty: the result would be 0, which is then no valid index.
size_t CVistrelBs::segmentAt(uint64_t p) const
{
    size_t j = 0;
    while (j + 1 < m_segments.size() && uint64_t(m_segments[j + 1].offset) * 8 <= p) {
        ++j;
    }
    return j;
}

bool CVistrelBs::zeroBitsAhead(uint64_t count) const
{
    // The probe is a copy of the cursor, so a failed test leaves the reader where it was. Callers
    // step over the bits themselves.
    BitCursor probe = m_cursor;
    while (count > 0) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, 24));
        if (probe.getBits(n) != 0) {
            return false;
        }
        count -= n;
    }
    return true;
}

int CVistrelBs::segmentedSliceStart()
{
    const uint64_t p = GetBsOffset();
    const uint64_t end = uint64_t(GetMaxBsSize()) * 8;
    // Without a table the frame is one intact segment at offset 0.
    static constexpr ILVC_Segment_Info kWholeFrame{1, 0};
    const ILVC_Segment_Info* table = m_segments.empty() ? &kWholeFrame : m_segments.data();
    const size_t count = m_segments.empty() ? 1 : m_segments.size();
    if (p < uint64_t(table[0].offset) * 8 || p >= end) {
        return 0;
    }
    size_t j = 0;
    while (j + 1 < count && uint64_t(table[j + 1].offset) * 8 <= p) {
        ++j;
    }
    if (p == uint64_t(table[j].offset) * 8) {
        return 1;
    }
    if (j + 1 == count) {
        return 0;
    }
    // Up to seven zero bits before the next start count as padding. With that start at byte 100
    // and p = 795, r is 5; if the five bits are zero, the reader moves to bit 800 and a slice
    // start is reported.
    const uint64_t r = uint64_t(table[j + 1].offset) * 8 - p;
    if (r <= 7 && zeroBitsAhead(r)) {
        UpdateState(static_cast<uint32_t>(r));
        return 1;
    }
    return 0;
}

int CVistrelBs::GetSSC()
{
    if (m_fid == kSegmentedFid) {
        return segmentedSliceStart();
    }
    return SearchBits_IgnoreOnly0(24, 0x1D1C10, 7) ? 1 : 0;
}

int CVistrelBs::GetSSC_TW8Form()
{
    if (m_fid == kSegmentedFid) {
        return segmentedSliceStart();
    }
    return SearchBits_IgnoreOnly0(17, 1, 7) ? 1 : 0;
}

int CVistrelBs::IsSegmentValid()
{
    if (m_segments.empty()) {
        return 1;
    }
    const uint64_t p = GetBsOffset();
    const uint64_t end = uint64_t(GetMaxBsSize()) * 8;
    if (p < uint64_t(m_segments[0].offset) * 8 || p >= end) {
        return 0;
    }
    const size_t j = segmentAt(p);
    if (j + 1 < m_segments.size()) {
        const uint64_t r = uint64_t(m_segments[j + 1].offset) * 8 - p;
        if (r <= 7 && zeroBitsAhead(r)) {
            UpdateState(static_cast<uint32_t>(r));
            return m_segments[j + 1].isValid != 0;
        }
    } else {
        // In the last segment, a remainder of zero padding is consumed and reported as not valid,
        // whatever the entry says.
        const uint64_t left = end - p;
        if (left <= 7 && zeroBitsAhead(left)) {
            UpdateState(static_cast<uint32_t>(left));
            return 0;
        }
    }
    return m_segments[j].isValid != 0;
}

int CVistrelBs::LossRecovery(int skip)
{
    if (m_segments.empty()) {
        return 0;
    }
    const uint64_t p = GetBsOffset();
    const uint64_t end = uint64_t(GetMaxBsSize()) * 8;
    uint64_t target = end;
    // Entry 0 is never a target. A valid segment starting exactly at p is accepted and the
    // position stays. The result is 0 without a table, 1 for a segment found and 2 when only the
    // buffer end is left.
    for (size_t j = 1; j < m_segments.size(); ++j) {
        if (m_segments[j].isValid && uint64_t(m_segments[j].offset) * 8 >= p) {
            target = uint64_t(m_segments[j].offset) * 8;
            break;
        }
    }
    if (skip && p < target) {
        m_cursor.pos = target;
    }
    return target == end ? 2 : 1;
}

}  // namespace vistrel
