// Stand-ins for the engine's player, sources, streams and renderers, a renderer helper that
// behaves as the image-map renderer's (it keeps the stream number and the response and
// delivers nothing by itself), and a recording client's packet hook that notes every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/quiet_stream_test_fakes.h"
#include "framework/runtime/qz_class_factory_interfaces.h"
#include "framework/runtime/qz_packet_hook_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_ref_count.h"

namespace packet_hook_fakes {

// Answers IQZPacketHookHelper and/or IQZPacketHookSink.
class FakeRenderer : public IQZPacketHookHelper, public IQZPacketHookSink {
public:
    // The flags are read in QueryInterface alone, so one class can play a renderer that offers the
    // helper, the sink, both or neither. The methods work the same whatever the flags say.
    FakeRenderer(bool bHelper, bool bSink) : m_bHelper(bHelper), m_bSink(bSink) {}
    virtual ~FakeRenderer() { QZReleaseAndNull(m_pResponse); }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // IUnknown goes through the helper base even when bHelper is false.
        // FakeStream::GetRenderer hands out the pointer by the same path, so both give one
        // identity for the object.
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IQZPacketHookHelper*>(this)},
            {&IID_IQZPacketHookHelper, m_bHelper ? static_cast<IQZPacketHookHelper*>(this) : nullptr},
            {&IID_IQZPacketHookSink, m_bSink ? static_cast<IQZPacketHookSink*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT StartHook(uint32_t ulStreamNumber, uint32_t ulOffset, IQZPacketHookHelperResponse* pResponse) override
    {
        // A second StartHook without a StopHook must give up the earlier response first, or its
        // reference would leak.
        QZReleaseAndNull(m_pResponse);
        m_ulStreamNumber = ulStreamNumber;
        m_ulOffset = ulOffset;
        m_pResponse = pResponse;
        // Taken without a null check, so the caller must pass a response. The reference is held
        // until StopHook, the next StartHook or the destructor.
        m_pResponse->AddRef();
        m_bRunning = true;
        ++m_nStarts;
        return QZR_OK;
    }
    // Undoes StartHook except for the offset and the counters, which keep their values. From here
    // on Deliver and End have no response to reach.
    QZRESULT StopHook() override
    {
        m_ulStreamNumber = 0;
        m_bRunning = false;
        QZReleaseAndNull(m_pResponse);
        ++m_nStops;
        return QZR_OK;
    }
    // Counts the call and nothing more; it does not look at m_bRunning, so the order relative to
    // StartHook is not checked here.
    QZRESULT PrepareRecording() override
    {
        ++m_nPrepared;
        return QZR_OK;
    }
    QZRESULT FinishRecording() override
    {
        ++m_nFinished;
        return QZR_OK;
    }

    // What a recording renderer does with its stream's packets.
    QZRESULT Deliver(IQZPacket* pPacket) { return m_pResponse ? m_pResponse->OnPacket(pPacket) : QZR_UNEXPECTED; }
    // Like Deliver, passes on the response's own result while a hook is held and answers
    // QZR_UNEXPECTED before StartHook or after StopHook.
    QZRESULT End() { return m_pResponse ? m_pResponse->OnEndOfPackets() : QZR_UNEXPECTED; }

    bool m_bHelper;
    bool m_bSink;
    // An owned reference, null while no hook is started.
    IQZPacketHookHelperResponse* m_pResponse = nullptr;
    uint32_t m_ulStreamNumber = 0;
    // Starts away from zero, so that an offset of 0 passed to StartHook can be told from no call
    // at all.
    uint32_t m_ulOffset = 99;
    bool m_bRunning = false;
    // The four counters only go up; a stop and restart gives m_nStarts 2 and m_nStops 1.
    int m_nStarts = 0;
    int m_nStops = 0;
    int m_nPrepared = 0;
    int m_nFinished = 0;
};

// A stream made of a fixed header and a list of renderers. It owns one reference to each renderer
// in the list and gives them back in its destructor.
class FakeStream : public QuietTestStream<> {
public:
    // Holds the header (may be null).
    explicit FakeStream(IQZValues* pHeader) : m_pHeader(pHeader)
    {
        if (m_pHeader)
            m_pHeader->AddRef();
    }
    virtual ~FakeStream()
    {
        QZReleaseAndNull(m_pHeader);
        for (FakeRenderer* pRenderer : m_renderers)
            pRenderer->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStream), QZ_QI_ENTRY(IQZStream)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT GetSource(IQZStreamSource*& pSource) override
    {
        // Success with a null source: a caller has to test the pointer as well as the result.
        pSource = nullptr;
        return QZR_OK;
    }
    uint16_t GetStreamNumber() override { return 0; }
    // The header comes back with a reference that the caller must release; without a header the
    // answer is null.
    IQZValues* GetHeader() override
    {
        if (m_pHeader)
            m_pHeader->AddRef();
        return m_pHeader;
    }
    uint16_t GetRendererCount() override { return static_cast<uint16_t>(m_renderers.size()); }
    QZRESULT GetRenderer(uint16_t unIndex, IUnknown*& pRenderer) override
    {
        // Valid indexes run from 0 to the count less one. On failure pRenderer is left as the
        // caller had it.
        if (unIndex >= m_renderers.size())
            return QZR_FAIL;
        pRenderer = static_cast<IQZPacketHookHelper*>(m_renderers[unIndex]);
        pRenderer->AddRef();
        return QZR_OK;
    }

