// The decoding front end of one sub-stream of an Auvela audio stream: reads the sub-stream's
// stored header, opens its codec through the codec table, sets up the interleave buffers and
// the packet feeder, and turns packets into decoded PCM frames on request. Frames keep a
// continuous timeline across codec delay and short output, are snapped to the renderer's
// expected times within a tolerance and trimmed to the play range, time ranges and cross-fade
// cuts; lost stretches get concealment audio. Times inside are stream (packet) times; times
// that leave are moved by the time offset. Called by the Auvela renderer under its lock.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/audio/audio_services.h"
#include "framework/audio/audio_stream_interfaces.h"
#include "framework/renderers/audio/auvela_packet_feeder.h"
#include "framework/renderers/audio/interleave_bufs.h"
#include "framework/codecs/audio/codec.h"
#include "framework/codecs/audio/stream_param.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_registry_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"

// The largest decoded block a stored header may ask for (bytes).
inline constexpr uint64_t EW_MAX_OUTPUT_SIZE = 4u * 1024 * 1024;
// The largest stored super block taken (block size times factor); a larger one is corrupt.
inline constexpr uint32_t EW_MAX_SUPER_BLOCK_SIZE = 4u * 1024 * 1024;

// The registry ids of the codec entries a format keeps up to date.
struct CEwStatisticsIds {
    uint32_t codec = 0;
    uint32_t codecText = 0;
    uint32_t fourCC = 0;
    uint32_t rate = 0;
    uint32_t channels = 0;
};

class CEwFormat {
public:
    CEwFormat(IUnknown* pContext, IQZCommonClassFactory* pFactory, IQZErrorMessages* pErrorMessages,
              const CAuvelaRuleFlags* pRuleFlags, uint16_t unSubStream);
    virtual ~CEwFormat();
    CEwFormat(const CEwFormat&) = delete;
    CEwFormat& operator=(const CEwFormat&) = delete;

    virtual QZRESULT CreatePacketFeeder();
    virtual CCodec* CreateDecoder(const char* pszFourCC);
    virtual QZRESULT DecodeAudioBlock(const uint8_t* pIn, uint32_t ulInLength, uint8_t* pOut, uint32_t& ulOutLength,
                                      uint32_t ulBlockFlags);

    // pszCodecList (ulCodecListCapacity bytes, zero-terminated) collects the codec ids seen.
    QZRESULT NewReadEWHeader(const uint8_t* pData, uint32_t ulLength, bool bHasStart, bool bHasEnd, uint32_t ulStart,
                             uint32_t ulEnd, uint32_t& ulConsumed, char* pszCodecList, uint32_t ulCodecListCapacity);
    void OverrideFactory(IQZCommonClassFactory* pFactory);
    QZRESULT OnPacket(IQZPacket* pPacket, int32_t lTimeOffset, const CAuvelaRuleFlags* pRuleFlags);
    void LossOccured();
    void OnEndofPackets();
    QZRESULT OnSeek(uint32_t ulOldTime, uint32_t ulNewTime);
    QZRESULT UpdatePlayTimes(IQZValues* pProperties);
    QZRESULT UpdatePacketTimeOffset(int32_t lDelta);
    QZRESULT GetAudioFormat(QZAudioFormat& format) const;
    double ConvertBytesToMs(uint32_t ulBytes) const;

    QZRESULT GetAudioData(QZAudioData& record, uint32_t& ulActualTime, uint32_t ulAudioState, uint32_t ulExpectedTime,
                          uint32_t ulWriteTime);
    QZRESULT GetNextAudioDataTime(uint32_t& ulStart, uint32_t& ulEnd);
    QZRESULT GenerateLostAudioData(uint32_t ulEndLimit, QZAudioData& record, uint32_t& ulActualTime,
                                   uint32_t ulLostStart, uint32_t ulWriteTime);
    bool ClipAudioBuffer(QZAudioData& record, uint32_t& ulActualTime, uint32_t ulTime, bool bFromStart);
    void SetCrossFadeEndTime(uint32_t ulTime);
    void DiscardTillEndOfCrossFade(uint32_t ulTime);
    void SetupForNextTimeRange();
    uint32_t GetCurrentTimeRangeEnd() const;
    bool IsActive() const;
    bool IsStreamDone() const;
    bool IsSkippable() const { return m_param.codecId == "dnet"; }
    QZRESULT MapTessolanToNonTessolanProperty(uint16_t unProperty, const char*& pszValue, uint32_t& ulLength) const;
    QZRESULT UpdateStatistics(IQZRegistry* pRegistry, uint32_t ulParentId, CEwStatisticsIds& ids, bool bKeepOwnNames);
    void ThrowUpgrade(const char* pszMimeType);

