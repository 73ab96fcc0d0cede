// The converter's faces, its open and close, and the source handlers it gives the driver.
#include "framework/pipeline/data_type_converter.h"

#include <new>

#include "framework/interfaces/player_interfaces.h"
#include "framework/pipeline/callback_managers.h"
#include "framework/pipeline/source_handler_loader.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/query_helpers.h"
#include "framework/runtime/value_cloning.h"

// The allocation may yield null instead of throwing, so later uses of m_pOwnFactory test it first.
CDataTypeConverter::CDataTypeConverter() : m_pOwnFactory(QZHeld(new (std::nothrow) QZCommonClassFactory(nullptr))) {}

// The order matters: ShutDown ends the thread before CleanUp frees what the thread may use, and
// ShutDown still locks the state mutex, which therefore goes after both.
CDataTypeConverter::~CDataTypeConverter()
{
    ShutDown();
    CleanUp();
    QZReleaseAndNull(m_pStateMutex);
    if (m_pOwnFactory) {
        m_pOwnFactory->Close();
        QZReleaseAndNull(m_pOwnFactory);
    }
}

// Answers from the converter's own interfaces first, then for a scheduler from the driver, for a
// class factory from the factory in use, and for the rest from the client context before the
// plug-in context.
QZRESULT CDataTypeConverter::QueryInterface(const GUID& iid, void** out)
{
    QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin),         QZ_QI_ENTRY(IQZPlugin),
                                  QZ_QI_ENTRY(IQZPluginProperties),       QZ_QI_ENTRY(IQZDataTypeDriver2),
                                  QZ_QI_ENTRY(IQZProgressSinkControl),    QZ_QI_ENTRY(IQZSetClientContext),
                                  QZ_QI_ENTRY(IQZContextUser)};
    if (QIFind(entries, iid, out) == QZR_OK)
        return QZR_OK;
    if (IsEqualGUID(iid, IID_IQZScheduler) && m_pStateMutex) {
        // The converter's thread may let go of its driver meanwhile.
        m_pStateMutex->Lock();
        ConverterDriver* driver = QZHeld(m_pFFDriver);
        m_pStateMutex->Unlock();
        // The driver is queried outside the lock, on the reference taken under it. If there is a
        // driver its answer is final, even a failure; the contexts are asked for a scheduler only
        // without one.
        if (driver) {
            const QZRESULT res = driver->QueryInterface(iid, out);
            driver->Release();
            return res;
        }
    }
    if (IsEqualGUID(iid, IID_IQZCommonClassFactory)) {
        // m_pFactory is set by Open and dropped by CleanUp; in between passes the converter's own
        // factory answers.
        IQZCommonClassFactory* factory = m_pFactory ? m_pFactory : m_pOwnFactory;
        if (factory)
            return factory->QueryInterface(iid, out);
    }
    for (IUnknown* context : {m_pClientContext, m_pPluginContext}) {
        if (context && QZ_SUCCEEDED(context->QueryInterface(iid, out)) && *out)
            return QZR_OK;
    }
    *out = nullptr;
    return QZR_NOINTERFACE;
}

QZRESULT CDataTypeConverter::GetPluginInfo(bool& bLoadMultiple, const char*& pszDescription,
                                           const char*& pszCopyright, const char*& pszMoreInfo, uint32_t& ulVersion)
{
    bLoadMultiple = true;
    pszDescription = "Data type driver/converter Plug-in";
    pszCopyright = "Copyright (c) the Mirovo developers";
    pszMoreInfo = "Runs a decode or conversion pass over one source";
    ulVersion = 0;
    return QZR_OK;
}

// Replaces any earlier context. The new reference is taken before the old one is released, so
// passing the same context again cannot destroy it on the way.
QZRESULT CDataTypeConverter::InitPlugin(IUnknown* pContext)
{
    IUnknown* previous = m_pPluginContext;
    m_pPluginContext = QZHeld(pContext);
    if (previous)
        previous->Release();
    return QZR_OK;
}

// Unlike InitPlugin this never replaces a context: it fails if one is already set.
QZRESULT CDataTypeConverter::RegisterContext(IUnknown* pContext)
{
    if (m_pPluginContext)
        return QZR_UNEXPECTED;
    m_pPluginContext = QZHeld(pContext);
    return QZR_OK;
}

QZRESULT CDataTypeConverter::SetClientContext(IUnknown* pContext)
{
    IUnknown* previous = m_pClientContext;
    m_pClientContext = QZHeld(pContext);
    if (previous)
        previous->Release();
    return QZR_OK;
}

