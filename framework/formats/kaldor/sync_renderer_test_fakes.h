// Stand-ins around the event and advertisement renderer: a context whose services (scheduler,
// registry, navigator, marker and event managers, preferences, error messages, upgrade
// collection) record what they are asked and can each be withheld, and a stream whose source
// has a URL and an information log.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/qz_stream.h"
#include "framework/engine/renderer_event_interfaces.h"
#include "framework/formats/kaldor/sync_renderer.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/client_registry.h"
#include "framework/runtime/common_class_factory.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/runtime/quiet_stream_test_fakes.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_preferences_interface.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/registry_test_fakes.h"

// Reads up to the first NUL or the buffer's size, whichever comes first. A missing buffer gives
// "<null>", so recorded calls tell it apart from an empty one.
inline std::string SyncText(IQZBuffer* pBuffer)
{
    if (!pBuffer)
        return "<null>";
    const char* p = reinterpret_cast<const char*>(pBuffer->GetBuffer());
    return std::string(p, strnlen(p, pBuffer->GetSize()));
}

// Every service of the context in one object; what it is asked is written into calls.
class SyncTestContext final : public IQZHyperNavigate,
                              public IQZHyperNavigate2,
                              public IQZMediaMarkerManager,
                              public IQZEventManager,
                              public IQZPreferences,
                              public IQZErrorMessages,
                              public IQZUpgradeCollection {
public:
    // The member initialisers have already made the three helper objects when this body runs. Each
    // gets a reference here, which the destructor gives back.
    SyncTestContext()
    {
        m_pFactory->AddRef();
        m_pScheduler->AddRef();
        m_pRegistry->AddRef();
        // The registry only makes buffers and values; given the context it would hold it for good.
        m_pRegistry->Init(m_pFactory);
    }
    ~SyncTestContext()
    {
        // The registry was initialised with the factory, so it is closed and released while the
        // factory is still open.
        m_pRegistry->Close();
        m_pRegistry->Release();
        m_pScheduler->Release();
        m_pFactory->Close();
        m_pFactory->Release();
    }
    SyncTestContext(const SyncTestContext&) = delete;
    SyncTestContext& operator=(const SyncTestContext&) = delete;

    // Asks in a fixed order: the factory, the scheduler, the registry, the test's own services,
    // then the interfaces of this object. The first match wins, so an entry in services can
    // replace the navigator or the preferences but not the factory, scheduler or registry.
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        *out = nullptr;
        // Has no switch to withhold it: the harness makes its buffers, headers and packets through
        // this factory.
        if (IsEqualGUID(iid, IID_IQZCommonClassFactory))
            return m_pFactory->QueryInterface(iid, out);
        // The switches are read at each query. Turning one off changes later answers, not pointers
        // that were already handed out.
        if (IsEqualGUID(iid, IID_IQZScheduler))
            return bScheduler ? m_pScheduler->QueryInterface(iid, out) : QZR_NOINTERFACE;
        if (IsEqualGUID(iid, IID_IQZRegistry))
            return bRegistry ? m_pRegistry->QueryInterface(iid, out) : QZR_NOINTERFACE;
        // Services of the engine itself, when a test gives them.
        for (const auto& [pIid, pService] : services)
            if (IsEqualGUID(iid, *pIid))
                return pService->QueryInterface(iid, out);
        // An interface whose switch is off gets a null pointer in its entry in place of this
        // object. Error messages and the upgrade collection have no switch.
        const QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZHyperNavigate),
            {&IID_IQZHyperNavigate, bNavigator ? static_cast<IQZHyperNavigate*>(this) : nullptr},
            {&IID_IQZHyperNavigate2, bNavigator2 ? static_cast<IQZHyperNavigate2*>(this) : nullptr},
            {&IID_IQZMediaMarkerManager, bMarkers ? static_cast<IQZMediaMarkerManager*>(this) : nullptr},
            {&IID_IQZEventManager, bEvents ? static_cast<IQZEventManager*>(this) : nullptr},
            {&IID_IQZPreferences, bPreferences ? static_cast<IQZPreferences*>(this) : nullptr},
            {&IID_IQZErrorMessages, static_cast<IQZErrorMessages*>(this)},
            {&IID_IQZUpgradeCollection, static_cast<IQZUpgradeCollection*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // IQZHyperNavigate, IQZHyperNavigate2
    QZRESULT GoToURL(const char* pszURL, const char* pszTarget) override
    {
        // Recorded as "go URL target". Both strings must be non-null, since they are appended to a
        // std::string.
        calls.push_back(std::string("go ") + pszURL + " " + pszTarget);
        return QZR_OK;
    }
    QZRESULT Execute(const char* pszURL, const char* pszTarget, const char*, const char*, IQZValues* pParams) override
    {
        // Starts at 0, so a call without parameters is recorded as "auto=0".
        uint32_t ulAuto = 0;
        if (pParams)
            pParams->GetPropertyULONG32("AutoActivated", ulAuto);
        calls.push_back(std::string("execute ") + pszURL + " " + pszTarget + " auto=" + std::to_string(ulAuto));
        return QZR_OK;
    }
    // IQZMediaMarkerManager
    QZRESULT AddMediaMarkerSink(IQZMediaMarkerSink*) override { return QZR_NOTIMPL; }
    QZRESULT RemoveMediaMarkerSink(IQZMediaMarkerSink*) override { return QZR_NOTIMPL; }
    QZRESULT AddMediaMarkerSinkFilter(IQZMediaMarkerSink*, IQZValues*) override { return QZR_NOTIMPL; }
    QZRESULT ResolveMarker(IQZBuffer* pURL, IQZBuffer* pName, uint32_t ulTime, IQZValues*) override
    {
        // Recorded before the arguments are judged, so a call with a null URL or name appears with
        // "<null>" and then fails.
        calls.push_back("marker " + SyncText(pURL) + " " + SyncText(pName) + " " + std::to_string(ulTime));
        return pURL && pName ? QZR_OK : QZR_FAIL;
    }
    bool IsMarkerResolved(IQZBuffer*, IQZBuffer*) override { return false; }
    QZRESULT GetFirstMarker(IQZBuffer*&, IQZBuffer*&, uint32_t&, IQZValues*&) override { return QZR_NOTIMPL; }
    QZRESULT GetNextMarker(IQZBuffer*&, IQZBuffer*&, uint32_t&, IQZValues*&) override { return QZR_NOTIMPL; }
    // IQZEventManager
    QZRESULT AddEventSink(IQZEventSink*) override { return QZR_NOTIMPL; }
    QZRESULT RemoveEventSink(IQZEventSink*) override { return QZR_NOTIMPL; }
    QZRESULT AddEventSinkFilterRule(IQZEventSink*, IQZValues*) override { return QZR_NOTIMPL; }
    QZRESULT RemoveEventSinkFilterRule(IQZEventSink*, IQZValues*) override { return QZR_NOTIMPL; }
    QZRESULT FireEvent(IQZBuffer* pURL, IQZBuffer*, IQZBuffer* pName, IQZValues* pProperties) override
    {
        // The text starts with the URL and the name; the unnamed second buffer is not recorded.
        std::string text = "event " + SyncText(pURL) + " " + SyncText(pName);
        if (pProperties) {
            const char* pszName = nullptr;
            IQZBuffer* pValue = nullptr;
            // Sorting by name makes the text independent of the order in which the properties are
            // enumerated: b=2 and a=x are recorded as " a=x b=2". Strings and numbers share the
            // map, so a number replaces a string of the same name.
            std::map<std::string, std::string> sorted;
            for (QZRESULT res = pProperties->GetFirstPropertyCString(pszName, pValue); QZ_SUCCEEDED(res);
                 res = pProperties->GetNextPropertyCString(pszName, pValue)) {
                sorted[pszName] = SyncText(pValue);
                // Gives back the reference of this round before the next call writes into the same
                // variable; otherwise each string property would leak a buffer.
                QZReleaseAndNull(pValue);
            }
            uint32_t ulValue = 0;
            for (QZRESULT res = pProperties->GetFirstPropertyULONG32(pszName, ulValue); QZ_SUCCEEDED(res);
                 res = pProperties->GetNextPropertyULONG32(pszName, ulValue))
                sorted[pszName] = std::to_string(ulValue);
            for (const auto& [key, value] : sorted)
                text += " " + key + "=" + value;
        }
        calls.push_back(text);
        return pURL && pName ? QZR_OK : QZR_FAIL;
    }
    // IQZPreferences
    QZRESULT ReadPref(const char* pszName, IQZBuffer*& pBuffer) override
    {
        // A name that is not in the map fails and leaves pBuffer alone, which the renderer takes
        // as events being on. The map is searched at each call, so a test can set a preference at
        // any time before the header.
        auto it = preferences.find(pszName);
        if (it == preferences.end())
            return QZR_FAIL;
        return CreateStringBufferCCF(pBuffer, it->second.c_str(), static_cast<IQZHyperNavigate*>(this));
    }
    QZRESULT WritePref(const char*, IQZBuffer*) override { return QZR_NOTIMPL; }
    // IQZErrorMessages
    QZRESULT Report(uint8_t unSeverity, QZRESULT, uint32_t ulUserCode, const char* pszText, const char*) override
    {
        // std::to_string turns the uint8_t severity into digits; appending it directly would add a
        // raw character. A null text is recorded as empty, so severity 2 with code 7 gives "2 7 ".
        reports.push_back(std::to_string(unSeverity) + " " + std::to_string(ulUserCode) + " " + (pszText ? pszText : ""));
        return QZR_OK;
    }
    IQZBuffer* GetErrorText(QZRESULT) override { return nullptr; }
    // IQZUpgradeCollection
    QZRESULT Add(uint32_t, IQZBuffer* pName, uint32_t, uint32_t) override
    {
        // Only the component's name is kept, so tests compare it with the MIME type the renderer
        // asks an upgrade for.
        calls.push_back("upgrade " + SyncText(pName));
        return QZR_OK;
    }

    // Several bases lead to IUnknown, so the cast names one. It is the same base as the IUnknown
    // entry in QueryInterface, which keeps the object's identity the same on both ways.
    IUnknown* AsUnknown() { return static_cast<IQZHyperNavigate*>(this); }
    registry_test::FakeScheduler* Scheduler() const { return m_pScheduler; }
    QZClientRegistry* Registry() const { return m_pRegistry; }
    // The registry's string value, "<none>" when it has none.
    std::string RegistryText(const char* pszName) const
    {
        IQZBuffer* pValue = nullptr;
        if (QZ_FAILED(m_pRegistry->GetStrByName(pszName, pValue)) || !pValue)
            return "<none>";
        std::string text = SyncText(pValue);
        pValue->Release();
        return text;
    }
    // The calls whose text begins with the prefix.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        // Keeps the recorded order. A call shorter than the prefix does not match, and an empty
        // prefix returns every call.
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                out.push_back(call);
        return out;
    }

    // All services start available; a test clears a switch to see how the renderer manages without
    // that service.
    bool bScheduler = true;
    bool bRegistry = true;
    bool bNavigator = true;
    bool bNavigator2 = true;
    bool bMarkers = true;
    bool bEvents = true;
    bool bPreferences = true;
    std::map<std::string, std::string> preferences;
    // Interfaces answered by other objects (not held).
    std::vector<std::pair<const GUID*, IUnknown*>> services;
    std::vector<std::string> calls;
    std::vector<std::string> reports;

