// Test stand-ins for the client kit's engine-side objects: a callback table that records every
// call as a line of text (and answers the flag entries as the test says), and an engine player
// on the fake media platform whose clock, liveness and answers the test sets, which logs its
// control calls and answers the platform's scheduler, registry and class factory, its
// registry id (a "PlaybackEngine0x1.Player0" entry) and the services the test attaches; a client
// engine that answers a plug-in handler when given one; a collection of component names; the
// application's preferences in memory. Header-only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/clientkit/client_callbacks.h"
#include "framework/clientkit/client_engine.h"
#include "framework/clientkit/client_engine_context.h"
#include "framework/interfaces/client_advise_interfaces.h"
#include "framework/interfaces/client_engine_interfaces.h"
#include "framework/interfaces/player_interfaces.h"
#include "framework/runtime/qz_player_interfaces.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"
#include "framework/runtime/qz_ref_count.h"
#include "framework/runtime/qz_request_interfaces.h"
#include "tests/support/engine/fake_media_platform.h"

namespace clientkit_test {

// Writes a null pointer as the bare word none and any other text in quotes, so a log line tells a
// null from an empty text.
inline std::string OrNone(const char* psz)
{
    return psz ? std::string("\"") + psz + "\"" : std::string("none");
}

// The table's entries are lambdas without captures, which convert to plain function pointers, so
// each finds its recorder through the user-info argument alone. The table must be used together
// with UserInfo() of the same object, and that object must stay where it is for as long as calls
// can arrive.
class RecordedCallbacks {
public:
    RecordedCallbacks()
    {
        // Flags pass through std::to_string and show as 1 or 0, as in Visual 1.
        table.OnVisualStateChanged = [](void* u, bool b) { Self(u)->Log("Visual " + std::to_string(b)); };
        table.OnIdealSizeChanged = [](void* u, int32_t w, int32_t h) {
            Self(u)->Log("IdealSize " + std::to_string(w) + "x" + std::to_string(h));
        };
        table.OnLengthChanged = [](void* u, uint32_t l) { Self(u)->Log("Length " + std::to_string(l)); };
        table.OnTitleChanged = [](void* u, const char* t) { Self(u)->Log("Title " + OrNone(t)); };
        table.OnTracksChanged = [](void* u) { Self(u)->Log("TracksChanged"); };
        table.OnTrackStarted = [](void* u, uint16_t g) { Self(u)->Log("TrackStarted " + std::to_string(g)); };
        table.OnContacting = [](void* u, const char* h) { Self(u)->Log("Contacting " + OrNone(h)); };
        table.OnBuffering = [](void* u, uint32_t f, uint16_t p) {
            Self(u)->Log("Buffering " + std::to_string(f) + " " + std::to_string(p));
        };
        table.OnContentStateChanged = [](void* u, int32_t o, int32_t n) {
            Self(u)->Log("State " + std::to_string(o) + "->" + std::to_string(n));
        };
        table.OnContentConcluded = [](void* u) { Self(u)->Log("Concluded"); };
        table.OnStatusChanged = [](void* u, const char* s) { Self(u)->Log("Status " + OrNone(s)); };
        table.OnVolumeChanged = [](void* u, uint16_t v) { Self(u)->Log("Volume " + std::to_string(v)); };
        table.OnMuteChanged = [](void* u, bool m) { Self(u)->Log("Mute " + std::to_string(m)); };
        table.OnEncodedBitrateChanged = [](void* u, int32_t b) { Self(u)->Log("Bitrate " + std::to_string(b)); };
        table.OnErrorOccurred = [](void* u, uint32_t c, uint32_t uc, const char* t, const char* s, const char* m) {
            // The prefix, eight hex digits and the terminator need 11 of the 16 bytes. A code of
            // 26 shows as 0x0000001A.
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", c);
            Self(u)->Log(std::string("Error ") + code + " " + std::to_string(uc) + " " + OrNone(t) + " " + OrNone(s) +
                         " " + OrNone(m));
        };
        table.GoToURL = [](void* u, const char* url, const char* target, bool player, bool autoActivated) {
            Self(u)->Log("GoToURL " + OrNone(url) + " " + OrNone(target) + " " + std::to_string(player) + " " +
                         std::to_string(autoActivated));
            // The answer is read after the line was logged, so an onCall hook can still change
            // what this very call returns. The authentication and upgrade requests work the same
            // way.
            return Self(u)->answer;
        };
        table.RequestAuthentication = [](void* u, const char* server, const char* realm, bool proxy) {
            Self(u)->Log("RequestAuthentication " + OrNone(server) + " " + OrNone(realm) + " " +
                         std::to_string(proxy));
            return Self(u)->answer;
        };
        table.RequestUpgrade = [](void* u, const char* url, uint32_t n, const char* const* names, bool blocking) {
            std::string line = "RequestUpgrade " + OrNone(url) + " " + std::to_string(n);
            // The names follow their count and the blocking flag comes last: two names a and b for
            // the URL u, blocking, give RequestUpgrade "u" 2 "a" "b" 1.
            for (uint32_t i = 0; i < n; ++i)
                line += " " + OrNone(names[i]);
            Self(u)->Log(line + " " + std::to_string(blocking));
            return Self(u)->answer;
        };
        table.HasComponent = [](void* u, const char* name) {
            Self(u)->Log("HasComponent " + OrNone(name));
            // Only the presence of the key counts. The mapped number is not looked at, so a
            // component entered with 0 is still there.
            return Self(u)->components.count(name) > 0;
        };
    }