// Needs the plug-in context to create the values. On failure pProperties is null; on success the
// caller owns the reference.
QZRESULT CDataTypeConverter::GetProperties(IQZValues*& pProperties)
{
    pProperties = nullptr;
    if (!m_pPluginContext)
        return QZR_FAIL;
    IQZValues* values = nullptr;
    QZRESULT res = CreateValuesCCF(values, m_pPluginContext);
    if (QZ_FAILED(res))
        return res;
    if (QZ_FAILED(SetCStringPropertyCCF(values, "PluginType", "DTDRPlugin", m_pPluginContext))) {
        values->Release();
        return QZR_OUTOFMEMORY;
    }
    pProperties = values;
    return QZR_OK;
}

// There is room for one sink, whatever the type: a second call replaces the first sink.
QZRESULT CDataTypeConverter::AddSink(SINK_TYPE, IQZProgressSink* pSink)
{
    IQZProgressSink* previous = m_pSink;
    m_pSink = QZHeld(pSink);
    if (previous)
        previous->Release();
    return QZR_OK;
}

// Both arguments are ignored; the sink held at the moment is dropped.
QZRESULT CDataTypeConverter::RemoveSink(SINK_TYPE, IQZProgressSink*)
{
    QZReleaseAndNull(m_pSink);
    return QZR_OK;
}

// Creates an object through m_pFactory, so Open has to have chosen a factory before. A success
// that comes with a null object is turned into QZR_FAIL, which lets callers test the result alone.
template <class I>
QZRESULT CDataTypeConverter::MakeObject(const GUID& clsid, I*& pObject)
{
    pObject = nullptr;
    if (!m_pFactory)
        return QZR_FAIL;
    QZRESULT res = m_pFactory->CreateInstance(clsid, reinterpret_cast<void**>(&pObject));
    if (QZ_SUCCEEDED(res) && !pObject)
        res = QZR_FAIL;
    return res;
}

// Closes what an earlier Open left, picks a factory, takes over the options and handlers, starts
// the thread unless the pass is synchronous, and makes the callback manager that fits. A threaded
// Open returns only when the new thread has reported how its own setup went.
QZRESULT CDataTypeConverter::Open(const char*, uint32_t ulGuidCount, const GUID* pGuids, uint32_t ulHandlerCount,
                                  IQZSourceHandler** ppHandlers, IQZValues* pOptions,
                                  IQZDataTypeDriverResponse* pResponse, IQZSourceInput* pOutput)
{
    QZReleaseAndNull(m_pScheduler);
    m_pScheduler = QZQueryAs<IQZScheduler>(m_pClientContext, IID_IQZScheduler);
    if (!m_pScheduler)
        m_pScheduler = QZQueryAs<IQZScheduler>(m_pPluginContext, IID_IQZScheduler);

    QZRESULT res = Close();
    // Close refuses while a synchronous pass is running. Returning directly instead of through
    // fail leaves that pass and its objects untouched.
    if (m_state.load() != kClosed)
        return QZR_UNEXPECTED;
    // Undoes a half-finished Open. ShutDown and CleanUp test what exists, so this works from any
    // step.
    auto fail = [this](QZRESULT failure) {
        ShutDown();
        CleanUp();
        SetState(kClosed);
        return failure;
    };
    if (QZ_FAILED(res))
        return fail(res);

    if (!m_pFactory) {
        if (m_pOwnFactory)
            m_pFactory = QZQueryAs<IQZCommonClassFactory>(m_pOwnFactory, IID_IQZCommonClassFactory);
        if (!m_pFactory)
            m_pFactory = QZQueryAs<IQZCommonClassFactory>(m_pClientContext, IID_IQZCommonClassFactory);
        if (!m_pFactory)
            m_pFactory = QZQueryAs<IQZCommonClassFactory>(m_pPluginContext, IID_IQZCommonClassFactory);
        if (!m_pFactory)
            return fail(QZR_FAIL);
    }
    if (!m_pStateMutex && QZ_FAILED(MakeObject(IID_IQZMutex, m_pStateMutex)))
        return fail(QZR_FAIL);

    // Has to come before the thread decision, since it reads m_bSynchronous from the options.
    res = Setup(ulGuidCount, pGuids, ulHandlerCount, ppHandlers, pOptions, pResponse, pOutput);
    if (QZ_FAILED(res))
        return fail(res);
    if (!m_bSynchronous) {
        res = StartThread();
        if (QZ_FAILED(res))
            return fail(res);
    }

    if (m_pCallbackManager) {
        m_pCallbackManager->Close();
        QZReleaseAndNull(m_pCallbackManager);
    }
    if (m_bSynchronous) {
        m_pCallbackManager = new (std::nothrow) CNonThreadCBMgr(this);
    } else {
        auto* threaded = new (std::nothrow) CThreadCBMgr(this, m_pScheduler);
        // No reference has been taken yet, so an invalid manager is deleted directly rather than
        // released.
        if (threaded && !threaded->IsValid()) {
            delete threaded;
            threaded = nullptr;
        }
        m_pCallbackManager = threaded;
    }
    if (!m_pCallbackManager)
        return fail(QZR_OUTOFMEMORY);
    m_pCallbackManager->AddRef();
    SetState(kReady);
    if (m_bSynchronous)
        return QZR_OK;

    // Set before the start signal, as the thread is what replaces it; if the thread reports ready
    // without a result, Open fails.
    m_threadInitResult = QZR_FAIL;
    // The thread was created earlier but is let go only now, when the callback manager exists and
    // the state is kReady.
    m_pStartEvent->SignalEvent();
    m_pReadyEvent->Wait(QZ_INFINITE);
    res = m_threadInitResult;
    return QZ_FAILED(res) ? fail(res) : res;
}

