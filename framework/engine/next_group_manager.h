// The sources of the next group, opened ahead while the current group ends: they initialise,
// register, buffer until their pre-buffering is done and then pause, until the group becomes
// current and the player takes them over without opening them again. Their errors are held
// for the group, not reported. Engine thread, inside the player's idle pass and operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/engine/player_group_interfaces.h"
#include "framework/engine/source_entry_host.h"

class QZSource;
class SourceInfo;

class NextGroupManager {
public:
    // The player (not held: it owns the manager) is asked whether it is interrupt time and
    // told when sources are registered.
    explicit NextGroupManager(IQZSourceEntryHost* pPlayer) : m_pPlayer(pPlayer) {}
    ~NextGroupManager();
    NextGroupManager(const NextGroupManager&) = delete;
    NextGroupManager& operator=(const NextGroupManager&) = delete;

    void Init() { m_bInitialized = true; }
    bool IsInitialized() const { return m_bInitialized; }

    // The group being prefetched (with a reference); QZR_NO_DATA when none is held.
    QZRESULT GetCurrentGroup(uint16_t& unGroupIndex, IQZGroup*& pGroup);
    // Cleans up first, then holds the group.
    QZRESULT SetCurrentGroup(uint16_t unGroupIndex, IQZGroup* pGroup);
    // Whether the manager holds that group (index and object).
    bool HoldsGroup(uint16_t unGroupIndex, IQZGroup* pGroup) const;
    bool HasGroup() const { return m_pGroup != nullptr; }

    QZRESULT AddSource(SourceInfo* pEntry);
    uint16_t GetNumSources() const { return static_cast<uint16_t>(m_entries.size()); }
    // QZR_INVALID_PARAMETER (null) for a position out of range.
    QZRESULT GetSource(uint16_t unPosition, SourceInfo*& pEntry);
    bool Lookup(QZSource* pSource, SourceInfo*& pEntry);
    // Takes the entry out when present; the held error code is cleared in every case (its
    // text and source stay).
    QZRESULT RemoveSource(SourceInfo* pEntry);
    // Forgets the entries without touching them (the player took them over).
    void RemoveAllSources() { m_entries.clear(); }
    // The first entry of the track gets the repeat request; QZR_UNEXPECTED without one.
    QZRESULT AddRepeatTrack(uint16_t unTrackIndex, IQZValues* pRequest);
    // Whether a source of the next group may start now.
    bool CanBeStarted(QZSource* pSource, SourceInfo* pEntry);

    // Pauses and unregisters the running sources, once until ContinuePreFetch.
    void StopPreFetch();
    void ContinuePreFetch() { m_bPrefetchStopped = false; }
    QZRESULT ProcessIdle();
    // Stops, closes and deletes every entry; forgets the group and the held error.
    void Cleanup();

    // Holds the error when none is held yet.
    void SetLastError(QZRESULT code, QZSource* pSource, const char* pszText);
    // Holds the error (replacing one held) when the source is one of the entries'.
    bool ReportError(QZSource* pSource, QZRESULT code, const char* pszText);
    QZRESULT GetHeldError() const { return m_heldError; }
    const std::string& GetHeldErrorText() const { return m_heldErrorText; }
    QZSource* GetHeldErrorSource() const { return m_pHeldErrorSource; }
    bool IsPrefetchStopped() const { return m_bPrefetchStopped; }

private:
    // One entry's turn of the idle pass; the result of its last step that counts.
    QZRESULT ProcessEntry(SourceInfo* pEntry);

    IQZSourceEntryHost* m_pPlayer;
    bool m_bInitialized = false;
    std::vector<SourceInfo*> m_entries;
    QZRESULT m_heldError = QZR_OK;
    std::string m_heldErrorText;
    uint16_t m_unGroupIndex = 0;
    bool m_bPrefetchStopped = false;
    IQZGroup* m_pGroup = nullptr;
    QZSource* m_pHeldErrorSource = nullptr;
};
