// Test stand-ins around a video renderer: the context it is given (class factory with pace
// makers, the framework scheduler pumped by hand on the manual clocks, preferences, the
// registry, error messages and, when the test offers it, an optimized scheduler), a stream
// that logs rebuffer reports, a source whose back channel keeps what it is sent, a player
// that answers IQZAudioPlayer with a settable audio-stream count, and a site that answers a
// forced redraw with a surface update to its user (or, when told, does not call back) and
// keeps the frames the user made current; its surface can offer a fake flip surface.
// Header-only.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/audio/audio_services.h"
#include "framework/engine/qz_stream.h"
#include "framework/engine/site_user_interfaces.h"
#include "framework/engine/source_interfaces.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/client_registry.h"
#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_scheduler.h"
#include "framework/runtime/qz_ticks.h"
#include "framework/runtime/qz_video_timing_interfaces.h"
#include "framework/video/video_pace_maker.h"
#include "framework/video/video_renderer.h"
#include "tests/support/video/fake_flip_surface.h"

namespace video_test {

// The context's class factory: the platform fake, with pace makers, and a mutex creation
// that fails at a chosen count (0: never).
class VideoTestFactory final : public IQZCommonClassFactory {
public:
    // Takes this factory's one reference on the platform fake, which the destructor gives back,
    // and hands it CreateVideoPaceMaker as its way of making pace makers.
    VideoTestFactory()
    {
        m_pInner->AddRef();
        m_pInner->m_pfPaceMakerMaker = &CreateVideoPaceMaker;
    }
    virtual ~VideoTestFactory() { m_pInner->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory), QZ_QI_ENTRY(IQZCommonClassFactory)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        // Mutexes are counted only while failMutexAt is non-zero, because the test for it comes
        // before the increment. With failMutexAt = 2 the first request makes the count 1 and goes
        // on to the fake, the second makes it 2 and fails, and the third makes it 3 and succeeds
        // again. The count is not reset here, so a test that wants a second failure must allow for
        // what was counted before.
        if (IsEqualGUID(clsid, IID_IQZMutex) && failMutexAt != 0 && ++mutexesMade == failMutexAt) {
            *ppObject = nullptr;
            return QZR_OUTOFMEMORY;
        }
        // Counts requests, not successes: the increment comes before the fake has answered.
        if (IsEqualGUID(clsid, IID_IQZPaceMaker))
            ++paceMakersMade;
        return m_pInner->CreateInstance(clsid, ppObject);
    }
    // Aggregated creations go straight to the fake, so they neither count as mutexes or pace
    // makers nor meet the chosen failure.
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter) override
    {
        return m_pInner->CreateInstanceAggregatable(clsid, ppObject, pUnkOuter);
    }

    uint32_t failMutexAt = 0;
    uint32_t mutexesMade = 0;
    int paceMakersMade = 0;

private:
    FakePlatformFactory* m_pInner = new FakePlatformFactory;
};

// The scheduler as the renderer sees it, counting entries and able to answer handle 0.
class VideoTestScheduler final : public IQZScheduler {
public:
    explicit VideoTestScheduler(QZScheduler* pInner) : m_pInner(pInner) { m_pInner->AddRef(); }
    virtual ~VideoTestScheduler() { m_pInner->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZScheduler), QZ_QI_ENTRY(IQZScheduler)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint32_t RelativeEnter(IQZCallback* pCallback, uint32_t ulMs) override
    {
        // Logged before the inner scheduler is asked, so an entry that is answered with 0 is in
        // the log too.
        entries.push_back({false, ulMs, {}});
        const uint32_t handle = m_pInner->RelativeEnter(pCallback, ulMs);
        // When zero is to be answered, the entry just made is taken out again first: a caller that
        // gets 0 has no handle to remove it with, and the callback would otherwise stay queued.
        return answersZero ? (m_pInner->Remove(handle), 0u) : handle;
    }
    uint32_t AbsoluteEnter(IQZCallback* pCallback, QZTimeval tVal) override
    {
        entries.push_back({true, 0, tVal});
        const uint32_t handle = m_pInner->AbsoluteEnter(pCallback, tVal);
        return answersZero ? (m_pInner->Remove(handle), 0u) : handle;
    }
    QZRESULT Remove(uint32_t ulHandle) override { return m_pInner->Remove(ulHandle); }
    QZTimeval GetCurrentSchedulerTime() override
    {
        // A slow reading moves the tick and the wall clock by the same 3000 microseconds before
        // the inner scheduler is asked, so the two clocks keep their distance. With slowReadsLeft
        // = 2 the next two readings move time by 6 ms in all and later ones leave it alone. The
        // clock values are static, so the change reaches all code that reads them.
        if (slowReadsLeft > 0) {
            --slowReadsLeft;
            ++timeReads;
            ManualClocks::s_tickMicros.fetch_add(3000);
            ManualClocks::s_wallMicros.fetch_add(3000);
            return m_pInner->GetCurrentSchedulerTime();
        }
        ++timeReads;
        return m_pInner->GetCurrentSchedulerTime();
    }
    // Runs what is due at the current tick.
    void Pump() { m_pInner->OnTimeSync(false); }

