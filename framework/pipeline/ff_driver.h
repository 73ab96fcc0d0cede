// The file-format driver: one conversion pass over one source without a player. It sets up a
// mini host context, finds the file system, file format and (for an output) file writer,
// opens the file, builds the source-handler chain whose last sink is the driver itself, reads
// the file and stream headers, seeks, pulls the packets one request per stream in time order
// (paced, cut off per stream, with bandwidth stepping), hands the chain's output to the
// caller's sink and the writer, then closes everything and prints its reports.
//
// Threads: a drive runs on the caller's thread inside the context's processing; every answer
// of the format, file object, writer and chain comes from the context's scheduler on that
// thread. Only Stop may come from another thread.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "framework/pipeline/ff_driver_pacing.h"
#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/multi_log.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_writer_interfaces.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/simple_list.h"
#include "framework/runtime/unknown.h"

class MiniContext;

class FFDriver : public IQZFormatResponse,
                 public IQZFileResponse,
                 public IQZFileWriterMonitor,
                 public IQZSourceInput {
public:
    // Option flag bits (a value of 1 in the options sets the bit, any other value clears it).
    enum : uint32_t {
        kFlagMemory = 0x1,
        kFlagHeader = 0x2,
        kFlagPacket = 0x4,
        kFlagVerbose = 0x8,
        kFlagLeakAnalysis = 0x10,
        kFlagLeakDetails = 0x20,
        kFlagMemoryDetails = 0x40,
        kFlagEvent = 0x80,
        kFlagDuration = 0x100,
        kFlagBlastFiles = 0x200,
        kFlagRecomputePreroll = 0x400,
        kFlagRelativeTS = 0x800,
        kFlagTiming = 0x1000,
        kFlagPassSwitchOffPackets = 0x2000,
        kFlagQuiet = 0x4000,
        kFlagUTF16Output = 0x8000,
        kFlagSynchronous = 0x10000,
    };
    static constexpr uint32_t kDefaultFlags = kFlagHeader;
    // Streams the packet engine is sized for by Init.
    static constexpr uint16_t kPresizedStreams = 256;
    // Whether the build honours the "Server" option (off unless configured in).
    static const bool kServerModeBuilt;

    // Reference count 0: the first AddRef is the creator's.
    FFDriver();
    FFDriver(const FFDriver&) = delete;
    FFDriver& operator=(const FFDriver&) = delete;

    // IUnknown (one reference count for the four faces). IQZScheduler is asked of the
    // context's scheduler, anything unknown of the context. The last Release runs Close(1).
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // IQZFormatResponse (InitDone and SeekDone also answer the file object).
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT SeekDone(QZRESULT status) override;
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT StreamHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT StreamDone(uint16_t unStreamNumber) override;

    // Builds a chain over the context: the stages the options ask for and the extras, ending
    // in pFinalSink. QZR_OUTOFMEMORY when the factory cannot be made.
    virtual QZRESULT CreateSourceHandlerStack(IUnknown* pContext, IQZValues* pOptions,
                                              IQZSourceHandler** ppExtraStages, IQZSourceInput* pFinalSink,
                                              IQZSourceInput** ppInput, IQZSourceHandler*** pppList);

    // IQZFileResponse
    QZRESULT CloseDone(QZRESULT status) override;
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT WriteDone(QZRESULT status) override;

    // IQZFileWriterMonitor: every report is also passed on to the monitor given to Init.
    QZRESULT OnStatus(QZRESULT status, IQZValues* pValues) override;
    QZRESULT OnVolumeInitiation(QZRESULT status, const char* pszVolumeName, uint32_t& ulVolumeNumber) override;
    QZRESULT OnPacketsReady(QZRESULT status) override;
    QZRESULT OnVolumeCompletion(QZRESULT status, uint32_t ulVolumeNumber) override;
    QZRESULT OnCompletion(QZRESULT status) override;

    // IQZSourceInput: the chain's output, passed on to the final sink and the writer.
    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;

    // Makes the host context unless one exists (then 0 at once). A non-zero bCallerOwnsContext
    // keeps the context through Close(0). "Server" of the options is honoured only in a build
    // with server mode.
    QZRESULT InitContext(uint32_t bCallerOwnsContext, const char* pszCompany, const char* pszProduct,
                         int32_t nFirst, int32_t nSecond, IQZValues* pOptions);
    // Replaces the client context and passes it on to the host context when there is one.
    QZRESULT SetClientContext(IUnknown* pClientContext);
    // The host context's IUnknown with one reference; QZR_FAIL without a context.
    QZRESULT GetContext(IUnknown*& pContext);
    // Close(0), then takes the log file (standard output without a path), the output file
    // names ("|" between several), the temporary directory, the options (held), the final sink, the writer,
    // the extra stages (a null-terminated list, each entry held) and the writer monitor.
    // Every argument may be null.
    QZRESULT Init(const char* pszLogPath, const char* pszOutputSpec, const char* pszTempDir, IQZValues* pOptions,
                  IQZSourceInput* pFinalSink, IQZFileWriter* pWriter, IQZSourceHandler** ppExtraStages,
                  IQZFileWriterMonitor* pMonitor);
    // One pass over the source text ([shortname,][protocol:]path; a text beginning with "/"
    // is a local path). pszOutputSpec, when given, replaces the kept output names.
    // Returns the pass's result; QZR_UNEXPECTED while a pass runs.
    QZRESULT Drive(const char* pszSource, const char* pszOutputSpec);
    // Any thread: the running pass closes at its next wait.
    QZRESULT Stop();
    // 1: releases everything; 0: keeps a context that belongs to the caller.
    QZRESULT Close(int32_t nFlag);

    // The drive state (0 before the first drive, 34 after a drive) and result.
    int32_t GetDriveState() const { return m_nState.load(); }
    QZRESULT GetDriveResult() const { return m_nResult.load(); }

    // Requests one stream's next packet from the format when the scheduler runs it.
    class GetPacketCallback;
    // Ends the packet phase when the "Timer" has run out.
    class TimerCallback;

protected:
    virtual ~FFDriver();
    // A new host context for InitContext; tests put their own in its place.
    virtual MiniContext* NewContext();
    // Logs through the driver's log file unless Quiet is set.
    void Log(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void LogHeader(char cFill, const char* pszFormat, ...) __attribute__((format(printf, 3, 4)));
    void LogHeaderForce(char cFill, const char* pszFormat, ...) __attribute__((format(printf, 3, 4)));
    void LogHeaderGen(char cFill, bool bForce, const char* pszFormat, va_list args);
    // A header line around a text that is already formatted; null: a line of fill characters.
    void LogHeaderText(char cFill, bool bForce, const char* pszText);
    void LogBuffer(IQZBuffer* pBuffer, uint32_t ulWidth);
    void LogString(const char* pszText, uint32_t ulWidth, uint32_t ulIndent);
    void LogValues(IQZValues* pValues);
    void LogPacket(IQZPacket* pPacket);
    void LogTiming();
    void LogMemoryUse();
    void LogEventData();
    void ReportError(QZRESULT code, const char* pszFormat, ...) __attribute__((format(printf, 3, 4)));

private:
    struct TimingPoint {
        uint32_t ulMark;
        uint32_t ulTicks;
    };
    static constexpr uint32_t kTimingPoints = 13;
    static constexpr uint32_t kPhaseProbes = 16;
    // The text, or "Unspec." for none, as reports and errors name a protocol or short name.
    static const char* OrUnspecified(const char* psz);

    // Set-up and the drive's states.
    QZRESULT ParseSource(const char* pszSource);
    QZRESULT SetUpDecodePosition();
    void AdjustStartTime(uint32_t ulDuration);
    QZRESULT RunStep();
    QZRESULT Wait();
    QZRESULT WaitForWriter();
    QZRESULT StepContextAndChain();
    QZRESULT StepFindFileSystem();
    QZRESULT StepOpenFileObject();
    QZRESULT StepFindFormatAndWriter();
    QZRESULT FindWriter();
    QZRESULT StepInitFormat();
    QZRESULT StepInitWriter();
    QZRESULT StepGetFileHeader();
    QZRESULT StepNextFormat();
    QZRESULT StepGetStreamHeaders();
    QZRESULT StepStartPacketPhase();
    QZRESULT StepClose();
    void ReleasePass();
    void ReleaseContext();
    void CloseFileObject();
    void ApplyOption(const char* pszName, uint32_t ulValue);
    void SetResultIfOk(QZRESULT res);
    void Interrupt();
    void MarkTiming(uint32_t ulPoint);
    void ResetProbe(uint32_t ulProbe);
    void FreezeProbe(uint32_t ulProbe, bool bLeakAnalysis = false);
    uint32_t Ticks() const;

    // Packet engine, pacing and cut-offs.
    QZRESULT InitGetPacketEngine(uint16_t unStreamCount);
    void CloseGetPacketEngine(bool bKeep);
    // The stream starts again: not done, stopped or ended at the sink, with no time units or switch yet.
    void ResetStreamState(uint16_t unStream);
    QZRESULT StartPackets();
    QZRESULT SelectNextStream();
    QZRESULT StreamDone(QZRESULT status, uint16_t unStreamNumber);
    void RunGetPacket(uint16_t unStreamNumber);

    // Bandwidth.
    QZRESULT Subscribe(bool bSubscribe);
    QZRESULT SubscribeAllInStream(IQZValues* pHeader, bool bSubscribe);
    QZRESULT EstablishBwThresholds();
    void ProcessBwControl(IQZPacket* pPacket);
    bool HasAllHeaders() const;

    // Writer face.
    QZRESULT CreateWriterProps(IQZValues*& pProps);
    void FlushWriterPacketQueue();
    void EmptyWriterPacketQueue();

    std::atomic<uint32_t> m_lRefCount{0};

    // Context.
    MiniContext* m_pContext = nullptr;
    IUnknown* m_pClientContext = nullptr;
    IQZErrorMessages* m_pErrorReporter = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    uint32_t m_bCallerOwnsContext = 0;

    FILE* m_pLogFile = stdout;
    uint32_t m_ulFlags = kDefaultFlags;

    IQZFileSystemObject* m_pFileSystem = nullptr;
    IQZFileObject* m_pFileObject = nullptr;
    IQZFileFormatObject* m_pFileFormat = nullptr;
    uint32_t m_ulFormatTryIndex = 0;

    IQZFileWriter* m_pWriter = nullptr;
    IQZFileWriter* m_pGivenWriter = nullptr;
    IQZFileWriterMonitor* m_pMonitor = nullptr;
    bool m_bWriterInitialized = false;
    bool m_bWriterReady = false;
    bool m_bWriterIdle = true;

    IQZValues* m_pOptions = nullptr;
    IQZSourceHandler** m_ppExtraStages = nullptr;
    IQZSourceHandler** m_ppChainList = nullptr;
    IQZSourceInput* m_pChainEntry = nullptr;
    IQZSourceInput* m_pFinalSink = nullptr;

    char* m_pszProtocol = nullptr;
    char* m_pszShortName = nullptr;
    char* m_pszFullSource = nullptr;
    char* m_pszPath = nullptr;
    char* m_pszOutputSpec = nullptr;
    char* m_pszTempDir = nullptr;

    std::atomic<int32_t> m_nState{0};
    std::atomic<QZRESULT> m_nResult{0};
    uint32_t m_ulDriveStartTicks = 0;
    // The source text of the running drive, read by its first step.
    const char* m_pszDriveSource = nullptr;

    std::atomic<bool> m_bStop{false};
    // Stop or the timer asked for the end (the end of the chain's output also sets m_bStop).
    std::atomic<bool> m_bStopRequested{false};
    bool m_bHeadersOnly = false;
    bool m_bTerminated = false;
    bool m_bFirstPacket = false;
    bool m_bPacketArrived = false;
    bool m_bPacketLogHeading = false;
    bool m_bSinkFileHeader = false;

    // Option values.
    uint32_t m_ulRate = 0;
    bool m_bRateGiven = false;
    uint32_t m_ulRateMode = 0;
    uint32_t m_ulRateModeInterval = 0;
    uint32_t m_ulRateMin = 0;
    uint32_t m_ulRateMax = 0;
    uint32_t m_ulStartTime = 0;
    bool m_bStartTimeGiven = false;
    uint32_t m_ulProcessUntil = 0;
    uint32_t m_ulProcessTimeUnits = 0;
    uint32_t m_ulUseNuggetFormat = 0;
    uint32_t m_ulServer = 0;
    int32_t m_nTimer = -1;
    uint32_t m_ulRotationSize = 0;
    uint32_t m_ulDetermineStartTimeByDuration = 0;
    uint32_t m_ulUseFileRecognition = 0;
    bool m_bPreferredAudioPayload = false;
    bool m_bPreferredVideoPayload = false;
    bool m_bDecodeConfigured = false;
    bool m_bLiveStream = false;

    // Per-stream tables, indexed by stream number, m_unCapacity entries each (the header
    // table one more: entry 0 is the file header).
    GetPacketCallback** m_ppGetPacketCallbacks = nullptr;
    IQZPacket** m_ppPendingPackets = nullptr;
    bool* m_pbDone = nullptr;
    bool* m_pbStopped = nullptr;
    bool* m_pbSinkDone = nullptr;
    uint32_t* m_pulTimeUnits = nullptr;
    uint32_t* m_pulLastSwitchTime = nullptr;
    CQZMemProbe** m_ppStreamProbes = nullptr;
    IQZValues** m_ppHeaders = nullptr;
    uint16_t m_unCapacity = 0;
    uint16_t m_unSinkDoneCapacity = 0;
    uint16_t m_unStreamCount = 0;
    uint16_t m_unStreamsLeft = 0;
    uint16_t m_unSinkStreamCount = 0;
    uint16_t m_unSinkStreamsLeft = 0;
    uint16_t m_unHeadersReceived = 0;
    uint32_t m_ulGetPacketEvents = 0;
    uint32_t m_ulOSEvents = 0;
    uint64_t m_ullByteTotal = 0;
    IQZValues* m_pKeptFileHeader = nullptr;

    CFFDriverPacer m_pacer;

    // Bandwidth stepping.
    float* m_pfThresholds = nullptr;
    uint32_t m_ulThresholdCapacity = 0;
    uint32_t m_ulThresholdCount = 0;
    int32_t m_nCurrentThreshold = 0;
    int32_t m_nNextThreshold = 0;
    uint32_t m_ulLastStepTime = 0;
    uint32_t m_ulCurrentBandwidth = 0;

    // Writer queue and what the writer was given.
    CQZSimpleList m_writerQueue;
    IQZPacket* m_pLastWrittenPacket = nullptr;
    IQZValues* m_pWriterFileHeader = nullptr;

    TimerCallback* m_pTimerCallback = nullptr;
    uint32_t m_ulTimerHandle = 0;
    TimingPoint* m_pTimingPoints = nullptr;
    CQZMemProbe** m_ppPhaseProbes = nullptr;
};
