// One served stream of a multi-rate Kaldor file: a logical-stream MDPR whose record lists the
// physical streams (one per bit rate) that carry it. The logical stream builds the stream
// header (the physical streams' type-specific data joined as one "MLTI" header), opens a
// reader for each physical stream a subscription needs, each over a file object of its own,
// and merges the readers' packets into one time-ordered sequence for the file format. The
// readers answer it through CStreamResponse with their index in the physical stream list.
// Runs on the engine thread; only the reference count is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/formats/kaldor/kaldor_records.h"
#include "framework/formats/kaldor/stream_response.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_file_format_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_file_system_manager.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_values_interfaces.h"

class CASMRuleState;
class CPhysicalStream;

// The "KDFF 1.0 Flags" map of a logical stream: one flag word per rule.
struct KaldorRuleFlagMap {
    std::vector<uint16_t> flags;
    // The rule's word; 0 for a rule without an entry.
    uint16_t FlagsOf(uint16_t unRule) const { return unRule < flags.size() ? flags[unRule] : 0; }
};

class CLogicalStream : public IQZASMSource, public KDFFPLINLogicalStream, public CStreamResponse {
public:
    enum LogicalStreamState : uint32_t {
        LSStateCreated,
        LSStateOpening,
        LSStateInitialSeek,
        LSStateOpen,
        LSStateSeeking,
        LSStateRunning,
    };

    // The kind of logical stream the MDPR asks for, with one reference for the caller.
    static CLogicalStream* CreateLogicalStream(const KDFFPLINMediaProperties& media);