    // One logged request: relativeMs has a meaning only when absolute is false, due only when it
    // is true; the other field is left at zero or empty.
    struct Entry {
        bool absolute;
        uint32_t relativeMs;
        QZTimeval due;
    };
    std::vector<Entry> entries;
    bool answersZero = false;
    // Readings of the scheduler time that take 3 ms each.
    int slowReadsLeft = 0;
    // Counts slow and ordinary readings alike.
    int timeReads = 0;

private:
    QZScheduler* m_pInner;
};

// Keeps the severity and code of each report, in the order they came; the other three arguments
// are dropped.
class RecordingErrorMessages final : public IQZErrorMessages {
public:
    virtual ~RecordingErrorMessages() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZErrorMessages), QZ_QI_ENTRY(IQZErrorMessages)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Report(uint8_t unSeverity, QZRESULT ulCode, uint32_t, const char*, const char*) override
    {
        reports.emplace_back(unSeverity, ulCode);
        return QZR_OK;
    }
    IQZBuffer* GetErrorText(QZRESULT) override { return nullptr; }
    std::vector<std::pair<uint8_t, QZRESULT>> reports;
};

// The components a renderer asks to be upgraded: kind, name (up to its NUL) and versions.
class RecordingUpgradeCollection final : public IQZUpgradeCollection {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZUpgradeCollection), QZ_QI_ENTRY(IQZUpgradeCollection)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Add(uint32_t ulKind, IQZBuffer* pName, uint32_t ulFirst, uint32_t ulSecond) override
    {
        std::string name;
        // A null name or a buffer without data is logged as an empty name. The length is bounded
        // by the buffer's size, so a name without a NUL is not read past its end: the five bytes
        // "abc", NUL, "x" give "abc", and five letters give all five.
        if (pName && pName->GetBuffer())
            name.assign(reinterpret_cast<const char*>(pName->GetBuffer()),
                        strnlen(reinterpret_cast<const char*>(pName->GetBuffer()), pName->GetSize()));
        added.push_back({ulKind, name, ulFirst, ulSecond});
        return QZR_OK;
    }
    struct Entry {
        uint32_t kind;
        std::string name;
        uint32_t first;
        uint32_t second;
    };
    std::vector<Entry> added;
};

