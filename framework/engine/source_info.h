// The player's entry for one source (one track of a group): the members and operations the
// source base reads of it (its marks, group and track, repeat and alternate-URL information,
// the renderer records and their buffering view, registration and clip-time updates). The
// player's presentation road adds the renderer set-up, per-tick work and repeats.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/engine/renderer_info.h"
#include "framework/runtime/hash_maps.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/unknown.h"

class QZSource;

class SourceInfo {
public:
    // Repeat bits.
    static constexpr uint8_t REPEAT_PRIMARY = 0x01;
    // State bits.
    static constexpr uint32_t STATE_RENDERERS_INITIALIZED = 1u << 2;
    static constexpr uint32_t STATE_PERSISTENT = 1u << 5;
    static constexpr uint32_t STATE_REGISTERED = 1u << 6;

    SourceInfo();
    ~SourceInfo();
    SourceInfo(const SourceInfo&) = delete;
    SourceInfo& operator=(const SourceInfo&) = delete;

    bool IsPrimary() const { return (m_unRepeatBits & REPEAT_PRIMARY) != 0; }
    bool IsPersistent() const { return (m_ulState & STATE_PERSISTENT) != 0; }
    bool AreRenderersInitialized() const { return (m_ulState & STATE_RENDERERS_INITIALIZED) != 0; }
    // The entry itself when primary, else its peer (none without one).
    SourceInfo* PrimaryEntry() { return IsPrimary() ? this : m_pPeer; }
    bool HasRepeatList() const { return m_bHasRepeatList; }

    // Registration with the bandwidth manager, whenever delivery starts or resumes.
    void Register();
    void UnRegister();
    // The renderers' own view of a rebuffer: true unless the source rebuffers; while it does,
    // true only when every renderer has reached its end time.
    bool IsRebufferDone() const;
    // The source's new delay and duration, kept for the renderers.
    void UpdateDelay(uint32_t ulDelay);
    void UpdateDuration(uint32_t ulDuration);

    // Alternate URLs in the order added; GetAltURL hands out and removes the first (its
    // buffer with the list's reference), QZR_FAIL when there is none.
    void AddToAltURLList(IQZBuffer* pURL, uint32_t ulType);
    QZRESULT GetAltURL(IQZBuffer*& pURL, uint32_t& ulType);
    bool HasAltURL() const { return !m_altURLs.empty(); }
    void ClearAltURLList();

    // The renderer record of a stream, made when new; the entry owns it and releases its
    // pending status; the renderer is the renderer set-up's to release.
    RendererInfo* AddRendererInfo(uint16_t unStreamNumber);
    CQZMapLongToObj* GetRendererMap() { return m_pRendererMap; }

    SourceInfo* m_pPeer = nullptr;
    // Not held.
    QZSource* m_pSource = nullptr;
    uint8_t m_unRepeatBits = REPEAT_PRIMARY;
    bool m_bHasRepeatList = false;
    uint16_t m_unGroupIndex = 0;
    uint16_t m_unTrackIndex = 0;
    uint32_t m_ulPersistentComponentId = 0xFFFFFFFF;
    // Track property "maxduration", 0 for none.
    uint32_t m_ulMaxDuration = 0;
    uint32_t m_ulState = (1u << 4) | (1u << 10) | (1u << 11);
    // The entry's end time of a repeated track.
    uint32_t m_ulEndTime = 0;
    // The track starts by catching up with a live presentation: its source seeks at start.
    bool m_bCatchUp = false;
    uint32_t m_ulDelay = 0;
    uint32_t m_ulLongestStreamDuration = 0;
    uint32_t m_ulDurationOverride = 0;
    uint32_t m_ulRegisterCount = 0;

private:
    struct AltURL {
        IQZBuffer* pURL;
        uint32_t ulType;
    };
    std::vector<AltURL> m_altURLs;
    CQZMapLongToObj* m_pRendererMap;
};
