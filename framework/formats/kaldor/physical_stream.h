// The reader of one physical stream of a multi-rate Kaldor file, over a file object of its own:
// it reads the DATA header at the stream's data offset, positions itself through the INDX
// chain of the stream it reads, and reads version 1 packets for its logical stream, which it
// answers with the index it was last called with. Keeps one request to its file object at a
// time; no locks.
#pragma once

#include <cstdint>
#include <set>

#include "framework/engine/asm/asm_interfaces.h"
#include "framework/formats/kaldor/kaldor_records.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_file_object2_interfaces.h"
#include "framework/runtime/qz_file_object_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

class CASMRuleState;
class CLogicalStream;

class CPhysicalStream : public IQZFileResponse, public IQZASMSource, public IQZThreadSafeMethods {
public:
    enum PhysicalStreamState : uint32_t {
        PSStateReady,
        PSStateClosing,
        PSStateInitPending,
        PSStateSeekData,
        PSStateReadDataHeader,
        PSStateReadPacketHeader,
        PSStateReadPayload,
        PSStateSkipSwitchOff,
        PSStateSeekIndex,
        PSStateReadIndexHeader,
        PSStateReadIndexRecord,
        PSStateSeekPacket,
    };

    // unIndex is the reader's own index: its first packet is found through the index.
    explicit CPhysicalStream(uint16_t unIndex);
    CPhysicalStream(const CPhysicalStream&) = delete;
    CPhysicalStream& operator=(const CPhysicalStream&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL
    // IQZFileResponse
    QZRESULT InitDone(QZRESULT status) override;
    QZRESULT CloseDone(QZRESULT status) override;
    QZRESULT ReadDone(QZRESULT status, IQZBuffer* pBuffer) override;
    QZRESULT WriteDone(QZRESULT) override { return QZR_NOTIMPL; }
    QZRESULT SeekDone(QZRESULT status) override;

    virtual ~CPhysicalStream();
    virtual bool CanSubscribeThisPacket(const PacketHeader1&) { return true; }
    virtual void UpdateRuleState(CASMRuleState*, PacketHeader1&) {}
    virtual void CompleteStreamSwitch(uint16_t) {}
    virtual QZRESULT Init(uint16_t unIndex, uint16_t unStreamNumber, IUnknown* pContext, CLogicalStream* pLogical,
                          IQZFileObject* pFileObject, uint32_t ulDataOffset, uint32_t ulIndexOffset);
    virtual QZRESULT GetPacket(uint16_t unIndex, uint16_t unStreamNumber);
    virtual QZRESULT Seek(uint16_t unIndex, uint32_t ulTime);
    virtual QZRESULT Close(uint16_t unIndex);
    virtual bool IsInitialized() { return m_state != PSStateSeekData; }
    // IQZASMSource: this base takes no subscriptions.
    QZRESULT Subscribe(uint16_t, uint16_t) override { return QZR_UNEXPECTED; }
    QZRESULT Unsubscribe(uint16_t, uint16_t) override { return QZR_UNEXPECTED; }
    uint32_t IsThreadSafe() override { return 4; }

    PhysicalStreamState State() const { return m_state; }
    uint16_t ReadIndex() const { return m_unReadIndex; }
    // The logical stream lets go of the reader: no callbacks reach it any more.
    void Detach() { m_pLogicalStream = nullptr; }

protected:
    // A packet header has been read (13 bytes); the switchable readers decide what follows.
    virtual void PacketHeaderRead(PacketHeader1& header);
    // The payload of the current header has been read.
    virtual void PayloadRead(IQZBuffer* pBuffer);
    // A skip of PSStateSkipSwitchOff has ended.
    virtual void SwitchOffSkipDone() {}

    // Checks the header's version and length and makes its rule a logical one; false ends
    // the stream (StreamDone).
    bool TakeHeader(PacketHeader1& header);
    void ReadBytes(PhysicalStreamState next, uint32_t ulCount);
    void SeekTo(PhysicalStreamState next, uint32_t ulOffset, bool bRelative);
    void ReadNextHeader();
    // Walks the INDX chain from its first chunk for m_unReadStreamNumber.
    void StartIndexSearch();
    void DoStreamSwitch(bool bPacketWanted);
    // Makes and delivers a packet; the class factory's failure ends the stream.
    QZRESULT DeliverPacket(IQZBuffer* pBuffer, uint32_t ulTime, uint8_t unFlags, uint16_t unRule);
    void EndOfStream();
    // A positioning step failed: a Seek hears StreamSeekDone, a packet request StreamDone.
    void PositionFailed(QZRESULT status);

    IQZFileObject* m_pFileObject = nullptr;
    IUnknown* m_pContext = nullptr;
    IQZCommonClassFactory* m_pClassFactory = nullptr;
    IQZErrorMessages* m_pErrorMessages = nullptr;
    CLogicalStream* m_pLogicalStream = nullptr;
    uint16_t m_unCallbackIndex = 0;
    uint16_t m_unStreamNumber = 0;
    uint32_t m_ulDataOffset = 0;
    uint32_t m_ulIndexOffset = 0;
    uint16_t m_unReadIndex = 0;
    uint16_t m_unReadStreamNumber = 0;
    uint16_t m_unSwitchTarget = 0xFFFF;
    uint32_t m_ulTargetTime = 0;
    bool m_bFirstAtOrAfter = false;
    bool m_bPacketWanted = false;
    bool m_bMapAfterSeek = false;
    bool m_bDeferSwitchCompletion = false;
    bool m_bSeekGreaterOnSwitch = false;
    uint32_t m_ulMinimumSwitchOverlap = 0;
    uint32_t m_ulLastPacketTime = 0;
    bool m_bHasDelivered = false;
    uint32_t m_ulIndexRecordsLeft = 0;
    DataHeader m_dataHeader;
    PacketHeader1 m_packetHeader;
    uint32_t m_ulPayloadLength = 0;
    bool m_bHasPendingRecord = false;
    IndexRecord m_pendingIndexRecord;
    // The INDX chunks visited by the current search: a chain that comes back ends it.
    std::set<uint32_t> m_visitedIndexOffsets;
    bool m_bIgnoreCancelledRead = false;
    bool m_bIgnoreCancelledSeek = false;
    PhysicalStreamState m_state = PSStateReady;
};
