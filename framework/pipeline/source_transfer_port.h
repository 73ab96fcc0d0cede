// The transfer port between two neighbouring stages: it wraps a stage, takes the stage's
// output as its sink and hands it on to the next stage in a later scheduler turn, one
// scheduler entry per port at a time. Upstream events go straight into the wrapped stage.
#pragma once

#include <cstdint>

#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/simple_list.h"

class CSourceTransferPort : public IQZSourceInput, public IQZCallback {
public:
    enum RecordKind : uint32_t {
        kRecordNone = 0,
        kRecordFileHeader = 1,
        kRecordStreamHeader = 2,
        kRecordPacket = 3,
        kRecordStreamDone = 4,
        kRecordTermination = 5,
    };

    // Wraps the handler, initialising it with the port as its sink, and hands out the handler
    // itself as the chain's input. Without a scheduler in the context the port delivers at once.
    static QZRESULT Create(IQZSourceInput** ppInput, IQZSourceHandler* pHandler, IQZValues* pOptions,
                           IQZSourceInput* pSink, IUnknown* pContext);

    // IUnknown answers the port; the source interfaces answer the wrapped handler.
    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    // Called by the wrapped handler: queued, then delivered.
    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    // Queues the termination, then closes and drops the handler and the scheduler.
    QZRESULT OnTermination(QZRESULT status) override;

    // The scheduler's call: delivers the queue.
    QZRESULT Func() override;

    virtual QZRESULT Init(IQZSourceHandler* pHandler, IQZValues* pOptions, IQZSourceInput* pSink);
    // Delivers what is queued to the old sink, terminates it with QZR_CLOSED, holds the new one.
    virtual QZRESULT SetSourceSink(IQZSourceInput* pSink);
    // Drops everything; the sink is terminated with QZR_CLOSED.
    virtual QZRESULT Close();

protected:
    CSourceTransferPort() = default;
    virtual ~CSourceTransferPort();
    CSourceTransferPort(const CSourceTransferPort&) = delete;
    CSourceTransferPort& operator=(const CSourceTransferPort&) = delete;

    // Delivers the queue oldest first; the result of the last record handled.
    virtual QZRESULT _Dispatch();
    virtual QZRESULT _OnTermination(QZRESULT status);

    // Appends one record (its object held) without delivering it.
    QZRESULT QueueRecord(uint32_t ulKind, QZRESULT status, IQZValues* pValues, IQZPacket* pPacket,
                         uint16_t unStreamNumber);

private:
    struct TransferRecord {
        uint32_t ulKind;
        QZRESULT status;
        IQZValues* pValues;
        IQZPacket* pPacket;
        uint16_t unStreamNumber;
    };
    static constexpr uint32_t kEntering = 0xFFFFFFFF;

    QZRESULT Enqueue(uint32_t ulKind, QZRESULT status, IQZValues* pValues, IQZPacket* pPacket,
                     uint16_t unStreamNumber);
    QZRESULT Kick();
    void CancelPending();
    void CloseHandler();
    static void FreeRecord(TransferRecord* pRecord);

    IQZScheduler* m_pScheduler = nullptr;
    IQZSourceHandler* m_pHandler = nullptr;
    IQZSourceInput* m_pSink = nullptr;
    CQZSimpleList m_queue;
    uint32_t m_ulPendingHandle = 0;
};
