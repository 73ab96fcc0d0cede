// The lists of source entries that the player's managers of sources opened ahead keep, in
// the order the entries were added.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/engine/source_info.h"

// The entry at the position; false, with null, out of range.
inline bool EntryAt(const std::vector<SourceInfo*>& entries, uint16_t unPosition, SourceInfo*& pEntry)
{
    pEntry = unPosition < entries.size() ? entries[unPosition] : nullptr;
    return pEntry != nullptr;
}

// The entry whose source is the source; false, with null, when none is.
inline bool FindEntryOfSource(const std::vector<SourceInfo*>& entries, QZSource* pSource, SourceInfo*& pEntry)
{
    auto it = std::find_if(entries.begin(), entries.end(),
                           [pSource](SourceInfo* pCandidate) { return pCandidate->m_pSource == pSource; });
    pEntry = it == entries.end() ? nullptr : *it;
    return pEntry != nullptr;
}