// Holds one reference to each service and hands the services out through QueryInterface, while the
// typed accessors give tests the same objects without adding a reference. The services do not lead
// back to the context when queried, so code under test must keep the context itself.
class VideoTestContext final : public IUnknown {
public:
    VideoTestContext()
    {
        m_pFactory->AddRef();
        m_pPrefs->AddRef();
        m_pErrors->AddRef();
        m_pUpgrades->AddRef();
        m_pRegistry->AddRef();
        // The other services are already referenced when the registry receives this context, but
        // m_pScheduler is still null here and during the construction of QZScheduler, so neither
        // can get the scheduler from the context at this point.
        m_pRegistry->Init(this);
        // No reference is taken here: the wrapper's constructor takes the only one on the inner
        // scheduler and its destructor releases it, so the inner one lives as long as the wrapper
        // needs it.
        auto* inner = new QZScheduler(this);
        m_pScheduler = new VideoTestScheduler(inner);
        m_pScheduler->AddRef();
    }
    virtual ~VideoTestContext() { Close(); }
    // May run more than once: the harness calls it before its last Release and the destructor
    // calls it again, when only null pointers are left. Afterwards the accessors answer null, so
    // nothing may be pumped or inspected through the context any more.
    void Close()
    {
        // The registry is closed while the context still has its other services, and only then
        // released.
        if (m_pRegistry)
            m_pRegistry->Close();
        QZReleaseAndNull(m_pRegistry);
        QZReleaseAndNull(m_pScheduler);
        QZReleaseAndNull(m_pFactory);
        QZReleaseAndNull(m_pPrefs);
        QZReleaseAndNull(m_pErrors);
        QZReleaseAndNull(m_pUpgrades);
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The table is built anew for each query, so a change of the two offers flags counts from
        // the next query on. Both scheduler interfaces lead to the same wrapper, so its log, its
        // counters and Pump cover whichever one the renderer picked.
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IUnknown*>(this)},
            {&IID_IQZCommonClassFactory, m_pFactory},
            {&IID_IQZPreferences, m_pPrefs},
            {&IID_IQZRegistry, m_pRegistry},
            {&IID_IQZScheduler, offersScheduler ? m_pScheduler : nullptr},
            {&IID_IQZOptimizedScheduler, offersOptimizedScheduler ? m_pScheduler : nullptr},
            {&IID_IQZErrorMessages, m_pErrors},
            {&IID_IQZUpgradeCollection, m_pUpgrades},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    VideoTestFactory* Factory() const { return m_pFactory; }
    FakePreferences* Prefs() const { return m_pPrefs; }
    QZClientRegistry* Registry() const { return m_pRegistry; }
    VideoTestScheduler* Scheduler() const { return m_pScheduler; }
    RecordingErrorMessages* Errors() const { return m_pErrors; }
    RecordingUpgradeCollection* Upgrades() const { return m_pUpgrades; }

    // Looked at only when an interface is asked for: set these before the renderer is initialised,
    // since a pointer it already holds is not taken back.
    bool offersScheduler = true;
    bool offersOptimizedScheduler = false;

private:
    VideoTestFactory* m_pFactory = new VideoTestFactory;
    FakePreferences* m_pPrefs = new FakePreferences;
    QZClientRegistry* m_pRegistry = new QZClientRegistry;
    VideoTestScheduler* m_pScheduler = nullptr;
    RecordingErrorMessages* m_pErrors = new RecordingErrorMessages;
    RecordingUpgradeCollection* m_pUpgrades = new RecordingUpgradeCollection;
};

// A source whose back channel (when it has one) keeps the packets it is sent; it answers the
// property set it is given, if any.
class BackChannelSource final : public IQZStreamSource, public IQZBackChannel {
public:
    // Gives back the reference PacketReady took on each packet. A test that takes a packet out of
    // the list takes over that reference and must release it itself.
    virtual ~BackChannelSource()
    {
        for (IQZPacket* p : sent)
            p->Release();
        if (properties)
            properties->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The class has two interface bases, so the unknown entry goes through IQZStreamSource to
        // give one fixed identity, and the cast in the conditional picks the back channel's own
        // base rather than the start of the object.
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZStreamSource),
            QZ_QI_ENTRY(IQZStreamSource),
            {&IID_IQZBackChannel, hasBackChannel ? static_cast<IQZBackChannel*>(this) : nullptr},
            {&IID_IQZValues, properties},
        };
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint16_t GetStreamCount() override { return 1; }
    // Claims one stream in GetStreamCount but hands none out; the pointer is nulled so the caller
    // is not left with a stale one.
    QZRESULT GetStream(uint16_t, IUnknown*& pStream) override
    {
        pStream = nullptr;
        return QZR_FAIL;
    }
    QZRESULT PacketReady(IQZPacket* pPacket) override
    {
        // The reference keeps the packet readable for the test after the sender has released its
        // own.
        pPacket->AddRef();
        sent.push_back(pPacket);
        return QZR_OK;
    }
    // Read at each query; turning it off later does not take back a channel already handed out.
    bool hasBackChannel = true;
    std::vector<IQZPacket*> sent;
    // Held (one reference) when set.
    IQZValues* properties = nullptr;
};

