#include "framework/runtime/buffer_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "framework/runtime/qz_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

IQZBuffer* HelperBufferOf(const Bytes& bytes)
{
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return pBuffer;
}

// A context with a class factory and, when asked, an upgrade collection that records
// what it is given.
class Context : public IQZCommonClassFactory, public IQZUpgradeCollection {
public:
    explicit Context(bool bCollection) : m_bCollection(bCollection) { m_pMini->AddRef(); }
    ~Context() { m_pMini->Release(); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        ++m_lQueries;
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZCommonClassFactory), QZ_QI_ENTRY(IQZCommonClassFactory),
                                      {&IID_IQZUpgradeCollection,
                                       m_bCollection ? static_cast<IQZUpgradeCollection*>(this) : nullptr}};
        return QIFind(entries, iid, out);
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++m_lRefs); }
    uint32_t Release() override { return static_cast<uint32_t>(--m_lRefs); }
    QZRESULT CreateInstance(const GUID& clsid, void** ppObject) override
    {
        return m_pMini->CreateInstance(clsid, ppObject);
    }
    QZRESULT CreateInstanceAggregatable(const GUID& clsid, void** ppObject, IUnknown* pOuter) override
    {
        return m_pMini->CreateInstanceAggregatable(clsid, ppObject, pOuter);
    }
    QZRESULT Add(uint32_t ulKind, IQZBuffer* pName, uint32_t ulFirst, uint32_t ulSecond) override
    {
        m_kind = ulKind;
        m_name.assign(reinterpret_cast<const char*>(pName->GetBuffer()), pName->GetSize());
        m_values = ulFirst + ulSecond;
        return QZR_S_FALSE;
    }

    IUnknown* Unknown() { return static_cast<IQZCommonClassFactory*>(this); }

    CQZMiniCCF* m_pMini = new CQZMiniCCF;
    bool m_bCollection;
    int32_t m_lRefs = 1;
    int m_lQueries = 0;
    uint32_t m_kind = 99;
    uint32_t m_values = 99;
    std::string m_name;
};

TEST(GetNullTerminatedBufferTest, SameBufferWhenTerminatedElseANewOne)
{
    Context context(false);
    IQZBuffer* pTerminated = HelperBufferOf({'a', 'b', 0});
    IQZBuffer* pOut = nullptr;
    ASSERT_EQ(PXUtilities::GetNullTerminatedBuffer(context.Unknown(), pTerminated, pOut), QZR_OK);
    EXPECT_EQ(pOut, pTerminated);
    EXPECT_EQ(pOut->Release(), 1u);

    IQZBuffer* pOpen = HelperBufferOf({'a', 'b'});
    ASSERT_EQ(PXUtilities::GetNullTerminatedBuffer(context.Unknown(), pOpen, pOut), QZR_OK);
    EXPECT_NE(pOut, pOpen);
    EXPECT_EQ(Bytes(pOut->GetBuffer(), pOut->GetBuffer() + pOut->GetSize()), (Bytes{'a', 'b', 0}));
    pOut->Release();

    IQZBuffer* pEmpty = HelperBufferOf({});
    ASSERT_EQ(PXUtilities::GetNullTerminatedBuffer(context.Unknown(), pEmpty, pOut), QZR_OK);
    EXPECT_EQ(Bytes(pOut->GetBuffer(), pOut->GetBuffer() + pOut->GetSize()), Bytes{0});
    pOut->Release();

    EXPECT_EQ(PXUtilities::GetNullTerminatedBuffer(nullptr, pOpen, pOut), QZR_FAIL);
    EXPECT_EQ(PXUtilities::GetNullTerminatedBuffer(context.Unknown(), nullptr, pOut), QZR_FAIL);
    pTerminated->Release();
    pOpen->Release();
    pEmpty->Release();
    EXPECT_EQ(context.m_lRefs, 1);
}

TEST(AddToAutoUpgradeCollectionTest, HandsTheNameToTheCollection)
{
    Context context(true);
    EXPECT_EQ(AddToAutoUpgradeCollection("", context.Unknown()), QZR_FAIL);
    EXPECT_EQ(AddToAutoUpgradeCollection(nullptr, context.Unknown()), QZR_FAIL);
    EXPECT_EQ(context.m_lQueries, 0);
    EXPECT_EQ(AddToAutoUpgradeCollection("codec", nullptr), QZR_FAIL);

    EXPECT_EQ(AddToAutoUpgradeCollection("codec", context.Unknown()), QZR_S_FALSE);
    EXPECT_EQ(context.m_kind, 0u);
    EXPECT_EQ(context.m_values, 0u);
    EXPECT_EQ(context.m_name, std::string("codec", 6));
    EXPECT_EQ(context.m_lRefs, 1);

    Context withoutCollection(false);
    EXPECT_EQ(AddToAutoUpgradeCollection("codec", withoutCollection.Unknown()), QZR_FAIL);
}

// Builds a record set of the given records.
struct Record {
    uint8_t kind;
    std::string name;
    Bytes value;
};

Bytes PackedSet(const std::vector<Record>& records, uint32_t ulCount)
{
    Bytes set = {'T', 'A', 'G', '1', 0, 0, 0, 0, static_cast<uint8_t>(ulCount >> 24),
                 static_cast<uint8_t>(ulCount >> 16), static_cast<uint8_t>(ulCount >> 8),
                 static_cast<uint8_t>(ulCount)};
    for (const auto& r : records) {
        set.push_back(r.kind);
        set.push_back(static_cast<uint8_t>(r.name.size() + 1));
        set.insert(set.end(), r.name.begin(), r.name.end());
        set.push_back(0);
        set.push_back(static_cast<uint8_t>(r.value.size() >> 8));
        set.push_back(static_cast<uint8_t>(r.value.size()));
        set.insert(set.end(), r.value.begin(), r.value.end());
    }
    return set;
}

class PackedValuesUnpackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pFactory->AddRef();
        ASSERT_EQ(CreateValuesCCF(m_pValues, m_pFactory), QZR_OK);
    }
    void TearDown() override
    {
        m_pValues->Release();
        EXPECT_EQ(m_pFactory->Release(), 0u);
    }
    // Unpacks from a block of exactly n bytes, so that reads past it are caught.
    QZRESULT Unpack(const Bytes& set, size_t n, IQZCommonClassFactory* pFactory)
    {
        std::unique_ptr<uint8_t[]> pExact(new uint8_t[n ? n : 1]);
        std::copy_n(set.begin(), n, pExact.get());
        return PackedValues::unpack(m_tag, pExact.get(), static_cast<uint32_t>(n), m_pValues, pFactory);
    }

    CQZMiniCCF* m_pFactory = new CQZMiniCCF;
    IQZValues* m_pValues = nullptr;
    uint8_t m_tag[4] = {};
};

TEST_F(PackedValuesUnpackTest, CountZeroChangesNothing)
{
    const Bytes set = PackedSet({}, 0);
    ASSERT_EQ(Unpack(set, set.size(), m_pFactory), QZR_OK);
    EXPECT_EQ(Bytes(m_tag, m_tag + 4), (Bytes{'T', 'A', 'G', '1'}));
    const char* pszName = nullptr;
    uint32_t ulValue = 0;
    EXPECT_EQ(m_pValues->GetFirstPropertyULONG32(pszName, ulValue), QZR_FAIL);
}

TEST_F(PackedValuesUnpackTest, NumbersAndStrings)
{
    const Bytes set = PackedSet({{0, "Bitrate", {0x00, 0x00, 0x01, 0x00}},
                                 {1, "Codec", {'x', 'y', 0}},
                                 {2, "Other", {'z', 0}},
                                 {7, "Skipped", {1}}},
                                4);
    ASSERT_EQ(Unpack(set, set.size(), m_pFactory), QZR_OK);
    uint32_t ulValue = 0;
    ASSERT_EQ(m_pValues->GetPropertyULONG32("Bitrate", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 256u);
    IQZBuffer* pText = nullptr;
    ASSERT_EQ(m_pValues->GetPropertyCString("Codec", pText), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(pText->GetBuffer()), "xy");
    pText->Release();
    ASSERT_EQ(m_pValues->GetPropertyCString("Other", pText), QZR_OK);
    pText->Release();
    EXPECT_EQ(m_pValues->GetPropertyULONG32("Skipped", ulValue), QZR_FAIL);
    EXPECT_EQ(m_pValues->GetPropertyCString("Skipped", pText), QZR_FAIL);
}

TEST_F(PackedValuesUnpackTest, StringsNeedAFactory)
{
    const Bytes set = PackedSet({{1, "Codec", {'x', 0}}, {0, "n", {0, 0, 0, 9}}}, 2);
    ASSERT_EQ(Unpack(set, set.size(), nullptr), QZR_OK);
    IQZBuffer* pText = nullptr;
    EXPECT_EQ(m_pValues->GetPropertyCString("Codec", pText), QZR_FAIL);
    uint32_t ulValue = 0;
    EXPECT_EQ(m_pValues->GetPropertyULONG32("n", ulValue), QZR_OK);
}

TEST_F(PackedValuesUnpackTest, TwoHundredFiftySixRecords)
{
    std::vector<Record> records;
    for (uint32_t i = 0; i < 256; ++i)
        records.push_back({0, "n" + std::to_string(i), {0, 0, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)}});
    const Bytes set = PackedSet(records, 256);
    ASSERT_EQ(Unpack(set, set.size(), m_pFactory), QZR_OK);
    uint32_t ulValue = 0;
    ASSERT_EQ(m_pValues->GetPropertyULONG32("n255", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 255u);
    ASSERT_EQ(m_pValues->GetPropertyULONG32("n0", ulValue), QZR_OK);
    EXPECT_EQ(ulValue, 0u);
}

// Every truncation, and counts larger than the records, stay inside the given length and
// answer QZR_FAIL; the records read before stay in the set.
TEST_F(PackedValuesUnpackTest, TruncatedSetsFail)
{
    const Bytes set = PackedSet({{0, "a", {0, 0, 0, 1}}, {1, "s", {'v', 0}}}, 2);
    for (size_t n = 0; n < set.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Unpack(set, n, m_pFactory), QZR_FAIL);
    }
    const Bytes overCounted = PackedSet({{0, "a", {0, 0, 0, 1}}}, 0xFFFFFFFF);
    EXPECT_EQ(Unpack(overCounted, overCounted.size(), m_pFactory), QZR_FAIL);
    uint32_t ulValue = 0;
    EXPECT_EQ(m_pValues->GetPropertyULONG32("a", ulValue), QZR_OK);

    // A name whose bytes hold no NUL.
    Bytes unterminated = PackedSet({{0, "ab", {0, 0, 0, 1}}}, 1);
    unterminated[12 + 2 + 2] = 'c';
    EXPECT_EQ(Unpack(unterminated, unterminated.size(), m_pFactory), QZR_FAIL);
    EXPECT_EQ(PackedValues::unpack(m_tag, nullptr, 12, m_pValues, m_pFactory), QZR_FAIL);
}

}  // namespace