    explicit CLogicalStream(const KDFFPLINMediaProperties& media);
    CLogicalStream(const CLogicalStream&) = delete;
    CLogicalStream& operator=(const CLogicalStream&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    // IQZASMSource: this base opens the reader of the rule's physical stream.
    QZRESULT Subscribe(uint16_t unStreamNumber, uint16_t unRule) override;
    QZRESULT Unsubscribe(uint16_t unStreamNumber, uint16_t unRule) override;

    virtual CPhysicalStream* CreatePhysicalStream(uint16_t unIndex);
    virtual QZRESULT CompleteInitialUnsubscribes();
    virtual ~CLogicalStream();
    virtual QZRESULT Init(uint16_t unStreamNumber, IUnknown* pContext, IQZCommonClassFactory* pClassFactory,
                          CStreamResponse* pResponse, IQZFileObject* pFileObject, uint32_t ulDataOffset,
                          uint32_t ulIndexOffset);
    virtual uint32_t GetSeekGreaterOnSwitch() { return 0; }
    virtual uint32_t GetMinimumSwitchOverlap() { return 0; }
    // The subscription state made from the record's rule book; null without one.
    virtual CASMRuleState* CreateASMRuleState() { return nullptr; }
    virtual KaldorRuleFlagMap* CreateRuleToFlagMap() { return nullptr; }
    // Copies the MDPRs of the physical streams out of the file's media properties (empty
    // slots are default records) and finds each physical stream's first rule.
    virtual QZRESULT CreateStreamStructures(const KDFFPLINMediaProperties* pMedia, uint16_t unCount);

    // CStreamResponse, from the readers (stream number = reader index).
    QZRESULT StreamInitDone(uint16_t unIndex, QZRESULT status) override;
    QZRESULT StreamCloseDone(uint16_t unIndex, QZRESULT status) override;
    QZRESULT StreamPacketReady(uint16_t unIndex, QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT StreamSeekDone(uint16_t unIndex, QZRESULT status) override;
    QZRESULT StreamDone(uint16_t unIndex) override;

    QZRESULT GetStreamHeader(uint16_t unStreamNumber, IQZValues* pHeader, bool bRemote);
    void ReleaseMediaProperties();
    QZRESULT GetPacket(uint16_t unStreamNumber);
    QZRESULT Seek(uint16_t unStreamNumber, uint32_t ulTime);
    QZRESULT Close(uint16_t unStreamNumber);
    // The file format lets go of the logical stream: no callbacks reach it any more.
    void Detach() { m_pResponse = nullptr; }
    QZRESULT MapRuleToStream(uint16_t unRule, uint16_t& unIndex) const;
    QZRESULT MapPhysicalStreamToLogicalStream(uint16_t unPhysicalNumber, uint16_t& unIndex) const;

    // What the readers and the file format read.
    uint16_t PhysicalStreamCount() const { return uint16_t(m_logicalStream.physical_stream_numbers.size()); }
    uint16_t PhysicalStreamNumber(uint16_t unIndex) const;
    uint16_t RuleCount() const { return uint16_t(m_logicalStream.rule_to_physical_stream.size()); }
    uint16_t RuleOffset(uint16_t unIndex) const;
    bool IsVideo() const { return m_bIsVideo; }
    LogicalStreamState State() const { return m_state; }
    const KDFFPLINMediaProperties* MediaProps() const { return m_pMediaProps.get(); }
    // The record's property of that type and name (the whole name, case ignored); null when
    // there is none.
    const NameValueProperty* FindProperty(const char* pszName, uint32_t ulType) const;
    // The logical stream's file name for messages ("" without one).
    std::string FileName() const;
    // Reports through the context's error messages (severity 1) when it has them.
    void ReportError(QZRESULT code, const std::string& text) const;

    // Answers of the file-system manager for one reader: a file object of its own.
    class CFSMgrResponse final : public IQZFileSystemManagerResponse {
    public:
        CFSMgrResponse(CLogicalStream* pOwner, CPhysicalStream* pReader, uint16_t unIndex);
        CFSMgrResponse(const CFSMgrResponse&) = delete;
        CFSMgrResponse& operator=(const CFSMgrResponse&) = delete;
        QZRESULT QueryInterface(const GUID& iid, void** out) override;
        uint32_t AddRef() override;
        uint32_t Release() override;
        // Makes the file-system manager and starts its Init.
        QZRESULT Start();
        QZRESULT InitDone(QZRESULT status) override;
        QZRESULT FileObjectReady(QZRESULT status, IUnknown* pFileObject) override;
        // No directory objects are asked for.
        QZRESULT DirObjectReady(QZRESULT, IUnknown*) override { return QZR_NOTIMPL; }

    private:
        ~CFSMgrResponse();
        void Fail();

        // Starts at one: the response holds itself until the file-system manager has answered.
        std::atomic<int32_t> m_lRefCount{1};
        CLogicalStream* m_pOwner;
        CPhysicalStream* m_pReader;
        IQZFileSystemManager* m_pManager = nullptr;
        uint16_t m_unIndex;
    };

protected:
    struct PacketSlot {
        bool bEnded = false;
        IQZPacket* pPacket = nullptr;
    };

    // Makes the reader of that physical stream and gets it a file object of its own.
    QZRESULT OpenReader(uint16_t unIndex);
    void EmptySlot(uint16_t unIndex, bool bEnded);
    void FinishClose(QZRESULT status);

    CStreamResponse* m_pResponse = nullptr;
    IUnknown* m_pContext = nullptr;
    IQZCommonClassFactory* m_pClassFactory = nullptr;
    IQZFileObject* m_pFileObject = nullptr;
    IQZErrorMessages* m_pErrorMessages = nullptr;
    uint16_t m_unStreamNumber = 0;
    uint32_t m_ulIndexOffset = 0;
    std::unique_ptr<KDFFPLINMediaProperties> m_pMediaProps;
    bool m_bIsVideo = false;
    uint32_t m_ulActualPreroll = 0;
    std::vector<KDFFPLINMediaProperties> m_pPhysicalMediaProps;
    std::vector<uint16_t> m_pRuleOffsets;
    bool m_bInitialised = false;
    std::vector<CPhysicalStream*> m_pPhysicalStreams;
    std::vector<PacketSlot> m_pPacketSlots;
    uint16_t m_unOpenCount = 0;
    uint16_t m_unPending = 0;
    uint16_t m_unFirstOpened = 0xFFFF;
    bool m_bInitialUnsubscribesDone = false;
    uint32_t m_ulPendingSeekTime = 0;
    bool m_bPacketWanted = false;
    bool m_bSeekFailed = false;
    bool m_bClosing = false;
    uint16_t m_unNextIndex = 0xFFFF;
    uint32_t m_ulRunnerUpTime = 0xFFFFFFFF;
    LogicalStreamState m_state = LSStateCreated;

    friend class CFSMgrResponse;
};

// Hands the plain Auvela reader's answers to the engine's format response; a file chosen among
// bandwidth variants that the plain reader refuses is read again as a container file.
class CKaldorFileFormat;
class CAuvelaResponse final : public IQZFormatResponse {
public:
    // Holds a reference on both (the file object may be null).
    CAuvelaResponse(CKaldorFileFormat* pFormat, IQZFileObject* pFileObject);
    CAuvelaResponse(const CAuvelaResponse&) = delete;
    CAuvelaResponse& operator=(const CAuvelaResponse&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT PacketReady(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT SeekDone(QZRESULT status) override;
    QZRESULT FileHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT StreamHeaderReady(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT StreamDone(uint16_t unStreamNumber) override;

private:
    ~CAuvelaResponse();
    IQZFormatResponse* Target() const;

    CKaldorFileFormat* m_pFormat;
    IQZFileObject* m_pFileObject;
};

// Writes the stream header's MIME type for a logical one; "" when it does not fit.
std::string KaldorFixUpMime(const uint8_t* pMime, uint32_t ulLength, size_t unSize = 256);