// The renderer's stream: its source and a log of rebuffer reports ("needed,available").
// Without answersStream2 it is a plain stream.
class RecordingVideoStream final : public IQZStream2 {
public:
    // The source may be null. The stream references the source but the source knows nothing of the
    // stream, so the two form no cycle.
    explicit RecordingVideoStream(BackChannelSource* pSource) : m_pSource(pSource)
    {
        if (m_pSource)
            m_pSource->AddRef();
    }
    virtual ~RecordingVideoStream() { QZReleaseAndNull(m_pSource); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStream), QZ_QI_ENTRY(IQZStream),
                                      {&IID_IQZStream2, answersStream2 ? static_cast<IQZStream2*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    IQZValues* GetHeader() override { return nullptr; }
    uint16_t GetRendererCount() override { return 0; }
    QZRESULT GetRenderer(uint16_t, IUnknown*& pRenderer) override
    {
        pRenderer = nullptr;
        return QZR_FAIL;
    }
    // Adds a reference for the caller. A stream without a source still answers QZR_OK, with a null
    // pointer, so the caller must check the pointer and not just the result.
    QZRESULT GetSource(IQZStreamSource*& pSource) override
    {
        pSource = m_pSource;
        if (pSource)
            pSource->AddRef();
        return QZR_OK;
    }
    uint16_t GetStreamNumber() override { return 0; }
    const char* GetStreamType() override { return nullptr; }
    QZRESULT ReportQualityOfService(uint32_t) override { return QZR_OK; }
    QZRESULT ReportRebufferStatus(uint8_t unNeeded, uint8_t unAvailable) override
    {
        // std::to_string turns the bytes into decimal numbers, where appending them directly would
        // add raw characters: needed 1 and available 0 are logged as "1,0".
        rebufferReports.push_back(std::to_string(unNeeded) + "," + std::to_string(unAvailable));
        return QZR_OK;
    }
    QZRESULT SetGranularity(uint32_t) override { return QZR_OK; }
    QZRESULT ReportAudioRebufferStatus(uint8_t, uint8_t) override { return QZR_OK; }
    uint32_t GetMinimumBufferingInMs() override { return 0; }

    bool answersStream2 = true;
    std::vector<std::string> rebufferReports;

private:
    BackChannelSource* m_pSource;
};

// A player answering IQZAudioPlayer with a settable audio-stream count.
class AudioCountPlayer final : public IQZAudioPlayer {
public:
    virtual ~AudioCountPlayer() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZAudioPlayer), QZ_QI_ENTRY(IQZAudioPlayer)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Init(IUnknown*) override { return QZR_OK; }
    QZRESULT Setup(uint32_t&) override { return QZR_OK; }
    uint32_t GetCurrentPlayBackTime() override { return 0; }
    QZRESULT Pause() override { return QZR_OK; }
    QZRESULT Resume() override { return QZR_OK; }
    QZRESULT Stop(bool) override { return QZR_OK; }
    QZRESULT Seek(uint32_t) override { return QZR_OK; }
    uint16_t GetAudioStreamCount() override { return audioStreams; }
    void SetErrorMark(bool) override {}
    bool GetErrorMark() override { return false; }
    // Read afresh on each call, so a test can change it while the renderer is running.
    uint16_t audioStreams = 0;
};