QZRESULT CDataTypeConverter::Setup(uint32_t ulGuidCount, const GUID* pGuids, uint32_t ulHandlerCount,
                                   IQZSourceHandler** ppHandlers, IQZValues* pOptions,
                                   IQZDataTypeDriverResponse* pResponse, IQZSourceInput* pOutput)
{
    QZRESULT res = SetOptions(pOptions, pResponse, pOutput);
    if (QZ_FAILED(res))
        return res;
    uint32_t value = 0;
    m_bSynchronous = m_pOptions->GetPropertyULONG32("Synchronous", value) == QZR_OK && value != 0;
    value = 0;
    // The value was reset to 0 above, so a missing property leaves the timeout at 0 and not at the
    // Synchronous value.
    m_pOptions->GetPropertyULONG32("InProgressTimeout", value);
    m_ulInProgressTimeout = value;

    delete[] m_pGuids;
    m_pGuids = nullptr;
    m_ulGuidCount = 0;
    if (ulGuidCount > 0 && pGuids) {
        // A private copy, so the caller's array need not outlive Open.
        m_pGuids = new (std::nothrow) GUID[ulGuidCount];
        if (!m_pGuids)
            return QZR_OUTOFMEMORY;
        for (uint32_t i = 0; i < ulGuidCount; ++i)
            m_pGuids[i] = pGuids[i];
        m_ulGuidCount = ulGuidCount;
    }
    if (ulHandlerCount > 0 && ppHandlers) {
        m_ppHandlers = new (std::nothrow) IQZSourceHandler*[ulHandlerCount]();
        if (!m_ppHandlers)
            return QZR_OUTOFMEMORY;
        // Null entries are left out: the array built from the list ends at its first null.
        for (uint32_t i = 0; i < ulHandlerCount; ++i) {
            // For {A, null, B} the list becomes {A, B} with a count of 2, each with its own
            // reference. The count starts from the 0 that CleanUp leaves.
            if (ppHandlers[i])
                m_ppHandlers[m_ulHandlerCount++] = QZHeld(ppHandlers[i]);
        }
    }
    return QZR_OK;
}

QZRESULT CDataTypeConverter::SetOptions(IQZValues* pOptions, IQZDataTypeDriverResponse* pResponse,
                                        IQZSourceInput* pOutput)
{
    QZReleaseAndNull(m_pOptions);
    // The options are cloned, so the default rate added below does not show up in the caller's
    // set. Without options an empty set is created, and the later code can rely on m_pOptions.
    QZRESULT res = pOptions ? CloneIQZValues(pOptions, m_pFactory, m_pOptions) : MakeObject(IID_IQZValues, m_pOptions);
    if (QZ_FAILED(res) || !m_pOptions) {
        QZReleaseAndNull(m_pOptions);
        return QZR_FAIL;
    }
    uint32_t value = 0;
    m_bSuppressWriter = m_pOptions->GetPropertyULONG32("SuppressWriter", value) == QZR_OK && value != 0;
    if (m_pOptions->GetPropertyULONG32("Rate", value) != QZR_OK)
        m_pOptions->SetPropertyULONG32("Rate", kDefaultRate);
    QZReleaseAndNull(m_pResponse);
    m_pResponse = QZHeld(pResponse);
    QZReleaseAndNull(m_pOutput);
    m_pOutput = QZHeld(pOutput);
    return QZR_OK;
}

