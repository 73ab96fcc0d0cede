/*
 * Runs statistic entries and the sets built from them against a real QZClientRegistry, which they
 * reach through a fake context. The fixture is built anew for each test, so ids and property
 * counts start from an empty registry. Tests write through an entry or a set and read back through
 * the registry by name, which checks the value and the name it is published under together.
 * Several tests put the objects in an inner scope, so that their destructors run while the
 * registry is still open and what they remove can be counted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/client_registry.h"
#include "framework/runtime/registry_test_fakes.h"
#include "framework/runtime/statistic_entry.h"
#include "framework/runtime/statistics_sets.h"

namespace {

using registry_test::Event;
using registry_test::FakeContext;
using registry_test::MakeString;
using registry_test::RecordingResponse;
using registry_test::Text;

// Entries and sets local to a test body are destroyed before the fixture's destructor runs, so
// they still find an open registry when they delete their properties.
class StatisticsTest : public ::testing::Test {
protected:
    // The fixture takes its own reference to both objects here and gives it up with the matching
    // Release in the destructor.
    StatisticsTest()
    {
        m_pContext->AddRef();
        m_pRegistry->AddRef();
        m_pRegistry->Init(m_pContext);
        m_pContext->SetRegistry(m_pRegistry);
    }
    ~StatisticsTest() override
    {
        // The context holds the registry and the registry the context: Close breaks the cycle.
        m_pContext->SetRegistry(nullptr);
        m_pRegistry->Close();
        m_pRegistry->Release();
        m_pContext->Release();
    }

    std::string Str(const char* name)
    {
        IQZBuffer* buffer = nullptr;
        if (m_pRegistry->GetStrByName(name, buffer) != QZR_OK)
            return "<none>";
        std::string text = Text(buffer);
        buffer->Release();
        return text;
    }
    // Starts from -1 so that a failed read cannot pass for a counter that was reset to 0.
    // EXPECT_EQ is used because the ASSERT macros need a function returning void.
    int32_t Int(const char* name)
    {
        int32_t value = -1;
        EXPECT_EQ(m_pRegistry->GetIntByName(name, value), QZR_OK) << name;
        return value;
    }

    // These initialisers run before the constructor body, which can therefore call AddRef on both
    // at once. Lifetime is governed by the reference counts, so neither pointer is ever deleted
    // directly.
    FakeContext* m_pContext = new FakeContext;
    QZClientRegistry* m_pRegistry = new QZClientRegistry;
};

TEST_F(StatisticsTest, EntryCreatesOwnsAndDeletesItsProperty)
{
    {
        CStatisticEntry entry(m_pContext, "Stats.Count", STAT_TYPE_INTEGER);
        ASSERT_NE(entry.GetId(), 0u);
        EXPECT_EQ(m_pRegistry->GetTypeByName("Stats.Count"), PROP_TYPE_INTEGER);
        EXPECT_EQ(entry.SetInt(42), QZR_OK);
        EXPECT_EQ(entry.GetInt(), 42);
        // The entry is of integer type, so the string calls return before they reach the registry
        // and the 42 is not disturbed.
        EXPECT_EQ(entry.SetStr("no"), QZR_FAIL);
        EXPECT_EQ(entry.GetStr(), nullptr);
    }
    // Id 0 means that no such property exists: the entry had created it, so its destructor deleted
    // it.
    EXPECT_EQ(m_pRegistry->GetId("Stats.Count"), 0u);
}

TEST_F(StatisticsTest, EntryBindsToAnExistingNameAndLeavesIt)
{
    const uint32_t id = m_pRegistry->AddInt("Existing", 7);
    {
        // The lower-case spelling finds "Existing", so the entry takes over that id without owning
        // it. The value stays 7 because the initial 0 is given only to a property the entry
        // creates.
        CStatisticEntry entry(m_pContext, "existing", STAT_TYPE_INTEGER);
        EXPECT_EQ(entry.GetId(), id);
        EXPECT_EQ(entry.GetInt(), 7);
    }
    EXPECT_EQ(m_pRegistry->GetId("Existing"), id);
}

TEST_F(StatisticsTest, UnboundEntries)
{
    // This context is never given a registry, so an entry made from it has nothing to bind to.
    FakeContext* bare = new FakeContext;
    bare->AddRef();
    // One way for an entry to end up unbound; the label in what names the case in a failure
    // message.
    struct Case {
        const char* what;
        IUnknown* context;
        uint32_t type;
    };
    const Case cases[] = {
        {"no registry", bare, STAT_TYPE_INTEGER},
        {"type none", m_pContext, STAT_TYPE_NONE},
        {"unknown type", m_pContext, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStatisticEntry entry(c.context, "Unbound", c.type);
        EXPECT_EQ(entry.GetId(), 0u);
        EXPECT_EQ(entry.SetInt(1), QZR_FAIL);
        EXPECT_EQ(entry.SetStr("x"), QZR_FAIL);
        EXPECT_EQ(entry.GetInt(), 0);
        EXPECT_EQ(entry.GetStr(), nullptr);
    }
    // The constructor returned before its lookup in all three cases, so the name "Unbound" was
    // never added.
    EXPECT_EQ(m_pRegistry->GetNumPropsAtRoot(), 0u);
    bare->Release();
}

TEST_F(StatisticsTest, StringEntryValues)
{
    CStatisticEntry entry(m_pContext, "Title", STAT_TYPE_STRING);
    // A string property is created with a null value, which GetStr reports as null and not as an
    // empty string.
    EXPECT_EQ(entry.GetStr(), nullptr);
    ASSERT_EQ(entry.SetStr("Hello"), QZR_OK);
    // GetStr hands over an array made with new[], so the owner has to be the array form of
    // unique_ptr.
    std::unique_ptr<char[]> text(entry.GetStr());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text.get(), "Hello");
    EXPECT_EQ(entry.SetInt(1), QZR_FAIL);

    // Null clears the value but keeps the property, which is why the same entry can be written
    // again below.
    EXPECT_EQ(entry.SetStr(nullptr), QZR_OK);
    EXPECT_EQ(entry.GetStr(), nullptr);
    EXPECT_EQ(Str("Title"), "<none>");

    // The registry keeps all 300 characters. Only the copy made by GetStr is cut, to 255
    // characters and the NUL.
    const std::string longText(300, 'x');
    ASSERT_EQ(entry.SetStr(longText.c_str()), QZR_OK);
    text.reset(entry.GetStr());
    EXPECT_EQ(std::string(text.get()), longText.substr(0, 255));
    EXPECT_EQ(Str("Title"), longText);
}

TEST_F(StatisticsTest, EntryAssignmentCopiesValues)
{
    CStatisticEntry intFrom(m_pContext, "A.Int", STAT_TYPE_INTEGER);
    CStatisticEntry intTo(m_pContext, "B.Int", STAT_TYPE_INTEGER);
    CStatisticEntry strFrom(m_pContext, "A.Str", STAT_TYPE_STRING);
    CStatisticEntry strTo(m_pContext, "B.Str", STAT_TYPE_STRING);
    intFrom.SetInt(5);
    strFrom.SetStr("copied");
    intTo = intFrom;
    strTo = strFrom;
    // Assigning through a reference to the same entry takes the self-assignment path, after which
    // the value must still be 5.
    const CStatisticEntry& sameInt = intTo;
    intTo = sameInt;
    EXPECT_EQ(Int("B.Int"), 5);
    EXPECT_EQ(Str("B.Str"), "copied");
}

TEST_F(StatisticsTest, SetIntIfNecessaryWritesOnlyChanges)
{
    CStatisticEntry entry(m_pContext, "Watched", STAT_TYPE_INTEGER);
    auto* response = new RecordingResponse;
    response->AddRef();
    IQZPropWatch* watch = nullptr;
    ASSERT_EQ(m_pRegistry->CreatePropWatch(watch), QZR_OK);
    watch->Init(response);
    // The watch is placed on the entry's own id, so a write that reaches the registry shows up as
    // a recorded event.
    watch->SetWatchById(entry.GetId());

    // Both calls must stay silent: one has no entry, and the other asks for the 0 that the new
    // property already holds.
    EXPECT_EQ(SetIntIfNecessary(nullptr, 1), 0);
    EXPECT_EQ(SetIntIfNecessary(&entry, 0), 0);
    EXPECT_EQ(response->EventCount(), 0u);
    EXPECT_EQ(SetIntIfNecessary(&entry, 3), 1);
    EXPECT_EQ(entry.GetInt(), 3);
    EXPECT_EQ(response->Events(), (std::vector<Event>{{LOG_EVENT_MODIFIED, entry.GetId(), 0}}));

    // The entry outlives this line and deletes its property at the end of the test, so the watch
    // is removed before its response is released.
    watch->ClearWatchById(entry.GetId());
    watch->Release();
    response->Release();
}

// Must match kStatsEntries in content and order, without the "%s." prefix. A counter added there
// also changes the totals of 22 and 33 expected below.
const char* const kStatsNames[] = {
    "Normal", "Recovered", "Received", "OutOfOrder", "FirstTimestamp", "LastTimestamp", "FilledBufferSize",
    "Lost", "Late", "Duplicate", "Total", "Lost30", "Total30", "ResendRequested", "ResendReceived",
    "ClipBandwidth", "AverageBandwidth", "CurrentBandwidth", "HighLatency", "LowLatency", "AverageLatency",
};

TEST_F(StatisticsTest, PlayerSetPublishesBelowItsCompositeInTableOrder)
{
    const uint32_t engine = m_pRegistry->AddComp("PlaybackEngine0x1");
    const uint32_t player = m_pRegistry->AddComp("PlaybackEngine0x1.Player1");
    ASSERT_NE(engine, 0u);
    {
        PLAYER_STATS stats(m_pContext, player);
        EXPECT_TRUE(stats.m_bInitialized);
        EXPECT_EQ(stats.m_status, QZR_OK);
        // 21 common values and the player's one extra make 22.
        EXPECT_EQ(m_pRegistry->GetNumPropsById(player), 22u);
        // Ids follow the table order: the 21 common values, then the buffering mode.
        uint32_t expected = player + 1;
        for (const char* name : kStatsNames) {
            std::string full = std::string("PlaybackEngine0x1.Player1.") + name;
            EXPECT_EQ(m_pRegistry->GetId(full.c_str()), expected++) << name;
            EXPECT_EQ(m_pRegistry->GetTypeByName(full.c_str()), PROP_TYPE_INTEGER);
        }
        // The loop has used player + 1 to player + 21, so expected now stands at player + 22, the
        // id of the entry made last.
        EXPECT_EQ(stats.m_pBufferingMode->GetId(), expected);
        EXPECT_EQ(stats.m_pLost->GetId(), m_pRegistry->GetId("PlaybackEngine0x1.Player1.Lost"));
    }
    // The set deletes the values it created but not the composite it was given. The count at the
    // root includes nested properties, here the engine and the player.
    EXPECT_EQ(m_pRegistry->GetNumPropsById(player), 0u);
    EXPECT_EQ(m_pRegistry->GetNumPropsAtRoot(), 2u);
}

TEST_F(StatisticsTest, SetWithoutItsCompositeStaysUninitialised)
{
    // No property has id 99 in this empty registry, so no composite name is found and neither
    // constructor makes an entry.
    SOURCE_STATS stats(m_pContext, 99);
    EXPECT_FALSE(stats.m_bInitialized);
    EXPECT_EQ(stats.m_pLost, nullptr);
    EXPECT_EQ(stats.m_pTitle, nullptr);
    // Reset returns at once for an uninitialised set, leaving its null members alone.
    stats.Reset();
    EXPECT_EQ(m_pRegistry->GetNumPropsAtRoot(), 0u);
}

TEST_F(StatisticsTest, ResetOfASourceSetZeroesCountersAndEmptiesStrings)
{
    m_pRegistry->AddComp("P");
    const uint32_t source = m_pRegistry->AddComp("P.Source0");
    SOURCE_STATS stats(m_pContext, source);
    ASSERT_TRUE(stats.m_bInitialized);
    // 21 common values and 12 source values make 33.
    EXPECT_EQ(m_pRegistry->GetNumPropsById(source), 33u);
    EXPECT_EQ(m_pRegistry->GetTypeByName("P.Source0.TransportMode"), PROP_TYPE_STRING);
    EXPECT_EQ(m_pRegistry->GetTypeByName("P.Source0.ProtocolVersion"), PROP_TYPE_INTEGER);
    // The values written here come from both the common table and the source table, so Reset has
    // to walk the two of them.
    stats.m_pLost->SetInt(4);
    stats.m_pAverageLatency->SetInt(9);
    stats.m_pProtocolVersion->SetInt(2);
    stats.m_pBufferingMode->SetInt(1);
    stats.m_pTitle->SetStr("Movie");
    stats.m_pKeywords->SetStr("k");

    stats.Reset();
    EXPECT_EQ(Int("P.Source0.Lost"), 0);
    EXPECT_EQ(Int("P.Source0.AverageLatency"), 0);
    EXPECT_EQ(Int("P.Source0.ProtocolVersion"), 0);
    EXPECT_EQ(Int("P.Source0.BufferingMode"), 0);
    EXPECT_EQ(Str("P.Source0.Title"), "<none>");
    EXPECT_EQ(Str("P.Source0.Keywords"), "<none>");
    // Reset changes values only; the properties and their ids remain.
    EXPECT_EQ(m_pRegistry->GetNumPropsById(source), 33u);
}

TEST_F(StatisticsTest, StreamSetAssignmentCopiesValuesButNotTheRendererComposite)
{
    m_pRegistry->AddComp("S");
    const uint32_t a = m_pRegistry->AddComp("S.Stream0");
    const uint32_t b = m_pRegistry->AddComp("S.Stream1");
    {
        STREAM_STATS from(m_pContext, a);
        STREAM_STATS to(m_pContext, b);
        ASSERT_TRUE(from.m_bInitialized && to.m_bInitialized);
        EXPECT_EQ(m_pRegistry->GetTypeByName("S.Stream0.Renderer"), PROP_TYPE_COMPOSITE);
        // This value is added directly to the registry, not by the set, so it can show that
        // assignment does not carry over what lies below the renderer.
        m_pRegistry->AddInt("S.Stream0.Renderer.Frames", 10);
        from.m_pMimeType->SetStr("audio/x-test");
        from.m_pReceived->SetInt(12);
        to = from;
        EXPECT_EQ(Str("S.Stream1.MimeType"), "audio/x-test");
        EXPECT_EQ(Int("S.Stream1.Received"), 12);
        EXPECT_EQ(m_pRegistry->GetNumPropsByName("S.Stream1.Renderer"), 0u);
        to.Reset();
        EXPECT_EQ(Str("S.Stream1.MimeType"), "<none>");
        EXPECT_EQ(m_pRegistry->GetTypeByName("S.Stream1.Renderer"), PROP_TYPE_COMPOSITE);
    }
    // The set's renderer composite goes with it, and with it the renderer's values.
    EXPECT_EQ(m_pRegistry->GetId("S.Stream0.Renderer.Frames"), 0u);
    // What remains is "S" and its two stream composites, which the test added itself.
    EXPECT_EQ(m_pRegistry->GetNumPropsAtRoot(), 3u);
}

TEST_F(StatisticsTest, LongCompositeNamesAreCut)
{
    // ".Normal" has 7 characters, so the full name would be 257 long. After the 250 n's there is
    // room for 5 more, and the entry is registered as "<250 n>.Norm".
    std::string name(250, 'n');
    const uint32_t comp = m_pRegistry->AddComp(name.c_str());
    PLAYER_STATS stats(m_pContext, comp);
    ASSERT_TRUE(stats.m_bInitialized);
    // "<250 n>.Normal" and its NUL exceed 256 bytes: the name keeps its first 255 characters.
    std::string cut = (name + ".Normal").substr(0, 255);
    EXPECT_EQ(stats.m_pNormal->GetId(), m_pRegistry->GetId(cut.c_str()));
}

}  // namespace
