// The format object of the base audio renderer: the stream's PCM format, a queue of assembled
// packets, frame production with trimming at a discard time, and the conversions between
// bytes, samples, sample-rate ticks and milliseconds. The base decodes nothing; a subclass
// supplies packet assembly and decoding through CreateAssembledPacket and DecodeAudioData.
// Every call comes from the renderer under its mutex.
#pragma once

#include <cstdint>
#include <deque>

#include "framework/audio/audio_services.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/video/media_packet.h"

// Audio states handed to frame production: packets and time syncs, a stream about to run dry,
// and end of packets (the decoder is flushed).
inline constexpr uint32_t AUDIO_STATE_NORMAL = 0;
inline constexpr uint32_t AUDIO_STATE_DRY = 1;
inline constexpr uint32_t AUDIO_STATE_END_OF_PACKETS = 2;
inline constexpr uint32_t AUDIO_NO_TIME = 0xFFFFFFFF;

class CAudioRenderer;

class CAudioFormat : public IUnknown {
public:
    CAudioFormat(IQZCommonClassFactory* pFactory, CAudioRenderer* pRenderer);
    CAudioFormat(const CAudioFormat&) = delete;
    CAudioFormat& operator=(const CAudioFormat&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    virtual void DiscardAudioUntil(uint32_t ulTime);
    virtual QZRESULT Init(IQZValues* pHeader);
    virtual void Reset();
    virtual uint32_t GetDefaultPreroll(IQZValues* pHeader);
    virtual uint32_t GetMaximumPreroll(IQZValues* pHeader);
    virtual bool CanChangeAudioStream();
    virtual ~CAudioFormat();

    QZRESULT GetAudioFormat(QZAudioFormat& format) const;
    QZRESULT Enqueue(IQZPacket* pPacket);
    CMediaPacket* PeekAudioPacket() const;
    CMediaPacket* GetAudioPacket();
    QZRESULT PutAudioPacket(CMediaPacket* pPacket);
    QZRESULT CreateAudioFrame(QZAudioData& record, uint32_t ulAudioState);
    bool ClipAudioBuffer(QZAudioData& record, uint32_t ulTime, bool bFromStart);
    void OverrideFactory(IQZCommonClassFactory* pFactory);

    uint32_t ConvertBytesToMs(uint32_t ulBytes) const;
    uint32_t ConvertSamplesToMs(uint32_t ulSamples) const;
    uint32_t ConvertBytesToSamples(uint32_t ulBytes) const;
    uint32_t ConvertSamplesToBytes(uint32_t ulSamples) const;
    uint32_t ConvertMsToTime(uint32_t ulMs) const;
    uint32_t ConvertTimeToMs(uint32_t ulTime) const;

    void SetStartTime(uint32_t ulTime) { m_ulStartTime = ulTime; }
    uint32_t GetStartTime() const { return m_ulStartTime; }
    uint32_t GetDiscardTime() const { return m_ulDiscardTime; }
    size_t QueuedPackets() const { return m_queue.size(); }

protected:
    // The assembled packet for a packet from the engine, or null (queued nothing).
    virtual CMediaPacket* CreateAssembledPacket(IQZPacket* pPacket);
    // Decodes into record.pData; QZR_OK only after producing a buffer or consuming input.
    virtual QZRESULT DecodeAudioData(QZAudioData& record, bool bFlush);

    IQZCommonClassFactory* Factory() const { return m_pFactory; }
    IUnknown* Context() const { return m_pContext; }
    // Made by Init; replaced by a subclass whose decoded format changes.
    QZAudioFormat* m_pFormat = nullptr;

private:
    bool AdjustAudioData(QZAudioData& record);
    void ClearQueue();

    IUnknown* m_pContext = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    std::deque<CMediaPacket*> m_queue;
    uint32_t m_ulDiscardTime = AUDIO_NO_TIME;
    uint32_t m_ulStartTime = 0;
};
