// The platform device: opens the output unit with a 16-bit PCM stream of the format, queues the
// blocks the session writes, hands them to the unit from its render callback (render thread),
// measures what has played from the render calls' host time stamps, and reports that time to
// the session every half granularity from a scheduler callback (engine thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "framework/audio/audio_device.h"
#include "framework/runtime/qz_ref_count.h"
#include "platform/audio/audio_output_unit.h"

class CAudioOutOSX : public CQZAudioDevice {
public:
    CAudioOutOSX();

    // The render callback's body: fills the buffer list from the queue and moves the play
    // position on.
    void CoreAudioCallback(const AudioTimeStamp* pTimeStamp, AudioBufferList* pBufferList);
    // The output unit while open (tests step it through the test component).
    AudioUnit GetOutputUnit() const { return m_unit; }
    size_t GetQueuedBufferCount();
    uint64_t GetPlayPosition() const { return m_ullPlayPosition.load(); }
    bool IsTimeSyncPending() const { return m_bTimeSyncPending; }

protected:
    ~CAudioOutOSX() override;

    QZRESULT _Imp_Init(IUnknown* pContext) override;
    QZRESULT _Imp_Open(const QZAudioFormat* pFormat) override;
    QZRESULT _Imp_Close() override;
    QZRESULT _Imp_Seek(uint32_t ulMs) override;
    QZRESULT _Imp_Pause() override;
    QZRESULT _Imp_Resume() override;
    QZRESULT _Imp_Write(const QZAudioData* pAudioData) override;
    bool _Imp_SupportsVolume() override { return true; }
    QZRESULT _Imp_SetVolume(uint16_t uVolume) override;
    uint16_t _Imp_GetVolume() override;
    QZRESULT _Imp_Reset() override;
    QZRESULT _Imp_Drain() override;
    QZRESULT _Imp_CheckFormat(const QZAudioFormat* pFormat) override;
    QZRESULT _Imp_GetCurrentTime(uint32_t& ulCurrentTime) override;
    int32_t _Imp_GetAudioFd() override { return 0; }
    uint16_t _NumberOfBlocksRemainingToPlay() override { return 0; }

private:
    // The scheduler callback of the time syncs; it calls its device only while valid and owned.
    class QZPlaybackCountCB : public IQZCallback {
    public:
        explicit QZPlaybackCountCB(CAudioOutOSX* pOwner) : m_pOwner(pOwner) {}
        QZRESULT QueryInterface(const GUID& iid, void** out) override;
        QZ_REFCOUNT_IMPL
        QZRESULT Func() override;
        void Disown()
        {
            m_bValid = false;
            m_pOwner = nullptr;
        }

    private:
        virtual ~QZPlaybackCountCB() = default;
        bool m_bValid = true;
        CAudioOutOSX* m_pOwner;
    };

    void TimeSyncStep();
    void ScheduleTimeSync();
    static OSStatus outputCallback(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                   const AudioTimeStamp* inTimeStamp, uint32_t inBusNumber, uint32_t inNumberFrames,
                                   AudioBufferList* ioData);
    void ClearQueue();

    QZPlaybackCountCB* m_pCountCB = nullptr;
    QZTimeval m_timeSyncDue{0, 0};
    uint32_t m_ulTimeSyncHandle = 0;
    bool m_bTimeSyncPending = false;
    AudioUnit m_unit = nullptr;
    uint32_t m_ulOutputChannels = 0;
    uint32_t m_ulDataChannels = 0;
    std::deque<IQZBuffer*> m_queue;
    uint32_t m_ulReadOffset = 0;
    std::atomic<uint64_t> m_ullPlayPosition{0};
    std::atomic<uint64_t> m_ullStart{0};
    std::atomic<uint64_t> m_ullLastTime{0};
    std::atomic<uint64_t> m_ullFrozenTime{0};
    std::atomic<uint64_t> m_ullUnderflowMark{0};
    std::atomic<uint64_t> m_ullUnderflowOffset{0};
    std::atomic<double> m_dVolume{0.75};
};
