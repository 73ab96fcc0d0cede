// Presentation features of the player: registry layout, value rules, notices through the
// renderer event manager to the one feature sink, and refused names.
#include <gtest/gtest.h>

#include <string>

#include "framework/engine/broker_test_sinks.h"
#include "framework/engine/player_brokers.h"
#include "framework/engine/player_test_fixture.h"
#include "framework/engine/presentation_feature_event_proxy.h"
#include "framework/engine/presentation_feature_events.h"

namespace {

using broker_test::Log;
using broker_test::Str;
using Texts = std::vector<std::pair<std::string, std::string>>;

// An initialised player with one log shared by two sinks: a plain renderer event sink, registered
// for each test, and a feature sink that a test registers itself when it needs it. The shared log
// shows the order in which both are told.
class FeatureTest : public engine_test::PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ASSERT_EQ(InitPlayer(), QZR_OK);
        events = broker_test::Make<broker_test::RecordingEventSink>(&log, "renderer ");
        ASSERT_EQ(player->GetRendererEventManager()->AddEventSink(events), QZR_OK);
        featureSink = broker_test::Make<broker_test::RecordingFeatureSink>(&log);
    }
    void TearDown() override
    {
        // The base goes first, because the player may still hold the sinks. A count of 0
        // afterwards proves that each reference it took was given back.
        PlayerTest::TearDown();
        EXPECT_EQ(events->Release(), 0u);
        EXPECT_EQ(featureSink->Release(), 0u);
    }

    // A null set means no options at all and is passed on as null; a pointer to an empty set is a
    // different case, with its own rule for values.
    QZRESULT Define(const char* feature, const char* value, const Texts* allowed)
    {
        IQZBuffer* current = broker_test::Text(platform, value);
        IQZValues* options = allowed ? broker_test::Texts(platform, *allowed) : nullptr;
        const QZRESULT result = player->SetPresentationFeature(feature, current, options);
        current->Release();
        QZReleaseAndNull(options);
        return result;
    }
    // Takes over the caller's reference to the buffer, so tests can pass a fresh one without
    // releasing it.
    QZRESULT SetValue(const char* feature, IQZBuffer* value)
    {
        const QZRESULT result = player->SetPresentationFeatureValue(feature, value);
        QZReleaseAndNull(value);
        return result;
    }
    QZRESULT SetValue(const char* feature, const std::string& value)
    {
        return SetValue(feature, broker_test::Text(platform, value));
    }
    // The registry entry as text: "str:<text>", "int:<n>", or "-" when missing.
    std::string Entry(const std::string& key)
    {
        IQZRegistry* registry = platform->Registry();
        if (registry->GetId(key.c_str()) == 0)
            return "-";
        int32_t n = 0;
        // The type is found by trying: what cannot be read as an integer is read as a string.
        if (QZ_SUCCEEDED(registry->GetIntByName(key.c_str(), n)))
            return "int:" + std::to_string(n);
        IQZBuffer* text = nullptr;
        registry->GetStrByName(key.c_str(), text);
        const std::string entry = "str:" + Str(text);
        QZReleaseAndNull(text);
        return entry;
    }
    // What GetPresentationFeature answers: "<value> {name=flag,...}" in the set's order.
    std::string Read(const char* feature)
    {
        IQZBuffer* value = nullptr;
        IQZValues* allowed = nullptr;
        const QZRESULT result = player->GetPresentationFeature(feature, value, allowed);
        if (QZ_FAILED(result))
            return "failed";
        std::string text = Str(value) + " {";
        const char* name = nullptr;
        IQZBuffer* flag = nullptr;
        for (QZRESULT res = allowed->GetFirstPropertyCString(name, flag); QZ_SUCCEEDED(res);
             res = allowed->GetNextPropertyCString(name, flag)) {
            text += std::string(name) + "=" + Str(flag) + ",";
            QZReleaseAndNull(flag);
        }
        QZReleaseAndNull(value);
        allowed->Release();
        return text + "}";
    }
    // The assertion leaves only this helper, not the test that called it.
    void DefineAudio() { ASSERT_EQ(Define("audio", "en", &kAudio), QZR_OK); }

    // One enabled and one disabled option, in the order in which Read lists them.
    inline static const Texts kAudio = {{"en", "1"}, {"fr", "0"}};
    broker_test::RecordingEventSink* events = nullptr;
    broker_test::RecordingFeatureSink* featureSink = nullptr;
    Log log;
};