private:
    QZCommonClassFactory* m_pFactory = new QZCommonClassFactory(nullptr);
    registry_test::FakeScheduler* m_pScheduler = new registry_test::FakeScheduler;
    QZClientRegistry* m_pRegistry = new QZClientRegistry;
};

// A source with a URL and an information log (either may be missing).
class SyncTestSource final : public IQZStreamSource, public IQZInfoLogger {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // With bLogger off the logger's entry holds a null pointer, so the source can be tested
        // without an information log.
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStreamSource), QZ_QI_ENTRY(IQZStreamSource),
                                            {&IID_IQZInfoLogger, bLogger ? static_cast<IQZInfoLogger*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    virtual ~SyncTestSource() = default;

    uint16_t GetStreamCount() override { return 0; }
    QZRESULT GetStream(uint16_t, IUnknown*&) override { return QZR_FAIL; }
    // An empty url comes out as null, which makes SyncSourceURL return null too. Otherwise the
    // pointer refers to the member's own text, so it must not be used after url is changed.
    const char* GetURL() override { return url.empty() ? nullptr : url.c_str(); }
    QZRESULT LogInformation(const char* pszType, const char* pszData) override
    {
        // Null data is recorded as empty text, leaving the type followed by a space.
        log.push_back(std::string(pszType) + " " + (pszData ? pszData : ""));
        return QZR_OK;
    }

    std::string url = "http://server/show.kd";
    bool bLogger = true;
    std::vector<std::string> log;
};

