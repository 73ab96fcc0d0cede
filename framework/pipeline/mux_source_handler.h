// The stage that joins an audio stream and a video stream of MPEG-2 program stream packets
// into one program stream: one start packet (pack header, system header, padding), then every
// packet behind a pack header of its own whose clock reference follows from the bytes sent
// and the mux rate. Streams of other kinds pass through unchanged.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/source_handler.h"
#include "framework/runtime/qz_class_factory_interfaces.h"

class CMuxSourceHandler final : public virtual CSourceHandler {
public:
    enum MuxType : uint32_t { kPassThrough = 0, kProgramStream = 1, kHeadersOnly = 2 };
    static constexpr uint32_t kPackHeaderSize = 14;

    struct CStreamRecord {
        enum Kind : uint32_t { kNeither = 0, kVideo = 1, kAudio = 2 };
        uint32_t ulKind = kNeither;
        bool bFirstPacket = true;
        bool bMuxable = false;
        bool bReceived = false;
        bool bFailed = false;  // its header failed: it goes downstream with QZR_FAIL
        IQZValues* pHeader = nullptr;
        uint32_t ulAvgBitRate = 0;
        uint32_t ulMaxBitRate = 0;
        uint32_t ulDuration = 0;
        uint32_t ulAvgPacketSize = 0;
        uint32_t ulMaxPacketSize = 0;
        uint32_t ulWidth = 0;
        uint32_t ulHeight = 0;
        uint32_t ulNumChannels = 0;
        uint32_t ulSampleRate = 0;
    };

    static const char* const m_pszMuxableVideoMimeTypes[];
    static const char* const m_pszMuxableAudioMimeTypes[];

    static QZRESULT Create(IQZSourceHandler** ppHandler, IUnknown* pContext);

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;
    // Reads "MuxType"; always answers 0.
    QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) override;
    QZRESULT Close() override;

    // A pack header for the byte position at the mux rate (bits per second), with stuffing
    // bytes; ulMilliseconds receives its clock reference.
    static QZRESULT FillPackHeader(uint8_t* pBuffer, uint32_t ulLength, uint64_t ullBytePosition, uint32_t ulMuxRate,
                                   uint32_t ulStuffing, uint32_t& ulMilliseconds);
    // A system header with an entry for each id of its kind; ulSize receives its length.
    static QZRESULT FillSystemHeader(uint8_t* pBuffer, uint32_t ulLength, uint32_t ulRate, uint8_t unVideoId,
                                     uint8_t unAudioId, uint32_t ulBufferRate, uint32_t& ulSize);

private:
    explicit CMuxSourceHandler(IUnknown* pContext);
    ~CMuxSourceHandler() override;

    QZRESULT DetermineStreamProperties(CStreamRecord& stream, IQZValues* pHeader);
    void SendHeaders();
    QZRESULT CreateMuxFileHeader();
    QZRESULT CreateMuxStreamHeader();
    QZRESULT CreateSystemHeaderPacket(IQZPacket*& pPacket, uint32_t ulSize);
    bool IsGeneratedSequenceHeaderPacket(IQZPacket* pPacket);
    QZRESULT GeneratePackHeaderPacket(IQZPacket* pPacket, IQZPacket*& pMuxed);
    const CStreamRecord* LastOfKind(uint32_t ulKind) const;
    void FreeAll();

    IQZCommonClassFactory* m_pFactory = nullptr;
    IQZValues* m_pFileHeader = nullptr;
    IQZValues* m_pMuxFileHeader = nullptr;
    IQZValues* m_pMuxStreamHeader = nullptr;
    uint32_t m_ulStreamCount = 0;
    uint32_t m_ulHeadersReceived = 0;
    std::unique_ptr<CStreamRecord[]> m_pStreams;
    uint32_t m_ulMuxType = kProgramStream;
    bool m_bStartPacketPending = true;
    uint32_t m_ulMuxRate = 0;
    uint64_t m_ullBytePosition = 0;
    uint32_t m_ulStartPacketSize = 0;
};