// The registry is written at once, while the notice waits for the scheduler; the log is therefore
// checked both before and after the pump.
TEST_F(FeatureTest, DefinitionWritesTheFeatureUnderPFSAndFiresItsNotice)
{
    DefineAudio();
    EXPECT_EQ(Entry("PFS.audio.curValue"), "str:en");
    EXPECT_EQ(Entry("PFS.audio.options.en"), "int:1");
    EXPECT_EQ(Entry("PFS.audio.options.fr"), "int:0");
    EXPECT_EQ(Read("audio"), "en {en=1,fr=0,}");
    // The notice is a renderer event, delivered after one scheduler turn.
    EXPECT_TRUE(log.empty());
    platform->Pump();
    EXPECT_EQ(log, (Log{"renderer event pfs <none> pfs.audio.featureChanged"}));

    IQZValues* features = nullptr;
    ASSERT_EQ(player->GetPresentationFeatures(features), QZR_OK);
    uint32_t id = 0;
    // The list maps the full key, not just "audio", to the registry id.
    EXPECT_EQ(features->GetPropertyULONG32("PFS.audio", id), QZR_OK);
    EXPECT_EQ(id, platform->Registry()->GetId("PFS.audio"));
    // Refused because the pointer still holds the first answer; the list stays intact and is
    // released once.
    EXPECT_EQ(player->GetPresentationFeatures(features), QZR_INVALID_PARAMETER);
    features->Release();
}

// Every refusal has its own row, and only the last row may change the value. The log is cleared
// first so that the notice of the definition does not count.
TEST_F(FeatureTest, NewValuesMustBeEnabledOptions)
{
    DefineAudio();
    platform->Pump();
    log.clear();
    struct Case {
        const char* name;
        const char* feature;
        IQZBuffer* value;
        QZRESULT result;
    };
    // Each buffer carries one reference, which SetValue gives back. The empty buffer and the empty
    // text are separate rows, since the size and the text are checked apart.
    const Case cases[] = {
        {"disabled", "audio", broker_test::Text(platform, "fr"), QZR_PROP_INACTIVE},
        {"not an option", "audio", broker_test::Text(platform, "de"), QZR_INVALID_PARAMETER},
        {"no such feature", "video", broker_test::Text(platform, "en"), QZR_PROP_NOT_FOUND},
        {"empty buffer", "audio", broker_test::Bytes(platform, ""), QZR_INVALID_PARAMETER},
        {"empty text", "audio", broker_test::Text(platform, ""), QZR_INVALID_PARAMETER},
        {"dotted value", "audio", broker_test::Text(platform, "en.fr"), QZR_INVALID_PARAMETER},
        {"no value", "audio", nullptr, QZR_INVALID_PARAMETER},
        {"enabled", "audio", broker_test::Text(platform, "en"), QZR_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SetValue(c.feature, c.value), c.result);
    }
    platform->Pump();
    // One line for eight attempts: refused values send nothing.
    EXPECT_EQ(log, (Log{"renderer event pfs <none> pfs.audio.currentSettingChanged:en"}));
}

// The first definition is an addition and the second a change, but sinks see the same text for
// both.
TEST_F(FeatureTest, RedefinitionReplacesTheOptions)
{
    DefineAudio();
    const Texts german = {{"de", "1"}};
    ASSERT_EQ(Define("audio", "de", &german), QZR_OK);
    EXPECT_EQ(Entry("PFS.audio.options.en"), "-");
    EXPECT_EQ(Entry("PFS.audio.options.fr"), "-");
    EXPECT_EQ(Read("audio"), "de {de=1,}");
    // "en" was enabled before the redefinition, so accepting it would mean that old options had
    // survived.
    EXPECT_EQ(SetValue("audio", "en"), QZR_INVALID_PARAMETER);
    platform->Pump();
    EXPECT_EQ(log, (Log{"renderer event pfs <none> pfs.audio.featureChanged",
                        "renderer event pfs <none> pfs.audio.featureChanged"}));
}

