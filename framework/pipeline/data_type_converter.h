// The data-type driver of the conversion pipeline: given an option set and a URL it runs the
// file-format driver over the URL and hands what the driver's chain produces to the caller's
// source input, with progress to the caller's response and an optional progress sink. It runs
// on a thread of its own (the default), handing every output call to the scheduler thread, or
// inline inside Drive on the caller's thread ("Synchronous" 1).
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/pipeline/converter_driver.h"
#include "framework/pipeline/source_handler_interfaces.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/generic_callback.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_data_type_driver_interfaces.h"
#include "framework/runtime/qz_plugin_interface.h"
#include "framework/runtime/qz_plugin_properties_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler_interface.h"
#include "framework/runtime/qz_thread_interfaces.h"
#include "framework/runtime/qz_values_interfaces.h"
#include "framework/runtime/unknown.h"

class CallbackManagerBase;

class CDataTypeConverter : public IQZPlugin,
                           public IQZPluginProperties,
                           public IQZDataTypeDriver2,
                           public IQZProgressSinkControl,
                           public IQZSetClientContext,
                           public IQZContextUser {
public:
    enum State : int32_t { kClosed = 0, kReady = 1, kRunning = 2, kPaused = 3, kStopped = 4 };

    static constexpr uint32_t kDefaultRate = 2147483647;

    CDataTypeConverter();
    virtual ~CDataTypeConverter();
    CDataTypeConverter(const CDataTypeConverter&) = delete;
    CDataTypeConverter& operator=(const CDataTypeConverter&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override;
    QZ_REFCOUNT_IMPL

    QZRESULT GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription, const char*& pszCopyright,
                           const char*& pszMoreInfo, uint32_t& ulVersion) override;
    QZRESULT InitPlugin(IUnknown* pContext) override;
    // A property set whose "PluginType" is "DTDRPlugin".
    QZRESULT GetProperties(IQZValues*& pProperties) override;
    QZRESULT RegisterContext(IUnknown* pContext) override;

    QZRESULT Open(const char* pszUnused, uint32_t ulGuidCount, const GUID* pGuids, uint32_t ulHandlerCount,
                  IQZSourceHandler** ppHandlers, IQZValues* pOptions, IQZDataTypeDriverResponse* pResponse,
                  IQZSourceInput* pOutput) override;
    QZRESULT Drive(const char* pszURL, const char* pszOutputFileName) override;
    QZRESULT Stop() override;
    QZRESULT Close() override;
    QZRESULT Pause() override;
    QZRESULT Resume() override;

    // One progress sink; the kind is not looked at.
    QZRESULT AddSink(SINK_TYPE type, IQZProgressSink* pSink) override;
    QZRESULT RemoveSink(SINK_TYPE type, IQZProgressSink* pSink) override;

    QZRESULT SetClientContext(IUnknown* pContext) override;

    // The deliveries the callback managers call, on the thread that delivers.
    virtual QZRESULT CB_OnFileHeader(QZRESULT status, IQZValues* pHeader);
    virtual QZRESULT CB_OnStreamHeader(QZRESULT status, IQZValues* pHeader);
    virtual QZRESULT CB_OnStreamDone(QZRESULT status, uint16_t unStreamNumber);
    virtual QZRESULT CB_OnPacket(QZRESULT status, IQZPacket* pPacket);
    virtual QZRESULT CB_OnTermination(QZRESULT status);

    // Null in synchronous mode and outside an open.
    virtual IQZMutex* GetThrottleMutex() { return m_bSynchronous ? nullptr : m_pThrottleMutex; }
    // Whether the pass's termination went out.
    virtual bool IsTerminated() { return m_bTerminated.load(); }
    State GetState() const { return m_state.load(); }

    // The converter thread's entry; the argument is the converter.
    static void* DTDRThreadRoutine(void* pArg);

protected:
    // A new file-format driver with one reference, or null.
    virtual ConverterDriver* CreateFFDriver();

    QZRESULT Setup(uint32_t ulGuidCount, const GUID* pGuids, uint32_t ulHandlerCount, IQZSourceHandler** ppHandlers,
                   IQZValues* pOptions, IQZDataTypeDriverResponse* pResponse, IQZSourceInput* pOutput);
    QZRESULT LoadSourceHandlers(IUnknown* pContext);
    QZRESULT InitSourceHandlers(IUnknown* pContext);
    QZRESULT ThreadFunc();

private:
    QZRESULT SetOptions(IQZValues* pOptions, IQZDataTypeDriverResponse* pResponse, IQZSourceInput* pOutput);
    QZRESULT StartThread();
    QZRESULT InitDriver();
    QZRESULT RunPasses(QZRESULT result);
    // Wakes and ends the converter thread and lets go of its objects.
    void ShutDown();
    void CleanUp();
    bool IsCloseRequested();
    void SetState(State state);
    void ArmWatchdog();
    static void OnWatchdog(void* pContext);
    void ReportProgress(uint32_t ulPercent);
    void ReleaseHeldPacket();
    // Delivers a packet held while paused; the output's answer.
    QZRESULT DeliverHeldPacket();
    template <class I>
    QZRESULT MakeObject(const GUID& clsid, I*& pObject);

    QZCommonClassFactory* m_pOwnFactory = nullptr;
    IQZCommonClassFactory* m_pFactory = nullptr;
    IUnknown* m_pClientContext = nullptr;
    IUnknown* m_pPluginContext = nullptr;
    IQZScheduler* m_pScheduler = nullptr;
    IQZValues* m_pOptions = nullptr;
    IQZDataTypeDriverResponse* m_pResponse = nullptr;
    IQZSourceInput* m_pOutput = nullptr;
    IQZProgressSink* m_pSink = nullptr;
    CallbackManagerBase* m_pCallbackManager = nullptr;

    uint32_t m_ulGuidCount = 0;
    GUID* m_pGuids = nullptr;
    uint32_t m_ulHandlerCount = 0;
    IQZSourceHandler** m_ppHandlers = nullptr;
    // Null-terminated: the looked-up handlers, then the caller's.
    IQZSourceHandler** m_ppHandlerArray = nullptr;

    ConverterDriver* m_pFFDriver = nullptr;
    IUnknown* m_pDriverContext = nullptr;
    char* m_pszURL = nullptr;
    char* m_pszOutputFileName = nullptr;

    bool m_bSuppressWriter = false;
    bool m_bSynchronous = false;
    std::atomic<bool> m_bTerminated{true};
    bool m_bCloseRequested = false;
    std::atomic<State> m_state{kClosed};
    QZRESULT m_threadInitResult = QZR_FAIL;

    uint32_t m_ulLongestDuration = 0;
    std::atomic<uint32_t> m_ulLastPacketTime{0};
    // Reset by the passing thread, moved on by the delivering one.
    std::atomic<uint32_t> m_ulLastPercent{0};
    IQZPacket* m_pHeldPacket = nullptr;
    QZRESULT m_heldStatus = QZR_OK;

    uint32_t m_ulInProgressTimeout = 0;
    uint32_t m_ulArmedPacketTime = 0;
    CQZGenericCallback* m_pWatchdog = nullptr;

    IQZMutex* m_pStateMutex = nullptr;
    IQZMutex* m_pThrottleMutex = nullptr;
    IQZEvent* m_pStartEvent = nullptr;
    IQZEvent* m_pReadyEvent = nullptr;
    IQZEvent* m_pGoEvent = nullptr;
    IQZThread* m_pThread = nullptr;
};