// A video surface that keeps every frame it is asked to draw: its data, header and rectangles.
class RecordingVideoSurface final : public IQZVideoSurface {
public:
    // The header and rectangles are copies, but data is the caller's own pointer, which may no
    // longer be valid after the blit returns. Look at the pixels from onBlt instead.
    struct Drawn {
        uint8_t* data;
        QZBitmapInfoHeader header;
        QZxRect dst;
        QZxRect src;
    };
    virtual ~RecordingVideoSurface()
    {
        if (flip)
            flip->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZVideoSurface), QZ_QI_ENTRY(IQZVideoSurface),
                                      {&IID_IQZVideoSurface2, flip}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    // Offers the flip surface (held) from now on.
    void OfferFlip(FakeFlipSurface* pFlip)
    {
        // The new surface is referenced before the old one is released, so offering the same
        // surface again cannot drop its last reference. Null is not accepted.
        pFlip->AddRef();
        if (flip)
            flip->Release();
        flip = pFlip;
    }
    QZRESULT Blt(uint8_t* pData, QZBitmapInfoHeader* pHeader, QZxRect& dst, QZxRect& src) override
    {
        // A failing blit is neither logged nor passed to onBlt: with failBlts = 2 the next two
        // calls leave no trace and the third is recorded. A redraw whose only blit fails therefore
        // adds nothing to the site's shown list.
        if (failBlts > 0) {
            --failBlts;
            return QZR_FAIL;
        }
        // Logged before onBlt runs, so the callback finds its own frame at the end of blts.
        blts.push_back({pData, *pHeader, dst, src});
        if (onBlt)
            onBlt(pData, *pHeader);
        return QZR_OK;
    }
    QZRESULT BeginOptimizedBlt(QZBitmapInfoHeader* pHeader) override
    {
        // The header is copied because OptimizedBlt is given none and draws with this one;
        // BeginOptimizedBlt must come first for its frames to have a meaningful header.
        optimized = *pHeader;
        ++begins;
        return QZR_OK;
    }
    // Goes through Blt, so optimized frames share its log, its forced failures and onBlt.
    QZRESULT OptimizedBlt(uint8_t* pData, QZxRect& dst, QZxRect& src) override { return Blt(pData, &optimized, dst, src); }
    QZRESULT EndOptimizedBlt() override
    {
        // Only counted: the header stays, so GetOptimizedFormat goes on answering the last format
        // begun.
        ++ends;
        return QZR_OK;
    }
    QZRESULT GetOptimizedFormat(uint32_t& ulFourCC) override
    {
        ulFourCC = optimized.compression;
        return QZR_OK;
    }
    QZRESULT GetPreferredFormat(uint32_t& ulFourCC) override
    {
        ulFourCC = 0;
        return QZR_OK;
    }

    std::vector<Drawn> blts;
    // The flip surface it offers, if any (held).
    FakeFlipSurface* flip = nullptr;
    QZBitmapInfoHeader optimized;
    int begins = 0;
    int ends = 0;
    // The next blits that fail.
    int failBlts = 0;
    // Run with each frame drawn, while its data is valid.
    std::function<void(const uint8_t*, const QZBitmapInfoHeader&)> onBlt;
};