// Makes the throttle mutex and the three events before the thread that uses them. On failure it
// leaves what it has made in the members, for Open's fail to release.
QZRESULT CDataTypeConverter::StartThread()
{
    if (QZ_FAILED(MakeObject(IID_IQZMutex, m_pThrottleMutex)))
        return QZR_FAIL;
    for (auto [event, name] : {std::pair{&m_pStartEvent, "dtdr-start"}, std::pair{&m_pReadyEvent, "dtdr-ready"},
                               std::pair{&m_pGoEvent, "dtdr-go"}}) {
        if (QZ_FAILED(MakeObject(IID_IQZEvent, *event)) || QZ_FAILED((*event)->Init(name, false)))
            return QZR_FAIL;
    }
    if (QZ_FAILED(MakeObject(IID_IQZThread, m_pThread)))
        return QZR_FAIL;
    QZRESULT res = m_pThread->CreateThread(&DTDRThreadRoutine, this, 0);
    // A null m_pThread tells ShutDown that there is no thread to signal or end.
    if (QZ_FAILED(res))
        QZReleaseAndNull(m_pThread);
    return res;
}

QZRESULT CDataTypeConverter::Close()
{
    // The mutex is made by the first Open and survives CleanUp, so without it there is nothing to
    // close.
    if (!m_pStateMutex)
        return QZR_OK;
    // The callback manager's reference may be the last one; the object outlives this call.
    AddRef();
    m_pStateMutex->Lock();
    const State state = m_state.load();
    // A closed converter answers QZR_OK, which makes a repeated Close harmless. A synchronous one
    // that is past kReady is refused, and its state stays as it is.
    if (state == kClosed || (m_bSynchronous && state != kReady)) {
        m_pStateMutex->Unlock();
        Release();
        return state == kClosed ? QZR_OK : QZR_UNEXPECTED;
    }
    m_bCloseRequested = true;
    // Unlocked before the calls below, since ShutDown takes the same mutex again and the ending
    // thread may need it too.
    m_pStateMutex->Unlock();
    Stop();
    ShutDown();
    CleanUp();
    SetState(kClosed);
    Release();
    return QZR_OK;
}

// Ends deliveries and then the thread. The pointers are nulled on the way, so a second call, for
// instance from the destructor after Close, finds nothing left to do.
void CDataTypeConverter::ShutDown()
{
    // Comes before the thread is ended: once the manager is shut down, its calls return at once
    // and post nothing more.
    if (m_pCallbackManager)
        m_pCallbackManager->ShutDown();
    if (m_pThread) {
        // A thread still waiting for its start finds the converter closing and ends.
        if (m_pStateMutex) {
            m_pStateMutex->Lock();
            m_bCloseRequested = true;
            m_pStateMutex->Unlock();
        }
        // The thread may be waiting on either event, so both are signalled before Exit. They can
        // be released only after that.
        m_pStartEvent->SignalEvent();
        m_pGoEvent->SignalEvent();
        m_pThread->Exit(0);
        QZReleaseAndNull(m_pThread);
    }
    QZReleaseAndNull(m_pStartEvent);
    QZReleaseAndNull(m_pReadyEvent);
    QZReleaseAndNull(m_pGoEvent);
    QZReleaseAndNull(m_pThrottleMutex);
}

