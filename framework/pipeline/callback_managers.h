// The output a data-type converter gives its file-format driver: each call of the driver's
// chain goes to the converter's matching delivery. The non-threaded manager calls straight
// through on the driving thread. The threaded manager carries each call from the converter's
// thread to the scheduler thread, one at a time and in order, and holds the driver's thread
// back while the converter is paused.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/qz_interrupt_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_sync.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/unknown.h"

class CDataTypeConverter;

class CallbackManagerBase : public IQZSourceInput {
public:
    // Holds a reference on the converter.
    explicit CallbackManagerBase(CDataTypeConverter* pConverter);
    virtual ~CallbackManagerBase();
    CallbackManagerBase(const CallbackManagerBase&) = delete;
    CallbackManagerBase& operator=(const CallbackManagerBase&) = delete;

    // Lets go of the converter: nothing is forwarded afterwards.
    virtual QZRESULT Close();
    virtual QZRESULT ShutDown();

protected:
    // The converter's throttle mutex; null without converter or in synchronous mode.
    IQZMutex* GetThrottleMutex();
    // The converter's terminated flag; true without converter.
    bool IsTerminationSent();

    QZRESULT Cvtr_OnFileHeader(QZRESULT status, IQZValues* pHeader);
    QZRESULT Cvtr_OnStreamHeader(QZRESULT status, IQZValues* pHeader);
    QZRESULT Cvtr_OnStreamDone(QZRESULT status, uint16_t unStreamNumber);
    QZRESULT Cvtr_OnPacket(QZRESULT status, IQZPacket* pPacket);
    QZRESULT Cvtr_OnTermination(QZRESULT status);

private:
    // Read by the delivering thread while the closing thread may clear it.
    std::atomic<CDataTypeConverter*> m_pConverter;
};

class CNonThreadCBMgr final : public CallbackManagerBase {
public:
    using CallbackManagerBase::CallbackManagerBase;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;
};

class CThreadCBMgr final : public CUnknownIMP,
                           public CallbackManagerBase,
                           public IQZCallback,
                           public IQZInterruptOnly {
public:
    // Holds the scheduler (may be null: then every delivery runs on the calling thread,
    // still one at a time and in order).
    CThreadCBMgr(CDataTypeConverter* pConverter, IQZScheduler* pScheduler);
    ~CThreadCBMgr() override;

    QZRESULT QueryInterface(const GUID& iid, void** out) override { return CUnknownIMP::QueryInterface(iid, out); }
    uint32_t AddRef() override { return CUnknownIMP::AddRef(); }
    uint32_t Release() override { return CUnknownIMP::Release(); }
    QZRESULT _ActualQI(const GUID& iid, void** out) override;

    // False when the two events could not be made; the manager then delivers nothing.
    bool IsValid() const { return m_pFree && m_pTaken; }

    // Called on the driver's thread; each returns once its delivery was taken.
    QZRESULT OnFileHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override;
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override;
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override;
    QZRESULT OnTermination(QZRESULT status) override;

    // Runs the pending delivery on the scheduler's thread.
    QZRESULT Func() override;
    bool IsInterruptOnly() override { return true; }

    // Drops every further call and wakes a waiting driver thread.
    QZRESULT ShutDown() override;

private:
    enum class Kind { kNone, kFileHeader, kStreamHeader, kStreamDone, kPacket, kTermination };

    // One call with its arguments; the header or packet is held while pending.
    struct Pending {
        Kind kind = Kind::kNone;
        QZRESULT status = QZR_OK;
        IQZValues* pHeader = nullptr;
        IQZPacket* pPacket = nullptr;
        uint16_t unStreamNumber = 0;
    };

    // Waits for the previous delivery to finish, records the call and posts it.
    QZRESULT Post(const Pending& call);
    static void ReleaseArguments(Pending& call);

    IQZScheduler* m_pScheduler;
    QZEvent* m_pFree = nullptr;
    QZEvent* m_pTaken = nullptr;
    std::atomic<bool> m_bShutDown{false};
    Pending m_pending;
};
