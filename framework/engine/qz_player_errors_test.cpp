// The presentation's error: errors delivered at once keep their texts, debug reports pass
// through, the first error is the one kept and delivered once, and the error texts come from
// the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/next_group_manager.h"
#include "framework/engine/player_road_test_fixture.h"
#include "framework/runtime/buffer_text_view.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_error_messages_interface.h"
#include "framework/runtime/qz_plugin2_handler_interfaces.h"

namespace {

using engine_test::PlayerRoadTest;

// Checks where a player's errors end up: at the sinks, in the kept error, in one of two retry
// queues or with the next group. The first tests play a file and call Report directly, then read
// what the sinks logged. The later ones open a URL whose source is held before it is initialised
// and hand that source to ReportError. They run the queued retry themselves through DoAltURL or
// DoOppositeQZSourceRetry, and fetch the entry again afterwards before using it. Small
// reference-counted doubles supply the error texts and a plug-in handler that claims an extension.
class ErrorsTest : public PlayerRoadTest {
protected:
    // A failed ASSERT here leaves only this helper, so the calling test would still run on with a
    // player that is not playing.
    void OpenAndPlay()
    {
        ASSERT_EQ(player->OpenURL("file:///media/clip.qzm"), QZR_OK);
        ASSERT_EQ(player->Begin(), QZR_OK);
        ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
        // Drops what opening and starting logged. The errors list is not emptied, so the counts in
        // the tests rely on opening having reported none.
        sinks->log.clear();
    }
};

TEST_F(ErrorsTest, OutOfMemoryReachesTheSinksAtOnceWithItsTextsThenThePresentationCloses)
{
    OpenAndPlay();
    // Report copies the texts, then SetLastError delivers the error within this same call, so the
    // checks below need no pumping first.
    EXPECT_EQ(player->Report(3, QZR_OUTOFMEMORY, 7, "no memory left", "http://help.example/oom"), QZR_OK);
    EXPECT_EQ(sinks->Only({"Error", "Stop", "PresentationClosed"}),
              (std::vector<std::string>{"Error 3 0x8007000E 7 no memory left", "Stop", "PresentationClosed"}));
    EXPECT_FALSE(player->IsPlaying());
    // Gives the timeline loop time to deliver the error or close the presentation again. It would
    // do so if Report marked the presentation open after an error that had already ended it.
    for (int i = 0; i < 20; ++i)
        Pump(30);
    EXPECT_EQ(sinks->errors.size(), 1u);
    EXPECT_EQ(sinks->Count("PresentationClosed"), 1);
}

TEST_F(ErrorsTest, DebugReportsPassThroughAndOnlyTheFirstErrorIsKept)
{
    OpenAndPlay();
    // Severity 6 goes straight to the sinks and returns before the kept error is touched, so even
    // a failing code such as QZR_FAIL leaves GetLastError at QZR_OK.
    EXPECT_EQ(player->Report(6, QZR_FAIL, 0, "a note", nullptr), QZR_OK);
    EXPECT_EQ(sinks->errors, (std::vector<std::string>{"6 0x80004005 0 a note"}));
    EXPECT_EQ(player->GetLastError(), QZR_OK);

    EXPECT_EQ(player->Report(3, QZR_INVALID_FILE, 1, "first", nullptr), QZR_OK);
    // The second report finds an error already kept and returns before the texts are replaced,
    // which is why user code 1 and "first" are delivered later, not 2 and "second".
    EXPECT_EQ(player->Report(3, QZR_FAIL, 2, "second", nullptr), QZR_OK);
    EXPECT_EQ(player->GetLastError(), QZR_INVALID_FILE);
    EXPECT_TRUE(player->IsStopped());
    // The kept error reaches the sinks once the presentation is done.
    ASSERT_TRUE(PumpUntil([this] { return sinks->errors.size() == 2; }));
    EXPECT_EQ(sinks->errors.back(), "3 0x80040081 1 first");
    for (int i = 0; i < 20; ++i)
        Pump(30);
    // The two entries are the debug note and the kept error; a third would mean that the kept
    // error was delivered twice.
    EXPECT_EQ(sinks->errors.size(), 2u);
}

// The engine's error texts: "text of <code>".
class EngineErrorTexts final : public IQZErrorMessages {
public:
    // The context is stored without taking a reference, so it has to outlive this object.
    explicit EngineErrorTexts(IUnknown* pContext) : m_pContext(pContext) {}
    virtual ~EngineErrorTexts() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZErrorMessages), QZ_QI_ENTRY(IQZErrorMessages)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Report(uint8_t, QZRESULT, uint32_t, const char*, const char*) override { return QZR_OK; }
    // The buffer goes to the caller, who releases it; it stays null if it could not be created.
    IQZBuffer* GetErrorText(QZRESULT ulCode) override
    {
        IQZBuffer* text = nullptr;
        // The code is made unsigned before it is printed: QZR_FAIL, 0x80004005, becomes 2147500037
        // and not a negative number.
        CreateStringBufferCCF(text, ("text of " + std::to_string(static_cast<uint32_t>(ulCode))).c_str(), m_pContext);
        return text;
    }

private:
    IUnknown* m_pContext;
};

