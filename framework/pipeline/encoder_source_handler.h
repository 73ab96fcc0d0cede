// The stage that encodes raw audio and video streams through an encoding library and lets
// every other stream pass. All it sends on leaves through its output proxy, on the
// scheduler's thread. Without a library, which is the system's case, every set-up step
// fails and the whole presentation passes through with that failure reported downstream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/pipeline/brennic_event_sink.h"
#include "framework/pipeline/encoder_src_input_proxy.h"
#include "framework/pipeline/encoding_sdk.h"
#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

// The interface pointers held here are owned references. Close drops them all except the context,
// which lasts until the destructor.
class CEncoderSourceHandler final : public IQZSourceHandler, public IQZTLogListener {
public:
    // One entry per stream, indexed by stream number. Having no destructor, it relies on
    // FreeStreams to release its two pointers.
    struct CStreamState {
        IQZValues* pHeader = nullptr;
        IQZTMediaInputPin* pInputPin = nullptr;
        uint32_t ulDuration = 0;
        uint32_t ulBytesPerSample = 0;
        uint32_t ulSampleFormat = 0;
        uint32_t ulChannelFormat = 0;
        uint32_t ulSamplesPerSecond = 0;
        // Bytes per sample times sample rate times channels; zero until the audio set-up succeeds.
        uint32_t ulBytesPerSecond = 0;
        // Together with ulRemainderBytes this is the audio position. Counting seconds apart keeps
        // 32 bits sufficient: a plain byte total at 176400 bytes per second would wrap after about
        // 6.7 hours.
        uint32_t ulWholeSeconds = 0;
        uint32_t ulRemainderBytes = 0;
        uint32_t ulWidth = 0;
        uint32_t ulHeight = 0;
        uint32_t ulFrameWidth = 0;
        uint32_t ulFrameHeight = 0;
        // Time of the latest video packet in milliseconds; the stream's end is taken as one more
        // than this.
        uint32_t ulLastVideoTime = 0;
        uint32_t ulColorFormat = 0;
        uint32_t ulBitsPerPixel = 0;
        uint32_t ulFrameRateValue = 0;
        bool bNeedsResize = false;
        // Once SetupEncode has classified the streams, a set flag here means that both type flags
        // below are clear.
        bool bPassThrough = false;
        bool bIsAudio = false;
        bool bIsVideo = false;
    };

    // The way to obtain an instance, as the constructor is private. A null ppHandler still returns
    // success but hands nothing out.
    static QZRESULT Create(IQZSourceHandler** ppHandler, IUnknown* pContext);

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;
    // Sink and options are required; makes the output proxy.
    QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) override;
    // Can be called again: the pointers are null after the first call, and Terminate returns early
    // without a proxy. The destructor calls it too.
    QZRESULT Close() override;

    QZRESULT ReceiveMsg(const char* pszSource, EQZTLogCode code, uint32_t ulValue, const char* pszArea, int32_t lLevel,
                        uint32_t ulThread, const char* pszMessage, const char* pszExtra) override;

    // The encoder's times of a packet, in milliseconds: audio by the amount handed over so far,
    // video by the packet's time.
    QZRESULT GetSampleStartEndTimes(IQZPacket* pPacket, int64_t& llStart, int64_t& llEnd);
    QZRESULT GetDesiredEncodedBitrates(uint32_t& ulAverage, uint32_t& ulMaximum);
    QZRESULT GetDesiredEncodedVideoDimensions(uint32_t& ulWidth, uint32_t& ulHeight, bool& bResizeNeeded);

private:
    explicit CEncoderSourceHandler(IUnknown* pContext);
    // Private, so that outside code cannot delete the handler and has to go through Release.
    virtual ~CEncoderSourceHandler();

    // Events.
    QZRESULT PassHeader(QZRESULT status, IQZValues* pHeader);
    void EnsureProxyFileHeader();
    // Shared by OnTermination and Close; it may block until the library reports its end.
    QZRESULT Terminate(QZRESULT status);
    void FreeStreams();
    QZRESULT SetupEncode();
    QZRESULT SetupAudioStream(const char* pszMime, CStreamState& stream);
    QZRESULT SetupVideoStream(const char* pszMime, CStreamState& stream);
    QZRESULT PacketToMediaSample(IQZPacket* pPacket, IQZTMediaSample*& pSample);
    // End of the data handed over so far, in milliseconds; it does not change the stream's state.
    int64_t CurrentEndTime(CStreamState& stream);
    std::string TextOption(const char* pszName, QZRESULT* pResult = nullptr);
    uint32_t NumberOption(const char* pszName, bool* pPresent = nullptr);

    // Job set-up through the library.
    QZRESULT CreateJob();
    QZRESULT CreateInput();
    QZRESULT SetupDirectInput();
    QZRESULT SetupAudioPin(uint32_t ulRate, uint32_t ulSampleFormat, uint32_t ulChannelFormat, uint32_t ulDuration,
                           IQZTMediaInputPin*& pPin);
    QZRESULT SetupVideoPin(uint32_t ulWidth, uint32_t ulHeight, uint32_t ulFrameRate, uint32_t ulColorFormat,
                           uint32_t ulDuration, IQZTMediaInputPin*& pPin);
    QZRESULT SetDurationOnInput(IQZTInput* pInput, uint32_t ulDuration);
    QZRESULT SetupPreFilter();
    QZRESULT SetupDestination();
    QZRESULT SetupMediaProfile();
    QZRESULT SetupAudience();
    QZRESULT SetupAudioConfig(IQZTAudience* pAudience, CStreamState& stream);
    QZRESULT SetupVideoConfig(IQZTAudience* pAudience, CStreamState& stream);
    QZRESULT GetAudioEncodeRate(CStreamState& stream, uint32_t& ulRate);
    bool AllowFragmentation();
    QZRESULT StartEncode();
    QZRESULT NewBag(IQZTPropertyBag*& pBag, const char* pszType, const char* pszName);

    // May be null; the encoding library's objects are then not looked up.
    IUnknown* m_pContext;
    CEncoderSrcInputProxy* m_pProxy = nullptr;
    IQZValues* m_pOptions = nullptr;
    IQZValues* m_pFileHeader = nullptr;
    uint32_t m_ulStreamCount = 0;
    // Set-up begins when this reaches m_ulStreamCount; a new file header resets it.
    uint32_t m_ulHeadersReceived = 0;
    std::unique_ptr<CStreamState[]> m_pStreams;
    // Also true when encoding from a URL, so code that needs to tell the two cases apart must test
    // m_bEncodeFromURL as well.
    bool m_bAllPassThrough = false;
    bool m_bHasAudio = false;
    bool m_bHasVideo = false;
    bool m_bVideoDisabled = false;
    bool m_bPacketLogging = false;

    IQZTObjectFactory* m_pObjectFactory = nullptr;
    IQZTEncodingJob* m_pJob = nullptr;
    CBrennicEventSink* m_pEventSink = nullptr;
    // Source of the samples that carry packet data and end marks; without it neither can be
    // submitted.
    IQZTSampleProvider* m_pSampleProvider = nullptr;
    // OnPacket refuses data for encoded streams while this is false; a cancelled termination
    // clears it.
    bool m_bEncodingStarted = false;
    bool m_bDisableResizePadding = false;
    bool m_bLegacyChannels = false;
    // Taken from the EncodeFromURL option; a text that is not empty turns on m_bEncodeFromURL.
    std::string m_inputURL;
    bool m_bEncodeFromURL = false;
};