    void Log(std::string line)
    {
        // The hook runs before the line is stored, so it sees only earlier calls in the log. A
        // callback that the hook itself sets off is therefore logged ahead of the line that
        // started it.
        if (onCall)
            onCall(line);
        log.push_back(std::move(line));
    }
    // Empties the log while handing it out, so the next Take shows only the calls made since this
    // one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    void* UserInfo() { return this; }

    // Value-initialised, so an entry the constructor does not fill is null rather than undefined.
    QZClientCallbacks table{};
    std::vector<std::string> log;
    bool answer = true;
    std::map<std::string, int> components;
    std::function<void(const std::string&)> onCall;

private:
    // The cast from void* is unchecked: it holds only for the pointer that UserInfo() gives.
    static RecordedCallbacks* Self(void* pUserInfo) { return static_cast<RecordedCallbacks*>(pUserInfo); }
};

// An engine player the test drives; every service it does not have itself comes from the
// platform or from the objects the test attaches by interface id.
class FakeEnginePlayer : public IQZPlayer, public IQZRegistryID {
public:
    // The platform is dereferenced at once and must not be null; the reference taken lasts as long
    // as the player. The parent entry goes into the registry before its Player0 child, and the
    // child's id is the one GetID answers.
    explicit FakeEnginePlayer(engine_test::FakeMediaPlatform* pPlatform) : m_pPlatform(pPlatform)
    {
        m_pPlatform->AddRef();
        m_pPlatform->Registry()->AddComp("PlaybackEngine0x1");
        m_ulRegistryId = m_pPlatform->Registry()->AddComp("PlaybackEngine0x1.Player0");
    }
    // The platform is released last, so that the attached objects, sources and context can still
    // reach it while they go. Advise sinks are not released, as no reference was taken on them.
    virtual ~FakeEnginePlayer()
    {
        for (auto& [iid, object] : m_attached)
            object->Release();
        for (IUnknown* source : sources)
            source->Release();
        QZReleaseAndNull(m_pContext);
        m_pPlatform->Release();
    }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The player's own interfaces come first, then the attached objects in the order they were
        // attached, then the platform. An object attached for IQZPlayer is thus never reached, and
        // of two attached for the same id the first one wins.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlayer), QZ_QI_ENTRY(IQZPlayer),
                                      QZ_QI_ENTRY(IQZRegistryID)};
        if (QIFind(entries, iid, out) == QZR_OK)
            return QZR_OK;
        for (auto& [attachedIid, object] : m_attached) {
            // The attached object's answer is final: if it refuses the interface, the platform is
            // not asked.
            if (attachedIid == iid)
                return object->QueryInterface(iid, out);
        }
        return m_pPlatform->QueryInterface(iid, out);
    }
    QZ_REFCOUNT_IMPL

    // The player answers the interface through the object from now on.
    void Attach(const GUID& iid, IUnknown* pObject)
    {
        // This reference is held until the player's destructor, since there is no way to detach an
        // object earlier.
        pObject->AddRef();
        m_attached.push_back({iid, pObject});
    }

    QZRESULT GetClientEngine(IUnknown*& pEngine) override
    {
        pEngine = nullptr;
        return QZR_FAIL;
    }
    bool IsDone() override { return done; }
    bool IsLive() override { return live; }
    uint32_t GetCurrentPlayTime() override { return playTime; }
    // OpenURL answers what the test put in openResult, and its line is logged even if that is a
    // failure. The other control calls give QZR_OK. None of them touches done, live or playTime,
    // so a test that wants the player to seem to move on must set those itself.
    QZRESULT OpenURL(const char* pszURL) override { return Log("OpenURL " + OrNone(pszURL), openResult); }
    QZRESULT Begin() override { return Log("Begin", QZR_OK); }
    QZRESULT Stop() override { return Log("Stop", QZR_OK); }
    QZRESULT Pause() override { return Log("Pause", QZR_OK); }
    QZRESULT Seek(uint32_t ulTime) override { return Log("Seek " + std::to_string(ulTime), QZR_OK); }
    uint16_t GetSourceCount() override { return static_cast<uint16_t>(sources.size()); }
    QZRESULT GetSource(uint16_t unIndex, IUnknown*& pSource) override
    {
        // An index past the end gives a null source and QZR_FAIL. A source that is found carries a
        // reference of its own, which the caller must release.
        pSource = unIndex < sources.size() ? sources[unIndex] : nullptr;
        if (!pSource)
            return QZR_FAIL;
        pSource->AddRef();
        return QZR_OK;
    }
    QZRESULT SetClientContext(IUnknown* pContext) override
    {
        // The new context gains its reference before the old one loses its own, so setting the
        // same object again cannot destroy it in between. Null just clears the context.
        if (pContext)
            pContext->AddRef();
        QZReleaseAndNull(m_pContext);
        m_pContext = pContext;
        return QZR_OK;
    }
    QZRESULT GetClientContext(IUnknown*& pContext) override
    {
        // A context handed out carries a reference for the caller; with none set the pointer is
        // null and the answer QZR_FAIL.
        pContext = m_pContext;
        if (pContext)
            pContext->AddRef();
        return pContext ? QZR_OK : QZR_FAIL;
    }
    QZRESULT AddAdviseSink(IQZClientAdviseSink* pSink) override
    {
        // Only the bare pointer is kept, without a reference, so a sink must stay alive for as
        // long as a test calls through this list. A sink added twice is listed twice.
        adviseSinks.push_back(pSink);
        return QZR_OK;
    }
    QZRESULT RemoveAdviseSink(IQZClientAdviseSink* pSink) override
    {
        // Drops every copy of the sink at once, and answers QZR_OK even when it was not listed.
        std::erase(adviseSinks, pSink);
        return QZR_OK;
    }
    QZRESULT GetID(uint32_t& ulRegistryId) override
    {
        ulRegistryId = m_ulRegistryId;
        return QZR_OK;
    }

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    bool done = false;
    bool live = false;
    uint32_t playTime = 0;
    QZRESULT openResult = QZR_OK;
    std::vector<std::string> log;
    std::vector<IQZClientAdviseSink*> adviseSinks;
    std::vector<IUnknown*> sources;  // one reference each, released with the player