TEST_F(ErrorsTest, ErrorTextsComeFromTheEngine)
{
    auto* texts = new EngineErrorTexts(platform);
    // The test's own reference keeps the object alive until the last line, whatever the engine
    // does with the pointer it is offered.
    texts->AddRef();
    engine->Offer(IID_IQZErrorMessages, texts);
    // The player asks the engine for the interface, releases it after the call and passes the
    // buffer on, so the release below is the test's duty.
    IQZBuffer* text = player->GetErrorText(QZR_FAIL);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(BufferTextView(text), "text of 2147500037");
    text->Release();
    texts->Release();
}

} // namespace

namespace {

// Has to equal the constant of the same name in qz_player_errors.cpp, which is local to that file.
// With another value the rows that expect a retry with the other kind of source would take a
// different path.
constexpr QZRESULT kTransportFailure = static_cast<QZRESULT>(0x80040077u);

// A plug-in handler whose file formats claim every URL with the extension "qzm".
class ClaimingPluginHandler final : public IQZPlugin2Handler, public IQZPluginHandler3 {
public:
    virtual ~ClaimingPluginHandler() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // With two interface bases, the IUnknown identity is taken through one fixed base.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPlugin2Handler), QZ_QI_ENTRY(IQZPlugin2Handler),
                                      QZ_QI_ENTRY(IQZPluginHandler3)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT CreatePluginInstance(const GUID&, IUnknown*& pObject) override
    {
        // As in the other lookups that fail, the out pointer is set to null so that a caller does
        // not read an uninitialised one.
        pObject = nullptr;
        return QZR_FAIL;
    }
    QZRESULT FindPluginByProperties(const char*, const char*, const char*, const char*, const char*, const char*,
                                    IUnknown*& pInstance) override
    {
        pInstance = nullptr;
        return QZR_FAIL;
    }
    QZRESULT FindIndexUsingStrings(const char*, const char*, uint32_t&) override { return QZR_FAIL; }
    QZRESULT GetPluginInfo(uint32_t, IQZValues*& pValues) override
    {
        pValues = nullptr;
        return QZR_FAIL;
    }
    QZRESULT GetInstance(uint32_t, IUnknown*& pInstance) override
    {
        pInstance = nullptr;
        return QZR_FAIL;
    }
    QZRESULT FindGroupOfPluginsUsingStrings(const char*, const char*, const char*, const char* pszKey,
                                            IQZPluginSearchEnumerator*& pEnumerator) override
    {
        pEnumerator = nullptr;
        const std::string key = pszKey ? pszKey : "";
        // The length test comes first because key.size() - 4 would wrap around for a shorter key.
        // "a:qzm" has five characters, is compared from position 1 and matches; a null key counts
        // as empty and does not.
        if (key.size() < 4 || key.compare(key.size() - 4, 4, ":qzm") != 0)
            return QZR_FAIL;
        pEnumerator = new Found;
        // The enumerator leaves with one reference, which the caller has to release.
        pEnumerator->AddRef();
        return QZR_OK;
    }

private:
    class Found final : public IQZPluginSearchEnumerator {
    public:
        virtual ~Found() = default;
        QZRESULT QueryInterface(const GUID& iid, void** out) override
        {
            QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPluginSearchEnumerator),
                                          QZ_QI_ENTRY(IQZPluginSearchEnumerator)};
            return QIFind(entries, iid, out);
        }
        QZ_REFCOUNT_IMPL
        uint32_t GetNumPlugins() override { return 1; }
    };
};