// A site that answers ForceRedraw with SITEEV_SURFACE_UPDATE to its user (unless told not
// to), with its recording video surface as the event's surface, and keeps the times of the
// frames its user drew, with the tick of each.
class RecordingSite final : public IQZSite, public IQZSite2 {
public:
    explicit RecordingSite(QZxSize size = {1280, 720}) : m_size(size) { surface->AddRef(); }
    virtual ~RecordingSite() { surface->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZSite), QZ_QI_ENTRY(IQZSite), QZ_QI_ENTRY(IQZSite2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AttachUser(IQZSiteUser*) override { return QZR_OK; }
    QZRESULT DetachUser() override { return QZR_OK; }
    // AttachUser does not keep what it is given, so there is no user to answer. Redraws go to the
    // user field, which the harness fills in itself.
    QZRESULT GetUser(IQZSiteUser*& pUser) override
    {
        pUser = nullptr;
        return QZR_UNEXPECTED;
    }
    QZRESULT CreateChild(IQZSite*&) override { return QZR_FAIL; }
    QZRESULT DestroyChild(IQZSite*) override { return QZR_FAIL; }
    QZRESULT AttachWatcher(IQZSiteWatcher*) override { return QZR_OK; }
    QZRESULT DetachWatcher() override { return QZR_OK; }
    QZRESULT SetPosition(QZxPoint) override { return QZR_OK; }
    QZRESULT GetPosition(QZxPoint& position) override
    {
        position = {};
        return QZR_OK;
    }
    QZRESULT SetSize(QZxSize size) override
    {
        // Runs before the size changes, so GetSize called from it still gives the old size.
        // Setting the same size twice is logged twice.
        if (onSetSize)
            onSetSize();
        m_size = size;
        sizes.push_back(size);
        return QZR_OK;
    }
    QZRESULT GetSize(QZxSize& size) override
    {
        size = m_size;
        return QZR_OK;
    }
    QZRESULT DamageRect(QZxRect rect) override
    {
        // Damage is only logged, after this callback; nothing is drawn until ForceRedraw is
        // called.
        if (onDamage)
            onDamage();
        damaged.push_back(rect);
        return QZR_OK;
    }
    QZRESULT DamageRegion(QZxRegion*) override { return QZR_OK; }
    // Sends the surface update synchronously, on the calling thread, and works out from the
    // surface's log whether the user drew. The call is counted even when there is no user or
    // callsBack is off, and it answers QZR_OK in each case.
    QZRESULT ForceRedraw() override
    {
        ++redraws;
        if (!callsBack || !user)
            return QZR_OK;
        // The event's result is not looked at; a longer blit log is the proof of drawing. If the
        // log grows from 4 to 5 and the current frame has time 200, shown gets one entry with
        // frameTime 200. Several blits in one event still make one entry, and none makes no entry.
        const size_t before = surface->blts.size();
        QZxEvent event;
        event.event = SITEEV_SURFACE_UPDATE;
        // The event carries the surface without a reference of its own; the site's reference keeps
        // it alive during the call.
        event.param1 = static_cast<IQZVideoSurface*>(surface);
        user->HandleEvent(&event);
        if (surface->blts.size() > before) {
            if (CMediaPacket* frame = user->CurrentFrame())
                shown.push_back({frame->time, GetTickCount()});
        }
        return QZR_OK;
    }

    // IQZSite2.
    QZRESULT UpdateSiteWindow(QZxWindow*) override { return QZR_OK; }
    QZRESULT ShowSite(bool) override { return QZR_OK; }
    bool IsSiteVisible() override { return true; }
    QZRESULT SetZOrder(int32_t) override { return QZR_OK; }
    QZRESULT GetZOrder(int32_t& lZOrder) override
    {
        lZOrder = 0;
        return QZR_OK;
    }
    QZRESULT MoveSiteToTop() override { return QZR_OK; }
    // Hands out the same surface that redraw events carry, with a reference for the caller, so
    // frames drawn outside a redraw land in the same blts log but not in shown.
    QZRESULT GetVideoSurface(IQZVideoSurface*& pSurface) override
    {
        surface->AddRef();
        pSurface = surface;
        return QZR_OK;
    }
    uint32_t GetNumberOfChildSites() override { return 0; }
    QZRESULT AddPassiveSiteWatcher(IQZPassiveSiteWatcher*) override { return QZR_OK; }
    QZRESULT RemovePassiveSiteWatcher(IQZPassiveSiteWatcher*) override { return QZR_OK; }
    QZRESULT SetCursor(void*, void*& pOldCursor) override
    {
        pOldCursor = nullptr;
        return QZR_OK;
    }

    struct Shown {
        uint32_t frameTime;
        uint32_t tick;
    };
    // The renderer whose surface updates this site sends (not referenced).
    CVideoRenderer* user = nullptr;
    RecordingVideoSurface* surface = new RecordingVideoSurface;
    bool callsBack = true;
    int redraws = 0;
    std::vector<QZxRect> damaged;
    std::vector<QZxSize> sizes;
    std::vector<Shown> shown;
    // Run at the start of each SetSize and each DamageRect.
    std::function<void()> onSetSize;
    std::function<void()> onDamage;

private:
    QZxSize m_size;
};

}  // namespace video_test
