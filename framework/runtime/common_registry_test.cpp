#include "framework/runtime/common_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "framework/runtime/registry_test_fakes.h"

namespace {

using registry_test::Event;
using registry_test::FakeContext;
using registry_test::MakeString;
using registry_test::RecordingResponse;
using registry_test::Text;

class CommonRegistryTest : public ::testing::Test {
protected:
    CommonRegistryTest()
    {
        m_pContext->AddRef();
        m_registry.Init(m_pContext);
        m_pResponse->AddRef();
    }
    ~CommonRegistryTest() override
    {
        m_pResponse->Release();
        m_pContext->Release();
    }

    std::string Name(uint32_t id)
    {
        IQZBuffer* name = nullptr;
        if (m_registry.GetPropName(id, name) != QZR_OK)
            return "<none>";
        std::string text = Text(name);
        EXPECT_EQ(name->GetSize(), text.size() + 1);
        name->Release();
        return text;
    }

    // Names of a property list, in the order listed.
    static std::vector<std::string> Names(IQZValues* values)
    {
        std::vector<std::string> names;
        const char* name = nullptr;
        uint32_t id = 0;
        for (QZRESULT r = values->GetFirstPropertyULONG32(name, id); r == QZR_OK;
             r = values->GetNextPropertyULONG32(name, id))
            names.push_back(name);
        return names;
    }

    uint32_t Watch(uint32_t id) { return m_registry.SetWatch(id, new PropWatch(m_pResponse)); }

    FakeContext* m_pContext = new FakeContext;
    CommonRegistry m_registry;
    RecordingResponse* m_pResponse = new RecordingResponse;
};

// Dictionary order of names added in the order given to one fresh dictionary of 16
// buckets (at most 10 names, so no regrowth): bucket order, newest first within a bucket.
std::vector<std::string> DictionaryOrder(std::vector<std::string> names)
{
    std::vector<std::pair<uint32_t, size_t>> keys;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string lower = names[i];
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        keys.push_back({hash_torek(lower.c_str()) % 16, names.size() - i});
    }
    std::vector<size_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<std::string> sorted;
    for (size_t i : order)
        sorted.push_back(names[i]);
    return sorted;
}

TEST(RegistryHashTest, TorekHashOfSignedBytes)
{
    EXPECT_EQ(hash_torek(""), 12798u);
    EXPECT_EQ(hash_torek("a"), 12798u * 33 + 'a');
    EXPECT_EQ(hash_torek("\xff"), 12798u * 33 - 1);
}