class ErrorRoutingTest : public PlayerRoadTest {
protected:
    // The entry of a presentation of the URL, its source not yet initialised (so that its
    // alternate URLs count), without the alternate a URL may bring of its own.
    SourceInfo* Open(const char* pszURL)
    {
        // Set before OpenURL so that the source made by opening already follows it.
        player->defaultScript.bHoldHeaders = true;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; callers
        // therefore check the returned entry for null.
        EXPECT_EQ(player->OpenURL(pszURL), QZR_OK);
        SourceInfo* entry = player->GetSourceInfo(0, 0);
        if (entry)
            entry->ClearAltURLList();
        return entry;
    }
    void AddAlternate(SourceInfo* pEntry)
    {
        IQZBuffer* alternate = nullptr;
        CreateStringBufferCCF(alternate, "rtsp://mirror.example/clip.qzm", platform);
        pEntry->AddToAltURLList(alternate, 0);
        // Gives up the reference that creating the buffer gave this helper.
        alternate->Release();
    }
};

TEST_F(ErrorRoutingTest, EachSourceErrorIsRetriedQueuedForAnAlternateOrRecorded)
{
    enum Action { kRetryOtherKind, kAlternate, kRecorded };
    struct Row {
        const char* name;
        const char* pszURL;
        QZRESULT code;
        bool bFileSourceFailed;
        bool bNetworkSourceFailed;
        bool bAlternate;
        Action action;
    };
    // In the second row the file source has failed already, so the other kind is not tried and the
    // alternate is queued. 0x80041905 lies between the first and last server error, 0x80041901 and
    // 0x80041936, so its alternate is left alone. For QZR_DNR the entry is not even looked up,
    // which is why its alternate makes no difference.
    const Row rows[] = {
        {"network source, transport failure", "rtsp://media.example/clip.qzm", kTransportFailure, false, false, false,
         kRetryOtherKind},
        {"network source, file source failed before, alternate", "rtsp://media.example/clip.qzm", kTransportFailure,
         true, false, true, kAlternate},
        {"network source, file source failed before", "rtsp://media.example/clip.qzm", kTransportFailure, true, false,
         false, kRecorded},
        {"the file source of a failed network source", "rtsp://media.example/clip.qzm", kTransportFailure, false, true,
         false, kRecorded},
        {"a local URL's transport failure", "file:///media/clip.qzm", kTransportFailure, false, false, false, kRecorded},
        {"not authorised, alternate", "rtsp://media.example/clip.qzm", QZR_NOT_AUTHORIZED, false, false, true,
         kRecorded},
        {"server alert, alternate", "rtsp://media.example/clip.qzm", QZR_SERVER_ALERT, false, false, true, kRecorded},
        {"a server error, alternate", "rtsp://media.example/clip.qzm", static_cast<QZRESULT>(0x80041905u), false, false,
         true, kRecorded},
        {"a failure, alternate", "rtsp://media.example/clip.qzm", QZR_FAIL, false, false, true, kAlternate},
        {"no such host, alternate", "rtsp://media.example/clip.qzm", QZR_DNR, false, false, true, kRecorded},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SourceInfo* entry = Open(row.pszURL);
        ASSERT_NE(entry, nullptr);
        // The file source of a failed network source is what the retry makes.
        if (row.bNetworkSourceFailed) {
            entry->m_bNetworkSourceFailed = true;
            player->DoURLOpenFromSource(entry, 3);
            // Opening again may have put another entry in this place, so the pointer is fetched
            // anew and its alternates are cleared once more.
            entry = player->GetSourceInfo(0, 0);
            entry->ClearAltURLList();
            ASSERT_TRUE(entry->m_pSource->IsLocalSource());
        }
        // Set after any reopening, so that it lands on the entry whose source reports the error.
        entry->m_bFileSourceFailed = row.bFileSourceFailed;
        if (row.bAlternate)
            AddAlternate(entry);
        // The answer is QZR_OK on each of the three routes, so only the queues and the kept error
        // below tell them apart.
        EXPECT_EQ(player->ReportError(entry->m_pSource, row.code, "why"), QZR_OK);
        EXPECT_EQ(player->IsQueuedForRetry(entry), row.action == kRetryOtherKind);
        EXPECT_EQ(player->IsQueuedForAlternate(entry), row.action == kAlternate);
        EXPECT_EQ(player->GetLastError(), row.action == kRecorded ? row.code : QZR_OK);
        if (row.action != kRecorded) {
            EXPECT_EQ(entry->m_retryError, row.code);
        }
        if (row.action == kRetryOtherKind) {
            // This mark is what keeps a failing file source from sending the entry back to a
            // network source.
            EXPECT_TRUE(entry->m_bNetworkSourceFailed);
        }
        // A recorded error must not last into the next row, which may expect QZR_OK as the last
        // error.
        player->Stop();
    }
}

