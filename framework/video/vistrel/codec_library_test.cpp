/*
 * Checks CEWDynamicCodecLibrary from outside: which tags and names bind a set, what calls answer
 * after a failed load, and how an opened codec object behaves. The tests share a fixture that owns
 * a context and a library, and most go through LoadCodecLib, then open, query and close.
 */
#include "framework/video/vistrel/codec_library.h"

#include <gtest/gtest.h>

#include "framework/runtime/mini_ccf.h"
#include "framework/video/vistrel/tw_codec.h"

namespace {

class CodecLibraryTest : public ::testing::Test {
protected:
    CodecLibraryTest() { context->AddRef(); }
    // The library member is destroyed after this body, so its own reference to the context is
    // given up last.
    ~CodecLibraryTest() override { context->Release(); }

    // The display name of the codec opened through the table for the tag, "" when none opens.
    std::string OpenedName(uint32_t tag)
    {
        // Starts null so that an open reporting success without a handle also counts as not
        // opened. A codec that does open is closed again before returning, so rows leave no handle
        // behind.
        void* codec = nullptr;
        if (library.QJCodec_Open(tag, &codec) != QZR_OK || !codec) {
            return "";
        }
        char name[32] = {};
        library.QJCodec_GetUIName(codec, name);
        EXPECT_EQ(library.QJCodec_Close(codec), QZR_OK);
        return name;
    }

    // Must stay declared before library, whose initializer reads it.
    CQZMiniCCF* context = new CQZMiniCCF;
    CEWDynamicCodecLibrary library{context, 0};
};

TEST_F(CodecLibraryTest, TagsAndNamesPickTheEntrySet)
{
    struct Row {
        uint32_t tag;
        const char* name;
        QZRESULT load;
        uint32_t openTag;
        const char* opened;
    } rows[] = {
        {kQZTagTW40, nullptr, 0, kQZTagTW40, "Vistrel 9"},
        {0, "tW40", 0, kQZTagTW40, "Vistrel 9"},
        {kQZTagTW30, nullptr, 0, kQZTagTW30, "Vistrel 8"},
        {QZFourCC("tw30"), nullptr, 0, kQZTagTW30, "Vistrel 8"},
        // A family opens only its own tag.
        {kQZTagTW30, nullptr, 0, kQZTagTW40, ""},
        // The Windows Media set is not filled in this build.
        {QZFourCC("WMV8"), nullptr, QZR_UNSUPPORTED_VIDEO, QZFourCC("WMV8"), ""},
        {kQZTagTW20, nullptr, QZR_UNSUPPORTED_VIDEO, kQZTagTW20, ""},
        {0, "a name longer than thirty-one characters", QZR_UNSUPPORTED_VIDEO, kQZTagTW30, ""},
    };
    // All rows run on one library, so the rows expecting "" after a refused load also show that
    // the set bound by an earlier row is gone.
    for (const Row& row : rows) {
        EXPECT_EQ(library.LoadCodecLib(row.tag, row.name), row.load) << (row.name ? row.name : "");
        EXPECT_EQ(OpenedName(row.openTag), row.opened) << (row.name ? row.name : "");
    }
}

TEST_F(CodecLibraryTest, AFailedLoadEmptiesTheTable)
{
    ASSERT_EQ(library.LoadCodecLib(kQZTagTW30, nullptr), 0);
    ASSERT_EQ(OpenedName(kQZTagTW30), "Vistrel 8");
    EXPECT_EQ(library.LoadCodecLib(QZFourCC("XYZ1"), nullptr), QZR_UNSUPPORTED_VIDEO);
    // With the table empty the handles are never used, which is why a made-up pointer and null
    // streams can be passed here.
    void* codec = reinterpret_cast<void*>(1);
    EXPECT_EQ(library.QJCodec_Open(kQZTagTW30, &codec), QZR_FAIL);
    EXPECT_EQ(library.QJCodec_GetIQJUnknown(nullptr), nullptr);
    EXPECT_EQ(library.QJStream_GetIQJUnknown(nullptr), nullptr);
    uint32_t size = 0;
    EXPECT_EQ(library.QJStream_GetStreamHeaderSize(nullptr, &size), QZR_FAIL);
    EXPECT_EQ(library.DoAutoUpdate(1), 0);
}

TEST_F(CodecLibraryTest, NoSetReleasesFramesOrPostProcesses)
{
    for (uint32_t tag : {kQZTagTW30, kQZTagTW40}) {
        ASSERT_EQ(library.LoadCodecLib(tag, nullptr), 0);
        // Null arguments are fine because the cleared entries stop both calls before any stream is
        // touched.
        EXPECT_EQ(library.QJStream_ReleaseFrame(nullptr, nullptr), QZR_FAIL);
        EXPECT_EQ(library.QJStream_PostProcess(nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 0, 0), QZR_FAIL);
    }
}

TEST_F(CodecLibraryTest, CodecObjectsAnswerTheirInterfaceNumbers)
{
    ASSERT_EQ(library.LoadCodecLib(kQZTagTW40, nullptr), 0);
    void* handle = nullptr;
    ASSERT_EQ(library.QJCodec_Open(kQZTagTW40, &handle), QZR_OK);
    auto* codec = static_cast<IQJCodecObject*>(handle);
    // Preset to a non-null value so the check for null proves that a refused query clears the out
    // pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(codec->QueryInterface(3, &out), QZR_NUMBERED_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(codec->QueryInterface(kQJStreamInterface, &out), QZR_NUMBERED_NOINTERFACE);
    IQZUnknown* base = library.QJCodec_GetIQJUnknown(handle);
    EXPECT_EQ(base, static_cast<IQZUnknown*>(codec));
    // The pointer obtained from QJCodec_GetIQJUnknown is released separately; the handle itself
    // still needs QJCodec_Close.
    base->Release();
    uint32_t version = 0;
    EXPECT_EQ(codec->QJCodec_GetVersion(&version), QZR_OK);
    EXPECT_EQ(version, 0x20000000u);
    EXPECT_EQ(library.QJCodec_QueryMediaFormat(handle, nullptr, nullptr, 0), QZR_FAIL);
    EXPECT_EQ(codec->QJCodec_Input(nullptr), QZR_FAIL);
    EXPECT_EQ(library.QJCodec_Close(handle), QZR_OK);
    // A null handle yields QZR_UNEXPECTED, not the QZR_FAIL of an empty table, so the call did
    // reach the family's entry.
    EXPECT_EQ(library.QJCodec_QueryMediaFormat(nullptr, nullptr, nullptr, 0), QZR_UNEXPECTED);
}

}  // namespace