// The stream owns one reference to its source from construction to destruction. A source pointer
// from GetSource carries its own reference and can outlive the stream; one from Source() cannot.
class SyncTestStream final : public QuietTestStream<IQZStream2> {
public:
    SyncTestStream() { m_pSource->AddRef(); }
    virtual ~SyncTestStream() { m_pSource->Release(); }
    SyncTestStream(const SyncTestStream&) = delete;
    SyncTestStream& operator=(const SyncTestStream&) = delete;

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStream2), QZ_QI_ENTRY(IQZStream), QZ_QI_ENTRY(IQZStream2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    IQZValues* GetHeader() override { return nullptr; }
    uint16_t GetRendererCount() override { return 0; }
    QZRESULT GetRenderer(uint16_t, IUnknown*&) override { return QZR_FAIL; }
    QZRESULT GetSource(IQZStreamSource*& pSource) override
    {
        // The caller gets a new reference and has to release it, as SyncSourceURL does once it has
        // used the URL.
        pSource = QZHeld(static_cast<IQZStreamSource*>(m_pSource));
        return QZR_OK;
    }
    // Agrees with the "Stream1" part of the registry names that the harness adds.
    uint16_t GetStreamNumber() override { return 1; }
    QZRESULT ReportAudioRebufferStatus(uint8_t, uint8_t) override { return QZR_OK; }
    uint32_t GetMinimumBufferingInMs() override { return 0; }

    SyncTestSource* Source() const { return m_pSource; }

private:
    SyncTestSource* m_pSource = new SyncTestSource;
};