TEST_F(ErrorRoutingTest, WhenTheLastAlternateFailsTheFirstErrorAndItsTextAreThePresentations)
{
    SourceInfo* entry = Open("rtsp://media.example/clip.qzm");
    AddAlternate(entry);
    // The timeout and its text are stored in the entry as its retry error and are not recorded in
    // the player yet.
    ASSERT_EQ(player->ReportError(entry->m_pSource, QZR_SERVER_TIMEOUT, "timed out"), QZR_OK);
    ASSERT_TRUE(player->IsQueuedForAlternate(entry));
    ASSERT_EQ(player->DoAltURL(), QZR_OK);
    SourceInfo* alternate = player->GetSourceInfo(0, 0);
    ASSERT_TRUE(alternate->m_bOpenedFromAltURL);
    // The URL names no port; 554 is the standard one for RTSP.
    EXPECT_EQ(player->netSources.back()->log.front(), "Setup mirror.example:554/clip.qzm alt");
    // The entry was opened from an alternate and has none left, so ReportError replaces QZR_FAIL
    // and "failed" with the stored retry error and text.
    EXPECT_EQ(player->ReportError(alternate->m_pSource, QZR_FAIL, "failed"), QZR_OK);
    EXPECT_EQ(player->GetLastError(), QZR_SERVER_TIMEOUT);
    EXPECT_STREQ(player->LastUserString(), "timed out");
}

TEST_F(ErrorRoutingTest, AlternateURLsAreOpenedOnlyWhileEachOpenAnswersOK)
{
    for (const QZRESULT firstOpen : {QZR_OK, QZR_S_FALSE}) {
        SCOPED_TRACE(firstOpen);
        SourceInfo* first = Open("rtsp://media.example/clip.qzm");
        ASSERT_NE(first, nullptr);
        IQZGroupManager* groups = nullptr;
        ASSERT_EQ(player->QueryInterface(IID_IQZGroupManager, reinterpret_cast<void**>(&groups)), QZR_OK);
        IQZGroup* group = nullptr;
        ASSERT_EQ(groups->GetGroup(0, group), QZR_OK);
        groups->Release();
        IQZValues* track = nullptr;
        CreateValuesCCF(track, platform);
        // A second track in group 0 gives a second entry, so that the alternate queue holds more
        // than one.
        SetCStringPropertyCCF(track, "url", "rtsp://media.example/other.qzm", platform, false);
        ASSERT_EQ(group->AddTrack(track), QZR_OK);
        track->Release();
        group->Release();
        SourceInfo* second = player->GetSourceInfo(0, 1);
        ASSERT_NE(second, nullptr);
        // The order matters: the first entry is queued first, so it is the one opened when the
        // second has to stay behind.
        for (SourceInfo* entry : {first, second}) {
            entry->ClearAltURLList();
            AddAlternate(entry);
            ASSERT_EQ(player->ReportError(entry->m_pSource, QZR_FAIL, "failed"), QZR_OK);
        }
        // Both entries share this alternate URL, so the scripted answer applies to whichever is
        // opened.
        player->scripts["rtsp://mirror.example/clip.qzm"].setupResult = firstOpen;
        player->scripts["rtsp://mirror.example/clip.qzm"].bHoldHeaders = true;
        EXPECT_EQ(player->DoAltURL(), firstOpen);
        // A success other than QZR_OK leaves the rest of the queue for a later tick.
        EXPECT_EQ(player->IsQueuedForAlternate(second), firstOpen != QZR_OK);
        player->scripts.clear();
        player->Stop();
    }
}

