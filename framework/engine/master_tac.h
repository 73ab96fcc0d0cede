// The title/author/copyright master: decides which supplier's descriptive texts ("Title",
// "Author", "Copyright", "Abstract", "Keywords", "Description") the player publishes in its
// registry entry ("<player key>.Title" ...), with the precedence presentation > group >
// track > source. A source's texts are read from its registry keys and watched while they are
// the ones published (level 1); any rise above level 1 ends those watches. Engine thread only.
#pragma once

#include <cstdint>

#include "framework/engine/player_group_interfaces.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"

// Who supplied the published texts.
enum _TACStatus : uint32_t {
    TAC_NONE = 0,
    TAC_SOURCE = 1,
    TAC_TRACK = 2,
    TAC_GROUP = 3,
    TAC_PRESENTATION = 4,
};

class QZMasterTAC final : public IQZPropWatchResponse {
public:
    static constexpr uint32_t kTextCount = 6;
    static const char* const kTextNames[kTextCount];

    // Holds both (with a reference); the context's class factory makes the property sets and
    // buffers. Either may be null.
    QZMasterTAC(IUnknown* pContext, IQZGroupManager* pGroupManager);
    virtual ~QZMasterTAC();
    QZMasterTAC(const QZMasterTAC&) = delete;
    QZMasterTAC& operator=(const QZMasterTAC&) = delete;

    // Answers IQZPropWatchResponse and IUnknown.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Keeps the registry (with a reference) and creates the player's six empty text entries
    // under the key of the player's registry id; makes the watch for sources' texts.
    void SetRegistry(IQZRegistry* pRegistry, uint32_t ulPlayerId);
    // With bResetLevel the level goes back to none; every source watch ends. With
    // bClearTexts the collected texts are dropped and the six entries emptied.
    void ResetTAC(bool bResetLevel, bool bClearTexts);
    // Publishes the texts of the set (empty where absent) at the level; a lower level than
    // the current one changes nothing.
    void SetTAC(IQZValues* pValues, _TACStatus level);
    // A track started: true at once above level 1; else the track's texts, else its source's.
    bool CheckTrackAndSourceOnTrackStarted(uint16_t unGroupIndex, uint16_t unTrackIndex, uint32_t ulSourceId);
    // The group became current (after ResetTAC(true, true)): the presentation's texts when
    // complete, else the group's; a group with properties takes its tracks' texts in for what
    // it lacks and is published with them, complete or not. False without group properties.
    bool CheckGroupForTACInfo(uint16_t unGroupIndex);
    // Ends the source watches and releases the watch and the group manager.
    void Close();

    QZRESULT AddedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId) override;
    // A watched source text changed: copied to the player's entry while the source's texts
    // are the ones published.
    QZRESULT ModifiedProp(uint32_t ulId, _QZPropType propType, uint32_t ulParentId) override;
    QZRESULT DeletedProp(uint32_t ulId, uint32_t ulParentId) override;

    IQZRegistry* GetRegistry() const { return m_pRegistry; }
    uint32_t GetPlayerId() const { return m_ulPlayerId; }
    IQZGroupManager* GetGroupManager() const { return m_pGroupManager; }
    _TACStatus GetLevel() const { return m_level; }
    // The registry id of the player's entry for the text, 0 without one.
    uint32_t GetEntryId(uint32_t ulText) const { return ulText < kTextCount ? m_ulEntryIds[ulText] : 0; }

private:
    // The registry ids of one source's texts, 0 where it has none.
    struct TACData {
        uint32_t ids[kTextCount] = {};
    };

    // Copies the texts the master values lack.
    void RetrieveTACProperties(IQZValues* pValues);
    // The first five texts are collected.
    bool IsComplete();
    bool CheckPresentationForTACInfo();
    bool CheckTrackForTACInfo(uint16_t unGroupIndex, uint16_t unTrackIndex);
    bool CheckSourceForTACInfo(uint16_t unGroupIndex, uint16_t unTrackIndex, uint32_t ulSourceId);
    // The group and its track's properties, each with a reference or null.
    void FindTrack(uint16_t unGroupIndex, uint16_t unTrackIndex, IQZGroup*& pGroup, IQZValues*& pTrack);
    IQZValues* NewValues();
    IQZBuffer* EmptyText();
    void EndSourceWatches();

    IQZRegistry* m_pRegistry = nullptr;
    uint32_t m_ulPlayerId = 0;
    IQZGroupManager* m_pGroupManager;
    IUnknown* m_pContext;
    IQZValues* m_pMasterValues = nullptr;
    _TACStatus m_level = TAC_NONE;
    IQZPropWatch* m_pWatch = nullptr;
    CQZMapLongToObj* m_pSources = nullptr;
    uint32_t m_ulEntryIds[kTextCount] = {};
};
