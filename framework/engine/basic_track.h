// One track of a group: its properties (the "url" and the other track attributes), a second
// property set, whether it is active, and its index. The basic track refuses every playback
// and sound-level control.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/engine/player_group_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class QZBasicGroup;

class QZBasicTrack : public IQZTrack {
public:
    // The group is not referenced: it owns the track.
    explicit QZBasicTrack(QZBasicGroup* pGroup);
    virtual ~QZBasicTrack();
    QZBasicTrack(const QZBasicTrack&) = delete;
    QZBasicTrack& operator=(const QZBasicTrack&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT Begin() override { return QZR_NOTIMPL; }
    QZRESULT Pause() override { return QZR_NOTIMPL; }
    QZRESULT Seek(uint32_t) override { return QZR_NOTIMPL; }
    QZRESULT Stop() override { return QZR_NOTIMPL; }
    QZRESULT AddRepeat(IQZValues*) override { return QZR_NOTIMPL; }
    QZRESULT GetTrackProperties(IQZValues*& pProperties, IQZValues*& pSecond) override;
    QZRESULT GetSource(IQZStreamSource*& pSource) override
    {
        pSource = nullptr;
        return QZR_NOTIMPL;
    }
    QZRESULT SetSoundLevel(uint16_t) override { return QZR_NOTIMPL; }
    uint16_t GetSoundLevel() override { return 0; }
    QZRESULT BeginSoundLevelAnimation(uint16_t) override { return QZR_NOTIMPL; }
    QZRESULT EndSoundLevelAnimation(uint16_t) override { return QZR_NOTIMPL; }

    // Keeps both sets with a reference (called once, when the track is added).
    virtual void SetTrackProperties(IQZValues* pProperties, IQZValues* pSecond);
    // Releases both sets and leaves the group; also run by the destructor.
    virtual void Close();
    // The track leaves its group (removal or the group's close): its operations answer
    // QZR_UNEXPECTED from now on.
    virtual void LeaveGroup();

    uint16_t GetTrackIndex() const { return m_unTrackIndex.load(); }
    void SetTrackIndex(uint16_t unTrackIndex) { m_unTrackIndex.store(unTrackIndex); }
    bool IsActive() const { return m_bActive; }
    void SetActive(bool bActive) { m_bActive = bActive; }
    // The owning group, null once the track left it (engine thread).
    QZBasicGroup* GetGroup() const { return m_pGroup; }

protected:
    // Changed under m_groupMutex, which the sound-level hook holds while it reads the group.
    QZBasicGroup* m_pGroup;
    std::mutex m_groupMutex;
    IQZValues* m_pProperties = nullptr;
    IQZValues* m_pSecond = nullptr;
    bool m_bActive = true;
    // Read by the sound-level hook on the audio thread.
    std::atomic<uint16_t> m_unTrackIndex{0};
};