    // The list holds the only reference taken here. The returned pointer is borrowed, for setting
    // up and inspecting the renderer, and must not be released by the test.
    FakeRenderer* AddRenderer(bool bHelper, bool bSink)
    {
        auto* pRenderer = new FakeRenderer(bHelper, bSink);
        pRenderer->AddRef();
        m_renderers.push_back(pRenderer);
        return pRenderer;
    }

    IQZValues* m_pHeader;
    std::vector<FakeRenderer*> m_renderers;
};

// Which of the optional source interfaces a source answers.
struct SourceTraits {
    bool bStreamSource = true;
    bool bPrivate = false;
    // What IsSaveAllowed answers. It is independent of bPrivate, which decides whether the private
    // interface is offered.
    bool bSaveAllowed = false;
    bool bLogger = false;
};

// A source with a list of streams it owns and a log of the information it is given. Its traits are
// looked up at each call, so a test may change m_traits between calls.
class FakeSource : public IQZStreamSource, public IQZPrivateStreamSource, public IQZInfoLogger {
public:
    explicit FakeSource(SourceTraits traits) : m_traits(traits) {}
    virtual ~FakeSource()
    {
        for (FakeStream* pStream : m_streams)
            pStream->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // IUnknown stays available with every trait off, so code that holds the source as IUnknown
        // can ask for the stream source interface and be refused.
        QZInterfaceEntry entries[] = {
            {&IID_IUnknown, static_cast<IQZStreamSource*>(this)},
            {&IID_IQZStreamSource, m_traits.bStreamSource ? static_cast<IQZStreamSource*>(this) : nullptr},
            {&IID_IQZPrivateStreamSource, m_traits.bPrivate ? static_cast<IQZPrivateStreamSource*>(this) : nullptr},
            {&IID_IQZInfoLogger, m_traits.bLogger ? static_cast<IQZInfoLogger*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    uint16_t GetStreamCount() override { return static_cast<uint16_t>(m_streams.size()); }
    QZRESULT GetStream(uint16_t unIndex, IUnknown*& pStream) override
    {
        if (unIndex >= m_streams.size())
            return QZR_FAIL;
        // The caller gets its own reference, apart from the one that the list keeps.
        pStream = m_streams[unIndex];
        pStream->AddRef();
        return QZR_OK;
    }
    bool IsSaveAllowed() override { return m_traits.bSaveAllowed; }
    QZRESULT LogInformation(const char* pszType, const char* pszData) override
    {
        if (!pszType)
            return QZR_FAIL;
        // Type "a" with data "b" is noted as "a=b", with null data as "a", and with empty data as
        // "a=", so null and empty stay distinct.
        m_log.push_back(std::string(pszType) + (pszData ? std::string("=") + pszData : std::string()));
        return QZR_OK;
    }

    // Works as FakeStream::AddRenderer does: the list owns the stream and the caller borrows it.
    FakeStream* AddStream(IQZValues* pHeader)
    {
        auto* pStream = new FakeStream(pHeader);
        pStream->AddRef();
        m_streams.push_back(pStream);
        return pStream;
    }

    SourceTraits m_traits;
    std::vector<FakeStream*> m_streams;
    std::vector<std::string> m_log;
};

// A player whose sources are given in order (a null entry: GetSource fails for that index);
// it offers a class factory unless told otherwise.
class FakePlayer : public IQZPlayer, public IQZCommonClassFactory {
public:
    // The factory is made even when it is not offered; the flag changes the answer of
    // QueryInterface, while CreateInstance on the player itself goes on working.
    explicit FakePlayer(bool bOffersFactory = true) : m_bOffersFactory(bOffersFactory)
    {
        m_pFactory = new CQZMiniCCF;
        m_pFactory->AddRef();
    }
    virtual ~FakePlayer()
    {
        // Entries can be null after AddMissingSource. The loop variable is a copy, so the nulling
        // does not reach the vector.
        for (FakeSource* pSource : m_sources)
            QZReleaseAndNull(pSource);
        m_pFactory->Release();
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {
            QZ_QI_UNKNOWN_ENTRY(IQZPlayer), QZ_QI_ENTRY(IQZPlayer),
            {&IID_IQZCommonClassFactory, m_bOffersFactory ? static_cast<IQZCommonClassFactory*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    // Only the sources matter to the hook manager; the rest of the player does nothing.
    QZRESULT GetClientEngine(IUnknown*&) override { return QZR_NOTIMPL; }
    bool IsDone() override { return false; }
    bool IsLive() override { return false; }
    uint32_t GetCurrentPlayTime() override { return 0; }
    QZRESULT OpenURL(const char*) override { return QZR_NOTIMPL; }
    QZRESULT Begin() override { return QZR_NOTIMPL; }
    QZRESULT Stop() override { return QZR_NOTIMPL; }
    QZRESULT Pause() override { return QZR_NOTIMPL; }
    QZRESULT Seek(uint32_t) override { return QZR_NOTIMPL; }
    QZRESULT SetClientContext(IUnknown*) override { return QZR_NOTIMPL; }
    QZRESULT GetClientContext(IUnknown*&) override { return QZR_NOTIMPL; }
    QZRESULT AddAdviseSink(IQZClientAdviseSink*) override { return QZR_NOTIMPL; }
    QZRESULT RemoveAdviseSink(IQZClientAdviseSink*) override { return QZR_NOTIMPL; }
    // Missing sources are counted too, so a caller that loops up to this count must expect
    // GetSource to fail for some indexes.
    uint16_t GetSourceCount() override { return static_cast<uint16_t>(m_sources.size()); }
    QZRESULT GetSource(uint16_t unIndex, IUnknown*& pSource) override
    {
        if (unIndex >= m_sources.size() || !m_sources[unIndex])
            return QZR_FAIL;
        // The source has several interface bases; this names the same one that
        // FakeSource::QueryInterface uses for IUnknown.
        pSource = static_cast<IQZStreamSource*>(m_sources[unIndex]);
        pSource->AddRef();
        return QZR_OK;
    }
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        return m_pFactory->CreateInstance(clsid, ppObject);
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pUnkOuter) override
    {
        return m_pFactory->CreateInstanceAggregatable(clsid, ppObject, pUnkOuter);
    }

    // The player owns the source, and the returned pointer lasts as long as the player unless the
    // test adds a reference.
    FakeSource* AddSource(SourceTraits traits)
    {
        auto* pSource = new FakeSource(traits);
        pSource->AddRef();
        m_sources.push_back(pSource);
        return pSource;
    }
    // Keeps a place in the order. With a source, a missing one and a source, the count is 3, index
    // 1 fails and index 2 still gives the last source.
    void AddMissingSource() { m_sources.push_back(nullptr); }

    bool m_bOffersFactory;
    CQZMiniCCF* m_pFactory;
    std::vector<FakeSource*> m_sources;
};

// Notes every call; keeps the headers it is given. A failure can be set for the file header,
// the n-th stream header or the n-th packet (from 1; 0: none).
class FakeHook : public IQZPacketHook {
public:
    virtual ~FakeHook()
    {
        QZReleaseAndNull(m_pFileHeader);
        // Null headers are stored as null entries, so the list may hold some.
        for (IQZValues* pHeader : m_streamHeaders)
            QZReleaseAndNull(pHeader);
    }

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPacketHook), QZ_QI_ENTRY(IQZPacketHook)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT BeginRecording() override
    {
        m_calls.push_back("begin");
        return QZR_OK;
    }
    QZRESULT EndRecording() override
    {
        m_calls.push_back("end");
        return QZR_OK;
    }
    QZRESULT TakeFileHeader(IQZValues* pHeader) override
    {
        m_calls.push_back("file");
        // Set apart from m_pFileHeader, which is null both before the call and after a call with a
        // null header.
        m_bFileHeaderNull = !pHeader;
        if (pHeader) {
            pHeader->AddRef();
            m_pFileHeader = pHeader;
        }
        // The call and the header are noted before the set result is returned, so a failing call
        // leaves the same traces as a good one.
        return m_resFileHeader;
    }
    QZRESULT TakeStreamHeader(IQZValues* pHeader) override
    {
        m_calls.push_back("stream");
        if (pHeader)
            pHeader->AddRef();
        // A null header takes a place as well, which keeps the count equal to the number of calls.
        m_streamHeaders.push_back(pHeader);
        // The size already includes this header: with m_nFailStreamHeader at 2 the second call
        // fails and the third succeeds again. Zero never matches, as the size is at least 1.
        return static_cast<int>(m_streamHeaders.size()) == m_nFailStreamHeader ? QZR_INVALID_PARAMETER : QZR_OK;
    }
    QZRESULT TakePacket(IQZPacket* pPacket) override
    {
        m_calls.push_back("packet");
        // Keeps the packet's time and takes no reference to the packet. A null packet is noted as
        // time 0.
        m_packets.push_back(pPacket ? pPacket->GetTime() : 0);
        // The failing packet is in the list too; with m_nFailPacket at 1 the first call fails and
        // m_packets has one entry.
        return static_cast<int>(m_packets.size()) == m_nFailPacket ? QZR_OUTOFMEMORY : QZR_OK;
    }

    // The reference count without changing it.
    int32_t Count() const { return m_lRefCount.load(); }

    QZRESULT m_resFileHeader = QZR_OK;
    int m_nFailStreamHeader = 0;
    int m_nFailPacket = 0;
    // One list for all kinds of call, so a test can compare their order, for example "begin",
    // "file", "stream", "packet", "end".
    std::vector<std::string> m_calls;
    IQZValues* m_pFileHeader = nullptr;
    bool m_bFileHeaderNull = false;
    std::vector<IQZValues*> m_streamHeaders;
    std::vector<uint32_t> m_packets;
};

}  // namespace packet_hook_fakes
