// The stage that decodes one audio stream without a player or a clock: the audio renderer
// found for the stream's MIME type writes its PCM into a stub audio player, and the stage
// brings it to the format the options ask for, cuts it into packets of about 1440 bytes (one
// packet per block at maximum speed), clips it at the end time and sends it downstream as raw
// audio. With an optimized transcode of a stream already in the wanted codec, the compressed
// stream passes through untouched.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "framework/audio/audio_services.h"
#include "framework/pipeline/audio_mixer.h"
#include "framework/pipeline/decode_stage.h"
#include "framework/pipeline/stub_audio_services.h"
#include "framework/pipeline/stub_video_services.h"
#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_renderer_interfaces.h"

// The usual size of the stage's PCM packets.
inline constexpr uint32_t kAudioPacketBytes = 1440;

class CAudioSourceHandler : public CStubAudioPlayerResponse, public CDecodeStage {
public:
    // QZR_FAIL for a null out pointer; the new stage's IQZSourceHandler face, held.
    static QZRESULT Create(IQZSourceHandler** ppHandler, IUnknown* pContext);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return CSourceHandler::AddRef(); }
    uint32_t Release() override { return CSourceHandler::Release(); }

    QZRESULT OnAudioInit(QZAudioFormat* pFormat) override;
    QZRESULT OnAudioWrite(QZAudioFormat* pFormat, QZAudioData* pData) override;
    QZRESULT OnFudgeTimeStamp(uint32_t ulValue, uint32_t ulTimestamp) override;

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;
    // Ends the renderer, closes the stub player and releases everything; the sink is not told.
    QZRESULT Close() override;
    QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) override;

    // Whether the stream may pass through when the options allow it.
    virtual bool AllowPassThru() { return true; }

    // Whether the options' codec, interleaver and bit-rate rules accept the source as it is.
    static bool MatchesOption(IQZValues* pOptions, const char* pszName, const char* pszValue, bool bDefault);
    static bool IsCompatible(IQZValues* pOptions, const char* pszName, const char* pszValue);
    static bool DoBitrateChecks(IQZValues* pOptions, uint32_t ulBitRate);

protected:
    friend class CDecodeStage;
    explicit CAudioSourceHandler(IUnknown* pContext);
    ~CAudioSourceHandler() override;

private:
    struct WriteRecord {
        IQZBuffer* pBuffer;  // held
        uint32_t ulTime;
        uint32_t ulType;
        uint32_t ulConsumed;
    };

    void RefreshOptions();
    QZRESULT SetUpStream(IQZValues* pHeader) override;
    QZRESULT LoadRendererForStreamHeader(IQZValues* pHeader, IQZRenderer*& pRenderer);
    QZRESULT InitRenderer(IQZRenderer* pRenderer, IQZValues* pHeader);
    QZRESULT CallOnFileHeader();
    QZRESULT MakeStreamHeader(uint32_t ulDuration, const QZAudioFormat* pFormat, IQZValues*& pOut);
    void AdjustOutputFormat(QZAudioFormat& format);
    bool ShouldBePassThru();
    QZRESULT GetSrcInfo(IQZBuffer*& pCodec, IQZBuffer*& pInterleaver, uint32_t& ulBitRate);
    QZRESULT CopyValues(IQZValues* pSource, IQZValues*& pCopy);
    QZRESULT AddToWriteQueue(const QZAudioData& block);
    QZRESULT SendPackets(bool bFinal);
    QZRESULT SendPacket(uint32_t ulBytes);
    QZRESULT FillBufferFromQueue(IQZBuffer* pBuffer, uint32_t& ulTime);
    void ClearWriteQueue();
    QZRESULT SendMaxSpeedBlock(const QZAudioData& block);
    QZRESULT ConvertBlock(const QZAudioData& block, QZAudioData& converted);
    QZRESULT UpdateMixer(const QZAudioFormat& format);
    // Time syncs until one passes without a new block.
    void DrainRenderer();
    uint64_t QueuedBytes() const;
    // The time in ms from the start, with the fudge offset applied, of a point ulBytes into a
    // block at ulBlockTime.
    int64_t EffectiveEnd(uint64_t ulBytes, uint32_t ulBlockTime) const;
    uint32_t FrameBytes() const;

    IQZValues* m_pStreamHeader = nullptr;
    IQZValues* m_pOutStreamHeader = nullptr;
    IQZRenderer* m_pRenderer = nullptr;
    CStubAudioPlayer* m_pStubPlayer = nullptr;
    CStubStream* m_pStubStream = nullptr;
    std::unique_ptr<CAudioMixer> m_pMixer;
    std::deque<WriteRecord> m_queue;

    uint32_t m_ulPacketSize = kAudioPacketBytes;
    uint32_t m_ulLastAudioTime = 0;
    int32_t m_lFudge = 0;
    uint32_t m_ulEndTime = 0;
    uint32_t m_ulWrittenBlocks = 0;
    uint32_t m_ulBitsPerSecond = 1;
    QZAudioFormat m_outputFormat;
    QZAudioFormat m_mixerInputFormat;

    bool m_bAwaitingAudioInit = true;
    bool m_bHeaderPending = true;
    bool m_bBigEndian = false;
    bool m_bPassThru = false;
};
