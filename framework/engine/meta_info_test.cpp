// The meta information: header sequences and their notices, names and read-only answers.
#include "framework/engine/meta_info.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/engine/broker_test_sinks.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using broker_test::Log;
using broker_test::Str;

// Sets up a meta info object on a fake platform with one recording sink already attached, so each
// notice lands in log as text. Update builds a header from name and text pairs and feeds it
// through UpdateMetaInfo; Value reads a stored text back. Tests compare the notices with what the
// getters then answer.
class MetaInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        metaInfo = new CQZMetaInfo(platform);
        metaInfo->AddRef();
        sink = broker_test::Make<broker_test::RecordingPropertySink>(&log);
        ASSERT_EQ(metaInfo->AddSink(sink), QZR_OK);
    }
    void TearDown() override
    {
        // Closing first drops the references to the sink and the platform. A test that has closed
        // the object itself may still pass through here, as a second Close finds nothing left to
        // release.
        metaInfo->Close();
        EXPECT_EQ(metaInfo->Release(), 0u);
        EXPECT_EQ(sink->Release(), 0u);
        platform->Close();
        platform->Release();
    }

    // A header holding the texts as buffers; "~" ends a text without its NUL.
    QZRESULT Update(const std::vector<std::pair<std::string, std::string>>& texts)
    {
        IQZValues* header = broker_test::Texts(platform, {});
        for (const auto& [name, text] : texts) {
            // Texts must not be empty, since back() needs a last character. "Raw~" becomes the
            // three bytes of Raw with no NUL, while "C" goes in through the normal text helper.
            IQZBuffer* value = text.back() == '~' ? broker_test::Bytes(platform, text.substr(0, text.size() - 1))
                                                  : broker_test::Text(platform, text);
            header->SetPropertyBuffer(name.c_str(), value);
            value->Release();
        }
        const QZRESULT result = metaInfo->UpdateMetaInfo(header);
        header->Release();
        return result;
    }
    std::string Value(const char* name)
    {
        IQZBuffer* value = nullptr;
        if (QZ_FAILED(metaInfo->GetPropertyStringValue(name, value)))
            return "<fail>";
        // The string is built from the full buffer size, so a stored NUL is part of the result and
        // can be checked.
        std::string text(reinterpret_cast<const char*>(value->GetBuffer()), value->GetSize());
        value->Release();
        return text;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    CQZMetaInfo* metaInfo = nullptr;
    Log log;
    broker_test::RecordingPropertySink* sink = nullptr;
};

TEST_F(MetaInfoTest, HeaderSequencesAddChangeAndRemoveWithOneNoticeEach)
{
    // Album is not a known name, so it is neither stored nor reported, though the header carries
    // it.
    ASSERT_EQ(Update({{"Author", "Ann"}, {"Title", "One"}, {"Album", "ignored"}}), QZR_OK);
    // A header without any known name leaves everything as it was.
    ASSERT_EQ(Update({{"Album", "other"}}), QZR_OK);
    ASSERT_EQ(Update({{"Title", "One"}}), QZR_OK);
    // Notices go in the order of the known names, not of the header.
    EXPECT_EQ(log, (Log{"added Title=One", "added Author=Ann", "changed Title=One->One", "removed Author=Ann"}));
    // Starts at a value that cannot be right, so the 1 below must have been written by the call.
    uint32_t count = 9;
    metaInfo->GetPropertyCount(count);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(Value("Author"), "<fail>");
    EXPECT_EQ(Value("Album"), "<fail>");
}

TEST_F(MetaInfoTest, ATitleWithoutItsNulIsStoredWithOne)
{
    ASSERT_EQ(Update({{"Title", "Raw~"}, {"Copyright", "C"}}), QZR_OK);
    EXPECT_EQ(Value("Title"), std::string("Raw\0", 4));
    EXPECT_EQ(Value("Copyright"), std::string("C\0", 2));
}