TEST_F(CommonRegistryTest, AddsCreateIntermediatesOnlyForValues)
{
    struct Case {
        const char* what;
        std::function<uint32_t(CommonRegistry&)> add;
        bool builds;
    };
    int32_t referenced = 7;
    IQZBuffer* text = MakeString(m_pContext, "x");
    const Case cases[] = {
        {"AddInt", [](CommonRegistry& r) { return r.AddInt("a.b.c", 1); }, true},
        {"AddStr", [&](CommonRegistry& r) { return r.AddStr("a.b.c", text); }, true},
        {"AddBuf", [&](CommonRegistry& r) { return r.AddBuf("a.b.c", text); }, true},
        {"AddComp", [](CommonRegistry& r) { return r.AddComp("a.b.c"); }, false},
        {"AddIntRef", [&](CommonRegistry& r) { return r.AddIntRef("a.b.c", &referenced); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommonRegistry registry;
        registry.Init(m_pContext);
        uint32_t id = c.add(registry);
        if (!c.builds) {
            EXPECT_EQ(id, 0u);
            EXPECT_EQ(registry.Count(), 0u);
            continue;
        }
        // a and a.b are made first, so the value gets id 3.
        EXPECT_EQ(id, 3u);
        EXPECT_EQ(registry.GetType("a"), PROP_TYPE_COMPOSITE);
        EXPECT_EQ(registry.GetType("a.b"), PROP_TYPE_COMPOSITE);
        EXPECT_EQ(registry.FindParentKey(id), registry.GetId("a.b"));
        EXPECT_EQ(registry.FindParentKey("a.b"), registry.GetId("a"));
        EXPECT_EQ(registry.Count(), 3u);
    }
    text->Release();
}

TEST_F(CommonRegistryTest, IntermediatesAreMadeOnlyBelowTheFirstMissingPrefix)
{
    ASSERT_EQ(m_registry.AddComp("A"), 1u);
    m_registry.SetWatch(new PropWatch(m_pResponse));
    Watch(1);
    EXPECT_EQ(m_registry.AddInt("A.Mid.Low.Value", 4), 4u);
    EXPECT_EQ(Name(2), "A.Mid");
    EXPECT_EQ(Name(3), "A.Mid.Low");
    // The parent watch of A is told of A.Mid only; the root watch of nothing.
    EXPECT_EQ(m_pResponse->Events(), (std::vector<Event>{{LOG_EVENT_ADDED, 2, 1}}));
}

TEST_F(CommonRegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase)
{
    uint32_t id = m_registry.AddInt("Stats.X", 5);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Name(id), "Stats.X");
    int32_t value = 0;
    EXPECT_EQ(m_registry.GetInt("stats.x", value), QZR_OK);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(m_registry.AddInt("STATS.X", 9), 0u);
    EXPECT_EQ(m_registry.AddComp("stats"), 0u);
    EXPECT_EQ(m_registry.GetInt("Stats.X", value), QZR_OK);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(m_registry.Count(), 2u);
    EXPECT_EQ(Name(m_registry.GetId("STATS")), "Stats");
}

TEST_F(CommonRegistryTest, SeparatorsSplitComponents)
{
    // A leading "." is part of the first component; ".a" holds ".a.b".
    ASSERT_EQ(m_registry.AddComp(".a"), 1u);
    ASSERT_EQ(m_registry.AddInt(".a.b", 1), 2u);
    EXPECT_EQ(m_registry.FindParentKey(".a.b"), 1u);
    EXPECT_EQ(m_registry.Count(".a"), 1u);
    // "x..y" is walked as "x", "x." and "x..y".
    ASSERT_NE(m_registry.AddInt("x..y", 1), 0u);
    EXPECT_EQ(m_registry.GetType("x."), PROP_TYPE_COMPOSITE);
    EXPECT_EQ(m_registry.FindParentKey("x..y"), m_registry.GetId("x."));
    EXPECT_EQ(m_registry.GetId(nullptr), 0u);
    EXPECT_EQ(m_registry.AddInt(nullptr, 1), 0u);
}

TEST_F(CommonRegistryTest, NamesOfUpTo254Components)
{
    std::string name = "c0";
    for (int i = 1; i < 254; ++i)
        name += ".c" + std::to_string(i);
    uint32_t id = m_registry.AddInt(name.c_str(), 1);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(m_registry.Count(), 254u);
    EXPECT_EQ(m_registry.GetId(name.c_str()), id);
    std::string longer = name + ".c254";
    EXPECT_EQ(m_registry.AddInt(longer.c_str(), 1), 0u);
    EXPECT_EQ(m_registry.GetType(longer.c_str()), PROP_TYPE_UNKNOWN);
    EXPECT_EQ(m_registry.Count(), 254u);
}

TEST_F(CommonRegistryTest, PropertyBelowAnIntegerSitsInTheNearestComposite)
{
    ASSERT_EQ(m_registry.AddInt("a", 1), 1u);
    ASSERT_EQ(m_registry.AddInt("a.b", 2), 2u);
    int32_t value = 0;
    EXPECT_EQ(m_registry.GetInt("a.b", value), QZR_OK);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(m_registry.FindParentKey("a.b"), 0u);
    EXPECT_EQ(m_registry.Count(), 2u);
    IQZValues* top = nullptr;
    ASSERT_EQ(m_registry.GetPropList(top), QZR_OK);
    EXPECT_EQ(Names(top).size(), 2u);
    top->Release();
}

TEST_F(CommonRegistryTest, TypeRulesOfGettersAndSetters)
{
    int32_t referenced = 11;
    IQZBuffer* text = MakeString(m_pContext, "text");
    IQZBuffer* bytes = MakeString(m_pContext, "bytes");
    const uint32_t integer = m_registry.AddInt("int", 3);
    const uint32_t reference = m_registry.AddIntRef("ref", &referenced);
    const uint32_t string = m_registry.AddStr("str", text);
    const uint32_t buffer = m_registry.AddBuf("buf", bytes);
    const uint32_t composite = m_registry.AddComp("comp");
    for (uint32_t id : {integer, reference, string, buffer, composite})
        Watch(id);

    struct Case {
        const char* name;
        uint32_t id;
        QZRESULT getInt, setInt, getStr, setStr, getBuf, setBufByName, setBufById;
    };
    const QZRESULT ok = QZR_OK, fail = QZR_FAIL, mismatch = QZR_PROP_TYPE_MISMATCH;
    const Case cases[] = {
        {"int", integer, ok, ok, mismatch, mismatch, fail, fail, mismatch},
        {"ref", reference, ok, fail, mismatch, mismatch, fail, fail, mismatch},
        {"str", string, mismatch, mismatch, ok, ok, ok, ok, mismatch},
        {"buf", buffer, mismatch, mismatch, mismatch, mismatch, ok, ok, ok},
        {"comp", composite, mismatch, mismatch, mismatch, mismatch, fail, fail, mismatch},
        {"absent", 999, fail, fail, fail, fail, fail, fail, fail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t value = 0;
        IQZBuffer* out = nullptr;
        EXPECT_EQ(m_registry.GetInt(c.name, value), c.getInt);
        EXPECT_EQ(m_registry.GetInt(c.id, value), c.getInt);
        EXPECT_EQ(m_registry.GetStr(c.name, out), c.getStr);
        QZReleaseAndNull(out);
        EXPECT_EQ(m_registry.GetBuf(c.id, out), c.getBuf);
        QZReleaseAndNull(out);

        // A refused set tells nobody.
        m_pResponse->Clear();
        EXPECT_EQ(m_registry.SetInt(c.id, 4), c.setInt);
        EXPECT_EQ(m_registry.SetStr(c.name, text), c.setStr);
        EXPECT_EQ(m_registry.SetBuf(c.name, text), c.setBufByName);
        EXPECT_EQ(m_registry.SetBuf(c.id, text), c.setBufById);
        size_t told = (c.setInt == ok) + (c.setStr == ok) + (c.setBufByName == ok) + (c.setBufById == ok);
        EXPECT_EQ(m_pResponse->EventCount(), told);
        for (const Event& e : m_pResponse->Events())
            EXPECT_EQ(e, (Event{LOG_EVENT_MODIFIED, c.id, 0}));
    }

    int32_t value = 0;
    referenced = 12;
    EXPECT_EQ(m_registry.GetInt(reference, value), QZR_OK);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(m_registry.GetInt(integer, value), QZR_OK);
    EXPECT_EQ(value, 4);

    // Buffers are held by reference: the same object comes back; null empties the value.
    IQZBuffer* out = nullptr;
    ASSERT_EQ(m_registry.GetStr(string, out), QZR_OK);
    EXPECT_EQ(out, text);
    out->Release();
    EXPECT_EQ(m_registry.SetStr(string, nullptr), QZR_OK);
    out = nullptr;
    EXPECT_EQ(m_registry.GetStr(string, out), QZR_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_registry.GetBuf(string, out), QZR_FAIL);

    text->Release();
    bytes->Release();
}

TEST_F(CommonRegistryTest, IdsAreNotReusedBeforeTheWrap)
{
    for (uint32_t i = 1; i <= 5; ++i)
        ASSERT_EQ(m_registry.AddInt(("p" + std::to_string(i)).c_str(), 0), i);
    EXPECT_EQ(m_registry.Del(3u), 3u);
    EXPECT_EQ(m_registry.GetType(3u), PROP_TYPE_UNKNOWN);
    EXPECT_EQ(m_registry.AddInt("p6", 0), 6u);
    EXPECT_EQ(m_registry.Count(), 5u);
}

TEST_F(CommonRegistryTest, IdTableGrowsTo1501SlotsAtThe702ndLiveProperty)
{
    uint32_t next = 1;
    auto add = [&] {
        uint32_t n = next++;
        return m_registry.AddInt(("n" + std::to_string(n)).c_str(), static_cast<int32_t>(n));
    };
    for (uint32_t i = 1; i <= 702; ++i)
        ASSERT_EQ(add(), i);
    for (uint32_t id = 1; id <= 600; ++id)
        ASSERT_EQ(m_registry.Del(id), id);
    // With 1501 slots ids run on to 1501 and only then wrap to the freed slot 1.
    for (uint32_t id = 703; id <= 1501; ++id)
        ASSERT_EQ(add(), id);
    EXPECT_EQ(add(), 1u);
    int32_t value = 0;
    EXPECT_EQ(m_registry.GetInt(702u, value), QZR_OK);
    EXPECT_EQ(value, 702);
    EXPECT_EQ(m_registry.GetId("n702"), 702u);
}

TEST_F(CommonRegistryTest, WatchedDeletionIsPendingUntilTheLastWatchIsCleared)
{
    uint32_t id = m_registry.AddInt("Watched", 8);
    m_registry.SetWatch(new PropWatch(m_pResponse));
    EXPECT_EQ(Watch(id), id);
    EXPECT_EQ(Watch(id), id);

    EXPECT_EQ(m_registry.Del("watched"), id);
    // Own watchers (twice) first, then the root watcher.
    EXPECT_EQ(m_pResponse->Events(),
              (std::vector<Event>{{LOG_EVENT_DELETED, id, 0}, {LOG_EVENT_DELETED, id, 0}, {LOG_EVENT_DELETED, id, 0}}));
    int32_t value = 0;
    EXPECT_EQ(m_registry.GetInt(id, value), QZR_OK);
    EXPECT_EQ(value, 8);
    EXPECT_EQ(m_registry.SetInt("Watched", 9), QZR_OK);
    EXPECT_EQ(m_registry.Count(), 1u);

    // Deleting the pending property again tells its watchers again.
    m_pResponse->Clear();
    EXPECT_EQ(m_registry.Del(id), id);
    EXPECT_EQ(m_pResponse->EventCount(), 3u);

    m_pResponse->Clear();
    EXPECT_EQ(m_registry.ClearWatch(id, m_pResponse), QZR_OK);
    EXPECT_EQ(m_registry.GetId("Watched"), id);
    EXPECT_EQ(m_registry.ClearWatch(id, nullptr), QZR_OK);
    EXPECT_EQ(m_registry.GetId("Watched"), 0u);
    EXPECT_EQ(m_registry.Count(), 0u);
    EXPECT_TRUE(m_pResponse->Events().empty());
    EXPECT_EQ(m_registry.ClearWatch(id, nullptr), QZR_FAIL);
}

TEST_F(CommonRegistryTest, ClearWatchRemovesTheOldestMatchingRegistration)
{
    auto* other = new RecordingResponse;
    other->AddRef();
    uint32_t id = m_registry.AddInt("v", 0);
    Watch(id);
    m_registry.SetWatch(id, new PropWatch(other));
    Watch(id);
    EXPECT_EQ(m_registry.ClearWatch(id, other), QZR_OK);
    EXPECT_EQ(m_registry.ClearWatch(id, other), QZR_OK);
    m_registry.SetInt(id, 1);
    EXPECT_EQ(m_pResponse->EventCount(), 2u);
    EXPECT_EQ(other->EventCount(), 0u);
    // Root: every registration of the response at once.
    m_registry.SetWatch(new PropWatch(m_pResponse));
    m_registry.SetWatch(new PropWatch(other));
    m_registry.SetWatch(new PropWatch(m_pResponse));
    EXPECT_EQ(m_registry.ClearWatch(m_pResponse), QZR_OK);
    m_pResponse->Clear();
    m_registry.AddInt("w", 0);
    EXPECT_EQ(m_pResponse->EventCount(), 0u);
    EXPECT_EQ(other->EventCount(), 1u);
    other->Release();
}

TEST_F(CommonRegistryTest, WatcherMayClearItsOwnRegistrationWhileTold)
{
    uint32_t id = m_registry.AddInt("v", 0);
    Watch(id);
    Watch(id);
    m_pResponse->onEvent = [&](const Event&) { m_registry.ClearWatch(id, m_pResponse); };
    m_registry.SetInt(id, 1);
    EXPECT_EQ(m_pResponse->EventCount(), 2u);
    m_pResponse->onEvent = nullptr;
    m_registry.SetInt(id, 2);
    EXPECT_EQ(m_pResponse->EventCount(), 2u);
}

// Watchers that clear their watch when told of the deletion, as the client sink does: the
// pending property goes once every watcher and the root watcher were told.
TEST_F(CommonRegistryTest, PendingDeletionEndsAfterWatchersClearedWhileTold)
{
    auto* root = new RecordingResponse;
    root->AddRef();
    uint32_t id = m_registry.AddInt("v", 0);
    Watch(id);
    Watch(id);
    EXPECT_EQ(m_registry.Del(id), id);
    ASSERT_EQ(m_registry.GetId("v"), id);

    m_registry.SetWatch(new PropWatch(root));
    m_pResponse->Clear();
    m_pResponse->onEvent = [&](const Event& e) {
        if (e.event == LOG_EVENT_DELETED)
            m_registry.ClearWatch(e.id, m_pResponse);
    };
    EXPECT_EQ(m_registry.Del(id), id);
    EXPECT_EQ(m_pResponse->Events(), (std::vector<Event>{{LOG_EVENT_DELETED, id, 0}, {LOG_EVENT_DELETED, id, 0}}));
    EXPECT_EQ(root->Events(), (std::vector<Event>{{LOG_EVENT_DELETED, id, 0}}));
    EXPECT_EQ(m_registry.GetId("v"), 0u);
    EXPECT_EQ(m_registry.Count(), 0u);
    m_pResponse->onEvent = nullptr;
    m_registry.ClearWatch(root);
    root->Release();
}

TEST_F(CommonRegistryTest, DeletingACompositeTellsItsWatchersThenTheDescendantsDeepestFirst)
{
    const uint32_t top = m_registry.AddComp("Top");
    const uint32_t mid = m_registry.AddComp("Top.Mid");
    const uint32_t leaf = m_registry.AddInt("Top.Mid.Leaf", 1);
    const uint32_t side = m_registry.AddInt("Top.Side", 2);
    m_registry.SetWatch(new PropWatch(m_pResponse));
    for (uint32_t id : {top, mid, leaf, side})
        Watch(id);
    const uint32_t before = m_registry.Count();
    m_pResponse->Clear();

    // Top's watches make its own deletion pending; the descendants go when it does.
    EXPECT_EQ(m_registry.Del(top), top);
    EXPECT_EQ(m_pResponse->Events(), (std::vector<Event>{{LOG_EVENT_DELETED, top, 0}, {LOG_EVENT_DELETED, top, 0}}));
    m_pResponse->Clear();
    EXPECT_EQ(m_registry.ClearWatch(top, m_pResponse), QZR_OK);

    std::vector<std::string> order = DictionaryOrder({"Top.Mid", "Top.Side"});
    // Deepest first in dictionary order: the leaf by itself and by Mid as parent, Mid by
    // itself (Top, its parent, has no watch left), Side by itself.
    std::vector<Event> expected;
    for (const std::string& child : order) {
        if (child == "Top.Mid") {
            expected.push_back({LOG_EVENT_DELETED, leaf, mid});
            expected.push_back({LOG_EVENT_DELETED, leaf, mid});
            expected.push_back({LOG_EVENT_DELETED, mid, top});
        } else {
            expected.push_back({LOG_EVENT_DELETED, side, top});
        }
    }
    EXPECT_EQ(m_pResponse->Events(), expected);
    EXPECT_EQ(m_registry.Count(), before - 4);
    for (uint32_t id : {top, mid, leaf, side})
        EXPECT_EQ(m_registry.GetType(id), PROP_TYPE_UNKNOWN);
}

TEST_F(CommonRegistryTest, CountsAndListsOfComposites)
{
    const uint32_t top = m_registry.AddComp("Top");
    const std::vector<std::string> children = {"Top.b", "Top.Alpha", "Top.c", "Top.Delta", "Top.e"};
    for (const std::string& child : children)
        m_registry.AddInt(child.c_str(), 0);
    m_registry.AddInt("Other", 0);

    EXPECT_EQ(m_registry.Count(), 7u);
    EXPECT_EQ(m_registry.Count(top), 5u);
    EXPECT_EQ(m_registry.Count("top"), 5u);
    EXPECT_EQ(m_registry.Count("Other"), 0u);
    EXPECT_EQ(m_registry.Count(500u), 0u);

    IQZValues* list = nullptr;
    ASSERT_EQ(m_registry.GetPropList(top, list), QZR_OK);
    EXPECT_EQ(Names(list), DictionaryOrder(children));
    list->Release();

    ASSERT_EQ(m_registry.GetPropList(0u, list), QZR_OK);
    EXPECT_EQ(Names(list), DictionaryOrder({"Top", "Other"}));
    uint32_t id = 0;
    EXPECT_EQ(list->GetPropertyULONG32("Top", id), QZR_OK);
    EXPECT_EQ(id, top);
    list->Release();

    EXPECT_EQ(m_registry.GetPropList("Other", list), QZR_FAIL);
    EXPECT_EQ(m_registry.GetPropList(77u, list), QZR_FAIL);
}

TEST_F(CommonRegistryTest, DictionaryKeepsEveryEntryAcrossRegrowth)
{
    const uint32_t top = m_registry.AddComp("Top");
    for (int i = 0; i < 40; ++i)
        m_registry.AddInt(("Top.v" + std::to_string(i)).c_str(), i);
    IQZValues* list = nullptr;
    ASSERT_EQ(m_registry.GetPropList(top, list), QZR_OK);
    EXPECT_EQ(Names(list).size(), 40u);
    list->Release();
    for (int i = 0; i < 40; ++i) {
        int32_t value = -1;
        EXPECT_EQ(m_registry.GetInt(("top.V" + std::to_string(i)).c_str(), value), QZR_OK);
        EXPECT_EQ(value, i);
    }
}

TEST_F(CommonRegistryTest, AdditionsAreToldToTheParentsWatchersOnly)
{
    const uint32_t top = m_registry.AddComp("Top");
    m_registry.SetWatch(new PropWatch(m_pResponse));
    Watch(top);
    const uint32_t child = m_registry.AddInt("Top.Child", 0);
    const uint32_t root = m_registry.AddInt("Root", 0);
    m_registry.SetInt(child, 5);
    EXPECT_EQ(m_pResponse->Events(), (std::vector<Event>{{LOG_EVENT_ADDED, child, top}, {LOG_EVENT_ADDED, root, 0}}));
}

TEST_F(CommonRegistryTest, DestroyingTheEngineTellsNobodyAndLetsGoOfEverything)
{
    IQZBuffer* text = MakeString(m_pContext, "held");
    {
        CommonRegistry registry;
        registry.Init(m_pContext);
        uint32_t comp = registry.AddComp("C");
        uint32_t str = registry.AddStr("C.S", text);
        registry.SetWatch(new PropWatch(m_pResponse));
        registry.SetWatch(comp, new PropWatch(m_pResponse));
        registry.SetWatch(str, new PropWatch(m_pResponse));
        registry.Del(str);
        m_pResponse->Clear();
        EXPECT_EQ(m_pResponse->m_lRefCount.load(), 4);
        EXPECT_EQ(text->AddRef(), 3u);
        text->Release();
    }
    EXPECT_EQ(m_pResponse->EventCount(), 0u);
    EXPECT_EQ(m_pResponse->m_lRefCount.load(), 1);
    EXPECT_EQ(text->Release(), 0u);
}

TEST(CommonRegistryWithoutContextTest, ListsAndNamesFail)
{
    CommonRegistry registry;
    uint32_t id = registry.AddComp("c");
    IQZValues* list = nullptr;
    IQZBuffer* name = nullptr;
    EXPECT_EQ(registry.GetPropList(id, list), QZR_FAIL);
    EXPECT_EQ(registry.GetPropName(id, name), QZR_FAIL);
}

}  // namespace
