/*
 * Checks interface lookup, two-phase creation, aggregation and live-object counting with small
 * stub classes. CTestObject reports its final releases and destructions through g_counters, which
 * the fixture resets before each of its tests, so they can still be read once the object is gone.
 * The other stubs keep plain public counts and never delete themselves, so tests can hold them on
 * the stack and see the references taken.
 */
#include "framework/runtime/unknown.h"

#include <gtest/gtest.h>

namespace {

inline constexpr GUID IID_ITestA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr GUID IID_ITestB = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
inline constexpr GUID IID_ITestC = {0x44444444, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

class ITestA : public IUnknown {
public:
    virtual int A() = 0;
};

class ITestB : public IUnknown {
public:
    virtual int B() = 0;
};

struct Counters {
    int finalReleases = 0;
    int destructions = 0;
    // Setting this to a failure code makes the next CTestObject creation fail in its second phase.
    QZRESULT finalConstructResult = QZR_OK;
};

Counters g_counters;

class CTestObject : public CUnknownIMP, public ITestA, public ITestB, public CQZBaseCountingObject {
public:
    QZ_UNKNOWN_IMPL(CTestObject)

    ~CTestObject() override { ++g_counters.destructions; }

    QZRESULT _ActualQI(const GUID& iid, void** out) override
    {
        // IUnknown is a base of this class three times over, so a direct conversion would be
        // ambiguous; the first entry goes through ITestA and gives the same pointer for each
        // query.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(ITestA), QZ_QI_ENTRY(ITestA), QZ_QI_ENTRY(ITestB)};
        return QIFind(entries, iid, out);
    }

    QZRESULT FinalConstruct() override { return g_counters.finalConstructResult; }
    void FinalRelease() override { ++g_counters.finalReleases; }

    int A() override { return 1; }
    int B() override { return 2; }
    int32_t Count() const { return m_lCount.load(); }
};

// A plain counted object used as the outer unknown of an aggregate; answers ITestC only.
class COuter : public ITestA {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        ++queries;
        lastIid = iid;
        // IID_ITestC is answered with the ITestA pointer, so tests cast that result to ITestA and
        // recognize the outer object by A() returning 10.
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(ITestA), {&IID_ITestC, static_cast<ITestA*>(this)}};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++count); }
    uint32_t Release() override { return static_cast<uint32_t>(--count); }
    int A() override { return 10; }

    // Starts at 1 for the test that holds the object on its stack; anything above that is a
    // reference handed out.
    int count = 1;
    int queries = 0;
    GUID lastIid = GUID_NULL;
};

class ComponentModelTest : public ::testing::Test {
protected:
    void SetUp() override { g_counters = Counters{}; }
};

class CountingUnknown : public IUnknown {
public:
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++count); }
    uint32_t Release() override { return static_cast<uint32_t>(--count); }
    int count = 0;
};

