// The reader of a plain Auvela audio file: a stored audio header of version 3 or 4 and blocks
// of one fixed size, served as one audio stream. A companion event file beside it (the file's
// name with "e" appended) becomes a second stream of timed event packets, read by the
// companion reader. The container format hands a file that is no container file to this
// reader and forwards every file-format call to it; results other than packets go to the
// container's adapter, packets straight to the engine's format response. All calls arrive on
// the engine thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/qz_buffer_interfaces.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_system_interfaces.h"
#include "framework/runtime/qz_file_system_manager.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "framework/runtime/unknown.h"

class CKaldorAuvelaFileFormat;

// Reads the companion event file: its 7-byte header, then records of start, end (tenths of a
// second), payload length and payload, each handed to the owner as an event packet record.
class CKDAuvelaEventResponse final : public IQZFileResponse, public IQZFileExistsResponse {
public:
    enum State : uint32_t {
        kIdle = 0,
        kOpening = 1,
        kReadingHeader = 2,
        kSeekingToHeader = 3,
        kReadingRecordHeader = 4,
        kReadingPayload = 5,
        kSeekReadingRecordHeader = 6,
        kSeekReadingRecord = 7,
        kSeekPassingRecord = 8,
        kSeekingToFirstRecord = 9,
    };

    // The context (held by the owner) makes the record buffers.
    CKDAuvelaEventResponse(CKaldorAuvelaFileFormat* pOwner, IUnknown* pContext);
    CKDAuvelaEventResponse(const CKDAuvelaEventResponse&) = delete;
    CKDAuvelaEventResponse& operator=(const CKDAuvelaEventResponse&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // IQZFileResponse
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT CloseDone(QZRESULT) override { return QZR_NOTIMPL; }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT WriteDone(QZRESULT) override { return QZR_NOTIMPL; }
    QZRESULT SeekDone(QZRESULT status) override;
    // IQZFileExistsResponse
    QZRESULT DoesExistDone(bool bExists) override;
    QZRESULT FileObjectReady(QZRESULT, IUnknown*) { return QZR_NOTIMPL; }

    // The file the reader reads (held by the owner); null detaches it.
    void SetFile(IQZFileObject* pFile) { m_pFile = pFile; }
    void Detach() { m_pOwner = nullptr; }
    void ResetSequence() { m_unSequence = 0; }
    State GetState() const { return m_state; }

    QZRESULT Open();
    QZRESULT ReadHeader();
    QZRESULT ReadRecord();
    // Positions on the first record that starts at or after the time (ms) and reads it.
    QZRESULT SeekTo(uint32_t ulTime);

private:
    ~CKDAuvelaEventResponse() = default;
    // The record read so far as an event packet record with the next sequence number.
    void RecordRead(IQZBuffer* pPayload);
    void Ended();

    CKaldorAuvelaFileFormat* m_pOwner;
    IUnknown* m_pContext;
    IQZFileObject* m_pFile = nullptr;
    State m_state = kIdle;
    uint16_t m_unSequence = 0;
    uint32_t m_ulSeekTime = 0;
    uint32_t m_ulStart = 0;
    uint32_t m_ulEnd = 0;
    uint16_t m_unLength = 0;
};

class CKaldorAuvelaFileFormat final : public IQZFileFormatObject,
                                      public IQZFileResponse,
                                      public IQZFileSystemManagerResponse,
                                      public IQZPendingStatus,
                                      public IQZFileExistsResponse,
                                      public IQZThreadSafeMethods,
                                      public CQZBaseCountingObject {
public:
    enum State : uint32_t {
        kIdle = 0,
        kOpening = 1,
        kRewinding = 2,
        kReadingStart = 4,
        kReadingV3Header = 5,
        kReadingTag = 6,
        kReadingV4Start = 7,
        kReadingV4Header = 8,
        kPassingBlock = 9,
        kReadingBlock = 11,
        kSeeking = 12,
        kWaitingForCompanion = 13,
    };

    // Holds a reference on both.
    CKaldorAuvelaFileFormat(IUnknown* pContext, IQZFileObject* pFileObject);
    CKaldorAuvelaFileFormat(const CKaldorAuvelaFileFormat&) = delete;
    CKaldorAuvelaFileFormat& operator=(const CKaldorAuvelaFileFormat&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // IQZFileFormatObject
    QZRESULT GetFileFormatInfo(const char**&, const char**&, const char**&) override { return QZR_NOTIMPL; }
    QZRESULT InitFileFormat(IQZRequest* pRequest, IQZFormatResponse* pResponse, IQZFileObject* pFileObject) override;
    QZRESULT GetFileHeader() override;
    QZRESULT GetStreamHeader(uint16_t unStreamNumber) override;
    QZRESULT GetPacket(uint16_t unStreamNumber) override;
    QZRESULT Seek(uint32_t ulTime) override;
    QZRESULT Close() override;
    // The engine's format response, which receives the audio and event packets.
    void SetDirectResponse(IQZFormatResponse* pResponse);
    void CopyMetaInfo() {}

    // IQZFileResponse and IQZFileSystemManagerResponse (one InitDone, told apart by the state)
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT CloseDone(QZRESULT) override { return QZR_OK; }
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT WriteDone(QZRESULT) override { return QZR_UNEXPECTED; }
    QZRESULT SeekDone(QZRESULT status) override;
    QZRESULT FileObjectReady(QZRESULT status, IUnknown* pFileObject) override;
    QZRESULT DirObjectReady(QZRESULT, IUnknown*) override { return QZR_NOTIMPL; }
    // IQZPendingStatus
    QZRESULT GetStatus(uint16_t& unStatusCode, IQZBuffer*& pStatusDesc, uint16_t& unPercentDone) override;
    // IQZFileExistsResponse
    QZRESULT DoesExistDone(bool bExists) override;
    // IQZThreadSafeMethods
    uint32_t IsThreadSafe() override { return 4; }

    // What the companion reader reports.
    void CompanionOpened(bool bPresent);
    void CompanionHeaderRead(QZRESULT status, bool bValid);
    // A record read, as an event packet record (null when the companion has ended).
    void CompanionRecordRead(IQZBuffer* pRecord, uint32_t ulStart);
    void CompanionEnded();

    // What the tests read.
    State GetState() const { return m_state; }
    bool HasCompanion() const { return m_bCompanionPresent; }
    uint32_t DataStart() const { return m_ulDataStart; }
    double BlockDuration() const { return m_dBlockDuration; }

private:
    ~CKaldorAuvelaFileFormat() override;
    void FinishInit(QZRESULT status);
    void DiscoverCompanion();
    void StartHeaderRead();
    QZRESULT ReadBytes(State state, uint32_t ulCount);
    QZRESULT HeaderBytesRead(QZRESULT status, IQZBuffer* pBuffer);
    bool ParseV3Header(const uint8_t* p, uint32_t n);
    bool ParseV4Header(const uint8_t* p, uint32_t n);
    bool ReadTexts(const uint8_t* p, uint32_t n, uint32_t at);
    void DeriveTiming();
    QZRESULT SendFileHeader();
    QZRESULT SendAudioHeader();
    QZRESULT RequestCompanionHeader();
    void BlockRead(QZRESULT status, IQZBuffer* pBuffer);
    void SendPendingEventIfDue();
    void SendPendingEvent();
    IQZFormatResponse* PacketResponse() const { return m_pDirectResponse ? m_pDirectResponse : m_pResponse; }
    uint64_t KnownFileSize() const;

    IUnknown* m_pContext;
    IQZCommonClassFactory* m_pClassFactory = nullptr;
    IQZFileObject* m_pConstructionFile;
    IQZFileObject* m_pFileObject = nullptr;
    IQZRequest* m_pRequest = nullptr;
    std::string m_acceptMetaInfo;
    bool m_bAcceptMetaInfo = false;
    IQZFormatResponse* m_pResponse = nullptr;
    IQZFormatResponse* m_pDirectResponse = nullptr;
    IQZFileSystemManager* m_pFileSystemManager = nullptr;
    IQZFileObject* m_pCompanionFile = nullptr;
    std::string m_companionName;
    CKDAuvelaEventResponse* m_pCompanion = nullptr;
    IQZBuffer* m_pHeaderBuffer = nullptr;
    State m_state = kIdle;

    // The header.
    uint16_t m_unVersion = 0;
    uint16_t m_unField6 = 0;
    uint16_t m_unHeaderLength = 0;
    uint16_t m_unFlavor = 0;
    uint32_t m_ulBytesPerMinute = 0;
    uint32_t m_ulDataLength = 0;
    uint16_t m_unInterleaveFactor = 0;
    uint16_t m_unBlockSize = 0;
    uint8_t m_ucInterleaving = 0;
    std::string m_codecId;
    std::string m_texts[4];
    float m_fBytesPerMs = 0;
    double m_dBlockDuration = 0;
    uint32_t m_ulDataStart = 0;
    // The header bytes read so far, from the magic on (version 4: the tagged blocks passed over
    // are not kept).
    std::vector<uint8_t> m_headerBytes;
    uint32_t m_ulOffset = 0;
    uint32_t m_ulTagOffset = 0;
    uint32_t m_ulTagLength = 0;
    uint32_t m_ulLeftToPass = 0;

    // Playback.
    double m_dCurrentTime = 0;
    uint32_t m_ulGroupPosition = 0;
    uint32_t m_ulBlockIndex = 0;
    bool m_bHeaderSent = false;
    bool m_bAudioEnded = false;
    bool m_bCompanionEnded = false;
    // The companion's header was not usable: no event packets at all.
    bool m_bCompanionUnusable = false;
    bool m_bCompanionPresent = false;
    bool m_bCompanionHeaderPending = false;
    IQZBuffer* m_pPendingEvent = nullptr;
    uint32_t m_ulPendingEventTime = 0;
};

// Makes the plain audio reader over the context and the file object, with one reference for
// the caller.
QZRESULT CreateKaldorAuvelaFileFormat(IUnknown* pContext, IQZFileObject* pFileObject,
                                      CKaldorAuvelaFileFormat*& pReader);