// A renderer made through the plug-in entry over the context and stream, with the registry
// entries "Player.Source0.Stream1.Renderer" for its statistics.
struct SyncRendererHarness {
    // Holds its own references to the context and the stream, so both stay usable for building
    // headers and packets and for checking results even when the renderer is given no context.
    explicit SyncRendererHarness(bool bWithContext = true)
    {
        context->AddRef();
        stream->AddRef();
        IUnknown* pUnknown = nullptr;
        SMMRENDER_CREATE(pUnknown);
        // The entry returns the IUnknown of the IQZPlugin base, so the way back goes through
        // IQZPlugin. Going through another base would give a wrong address, because the renderer
        // inherits from several interfaces.
        renderer = static_cast<SyncRenderer*>(static_cast<IQZPlugin*>(pUnknown));
        if (bWithContext)
            renderer->InitPlugin(context->AsUnknown());
        renderer->StartStream(stream, nullptr);
        QZClientRegistry* pRegistry = context->Registry();
        // Each name extends the one before it, so parents exist before their children. The id of
        // the last one is what Start passes to InitializeStatistics.
        pRegistry->AddComp("Player");
        pRegistry->AddComp("Player.Source0");
        pRegistry->AddComp("Player.Source0.Stream1");
        rendererId = pRegistry->AddComp("Player.Source0.Stream1.Renderer");
        for (const char* pszName : {"Player.Source0.Title", "Player.Source0.Author", "Player.Source0.Copyright"}) {
            IQZBuffer* pEmpty = nullptr;
            CreateStringBufferCCF(pEmpty, "", context->AsUnknown());
            pRegistry->AddStr(pszName, pEmpty);
            pEmpty->Release();
        }
    }
    ~SyncRendererHarness()
    {
        // Gives back the creation reference of each header made by Header; the renderer may still
        // hold its own to the latest one until EndStream.
        for (IQZValues* pHeader : headers)
            pHeader->Release();
        // Comes before the last Release, so the renderer lets go of its header, context and stream
        // while the harness still holds the context and the stream.
        renderer->EndStream();
        static_cast<IQZPlugin*>(renderer)->Release();
        stream->Release();
        context->Release();
    }
    SyncRendererHarness(const SyncRendererHarness&) = delete;
    SyncRendererHarness& operator=(const SyncRendererHarness&) = delete;