private:
    // Passes the result through unchanged, which lets a control method log and answer in a single
    // return.
    QZRESULT Log(std::string line, QZRESULT result)
    {
        log.push_back(std::move(line));
        return result;
    }

    engine_test::FakeMediaPlatform* m_pPlatform;
    uint32_t m_ulRegistryId = 0;
    IUnknown* m_pContext = nullptr;
    // A list in order of attachment, which QueryInterface searches from the front; each object
    // holds one reference.
    std::vector<std::pair<GUID, IUnknown*>> m_attached;
};

// A source that answers only its URL.
class FakeURLSource final : public IQZStreamSource {
public:
    explicit FakeURLSource(std::string url) : m_url(std::move(url)) {}
    virtual ~FakeURLSource() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZStreamSource), QZ_QI_ENTRY(IQZStreamSource)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint16_t GetStreamCount() override { return 0; }
    QZRESULT GetStream(uint16_t, IUnknown*& pStream) override
    {
        pStream = nullptr;
        return QZR_FAIL;
    }
    // The text belongs to this object and is never changed, so the pointer is good until the
    // source is destroyed.
    const char* GetURL() override { return m_url.c_str(); }

private:
    std::string m_url;
};

// The engine player's request side: it hands out the request it holds.
class FakeRequestHolder final : public IQZPlayer2 {
public:
    // The request must not be null. The reference taken here belongs to the holder and is separate
    // from those GetRequest hands out.
    explicit FakeRequestHolder(IQZRequest* pRequest) : m_pRequest(pRequest) { m_pRequest->AddRef(); }
    virtual ~FakeRequestHolder() { m_pRequest->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlayer2), QZ_QI_ENTRY(IQZPlayer2)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT SetMinimumPreroll(uint32_t) override { return QZR_OK; }
    QZRESULT GetMinimumPreroll(uint32_t& ulMinPreroll) override
    {
        ulMinPreroll = 0;
        return QZR_OK;
    }
    // Refuses without looking at the argument, so the request held stays the one given at
    // construction.
    QZRESULT OpenRequest(IQZRequest*) override { return QZR_NOTIMPL; }
    QZRESULT GetRequest(IQZRequest*& pRequest) override
    {
        // There is always a request to give, so this cannot fail; the caller must release the
        // reference it gets.
        pRequest = m_pRequest;
        pRequest->AddRef();
        return QZR_OK;
    }

private:
    IQZRequest* m_pRequest;
};

