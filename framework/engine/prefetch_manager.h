// The sources of the current group's prefetch tracks, opened and run ahead of their use.
// When the group later adds an ordinary track for the same URL, start and delay, the player
// takes the running source over instead of opening a new one. Entries are numbered densely
// from 0 (their track index is their prefetch track index). Engine thread.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/engine/source_entry_host.h"
#include "framework/runtime/qz_values_interfaces.h"

class QZSource;
class SourceInfo;

class PrefetchManager {
public:
    // The player (not held: it owns the manager) is asked whether it is interrupt time and
    // told when sources are registered.
    explicit PrefetchManager(IQZSourceEntryHost* pPlayer) : m_pPlayer(pPlayer) {}
    PrefetchManager(const PrefetchManager&) = delete;
    PrefetchManager& operator=(const PrefetchManager&) = delete;

    uint16_t GetNumSources() const { return static_cast<uint16_t>(m_entries.size()); }
    // A missing entry is ignored; otherwise it gets the next index.
    QZRESULT AddSource(SourceInfo* pEntry);
    // Later entries move down by one and take their new index as track index; the removed
    // entry is neither stopped nor deleted.
    QZRESULT RemoveSource(SourceInfo* pEntry);
    // QZR_UNEXPECTED (null) for an index without an entry.
    QZRESULT GetSource(uint16_t unIndex, SourceInfo*& pEntry);
    bool Lookup(QZSource* pSource, SourceInfo*& pEntry);
    // The first entry whose source plays the track's URL ("url", else "src"; not regarding
    // case) from its "Start", with a delay at most 100 ms after its "Delay".
    bool Lookup(IQZValues* pTrack, SourceInfo*& pEntry);
    // The last source result of the pass; the pass ends after an entry whose handling added
    // or removed a source.
    QZRESULT ProcessIdle();
    // Removes and deletes every entry.
    void Cleanup();

private:
    IQZSourceEntryHost* m_pPlayer;
    bool m_bChanged = false;
    std::vector<SourceInfo*> m_entries;
};