    // A stream header with the MIME type and more properties.
    IQZValues* Header(const std::string& mime, const std::map<std::string, uint32_t>& numbers = {},
                      const std::string& opaque = "")
    {
        // Made through the harness's context, so headers can be built for a renderer without one.
        // An empty mime or opaque leaves its property out altogether instead of storing an empty
        // value.
        IQZValues* pHeader = nullptr;
        CreateValuesCCF(pHeader, context->AsUnknown());
        if (!mime.empty())
            SetCStringPropertyCCF(pHeader, "MimeType", mime.c_str(), context->AsUnknown());
        for (const auto& [name, value] : numbers)
            pHeader->SetPropertyULONG32(name.c_str(), value);
        if (!opaque.empty())
            SetBufferPropertyCCF(pHeader, "OpaqueData", reinterpret_cast<const uint8_t*>(opaque.data()),
                                 uint32_t(opaque.size()), context->AsUnknown());
        // The creation reference stays in this list until the destructor, so the returned pointer
        // is borrowed and a test must not release it.
        headers.push_back(pHeader);
        return pHeader;
    }
    QZRESULT Start(const std::string& mime, const std::map<std::string, uint32_t>& numbers = {},
                   const std::string& opaque = "")
    {
        // The id is set before the header arrives, while there is no sub-renderer yet, so it
        // reaches the new one through the renderer's stored copy. Tests that call OnHeader
        // directly skip this step.
        renderer->InitializeStatistics(rendererId);
        const QZRESULT res = renderer->OnHeader(Header(mime, numbers, opaque));
        return res;
    }
    // A packet of the stream holding the record.
    void Packet(const std::vector<uint8_t>& record, int32_t lOffset = 0, bool bLost = false)
    {
        IQZBuffer* pBuffer = nullptr;
        // The buffer is made for a lost packet too; it is then kept out of the packet and only
        // released at the end.
        Bufferize(pBuffer, context->AsUnknown(), record.data(), uint32_t(record.size()));
        IQZPacket* pPacket = nullptr;
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&pPacket), context->AsUnknown());
        // A lost packet has no buffer.
        pPacket->Set(bLost ? nullptr : pBuffer, 0, 1, 0, 0);
        if (bLost)
            pPacket->SetAsLost();
        // The packet and its buffer are given back as soon as this call returns, so a receiver
        // that keeps either needs its own reference.
        renderer->OnPacket(pPacket, lOffset);
        pPacket->Release();
        QZReleaseAndNull(pBuffer);
    }
    void Sync(uint32_t ulTime)
    {
        renderer->OnTimeSync(ulTime);
        // Runs the fake scheduler straight after the sync, so work that was put on it is done
        // before the test checks its results.
        context->Scheduler()->RunAll();
    }

    // Plain pointers: the constructor takes the references and the destructor returns them, which
    // is why the harness cannot be copied.
    SyncTestContext* context = new SyncTestContext;
    SyncTestStream* stream = new SyncTestStream;
    SyncRenderer* renderer = nullptr;
    uint32_t rendererId = 0;
    std::vector<IQZValues*> headers;
};