TEST_F(ErrorRoutingTest, AnErrorOfANextGroupSourceIsHeldForItsGroup)
{
    Open("file:///media/clip.qzm");
    SourceInfo* ahead = player->NewSourceInfo();
    auto* source = new engine_test::ScriptedFileSource("ahead", {}, nullptr);
    ahead->SetSource(source);
    // Entry and source are linked both ways by hand, since this source was not made by opening a
    // URL.
    source->SetSourceInfo(ahead);
    player->GetNextGroupManager()->AddSource(ahead);
    // The entry is found through the next group manager and has no alternate, so the error is
    // offered to that manager, which takes it and keeps it from the presentation.
    EXPECT_EQ(player->ReportError(source, QZR_FAIL, "later"), QZR_OK);
    EXPECT_EQ(player->GetLastError(), QZR_OK);
    EXPECT_EQ(player->GetNextGroupManager()->GetHeldError(), QZR_FAIL);
    // A source the player does not hold is the presentation's error.
    auto* stranger = new engine_test::ScriptedFileSource("stranger", {}, nullptr);
    stranger->AddRef();
    // No entry is found and the next group manager does not take the error, so it falls through to
    // Report.
    EXPECT_EQ(player->ReportError(stranger, QZR_INVALID_FILE, nullptr), QZR_OK);
    EXPECT_EQ(player->GetLastError(), QZR_INVALID_FILE);
    stranger->Release();
}

TEST_F(ErrorRoutingTest, AURLAFileFormatClaimsIsRetriedAsAFileSourceOnlyOnce)
{
    auto* handler = new ClaimingPluginHandler;
    handler->AddRef();
    // The handler has to be in place before the URL is opened, as its claim is what gives an rtsp
    // URL a local source.
    ASSERT_EQ(player->OverrideServices(static_cast<IQZPlugin2Handler*>(handler)), QZR_OK);
    SourceInfo* entry = Open("rtsp://media.example/clip.qzm");
    ASSERT_TRUE(entry->m_pSource->IsLocalSource());
    // The source is local but its URL is a network one, and neither kind is marked as failed, so
    // one retry is granted and the file source is marked as failed.
    EXPECT_EQ(player->ReportError(entry->m_pSource, kTransportFailure, "no transport"), QZR_OK);
    ASSERT_TRUE(player->IsQueuedForRetry(entry));
    ASSERT_EQ(player->DoOppositeQZSourceRetry(), QZR_OK);
    // The claim makes a file source again; its failure is not retried any more.
    SourceInfo* retried = player->GetSourceInfo(0, 0);
    ASSERT_EQ(player->fileSources.size(), 2u);
    ASSERT_TRUE(retried->m_pSource->IsLocalSource());
    // The mark from the first failure now refuses the retry, and without an alternate the error is
    // recorded.
    EXPECT_EQ(player->ReportError(retried->m_pSource, kTransportFailure, "no transport"), QZR_OK);
    EXPECT_FALSE(player->IsQueuedForRetry(retried));
    EXPECT_EQ(player->GetLastError(), kTransportFailure);
    handler->Release();
}

} // namespace
