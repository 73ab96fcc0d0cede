// The stage that gives every stream of a presentation its own processor. Each processor sees
// its stream alone, as a presentation of one stream numbered 0; the splitter merges the
// processors' file headers, renumbers the kept streams and passes one presentation on. It
// holds a stream back while it runs 100 ms or more ahead of the slowest processor's output.
#pragma once

#include <cstdint>

#include "framework/pipeline/source_handler.h"
#include "framework/pipeline/source_handler_selector.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/simple_list.h"

// The advise code sent to the processors of streams that lag behind the one just fed.
inline constexpr uint32_t QZ_ADVISE_PACE_PROCESSOR = 0x0004009A;

class CSourceSplitter : public virtual CSourceHandler {
public:
    enum State : uint32_t {
        kFileHeaderState = 0,
        kStreamHeaderState = 1,
        kPacketsState = 2,
        kClosedState = 3,
    };
    enum StreamState : uint32_t {
        kStreamKept = 1,
        kStreamDropped = 2,
    };
    // A packet leaves when it is less than this far ahead of the slowest stream.
    static constexpr uint32_t kPacingWindowMs = 100;
    static constexpr uint32_t kPacingRetryMs = 1;
    // Stream numbers are 16 bits: no presentation has more streams.
    static constexpr uint32_t kMaxStreams = 0x10000;

    // The sink a processor is given: its events reach the splitter with the stream's index.
    // References go to the splitter, so a processor holding its sink keeps the splitter alive.
    class CProcessorResponse final : public IQZSourceInput {
    public:
        QZRESULT QueryInterface(const GUID& iid, void** out) override;
        uint32_t AddRef() override;
        uint32_t Release() override;
        QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
        QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
        QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
        QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
        QZRESULT OnTermination(QZRESULT status) override;

        CSourceSplitter* m_pSplitter = nullptr;
        uint16_t m_unIndex = 0;
    };

    struct CStreamStatus {
        uint32_t ulStreamState = kStreamKept;
        uint16_t unOutputStreamNumber = 0;
        uint32_t ulLastOutputTime = 0;
        bool bStreamHeaderSeen = false;
        bool bProcessorStreamHeaderSeen = false;
        bool bProcessorFileHeaderSeen = false;
        bool bProcessorTerminated = false;
        bool bInputIsRTP = false;
        bool bInputKindUnknown = true;
        bool bOutputIsRTP = false;
        bool bOutputKindUnknown = true;
        bool bStreamDonePending = false;
        bool bTerminationPending = false;
        bool bProcessorStreamDone = false;
        bool bClosingProcessor = false;  // a processor being closed terminates without counting
        IQZValues* pProcessorFileHeader = nullptr;
        IQZValues* pProcessorStreamHeader = nullptr;
        QZRESULT processorFileHeaderStatus = QZR_OK;
        QZRESULT processorStreamHeaderStatus = QZR_OK;
        QZRESULT streamDoneStatus = QZR_OK;
        QZRESULT terminationStatus = QZR_OK;
        IQZSourceInput* pProcessorInput = nullptr;
        IQZAdvise* pProcessorAdvise = nullptr;
        CQZSimpleList* pInputQueue = nullptr;
        IQZSourceHandler* pProcessorHandler = nullptr;
    };

    // A splitter in the closed state, handed out as IQZSourceHandler; it owns the selector
    // (which may be null: every stream passes through).
    static QZRESULT Create(IQZSourceHandler** ppHandler, IUnknown* pContext, ISourceHandlerSelector* pSelector);

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;
    // Only in the closed state; "StartTime" of the options starts the pacing clock.
    QZRESULT InitSourceHandler(IQZSourceInput* pSink, IQZValues* pOptions) override;
    QZRESULT Close() override;

    // The packet with another stream number: the same packet (one more reference) when it
    // already has it, else a copy made through the factory, lost when the original is; null
    // when the packet cannot be read or copied.
    static IQZPacket* RemapPacket(IQZPacket* pPacket, uint16_t unStreamNumber, IQZCommonClassFactory* pFactory);
    // The same for RTP packets, keeping the RTP time.
    static IQZPacket* RemapRTPPacket(IQZPacket* pPacket, uint16_t unStreamNumber, IQZCommonClassFactory* pFactory);

protected:
    CSourceSplitter(IUnknown* pContext, ISourceHandlerSelector* pSelector);
    ~CSourceSplitter() override;

private:
    class CPacingCallback;
    struct PendingOutput {
        uint16_t unIndex;
        IQZPacket* pPacket;
        QZRESULT status;
        uint32_t ulKind;  // 0 packet, 1 stream done
    };

    // Answers of the processors.
    QZRESULT OnFileHeaderResp(uint16_t unIndex, QZRESULT status, IQZValues* pHeader);
    QZRESULT OnStreamHeaderResp(uint16_t unIndex, QZRESULT status, IQZValues* pHeader);
    QZRESULT OnStreamDoneResp(uint16_t unIndex, QZRESULT status);
    QZRESULT OnPacketResp(uint16_t unIndex, QZRESULT status, IQZPacket* pPacket);
    QZRESULT OnTerminationResp(uint16_t unIndex, QZRESULT status);

    QZRESULT CreateProcessorResponseList(uint32_t ulCount);
    void ProcessState();
    void ProcessFileHeaderState();
    void ProcessStreamHeaderState();
    void ProcessPacketsState();
    QZRESULT SendPacket(uint16_t unIndex, QZRESULT status, IQZPacket* pPacket);
    QZRESULT SendStreamDone(uint16_t unIndex, QZRESULT status);
    QZRESULT AppendPending(uint16_t unIndex, QZRESULT status, IQZPacket* pPacket, uint32_t ulKind);
    static QZRESULT MergeIntoHeader(IQZValues* pBase, IQZValues* pLater);

    QZRESULT CheckInputPacketQueue(uint32_t ulStream);
    bool CanProcessPacket(IQZPacket* pPacket);
    QZRESULT CallOnPacket(uint32_t ulStream, IQZPacket* pPacket);
    void PaceProcessors(uint32_t ulStream, uint32_t ulTime);
    QZRESULT CallOnTermination(uint32_t ulStream);
    QZRESULT CallOnStreamDone(uint32_t ulStream);
    void SchedulePacing();
    void DropPacingCallback();
    static void StaticCallbackFunc(void* pContext);

    // Ends the presentation: everything is released and the sink gets the status.
    QZRESULT _OnTermination(QZRESULT status);
    void ReleaseProcessor(CStreamStatus& stream);
    void FreeStreams();

    ISourceHandlerSelector* m_pSelector;
    IQZCommonClassFactory* m_pFactory = nullptr;
    uint32_t m_ulState = kClosedState;
    IQZValues* m_pProcessorsFileHeader = nullptr;
    CStreamStatus* m_pStreams = nullptr;
    CQZSimpleList m_pendingOutputs;
    CPacingCallback* m_pPacingCallback = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    uint32_t m_ulStreamCount = 0;
    uint32_t m_ulFileHeadersReceived = 0;
    uint32_t m_ulStreamHeadersReceived = 0;
    uint32_t m_ulTerminations = 0;
    uint32_t m_ulStartTime = 0;
    QZRESULT m_terminationStatus = QZR_OK;
    CProcessorResponse* m_pResponses = nullptr;
    uint32_t m_ulResponseCount = 0;
};