    CStreamParam& StreamParam() { return m_param; }
    const CStreamParam& StreamParam() const { return m_param; }
    CInterleaveBufs& InterleaveBufs() { return m_bufs; }
    CAuvelaAdvancedPacketFeeder* Feeder() const { return m_pFeeder; }
    CCodec* Codec() const { return m_pCodec; }
    double BlockDuration() const { return m_bufs.BlockDuration(); }
    bool IsVBR() const { return m_bVBR; }
    uint32_t Tolerance() const { return m_ulTolerance; }
    uint32_t OutputSize() const { return m_ulOutputSize; }
    uint32_t FullOutput() const { return m_ulFullOutput; }
    uint32_t Compensation() const { return uint32_t(m_dCompensation); }
    uint32_t SamplesPerBlock() const { return m_ulSamplesPerBlock; }
    uint32_t DiscardTime() const { return m_ulDiscardTime; }
    uint32_t CrossFadeEnd() const { return m_ulCrossFadeEnd; }
    int32_t TimeOffset() const { return m_lTimeOffset; }
    uint16_t SubStream() const { return m_unSubStream; }

    // Kept by the Auvela renderer.
    uint32_t m_ulRendererTime = EW_NO_TIME;
    uint32_t m_ulRendererCount = 0;
    IQZAuvelaSync* m_pTimeSync = nullptr;
    bool m_bTimeSyncRegistered = false;
    uint32_t m_ulLastPacketTime = EW_NO_TIME;

private:
    QZRESULT InitDecoder();
    QZRESULT InitDecoderParams(const char* pszFourCC);
    void ReadSamplesPerBlock();
    void ComputeOutputSize();
    QZRESULT DecodeAudioData(QZAudioData& record, uint32_t& ulActualTime, uint32_t ulExpected, uint32_t ulWrite);
    bool AdjustAudioData(QZAudioData& record, uint32_t& ulActualTime, uint32_t ulExtraEnd);
    bool ClipAudioData(QZAudioData& record, uint32_t& ulActualTime, uint32_t ulCutMs, bool bFromStart);
    uint32_t FrameDuration(uint32_t ulBytes) const;
    uint32_t PcmBytes(double dMs) const;
    QZRESULT MakeBuffer(IQZCommonClassFactory* pFactory, uint32_t ulSize, IQZBuffer*& pBuffer) const;
    IQZCommonClassFactory* OutputFactory() const { return m_pOutputFactory ? m_pOutputFactory : m_pFactory; }
    void ClearRecord(QZAudioData& record) const;
    uint32_t Adjust(uint32_t ulTime) const;
    uint32_t UnAdjust(uint32_t ulTime) const;

    IQZCommonClassFactory* m_pFactory = nullptr;
    IQZCommonClassFactory* m_pOutputFactory = nullptr;
    IQZUpgradeCollection* m_pUpgrade = nullptr;
    IQZErrorMessages* m_pErrorMessages = nullptr;
    IUnknown* m_pContext = nullptr;
    const CAuvelaRuleFlags* m_pRuleFlags;
    CAuvelaAdvancedPacketFeeder* m_pFeeder = nullptr;
    CCodec* m_pCodec = nullptr;
    uint32_t m_ulOutputSize = 0;
    int32_t m_lTimeOffset = 0;
    uint32_t m_ulStartTime = 0;
    uint32_t m_ulEndTime = 0;
    uint32_t m_ulDiscardTime = EW_NO_TIME;
    uint32_t m_ulTolerance = 30;
    uint32_t m_ulFullOutput = 0;
    double m_dCompensation = 0;
    bool m_bDiscontinuity = true;
    uint32_t m_ulSamplesPerBlock = 0;
    uint32_t m_ulCrossFadeEnd = EW_NO_TIME;
    CStreamParam m_param;
    CInterleaveBufs m_bufs;
    bool m_bHasStart = false;
    bool m_bHasEnd = false;
    bool m_bEndOfPackets = false;
    uint16_t m_unSubStream;
    bool m_bVBR = false;
};
