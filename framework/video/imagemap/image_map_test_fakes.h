// Test stand-ins around the image-map renderer: a context with a class factory, recording
// hyper-navigation, status text and upgrade collection and a registry; a player recording
// seeks and opened URLs; a source whose information log records its lines and whose streams
// hold renderers (one may be a Vistrel renderer with a scripted sink manager); and the
// renderer's own stream on that source.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/engine/qz_stream.h"
#include "framework/interfaces/site_faces.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/client_registry.h"
#include "framework/runtime/hyper_navigate.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/quiet_stream_test_fakes.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_renderer_interfaces.h"
#include "framework/runtime/unknown.h"
#include "framework/video/vistrel/tw_sink.h"

namespace imagemap_test {

// One object stands behind three interfaces, so a test finds the opened pages, status texts and
// upgrade requests in one place, each list in call order.
class RecordingNavigation final : public IQZHyperNavigate, public IQZStatusMessage, public IQZUpgradeCollection {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Each of the three bases brings its own IUnknown; the first entry settles on the one
        // under IQZHyperNavigate, so that a query for IUnknown gives the same pointer each time.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZHyperNavigate), QZ_QI_ENTRY(IQZHyperNavigate),
                                      QZ_QI_ENTRY(IQZStatusMessage), QZ_QI_ENTRY(IQZUpgradeCollection)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GoToURL(const char* url, const char* target) override
    {
        // A null target is recorded as an empty string and can't be told from an empty one.
        opened.emplace_back(url ? url : "", target ? target : "");
        return QZR_OK;
    }
    QZRESULT SetStatus(const char* text) override
    {
        // A null text gets a marker of its own, which keeps clearing the status apart from setting
        // an empty one.
        statuses.push_back(text ? text : "<cleared>");
        return QZR_OK;
    }
    QZRESULT Add(uint32_t kind, IQZBuffer* name, uint32_t, uint32_t) override
    {
        // The buffer's bytes are read as a C string, so the name must end with a zero byte.
        upgrades.emplace_back(kind, name ? reinterpret_cast<const char*>(name->GetBuffer()) : "");
        return QZR_OK;
    }
    std::vector<std::pair<std::string, std::string>> opened;
    std::vector<std::string> statuses;
    std::vector<std::pair<uint32_t, std::string>> upgrades;
};

class ImageMapTestContext final : public IUnknown {
public:
    ImageMapTestContext()
    {
        // Takes one reference on each part, which Close gives back. Init comes last because it
        // hands out this context, whose parts should be held by then.
        factory->AddRef();
        navigation->AddRef();
        registry->AddRef();
        registry->Init(this);
    }
    // The registry's reference keeps the context alive, so a test has to call Close itself rather
    // than wait for this destructor. The second call finds the pointers null and does nothing
    // more.
    ~ImageMapTestContext() { Close(); }
    // The registry holds the context: closing it (and dropping the parts) breaks that cycle.
    void Close()
    {
        // Must come before the release, while the pointer is still valid. The caller should hold a
        // reference of its own during Close, as the registry gives up its one here and the lines
        // below still use members.
        if (registry)
            registry->Close();
        QZReleaseAndNull(registry);
        QZReleaseAndNull(navigation);
        QZReleaseAndNull(factory);
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Built anew on each query, so it follows offersNavigation and the parts dropped by Close:
        // a static_cast of a null pointer stays null.
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IUnknown*>(this)},
            {&IID_IQZCommonClassFactory, factory},
            {&IID_IQZHyperNavigate, offersNavigation ? static_cast<IQZHyperNavigate*>(navigation) : nullptr},
            {&IID_IQZStatusMessage, static_cast<IQZStatusMessage*>(navigation)},
            {&IID_IQZUpgradeCollection, static_cast<IQZUpgradeCollection*>(navigation)},
            {&IID_IQZRegistry, registry},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    bool offersNavigation = true;
    FakePlatformFactory* factory = new FakePlatformFactory;
    RecordingNavigation* navigation = new RecordingNavigation;
    QZClientRegistry* registry = new QZClientRegistry;
};

// OpenURL, Begin and Seek append a line to one list, so a test can check their order as well as
// their arguments; Seek(500) leaves "seek 500". Stop and Pause succeed without a trace.
class RecordingPlayer final : public IQZPlayer {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlayer), QZ_QI_ENTRY(IQZPlayer)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetClientEngine(IUnknown*& engine) override
    {
        // The out pointer is cleared before failing, so the caller isn't left with a stale one.
        engine = nullptr;
        return QZR_FAIL;
    }
    bool IsDone() override { return false; }
    bool IsLive() override { return false; }
    uint32_t GetCurrentPlayTime() override { return 0; }
    QZRESULT OpenURL(const char* url) override
    {
        // The URL must not be null, since it is appended to a std::string.
        calls.push_back(std::string("open ") + url);
        return QZR_OK;
    }
    QZRESULT Begin() override
    {
        calls.push_back("begin");
        return QZR_OK;
    }
    QZRESULT Stop() override { return QZR_OK; }
    QZRESULT Pause() override { return QZR_OK; }
    QZRESULT Seek(uint32_t time) override
    {
        calls.push_back("seek " + std::to_string(time));
        return QZR_OK;
    }
    uint16_t GetSourceCount() override { return 0; }
    QZRESULT GetSource(uint16_t, IUnknown*& source) override
    {
        source = nullptr;
        return QZR_FAIL;
    }
    QZRESULT SetClientContext(IUnknown*) override { return QZR_OK; }
    QZRESULT GetClientContext(IUnknown*& c) override
    {
        c = nullptr;
        return QZR_FAIL;
    }
    QZRESULT AddAdviseSink(IQZClientAdviseSink*) override { return QZR_OK; }
    QZRESULT RemoveAdviseSink(IQZClientAdviseSink*) override { return QZR_OK; }
    std::vector<std::string> calls;
};