TEST_F(MetaInfoTest, NamesByIndexAndTheirLimits)
{
    IQZBuffer* name = nullptr;
    // No map exists before the first known text, so even index 0 gives QZR_FAIL rather than an
    // invalid parameter.
    EXPECT_EQ(metaInfo->GetPropertyNameAt(0, name), QZR_FAIL);
    EXPECT_EQ(metaInfo->GetPropertyStringValue("Title", name), QZR_FAIL);
    EXPECT_EQ(metaInfo->UpdateMetaInfo(nullptr), QZR_INVALID_PARAMETER);

    ASSERT_EQ(Update({{"Keywords", "k"}, {"Title", "t"}}), QZR_OK);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_EQ(metaInfo->GetPropertyNameAt(i, name), QZR_OK);
        names.push_back(Str(name));
        name->Release();
    }
    // Sorted because the order of names by index is whatever the map's iteration yields, and the
    // test must not depend on it.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Keywords", "Title"}));
    // A made-up non-null pointer, never dereferenced, shows that the call clears the output even
    // when it refuses the index.
    name = reinterpret_cast<IQZBuffer*>(1);
    EXPECT_EQ(metaInfo->GetPropertyNameAt(2, name), QZR_INVALID_PARAMETER);
    EXPECT_EQ(name, nullptr);

    // Reset drops the texts without a notice.
    log.clear();
    metaInfo->ResetMetaInfo();
    EXPECT_EQ(Value("Title"), "<fail>");
    EXPECT_TRUE(log.empty());
}

TEST_F(MetaInfoTest, EveryPropertyIsReadOnlyAndOnlyKnownNamesAreProperties)
{
    struct Case {
        const char* name;
        QZRESULT result;
    };
    // Two names differ from the known spelling only in case and still match; Album is refused.
    const Case cases[] = {{"TITLE", QZR_OK}, {"description", QZR_OK}, {"Album", QZR_FAIL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset to false for each case, so the true seen afterwards comes from the call, including
        // the one that returns QZR_FAIL.
        bool readOnly = false;
        EXPECT_EQ(metaInfo->IsPropertyReadOnly(c.name, readOnly), c.result);
        EXPECT_TRUE(readOnly);
    }
    bool readOnly = false;
    EXPECT_EQ(metaInfo->IsPropertyReadOnly(nullptr, readOnly), QZR_INVALID_PARAMETER);
    EXPECT_EQ(metaInfo->SetPropertyString("Title", nullptr), QZR_NOTIMPL);
}

TEST_F(MetaInfoTest, SinksAreListedOnceAndRemovedOnesHearNothing)
{
    auto* second = broker_test::Make<broker_test::RecordingPropertySink>(&log, "2:");
    EXPECT_EQ(metaInfo->AddSink(second), QZR_OK);
    // SetUp has already added this sink; adding it again succeeds but must not make it hear
    // notices twice.
    EXPECT_EQ(metaInfo->AddSink(sink), QZR_OK);
    EXPECT_EQ(metaInfo->AddSink(nullptr), QZR_INVALID_PARAMETER);
    ASSERT_EQ(Update({{"Title", "a"}}), QZR_OK);
    EXPECT_EQ(metaInfo->RemoveSink(sink), QZR_OK);
    ASSERT_EQ(Update({{"Title", "b"}}), QZR_OK);
    // Title=a reaches both sinks once each. After the removal, the change from a to b reaches the
    // second sink alone.
    EXPECT_EQ(log, (Log{"added Title=a", "2:added Title=a", "2:changed Title=a->b"}));
    EXPECT_EQ(metaInfo->RemoveSink(nullptr), QZR_INVALID_PARAMETER);
    // Close lets go of the sinks still listed.
    metaInfo->Close();
    // Zero shows that Close gave back the object's reference, leaving just the test's own to
    // release.
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(MetaInfoTest, AnswersIUnknownAsWellAsItsInterface)
{
    for (const GUID* iid : {&IID_IQZMediaProperty, &IID_IUnknown}) {
        void* found = nullptr;
        ASSERT_EQ(metaInfo->QueryInterface(*iid, &found), QZR_OK);
        // Both identifiers must lead to the same pointer, the object seen as IQZMediaProperty.
        EXPECT_EQ(found, static_cast<IQZMediaProperty*>(metaInfo));
        // Each successful query added a reference; without this the count in TearDown would not
        // reach zero.
        metaInfo->Release();
    }
    void* found = nullptr;
    EXPECT_EQ(metaInfo->QueryInterface(IID_IQZEventSink, &found), QZR_NOINTERFACE);
}

} // namespace