TEST_F(FeatureTest, OptionTextsEnableOnlyASingleCharacterOtherThanZero)
{
    // "10" and "yes" are longer than one character and count as disabled, while "x" counts as
    // enabled. The empty text is disabled too, and it alone causes the failure answer.
    const Texts options = {{"one", "1"}, {"x", "x"}, {"yes", "yes"}, {"ten", "10"}, {"zero", "0"}, {"none", ""}};
    // The current value is not one of the options, which a definition allows; only later changes
    // are checked against them.
    EXPECT_EQ(Define("f", "anything at all", &options), QZR_INVALID_PARAMETER);
    EXPECT_EQ(Entry("PFS.f.curValue"), "str:anything at all");
    const struct {
        const char* key;
        const char* entry;
    } expected[] = {{"one", "int:1"}, {"x", "int:1"}, {"yes", "int:0"}, {"ten", "int:0"}, {"zero", "int:0"}, {"none", "int:0"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(Entry(std::string("PFS.f.options.") + e.key), e.entry);
    }
    // Sinks hear of the definition even though it answered a failure.
    platform->Pump();
    EXPECT_EQ(log, (Log{"renderer event pfs <none> pfs.f.featureChanged"}));
}

// Contrasts the two ways to define a feature without naming options: a null set writes the single
// option "_<freeform>", an empty set writes none.
TEST_F(FeatureTest, AFeatureWithoutOptionsIsFreeform)
{
    ASSERT_EQ(Define("subtitles", "on", nullptr), QZR_OK);
    EXPECT_EQ(Entry("PFS.subtitles.options._<freeform>"), "int:1");
    EXPECT_EQ(Read("subtitles"), "on {_<freeform>=1,}");
    // The freeform entry is looked up like any other option, so "off" finds no key and only the
    // option's own name is accepted.
    EXPECT_EQ(SetValue("subtitles", "off"), QZR_INVALID_PARAMETER);
    EXPECT_EQ(SetValue("subtitles", "_<freeform>"), QZR_OK);

    // An empty option set accepts any value.
    const Texts none;
    ASSERT_EQ(Define("open", "a", &none), QZR_OK);
    EXPECT_EQ(SetValue("open", "b"), QZR_OK);
    EXPECT_EQ(Entry("PFS.open.curValue"), "str:b");
}

TEST_F(FeatureTest, RemovalDeletesTheFeatureAndTellsOfIt)
{
    IQZValues* features = nullptr;
    // Nothing has been defined yet, so the root key does not exist.
    EXPECT_EQ(player->GetPresentationFeatures(features), QZR_INVALID_PARAMETER);
    DefineAudio();
    ASSERT_EQ(player->RemovePresentationFeature("audio"), QZR_OK);
    EXPECT_EQ(Entry("PFS.audio"), "-");
    EXPECT_EQ(Entry("PFS.audio.options.en"), "-");
    EXPECT_EQ(player->RemovePresentationFeature("audio"), QZR_INVALID_PARAMETER);
    // A pointer that must not be followed: it proves that the call clears it before any check and
    // neither reads nor releases it.
    IQZBuffer* value = reinterpret_cast<IQZBuffer*>(1);
    EXPECT_EQ(player->GetPresentationFeatureValue("audio", value), QZR_INVALID_PARAMETER);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(Read("audio"), "failed");
    platform->Pump();
    // One notice for the definition and one for the removal; the second removal, which failed,
    // adds none.
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(log.back(), "renderer event pfs <none> pfs.audio.featureChanged");
    EXPECT_EQ(player->SetGlobalUserPreference("anything"), QZR_NOTIMPL);
    EXPECT_EQ(player->SetGlobalUserPreference(nullptr), QZR_NOTIMPL);
}

// "audio.options" is the telling name: joined to the root it would hit a real key, so removing
// such a "feature" would delete the options of "audio".
TEST_F(FeatureTest, EmptyAndDottedNamesAreRefusedEverywhere)
{
    DefineAudio();
    // The bad name comes after a good one, so a check made while writing would leave "en" behind.
    const Texts dottedOption = {{"en", "1"}, {"f.r", "1"}};
    const Texts emptyOption = {{"", "1"}};
    // The cast is needed because the elements of the braced list must all have one type; a bare
    // nullptr would not have it.
    for (const char* name : {"", "audio.options", "a.b", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? name : "null");
        EXPECT_EQ(Define(name ? name : nullptr, "en", nullptr), QZR_INVALID_PARAMETER);
        EXPECT_EQ(SetValue(name, "en"), QZR_INVALID_PARAMETER);
        IQZBuffer* value = nullptr;
        IQZValues* allowed = nullptr;
        EXPECT_EQ(player->GetPresentationFeature(name, value, allowed), QZR_INVALID_PARAMETER);
        // The value can be reused from the call before, since a refused read leaves it null.
        EXPECT_EQ(player->GetPresentationFeatureValue(name, value), QZR_INVALID_PARAMETER);
        EXPECT_EQ(player->RemovePresentationFeature(name), QZR_INVALID_PARAMETER);
    }
    EXPECT_EQ(Define("video", "en", &dottedOption), QZR_INVALID_PARAMETER);
    EXPECT_EQ(Define("video", "en", &emptyOption), QZR_INVALID_PARAMETER);
    // Nothing was written, and the existing feature is untouched.
    EXPECT_EQ(Entry("PFS.video"), "-");
    EXPECT_EQ(Entry("PFS.audio.options.en"), "int:1");
    EXPECT_EQ(Entry("PFS.audio.curValue"), "str:en");
    // The current value given at definition may hold anything.
    EXPECT_EQ(Define("video", "a.b:c", nullptr), QZR_OK);
    EXPECT_EQ(Entry("PFS.video.curValue"), "str:a.b:c");
}

// For each notice the renderer sink is heard first, as it was registered in SetUp, before the
// proxy. The feature sink's line follows directly, then comes the next notice.
TEST_F(FeatureTest, TheFeatureSinkHearsChangesAfterOneSchedulerTurn)
{
    ASSERT_EQ(player->AddPresentationFeatureSink(featureSink), QZR_OK);
    DefineAudio();
    ASSERT_EQ(SetValue("audio", "en"), QZR_OK);
    EXPECT_TRUE(log.empty());
    platform->Pump();
    EXPECT_EQ(log, (Log{"renderer event pfs <none> pfs.audio.featureChanged", "changed audio",
                        "renderer event pfs <none> pfs.audio.currentSettingChanged:en", "setting audio=en"}));
}

// A removal empties the list but does not delete it, so the place stays taken and a second sink is
// refused both before and after it.
TEST_F(FeatureTest, OneFeatureSinkUntilCloseAndARemovedOneHearsNothing)
{
    auto* other = broker_test::Make<broker_test::RecordingFeatureSink>(&log, "other ");
    // No list exists yet. Further down, removing "other" fails for a different reason: the list
    // exists, but its proxy has another sink.
    EXPECT_EQ(player->RemovePresentationFeatureSink(featureSink), QZR_FAIL);
    EXPECT_EQ(player->AddPresentationFeatureSink(nullptr), QZR_INVALID_PARAMETER);
    ASSERT_EQ(player->AddPresentationFeatureSink(featureSink), QZR_OK);
    EXPECT_EQ(player->AddPresentationFeatureSink(other), QZR_INVALID_PARAMETER);
    EXPECT_EQ(player->RemovePresentationFeatureSink(other), QZR_FAIL);
    EXPECT_EQ(player->RemovePresentationFeatureSink(nullptr), QZR_INVALID_PARAMETER);

    DefineAudio();
    // Removed between firing and delivery, the case in which a queued notice could still reach a
    // sink that has already left.
    ASSERT_EQ(player->RemovePresentationFeatureSink(featureSink), QZR_OK);
    platform->Pump();
    // The notice queued before the removal reaches only the renderer sink.
    EXPECT_EQ(log, (Log{"renderer event pfs <none> pfs.audio.featureChanged"}));
    EXPECT_EQ(player->RemovePresentationFeatureSink(featureSink), QZR_FAIL);
    EXPECT_EQ(player->AddPresentationFeatureSink(other), QZR_INVALID_PARAMETER);
    ASSERT_EQ(SetValue("audio", "en"), QZR_OK);
    platform->Pump();
    // The second line is the renderer's notice of the new value; neither feature sink adds one.
    EXPECT_EQ(log.size(), 2u);
    // A refused sink must not stay referenced by the player.
    EXPECT_EQ(other->Release(), 0u);
}

// Removing the sink closes the proxy while its EventFired is still running. The references that
// EventFired takes for itself keep sink and player usable until it returns.
TEST_F(FeatureTest, ASinkMayRemoveItselfWhileItIsTold)
{
    // Holds the player as a plain pointer, so it adds no reference that would have to be undone.
    class SelfRemovingSink final : public IQZPresentationFeatureSink {
    public:
        explicit SelfRemovingSink(QZPlayer* pPlayer) : player(pPlayer) {}
        virtual ~SelfRemovingSink() = default;
        QZRESULT QueryInterface(const GUID&, void** out) override
        {
            *out = nullptr;
            return QZR_NOINTERFACE;
        }
        QZ_REFCOUNT_IMPL
        QZRESULT FeatureSettingChanged(const char*, IQZBuffer*) override { return QZR_OK; }
        QZRESULT FeatureChanged(const char*) override
        {
            ++calls;
            return player->RemovePresentationFeatureSink(this);
        }
        QZPlayer* player;
        int calls = 0;
    };
    auto* sink = new SelfRemovingSink(player);
    sink->AddRef();
    ASSERT_EQ(player->AddPresentationFeatureSink(sink), QZR_OK);
    DefineAudio();
    // Queues a second notice before the first is delivered. The sink leaves during the first, so
    // the second must not raise the count.
    ASSERT_EQ(player->RemovePresentationFeature("audio"), QZR_OK);
    platform->Pump();
    EXPECT_EQ(sink->calls, 1);
    // The test's own reference is the last one, so the proxy gave back both the one it held and
    // the one taken for the call.
    EXPECT_EQ(sink->Release(), 0u);
}

// The same texts as for the plain parser, but through the player, which hands out buffers and
// creates them only after a successful parse.
TEST_F(FeatureTest, ParsePFEventGivesKindFeatureAndValueBuffers)
{
    struct Case {
        const char* text;
        QZRESULT result;
        uint32_t kind;
        const char* feature;
        const char* value;
    };
    const Case cases[] = {
        {"pfs.audio.currentSettingChanged:en", QZR_OK, 3, "audio", nullptr},
        {"pfs.audio.featureChanged", QZR_OK, 2, "audio", nullptr},
        {"pfs.audio.currentSettingChanged:", QZR_INVALID_PARAMETER, 3, nullptr, nullptr},
        {"pfs.audio", QZR_INVALID_PARAMETER, 0, nullptr, nullptr},
        {"rfs.audio.featureChanged", QZR_INVALID_PARAMETER, 0, nullptr, nullptr},
        {nullptr, QZR_INVALID_PARAMETER, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        // No valid kind, so even the null text must be seen to reset it to 0.
        uint32_t kind = 99;
        IQZBuffer* feature = nullptr;
        IQZBuffer* value = nullptr;
        EXPECT_EQ(player->ParsePFEvent(c.text, kind, feature, value), c.result);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(Str(feature), c.feature ? c.feature : "<none>");
        // Only a parsed setting notice has a value; in the other rows the pointer must stay null.
        if (c.kind == 3 && c.result == QZR_OK)
            EXPECT_EQ(Str(value), "en");
        else
            EXPECT_EQ(value, nullptr);
        QZReleaseAndNull(feature);
        QZReleaseAndNull(value);
    }
}

// Separates three outcomes: refused for its size, ignored with QZR_OK, and passed to the sink.
TEST_F(FeatureTest, TheProxyIgnoresOtherEventsAndRefusesShortOnes)
{
    ASSERT_EQ(player->AddPresentationFeatureSink(featureSink), QZR_OK);
    // A second proxy beside the player's own. It is called directly, so its answers can be checked
    // without a scheduler turn.
    auto* proxy = new CPresentationFeatureEventProxy(featureSink, player);
    proxy->AddRef();
    struct Case {
        IQZBuffer* name;
        QZRESULT result;
    };
    // "pfs.a.featureChange" has 19 characters and its NUL, one less than the 21 bytes required.
    // The later rows are long enough and fail on the prefix, its case or the event name, which is
    // no error.
    const Case cases[] = {
        {nullptr, QZR_INVALID_PARAMETER},
        {broker_test::Text(platform, "pfs.a.featureChange"), QZR_INVALID_PARAMETER},
        {broker_test::Text(platform, "marker://somewhere/else"), QZR_OK},
        {broker_test::Text(platform, "PFS.audio.featureChanged"), QZR_OK},
        {broker_test::Text(platform, "pfs.audio.notAKnownChange"), QZR_OK},
        {broker_test::Text(platform, "pfs.audio.featureChanged"), QZR_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(proxy->EventFired(c.name, nullptr, c.name, nullptr), c.result);
        if (c.name)
            c.name->Release();
    }
    // Only the last row reached the sink. The player's own proxy adds nothing, as no event was
    // fired through the event manager.
    EXPECT_EQ(log, (Log{"changed audio"}));
    proxy->Close();
    IQZBuffer* name = broker_test::Text(platform, "pfs.audio.featureChanged");
    // The same text that was delivered before Close now finds no sink.
    EXPECT_EQ(proxy->EventFired(name, nullptr, name, nullptr), QZR_UNEXPECTED);
    name->Release();
    void* found = nullptr;
    EXPECT_EQ(proxy->QueryInterface(IID_IQZEventSink, &found), QZR_OK);
    // Gives back the reference that the successful query added; the proxy lives on for the next
    // check.
    proxy->Release();
    EXPECT_EQ(proxy->QueryInterface(IID_IUnknown, nullptr), QZR_FAIL);
    EXPECT_EQ(proxy->Release(), 0u);
}

// A player that was never initialised has no renderer event manager, so each call that depends on
// it answers QZR_UNEXPECTED, even with valid arguments.
TEST_F(FeatureTest, WithoutRendererEventsSinksAndParsingAreRefused)
{
    auto* fresh = new QZPlayer;
    fresh->AddRef();
    uint32_t kind = 0;
    IQZBuffer* feature = nullptr;
    IQZBuffer* value = nullptr;
    EXPECT_EQ(fresh->AddPresentationFeatureSink(featureSink), QZR_UNEXPECTED);
    EXPECT_EQ(fresh->ParsePFEvent("pfs.audio.featureChanged", kind, feature, value), QZR_UNEXPECTED);
    EXPECT_EQ(fresh->NotifyAllPFSinks(PF_FEATURE_ADDED, "audio"), QZR_UNEXPECTED);
    fresh->ClosePlayer();
    EXPECT_EQ(fresh->Release(), 0u);
    // On the initialised player the arguments decide: an empty name is an invalid parameter, and a
    // kind for which no text can be built is unexpected.
    EXPECT_EQ(player->NotifyAllPFSinks(PF_FEATURE_ADDED, ""), QZR_INVALID_PARAMETER);
    EXPECT_EQ(player->NotifyAllPFSinks(7, "audio"), QZR_UNEXPECTED);
}

} // namespace