// A Vistrel renderer's face toward the image-map renderer: its MIME type and sink manager.
class FakeVistrelRenderer final : public IQZRenderer, public ITWSinkMgr {
public:
    ~FakeVistrelRenderer()
    {
        // Gives back the reference AddTWEventSink took on the last sink.
        if (sink)
            sink->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Clearing managesSinks puts null in the sink manager's entry, for a renderer with the
        // right MIME type but no sinks to offer.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZRenderer), QZ_QI_ENTRY(IQZRenderer),
                                      {&IID_ITWSinkMgr, managesSinks ? static_cast<ITWSinkMgr*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT GetRendererInfo(const char**& types, uint32_t& granularity) override
    {
        // The list ends at its first null and stays the renderer's own: the caller must not free
        // it or use it after the renderer is gone.
        types = const_cast<const char**>(mimeTypes);
        granularity = 20;
        return QZR_OK;
    }
    QZRESULT StartStream(IQZStream*, IUnknown*) override { return QZR_OK; }
    QZRESULT EndStream() override { return QZR_OK; }
    QZRESULT OnHeader(IQZValues*) override { return QZR_OK; }
    QZRESULT OnPacket(IQZPacket*, int32_t) override { return QZR_OK; }
    QZRESULT OnTimeSync(uint32_t) override { return QZR_OK; }
    QZRESULT OnPreSeek(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OnPostSeek(uint32_t, uint32_t) override { return QZR_OK; }
    QZRESULT OnPause(uint32_t) override { return QZR_OK; }
    QZRESULT OnBegin(uint32_t) override { return QZR_OK; }
    QZRESULT OnBuffering(uint32_t, uint16_t) override { return QZR_OK; }
    QZRESULT GetDisplayType(uint32_t& flags, IQZBuffer*&) override
    {
        flags = 1;
        return QZR_OK;
    }
    QZRESULT OnEndofPackets() override { return QZR_OK; }
    // There is a single slot: a new sink replaces the one before it, and null empties it.
    QZRESULT AddTWEventSink(ITWSink* s) override
    {
        // The new sink is referenced before the old one is released; setting the same sink again
        // could otherwise destroy it in between.
        if (s)
            s->AddRef();
        if (sink)
            sink->Release();
        sink = s;
        return QZR_OK;
    }
    QZRESULT GetSiteSize(QZxRect& rect) override
    {
        rect = siteSize;
        return QZR_OK;
    }
    QZRESULT GetOriginalSize(QZxRect& rect) override
    {
        rect = originalSize;
        return QZR_OK;
    }
    // Delivers a click at (x, y) as the site would; answers the handled flag.
    int Click(int32_t x, int32_t y, uint32_t event = 0x3002)
    {
        // The event points to this local, so a sink may use the point during OnEvent but must not
        // keep its address.
        QZxPoint point{x, y};
        QZxEvent e;
        e.event = event;
        e.param1 = &point;
        // Without a sink the answer is whatever a fresh QZxEvent holds in handled.
        if (sink)
            sink->OnEvent(&e);
        return e.handled;
    }
    const char* mimeTypes[3] = {"video/x-qj-vistrel", nullptr, nullptr};
    bool managesSinks = true;
    ITWSink* sink = nullptr;
    // Equal to the original size by default, so a click's coordinates are the same in the site and
    // in the video; a test changes one of the two to bring in scaling.
    QZxRect siteSize{0, 0, 320, 240};
    QZxRect originalSize{0, 0, 320, 240};
};

// A stream of the source holding one renderer (or none).
class FakeStream final : public QuietTestStream<IQZStream2> {
public:
    // The renderer is referenced but the source is not: the source holds its streams, and a
    // reference back would keep both alive for good.
    FakeStream(IQZStreamSource* source, IUnknown* renderer) : m_source(source), m_renderer(renderer)
    {
        if (m_renderer)
            m_renderer->AddRef();
    }
    ~FakeStream()
    {
        if (m_renderer)
            m_renderer->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStream2), QZ_QI_ENTRY(IQZStream), QZ_QI_ENTRY(IQZStream2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    IQZValues* GetHeader() override { return nullptr; }
    uint16_t GetRendererCount() override { return m_renderer ? 1 : 0; }
    QZRESULT GetRenderer(uint16_t index, IUnknown*& renderer) override
    {
        // Index 0 of a stream without a renderer also gives null and fails, in line with a count
        // of 0.
        renderer = index == 0 ? m_renderer : nullptr;
        if (!renderer)
            return QZR_FAIL;
        // The caller receives a reference of its own and must release it.
        renderer->AddRef();
        return QZR_OK;
    }
    QZRESULT GetSource(IQZStreamSource*& source) override
    {
        source = m_source;
        if (!source)
            return QZR_FAIL;
        source->AddRef();
        return QZR_OK;
    }
    uint16_t GetStreamNumber() override { return 0; }
    QZRESULT ReportAudioRebufferStatus(uint8_t, uint8_t) override { return QZR_OK; }
    uint32_t GetMinimumBufferingInMs() override { return 0; }

private:
    // Borrowed, may be null; a stream kept beyond its source must not be asked for it.
    IQZStreamSource* m_source;
    IUnknown* m_renderer;
};

// The presentation's source: an information log and its streams.
class FakeSource final : public IQZStreamSource, public IQZInfoLogger {
public:
    ~FakeSource()
    {
        // Gives back the reference AddStream took on each stream; one that a test still holds
        // lives on.
        for (FakeStream* s : streams)
            s->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // Clearing logs puts null in the logger's entry, for a source without an information log.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStreamSource), QZ_QI_ENTRY(IQZStreamSource),
                                      {&IID_IQZInfoLogger, logs ? static_cast<IQZInfoLogger*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint16_t GetStreamCount() override { return uint16_t(streams.size()); }
    QZRESULT GetStream(uint16_t index, IUnknown*& stream) override
    {
        // The step through IQZStream names the base whose IUnknown is handed out. An index past
        // the end gives null and fails.
        stream = index < streams.size() ? static_cast<IQZStream*>(streams[index]) : nullptr;
        if (!stream)
            return QZR_FAIL;
        stream->AddRef();
        return QZR_OK;
    }
    QZRESULT LogInformation(const char* type, const char* data) override
    {
        // Both texts are copied into strings, so neither may be null.
        lines.emplace_back(type, data);
        return QZR_OK;
    }
    // Adds a stream holding the renderer (or none); the stream keeps a reference on it.
    FakeStream* AddStream(IUnknown* renderer)
    {
        // The returned pointer is borrowed: the reference taken below belongs to the source, and a
        // caller that outlives the source needs its own.
        auto* s = new FakeStream(this, renderer);
        s->AddRef();
        streams.push_back(s);
        return s;
    }
    bool logs = true;
    std::vector<FakeStream*> streams;
    std::vector<std::pair<std::string, std::string>> lines;
};

}  // namespace imagemap_test