// Frees what belongs to one pass and resets its counters for the next Open. It is called after
// ShutDown, when the thread is gone. Both contexts and the sink are released as well, so a caller
// has to set them again before reopening.
void CDataTypeConverter::CleanUp()
{
    if (m_pWatchdog) {
        // Cancel needs the scheduler, so the watchdog goes before m_pScheduler is released.
        m_pWatchdog->Cancel(m_pScheduler);
        QZReleaseAndNull(m_pWatchdog);
    }
    m_ulInProgressTimeout = 0;
    m_ulArmedPacketTime = 0;
    if (m_ppHandlerArray) {
        for (IQZSourceHandler** handler = m_ppHandlerArray; *handler; ++handler)
            (*handler)->Release();
        delete[] m_ppHandlerArray;
        m_ppHandlerArray = nullptr;
    }
    for (uint32_t i = 0; i < m_ulHandlerCount; ++i)
        QZReleaseAndNull(m_ppHandlers[i]);
    delete[] m_ppHandlers;
    m_ppHandlers = nullptr;
    m_ulHandlerCount = 0;
    delete[] m_pGuids;
    m_pGuids = nullptr;
    m_ulGuidCount = 0;
    if (m_pCallbackManager) {
        // Others may still hold references to the manager, so releasing it is not enough: Close
        // first cuts it off from the converter.
        m_pCallbackManager->Close();
        QZReleaseAndNull(m_pCallbackManager);
    }
    QZReleaseAndNull(m_pScheduler);
    QZReleaseAndNull(m_pOutput);
    QZReleaseAndNull(m_pOptions);
    delete[] m_pszURL;
    m_pszURL = nullptr;
    delete[] m_pszOutputFileName;
    m_pszOutputFileName = nullptr;
    QZReleaseAndNull(m_pPluginContext);
    QZReleaseAndNull(m_pResponse);
    QZReleaseAndNull(m_pSink);
    QZReleaseAndNull(m_pThrottleMutex);
    QZReleaseAndNull(m_pStartEvent);
    QZReleaseAndNull(m_pReadyEvent);
    QZReleaseAndNull(m_pGoEvent);
    QZReleaseAndNull(m_pFactory);
    QZReleaseAndNull(m_pDriverContext);
    QZReleaseAndNull(m_pClientContext);
    if (m_pFFDriver) {
        // The 1 asks the driver to release everything, a caller's context included.
        m_pFFDriver->Close(1);
        QZReleaseAndNull(m_pFFDriver);
    }
    m_bCloseRequested = false;
    m_bTerminated.store(false);
    m_ulLastPacketTime.store(0);
    ReleaseHeldPacket();
    m_ulLastPercent = 0;
    m_ulLongestDuration = 0;
}

// Builds the null-ended handler array: first those loaded by GUID, then the ones passed to Open.
// With 2 GUIDs and 1 handler it has 4 slots: 0 and 1 loaded, 2 moved over, 3 null. Both source
// lists are used up, so a second call without a new Setup only frees the array.
QZRESULT CDataTypeConverter::LoadSourceHandlers(IUnknown* pContext)
{
    if (m_ppHandlerArray) {
        for (IQZSourceHandler** handler = m_ppHandlerArray; *handler; ++handler)
            (*handler)->Release();
        delete[] m_ppHandlerArray;
        m_ppHandlerArray = nullptr;
    }
    QZRESULT res = QZR_OK;
    const uint32_t total = m_ulGuidCount + m_ulHandlerCount;
    if (total > 0) {
        m_ppHandlerArray = new (std::nothrow) IQZSourceHandler*[total + 1]();
        if (!m_ppHandlerArray)
            res = QZR_OUTOFMEMORY;
    }
    if (m_ppHandlerArray && m_ulGuidCount > 0) {
        SourceHandlerLoader loader(pContext);
        // Stops at the first failure. The slots after it are still null from the allocation, so
        // the handlers loaded so far can be released by walking to the first null.
        for (uint32_t i = 0; i < m_ulGuidCount && QZ_SUCCEEDED(res); ++i)
            res = loader.GetSourceHandler(&m_pGuids[i], m_ppHandlerArray[i]);
    }
    if (m_ppHandlerArray && QZ_SUCCEEDED(res)) {
        for (uint32_t i = 0; i < m_ulHandlerCount; ++i) {
            // The reference moves with the pointer. The source entry is nulled so that the loop
            // below does not release a handler the array now owns.
            m_ppHandlerArray[m_ulGuidCount + i] = m_ppHandlers[i];
            m_ppHandlers[i] = nullptr;
        }
    }
    // Handlers not taken into the array (after a failure) are let go with the lists.
    for (uint32_t i = 0; i < m_ulHandlerCount; ++i)
        QZReleaseAndNull(m_ppHandlers[i]);
    delete[] m_ppHandlers;
    m_ppHandlers = nullptr;
    m_ulHandlerCount = 0;
    delete[] m_pGuids;
    m_pGuids = nullptr;
    m_ulGuidCount = 0;
    return res;
}

// Gives each handler the context through IQZPlugin, or through IQZOverrideDefaultServices if it
// has no IQZPlugin. A handler with neither is skipped, and the handlers' own results are ignored,
// so this returns QZR_OK even without an array.
QZRESULT CDataTypeConverter::InitSourceHandlers(IUnknown* pContext)
{
    for (IQZSourceHandler** handler = m_ppHandlerArray; handler && *handler; ++handler) {
        if (auto* plugin = QZQueryAs<IQZPlugin>(*handler, IID_IQZPlugin)) {
            plugin->InitPlugin(pContext);
            plugin->Release();
        } else if (auto* overrides = QZQueryAs<IQZOverrideDefaultServices>(*handler, IID_IQZOverrideDefaultServices)) {
            overrides->OverrideServices(pContext);
            overrides->Release();
        }
    }
    return QZR_OK;
}
