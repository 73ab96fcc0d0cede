// CWMVideoFormat: the format object of the Windows Media video renderer. It turns ASF packets
// into codec input records, keeps one decoder per sub-stream of a multi-rate stream and
// switches between them only at switch points (key-frame rules), receives the decoded frames
// from the codec into a ring of its own, drops frames that come too late, and hands frames to
// the base renderer's ring as media packets that carry the codec's frame memory.
//
// Threads: CreateAssembledPacket on the engine thread; DecodeFrame (and with it the codec,
// DecodeDone and CreateDecodedPacket) on the renderer's decoding thread under the decode lock.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "framework/codecs/wm/wm_codec_records.h"
#include "framework/interfaces/site_geometry.h"
#include "framework/renderers/wm/wm_video_decoder.h"
#include "framework/runtime/buffer_memory_allocator.h"
#include "framework/video/video_format.h"

class CWMVideoRenderer;

inline constexpr uint32_t kWMVideoLogCategory = QZFourCC("WMVR");
// At most this many decoded frames wait for CreateDecodedPacket.
inline constexpr uint32_t kWMDecodedRingEntries = 30;
// A frame this many ms behind play-back is dropped.
inline constexpr int32_t kWMLateFrameLimit = -43;
// No switch within this many ms of packet time after the last one.
inline constexpr uint32_t kWMSwitchHoldMs = 5000;

class CWMVideoFormat : public CVideoFormat {
public:
    CWMVideoFormat(IQZCommonClassFactory* pClassFactory, CWMVideoRenderer* pRenderer);
    ~CWMVideoFormat() override;

    bool DecodeFrame(uint32_t ulMaxPackets) override;
    QZRESULT Init(IQZValues* pHeader) override;
    void OnDecodedPacketRelease(CMediaPacket*& pFrame) override;
    void Reset() override;
    void Close() override;
    QZRESULT InitBitmapInfoHeader(QZBitmapInfoHeader& header, CMediaPacket* pFrame) override;
    bool IsBitmapFormatChanged(QZBitmapInfoHeader& header, CMediaPacket* pFrame) override;
    uint32_t GetDefaultPreroll(IQZValues*) override { return 3500; }
    uint32_t GetMaxDecodedFrames() override { return m_ulMaxDecodedFrames; }
    uint32_t GetMaxDecodedFramesInStep() override { return 3; }

    // The codec's frame callback: the record is copied into the decoded ring.
    QZRESULT DecodeDone(QZCODEC_DATA* pRecord);
    // The seven words of the codec's queue state: frames in the base ring, maximum decoded
    // frames, time of the oldest frame in the ring, (the last decoded timestamp, filled by the
    // decoder), play-back time, 0, 0.
    void GetQueueState(uint32_t (&state)[7]);
    QZRESULT SetupOutputFormat(const QZ_MOF* pFormat);

    static void KillWMVInputBuffer(void* pRecord, void* pFormat);
    static void KillWMVOutputBuffer(void* pMemory, void* pFormat);
    static void KillWMVSampleDesc(void* pRecord, void* pFormat);

    // Observers for tests.
    uint32_t SubStreamCount() const { return uint32_t(m_decoders.size()); }
    uint32_t ActiveSubStream() const { return m_ulActiveSubStream; }
    uint32_t RuleCount() const { return m_unRuleCount; }
    const std::vector<uint16_t>& RuleFlagMap() const { return m_ruleFlagMap; }
    double DecodeTimeRatio() const { return m_dDecodeTimeRatio; }
    uint32_t MediaTimeTotal() const { return m_ulMediaTimeTotal; }
    size_t DecodedRingCount() const { return m_decodedRing.size(); }
    const QZBitmapInfoHeader* OwnHeader() const { return m_pBitmapHeader; }
    uint16_t SequenceCounter() const { return m_unSequenceCounter; }
    CWMVideoDecoder* Decoder(uint32_t i) const { return i < m_decoders.size() ? m_decoders[i] : nullptr; }
    IQZ20MemoryAllocator* InputAllocator() const { return m_pInputAllocator; }

protected:
    CMediaPacket* CreateAssembledPacket(IQZPacket* pPacket) override;
    CMediaPacket* CreateDecodedPacket(CMediaPacket* pInputFrame) override;
    virtual CWMVideoDecoder* CreateDecoder() { return new CWMVideoDecoder; }
    virtual void ProcessAssembledFrame(CMediaPacket*) {}

private:
    QZRESULT CreateAllocators();
    QZRESULT GetInitialActiveSubStream();
    void DeleteDecoders();
    void FlushDecodedRing();
    QZCODEC_DATA* PopDecodedRing();
    void ReleaseFrameMemory(uint8_t* pMemory);
    bool ChooseSubStream(CMediaPacket* pInput);
    void ResetFields();
    // Wraps a decoded record into a media packet (the input packet may be reused); null and
    // the record freed when none can be had.
    CMediaPacket* WrapDecodedRecord(QZCODEC_DATA* pRecord, CMediaPacket*& pReusable, QZRESULT& result);
    CWMVideoDecoder* ActiveDecoder() const
    {
        return m_ulActiveSubStream < m_decoders.size() ? m_decoders[m_ulActiveSubStream] : nullptr;
    }

    IUnknown* m_pContext = nullptr;
    CWMVideoRenderer* m_pWMRenderer;
    CQZBufferMemoryAllocator* m_pInputAllocator = nullptr;
    IQZ20MemoryAllocator* m_pOutputAllocator = nullptr;
    std::deque<QZCODEC_DATA*> m_decodedRing;
    uint32_t m_ulActiveSubStream = 0;
    uint16_t m_unRuleCount = 0;
    std::vector<uint16_t> m_ruleMap;
    std::vector<uint16_t> m_ruleFlagMap;
    std::vector<CWMVideoDecoder*> m_decoders;
    uint32_t m_ulOutputWidth = 0;
    uint32_t m_ulOutputHeight = 0;
    uint32_t m_ulOutputRingSize = 0;
    uint32_t m_ulCurrentWidth = 0;
    uint32_t m_ulCurrentHeight = 0;
    QZBitmapInfoHeader* m_pBitmapHeader = nullptr;
    bool m_bReset = true;
    uint16_t m_unSequenceCounter = 0;
    uint32_t m_ulSwitchTime = 0;
    uint32_t m_ulMaxDecodedFrames = 40;
    uint32_t m_ulDecodeTimeTotal = 0;
    uint32_t m_ulMediaTimeTotal = 0;
    uint32_t m_ulDecodeStart = 0;
    uint32_t m_ulLastDecodedTime = 0;
    bool m_bStepRestart = false;
    double m_dDecodeTimeRatio = 0.0;
    bool m_bDecoderOwnsOutput = false;
    std::recursive_mutex m_decodeLock;
};