TEST(QIFindTest, AnswersTheMatchingEntryAndHandlesMissesAndNullEntries)
{
    CountingUnknown first;
    CountingUnknown last;
    QZInterfaceEntry entries[] = {{&IID_IUnknown, &first}, {&IID_ITestC, nullptr}, {&IID_ITestA, &last}};

    void* out = nullptr;
    EXPECT_EQ(QZR_OK, QIFind(entries, IID_ITestA, &out));
    EXPECT_EQ(&last, out);
    EXPECT_EQ(1, last.count);

    // Starting from a non-null pointer proves that the lookup itself clears it.
    out = &first;
    // The entry matches but holds null, which ends the search with the same answer as a miss.
    EXPECT_EQ(QZR_NOINTERFACE, QIFind(entries, IID_ITestC, &out));
    EXPECT_EQ(nullptr, out);

    // Differs from ITestA in the last byte only.
    out = &first;
    EXPECT_EQ(QZR_NOINTERFACE, QIFind(entries, IID_ITestB, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, first.count);
    EXPECT_EQ(1, last.count);
}

TEST(QIFindTest, StopsAtTheFirstMatch)
{
    CountingUnknown a;
    CountingUnknown b;
    QZInterfaceEntry entries[] = {{&IID_ITestA, &a}, {&IID_ITestA, &b}};
    void* out = nullptr;
    // Uses the form with an explicit count. With a duplicate identifier the earlier entry wins and
    // the later one gains no reference.
    EXPECT_EQ(QZR_OK, QIFind(entries, 2, IID_ITestA, &out));
    EXPECT_EQ(&a, out);
    EXPECT_EQ(0, b.count);
}

TEST(QIFindTest, TheCheckedFormRefusesANullOutPointerAndOtherwiseFinds)
{
    CountingUnknown a;
    QZInterfaceEntry entries[] = {{&IID_ITestA, &a}};
    // The null check comes before the table is walked, so no reference is taken.
    EXPECT_EQ(QZR_POINTER, QIFindChecked(entries, IID_ITestA, nullptr));
    EXPECT_EQ(0, a.count);

    void* out = nullptr;
    EXPECT_EQ(QZR_OK, QIFindChecked(entries, IID_ITestA, &out));
    EXPECT_EQ(&a, out);
    EXPECT_EQ(1, a.count);

    out = &a;
    EXPECT_EQ(QZR_NOINTERFACE, QIFindChecked(entries, IID_ITestB, &out));
    EXPECT_EQ(nullptr, out);
}

TEST(GuidTest, ComparesAllSixteenBytes)
{
    GUID g = IID_IQZBuffer;
    EXPECT_TRUE(IsEqualGUID(g, IID_IQZBuffer));
    // Changing the last byte alone turns this identifier into IID_IQZBuffer2, so a comparison that
    // skipped that byte would fail both checks below.
    g.Data4[7] = 0x5A;
    EXPECT_FALSE(IsEqualGUID(g, IID_IQZBuffer));
    EXPECT_TRUE(IsEqualGUID(g, IID_IQZBuffer2));
    EXPECT_EQ(16u, sizeof(GUID));
}

TEST_F(ComponentModelTest, CreateInstanceWithoutOuterHandsOutOneReference)
{
    IUnknown* unknown = nullptr;
    ASSERT_EQ(QZR_OK, CTestObject::CreateInstance(nullptr, &unknown));
    ASSERT_NE(nullptr, unknown);

    void* pb = nullptr;
    ASSERT_EQ(QZR_OK, unknown->QueryInterface(IID_ITestB, &pb));
    EXPECT_EQ(2, static_cast<ITestB*>(pb)->B());
    // All interfaces of the object share one count: creation made it 1, the query 2, and this
    // release brings it back to 1.
    EXPECT_EQ(1u, static_cast<ITestB*>(pb)->Release());

    void* none = &pb;
    EXPECT_EQ(QZR_NOINTERFACE, unknown->QueryInterface(IID_ITestC, &none));
    EXPECT_EQ(nullptr, none);

    EXPECT_EQ(2u, unknown->AddRef());
    EXPECT_EQ(1u, unknown->Release());
    EXPECT_EQ(0, g_counters.finalReleases);
    // The last release destroys the object, so from here on only g_counters may be read, not the
    // pointer.
    EXPECT_EQ(0u, unknown->Release());
    EXPECT_EQ(1, g_counters.finalReleases);
    EXPECT_EQ(1, g_counters.destructions);
}

TEST_F(ComponentModelTest, CreateObjectLeavesCountZeroAndSecondSetupFails)
{
    CTestObject* object = nullptr;
    ASSERT_EQ(QZR_OK, CTestObject::CreateObject(&object));
    EXPECT_EQ(0, object->Count());

    IUnknown* inner = nullptr;
    // A null result pointer is refused before any state changes, so the setup on the next line
    // still succeeds.
    EXPECT_EQ(QZR_POINTER, object->SetupAggregation(nullptr, nullptr));
    ASSERT_EQ(QZR_OK, object->SetupAggregation(nullptr, &inner));
    EXPECT_EQ(1, object->Count());

    IUnknown* again = inner;
    // Setup needs a count of 0. The first one left it at 1, so this call fails, clears its result
    // pointer and leaves the count alone.
    EXPECT_EQ(QZR_FAIL, object->SetupAggregation(nullptr, &again));
    EXPECT_EQ(nullptr, again);
    EXPECT_EQ(1, object->Count());
    EXPECT_EQ(0u, inner->Release());
}

TEST_F(ComponentModelTest, FailingFinalConstructDestroysTheObject)
{
    g_counters.finalConstructResult = QZR_UNEXPECTED;
    CTestObject* object = reinterpret_cast<CTestObject*>(&g_counters);
    EXPECT_EQ(QZR_UNEXPECTED, CTestObject::CreateObject(&object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(1, g_counters.destructions);
    // The object is deleted directly rather than through its last release, so FinalRelease does
    // not run.
    EXPECT_EQ(0, g_counters.finalReleases);

    IUnknown* unknown = reinterpret_cast<IUnknown*>(&g_counters);
    EXPECT_EQ(QZR_UNEXPECTED, CTestObject::CreateInstance(nullptr, &unknown));
    EXPECT_EQ(nullptr, unknown);
    EXPECT_EQ(QZR_POINTER, CTestObject::CreateInstance(nullptr, nullptr));
}

TEST_F(ComponentModelTest, AggregatedObjectDelegatesToOuterWhileInnerAnswersOwnInterfaces)
{
    COuter outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(QZR_OK, CTestObject::CreateInstance(&outer, &inner));
    ASSERT_NE(nullptr, inner);

    void* pb = nullptr;
    // The inner unknown looks the interface up in the object itself, which is why outer.queries is
    // still 0 after this call.
    ASSERT_EQ(QZR_OK, inner->QueryInterface(IID_ITestB, &pb));
    auto* b = static_cast<ITestB*>(pb);
    EXPECT_EQ(2, b->B());
    // The interface handed out counts on the outer object.
    EXPECT_EQ(2, outer.count);

    void* pc = nullptr;
    // A query on an interface of the aggregated object goes to the outer one, which can answer an
    // identifier the object does not know.
    ASSERT_EQ(QZR_OK, b->QueryInterface(IID_ITestC, &pc));
    EXPECT_EQ(10, static_cast<ITestA*>(pc)->A());
    EXPECT_EQ(1, outer.queries);
    EXPECT_TRUE(IsEqualGUID(IID_ITestC, outer.lastIid));
    EXPECT_EQ(3, outer.count);
    // Both pointers count on the outer object, so the two releases take it from 3 back to 1.
    static_cast<ITestA*>(pc)->Release();
    b->Release();
    EXPECT_EQ(1, outer.count);

    void* none = nullptr;
    // The inner unknown does not pass a miss on to the outer object, although that one would
    // answer IID_ITestC.
    EXPECT_EQ(QZR_NOINTERFACE, inner->QueryInterface(IID_ITestC, &none));

    // The inner unknown has a count of its own: 1 from creation, 2 here.
    EXPECT_EQ(2u, inner->AddRef());
    EXPECT_EQ(1u, inner->Release());
    EXPECT_EQ(0, g_counters.destructions);
    EXPECT_EQ(0u, inner->Release());
    EXPECT_EQ(1, g_counters.destructions);
    // The inner unknown deletes the object in its destructor without going through ActualRelease,
    // so FinalRelease is not called.
    EXPECT_EQ(0, g_counters.finalReleases);
}

TEST_F(ComponentModelTest, LiveObjectCountBalances)
{
    // The live count is static and shared by all objects in the process, so the test compares
    // against its starting value.
    const int32_t start = CQZBaseCountingObject::m_lNumObjects.load();
    IUnknown* objects[3] = {};
    for (auto*& o : objects)
        ASSERT_EQ(QZR_OK, CTestObject::CreateInstance(nullptr, &o));
    EXPECT_EQ(start + 3, CQZBaseCountingObject::m_lNumObjects.load());
    for (auto* o : objects)
        o->Release();
    EXPECT_EQ(start, CQZBaseCountingObject::m_lNumObjects.load());
}

} // namespace