// The client engine a client player closes its engine player with.
class FakeClientEngine final : public IQZClientEngine {
public:
    virtual ~FakeClientEngine() { QZReleaseAndNull(pluginHandler); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The handler is read anew at each query, so a test may set it after the engine was made.
        // While it is null the interface is refused.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZClientEngine), QZ_QI_ENTRY(IQZClientEngine),
                                      {&IID_IQZPlugin2Handler, pluginHandler}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreatePlayer(IQZPlayer*& pPlayer) override
    {
        pPlayer = nullptr;
        return QZR_FAIL;
    }
    QZRESULT ClosePlayer(IQZPlayer*) override
    {
        // Only counts the call: the player is neither stopped nor released, and a null player
        // counts too.
        ++closed;
        return QZR_OK;
    }
    uint16_t GetPlayerCount() override { return 0; }
    QZRESULT GetPlayer(uint16_t, IUnknown*& pUnknown) override
    {
        pUnknown = nullptr;
        return QZR_FAIL;
    }
    QZRESULT EventOccurred(const QZPlatformEvent*) override { return QZR_OK; }
    int closed = 0;
    // Answered when set (one reference, released with the engine).
    IQZPlugin2Handler* pluginHandler = nullptr;
};

// The component names a feature query or an upgrade request walks; Remove takes a name out.
class ComponentNameCollection final : public IQZUpgradeCollectionEntries {
public:
    explicit ComponentNameCollection(std::vector<std::string> entries) : names(std::move(entries)) {}
    virtual ~ComponentNameCollection() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZUpgradeCollectionEntries),
                                      QZ_QI_ENTRY(IQZUpgradeCollectionEntries)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    uint32_t GetCount() override { return static_cast<uint32_t>(names.size()); }
    QZRESULT GetComponentName(uint32_t ulIndex, IQZBuffer* pName) override
    {
        // An index out of range throws std::out_of_range here instead of returning a result code.
        const std::string& name = names.at(ulIndex);
        if (name == kUnreadableName)
            return QZR_FAIL;
        // The size includes the terminator, so video gives 6 bytes, and an empty name still gives
        // a buffer of one byte.
        return pName->Set(reinterpret_cast<const uint8_t*>(name.c_str()), static_cast<uint32_t>(name.size() + 1));
    }
    QZRESULT Remove(uint32_t ulIndex) override
    {
        // The later names move down by one: after Remove(0) on a, b, c the name b has index 0. A
        // caller that removes while walking must therefore go from the back. The index must be
        // below GetCount(), as it is not checked here.
        names.erase(names.begin() + ulIndex);
        return QZR_OK;
    }
    std::vector<std::string> names;
    // An entry of this name fails to give its name.
    static constexpr const char* kUnreadableName = "<unreadable>";
};

// The application's preferences: a store in memory that the tests clear.
inline std::map<std::string, std::string> g_preferences;

// Serves both steps of a read. Without a buffer it gives just the length; with one it copies what
// fits but still reports the full length, so a value of 5 bytes read into 3 copies 3 and reports
// 5, which tells the caller it was cut.
inline bool ReadPreference(const char* pszName, uint8_t* pBuffer, uint32_t ulBufferSize, uint32_t* pulLength)
{
    auto it = g_preferences.find(pszName);
    // An unknown name leaves the length untouched, so a caller that looks at the length must have
    // set it to 0 beforehand.
    if (it == g_preferences.end())
        return false;
    *pulLength = static_cast<uint32_t>(it->second.size());
    if (pBuffer)
        std::memcpy(pBuffer, it->second.data(), std::min<size_t>(ulBufferSize, it->second.size()));
    return true;
}
inline bool WritePreference(const char* pszName, const uint8_t* pData, uint32_t ulLength)
{
    // Creates the entry or replaces its whole value. The bytes are taken by length, so zeros
    // inside the value are kept and no terminator is needed.
    g_preferences[pszName].assign(reinterpret_cast<const char*>(pData), ulLength);
    return true;
}
inline bool DeletePreference(const char* pszName)
{
    // The erase gives the number of entries removed, so deleting a name that is not stored answers
    // false, which the engine context reports as QZR_FAIL.
    return g_preferences.erase(pszName) > 0;
}
// With both read and write filled, an engine context over this table offers its preference
// interfaces. The empty feature entry makes its HasFeatures answer QZR_FAIL for any collection.
inline const QZClientEngineCallbacks kApplicationCallbacks = {&ReadPreference, &WritePreference, &DeletePreference,
                                                              nullptr};

}  // namespace clientkit_test
