#include "framework/codecs/video/entry/vistrel_entry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/entry/nestra.h"
#include "tests/support/vistrel/vistrel_stage_stand_ins.h"

namespace vistrel {
namespace {

DecoderInitRecord entryInitRecord(uint32_t versionWord, uint16_t width = 176, uint16_t height = 144)
{
    DecoderInitRecord record;
    record.outputType = 11;
    record.width = width;
    record.height = height;
    record.packetization = 1;
    record.versionWord = versionWord;
    return record;
}

class EntryPointsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (VistrelDecoderHandle handle : m_handles) {
            NONOPT_DTWC_TW40toYUV420Free(handle);
        }
    }
    // The checks here are EXPECT because a function that returns a value cannot use ASSERT. If
    // Init fails, a null handle is queued, which Free answers with QZR_OK.
    VistrelDecoderHandle open(uint32_t versionWord)
    {
        const DecoderInitRecord record = entryInitRecord(versionWord);
        VistrelDecoderHandle handle = nullptr;
        EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Init(&record, &handle), QZR_OK);
        m_handles.push_back(handle);
        return handle;
    }

    vistrel_writer::VistrelStageStandInScope m_stages;
    std::vector<VistrelDecoderHandle> m_handles;
};

TEST_F(EntryPointsTest, VersionWordsChooseTheSyntaxOrAreRefused)
{
    // The low 20 bits do not affect the choice: 0x400FFFFF is taken like 0x40000000, and
    // 0x302ABCDE like 0x30200000. A change above them is refused, as with 0x41000000.
    struct Case {
        uint32_t versionWord;
        QZRESULT result;
        uint32_t capability;
    } cases[] = {
        {0x40000000, QZR_OK, 0x40000000}, {0x400FFFFF, QZR_OK, 0x40000000}, {0x40012345, QZR_OK, 0x40000000},
        {0x30200000, QZR_OK, 0x20000000}, {0x302ABCDE, QZR_OK, 0x20000000}, {0x48000000, QZR_INVALID_VERSION, 0},
        {0x41000000, QZR_INVALID_VERSION, 0}, {0x30000000, QZR_INVALID_VERSION, 0}, {0x50000000, QZR_INVALID_VERSION, 0},
    };
    for (const Case& c : cases) {
        const DecoderInitRecord record = entryInitRecord(c.versionWord);
        // Starts as a non-null value so that the null check below proves Init cleared it on
        // refusal.
        VistrelDecoderHandle handle = reinterpret_cast<VistrelDecoderHandle>(0x1);
        EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Init(&record, &handle), c.result) << std::hex << c.versionWord;
        if (c.result != QZR_OK) {
            EXPECT_EQ(handle, nullptr);
            continue;
        }
        // Word 0 is the message id, here 0, and the answer is written to word 1.
        uint32_t capability[2] = {0, 0};
        EXPECT_EQ(NONOPT_DTWC_TW40toYUV420NestraMessage(capability, handle), QZR_OK);
        EXPECT_EQ(capability[1], c.capability) << std::hex << c.versionWord;
        EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Free(handle), QZR_OK);
    }
}

TEST_F(EntryPointsTest, CustomMessagesSetGetAndRefuse)
{
    VistrelDecoderHandle handle = open(0x40000000);
    const uint32_t sizes[4] = {176, 144, 352, 288};
    struct Case {
        std::string name;
        std::vector<uint32_t> words;
        QZRESULT result;
        std::function<void(const std::vector<uint32_t>&)> check;
    };
    std::vector<Case> cases;
    // For these ids word 1 is 0 to clear, 1 to set and 2 to read into word 2; 3 is refused. The
    // rows share one handle and run in order, so each read sees what the row before it stored.
    for (uint32_t id : {17u, 21u, 23u, 49u, 56u}) {
        cases.push_back({"set " + std::to_string(id), {id, 1}, QZR_OK, {}});
        cases.push_back({"get " + std::to_string(id), {id, 2}, QZR_OK, [](const auto& w) { EXPECT_EQ(w[2], 1u); }});
        cases.push_back({"clear " + std::to_string(id), {id, 0}, QZR_OK, {}});
        cases.push_back({"get cleared " + std::to_string(id), {id, 2}, QZR_OK, [](const auto& w) { EXPECT_EQ(w[2], 0u); }});
        cases.push_back({"bad value " + std::to_string(id), {id, 3}, QZR_NOTIMPL, {}});
    }
    // Word 1 counts width and height pairs and words 2 and 3 hold the pointer, so a count of 2
    // covers the four values in sizes. The count of 9 would need 18 values and has to be refused
    // before the array is read.
    std::vector<uint32_t> sizeTable = {36, 2, 0, 0};
    putMessagePointer(sizeTable.data() + 2, sizes);
    std::vector<uint32_t> tooManySizes = {36, 9, 0, 0};
    putMessagePointer(tooManySizes.data() + 2, sizes);
    // Rows that read a value back depend on the row that set it, so their order matters. Messages
    // 2000 and 2001 write into the words although they answer QZR_NOTIMPL: 2000 clears words 1 to
    // 4, puts 12 in word 5 and leaves the 5 in word 6 alone.
    const std::vector<Case> fixed = {
        {"size table", sizeTable, QZR_OK, {}},
        {"size table of 9", tooManySizes, QZR_FAIL, {}},
        {"null segment table", {28, 0, 0, 0}, QZR_POINTER, {}},
        {"stream flags", {26, 0x20}, QZR_OK, {}},
        {"smoothing strength", {30, 3, 7}, QZR_OK, {}},
        {"smoothing strength back", {30, 2, 0}, QZR_OK, [](const auto& w) { EXPECT_EQ(w[2], 7u); }},
        {"smoothing strength bad", {30, 1, 0}, QZR_NOTIMPL, {}},
        {"timings", {42, 0, 0, 0, 0}, QZR_OK,
         [](const auto& w) {
             // Each double takes two words, so the first time is in words 1 and 2 and the second
             // in words 3 and 4.
             EXPECT_EQ(messageDouble(w.data() + 1), 1.5);
             EXPECT_EQ(messageDouble(w.data() + 3), 2.5);
         }},
        {"48", {48}, QZR_NOTIMPL, {}},
        {"52", {52}, QZR_OK, {}},
        {"55", {55, 1}, QZR_NOTIMPL, {}},
        {"58", {58, 2, 9}, QZR_OK, [](const auto& w) { EXPECT_EQ(w[2], 0u); }},
        {"59", {59}, QZR_OK, {}},
        {"implementation id", {101, 9}, QZR_OK, [](const auto& w) { EXPECT_EQ(w[1], 0u); }},
        {"2000", {2000, 5, 5, 5, 5, 5, 5}, QZR_NOTIMPL,
         [](const auto& w) { EXPECT_EQ(w, (std::vector<uint32_t>{2000, 0, 0, 0, 0, 12, 5, 0, 0, 0})); }},
        {"2001", {2001, 5, 5, 5, 5, 5, 5, 5, 5, 5}, QZR_NOTIMPL,
         [](const auto& w) { EXPECT_EQ(w, (std::vector<uint32_t>{2001, 0, 0, 0, 0, 0, 0, 12, 12, 5})); }},
        {"cpu setting", {2002, 3, 80}, QZR_OK, {}},
        {"cpu setting back", {2002, 2, 0}, QZR_OK, [](const auto& w) { EXPECT_EQ(w[2], 80u); }},
        {"cpu setting 101", {2002, 3, 101}, QZR_INVALID_PARAMETER, {}},
        {"cpu setting bad form", {2002, 1, 0}, QZR_NOTIMPL, {}},
        {"unknown", {777}, QZR_NOTIMPL, {}},
    };
    cases.insert(cases.end(), fixed.begin(), fixed.end());
    for (Case& c : cases) {
        // Padding to ten words gives the answers room beyond the short inputs and makes the
        // whole-vector comparisons for 2000 and 2001 line up.
        c.words.resize(10, 0);
        EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(c.words.data(), handle), c.result) << c.name;
        if (c.check) {
            c.check(c.words);
        }
    }
    uint32_t restart[1] = {20};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420NestraMessage(restart, handle), QZR_OK);
    uint32_t resize[3] = {1, 352, 288};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420NestraMessage(resize, handle), QZR_OK);
    uint32_t badSize[3] = {1, 30, 288};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420NestraMessage(badSize, handle), QZR_INVALID_PARAMETER);
    uint32_t unknown[1] = {5};
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420NestraMessage(unknown, handle), QZR_NOTIMPL);
}

TEST_F(EntryPointsTest, NullAndFreedHandlesAreRefused)
{
    const DecoderInitRecord record = entryInitRecord(0x40000000);
    VistrelDecoderHandle handle = nullptr;
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Init(nullptr, &handle), QZR_POINTER);
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Init(&record, nullptr), QZR_POINTER);
    ASSERT_EQ(NONOPT_DTWC_TW40toYUV420Init(&record, &handle), QZR_OK);
    // A well-formed read of message 17, so that the refusals below come from the handle and not
    // from the message.
    uint32_t words[4] = {17, 2, 0, 0};
    H263DecoderInParams in;
    DecoderOutputParams out;
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Transform(nullptr, nullptr, nullptr, &out, handle), QZR_POINTER);
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Transform(nullptr, nullptr, &in, nullptr, handle), QZR_POINTER);
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(nullptr, handle), QZR_POINTER);
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420NestraMessage(nullptr, handle), QZR_POINTER);
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Free(handle), QZR_OK);
    // Three kinds of bad handle: null, one already freed, and the address of memory that Init
    // never returned. The last two are not null, so a null check alone would not refuse them.
    for (VistrelDecoderHandle bad : {VistrelDecoderHandle(nullptr), handle, VistrelDecoderHandle(words)}) {
        EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Transform(nullptr, nullptr, &in, &out, bad), QZR_POINTER);
        EXPECT_EQ(NONOPT_DTWC_TW40toYUV420CustomMessage(words, bad), QZR_POINTER);
        EXPECT_EQ(NONOPT_DTWC_TW40toYUV420NestraMessage(words, bad), QZR_POINTER);
    }
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Free(handle), QZR_POINTER) << "a freed handle is not freed again";
    // Free accepts null, unlike the other calls; TearDown relies on this when open() got no
    // handle.
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Free(nullptr), QZR_OK);
}

TEST_F(EntryPointsTest, FailingInitLeavesNothingBehind)
{
    const uint32_t loads = Nestra::loadCount();
    // Each pair has one dimension out of range and the other acceptable, so width and height are
    // tested separately at both ends.
    for (auto [width, height] : {std::pair<uint16_t, uint16_t>{30, 144}, {176, 30}, {2052, 144}, {176, 1156}}) {
        const DecoderInitRecord record = entryInitRecord(0x40000000, width, height);
        VistrelDecoderHandle handle = reinterpret_cast<VistrelDecoderHandle>(0x1);
        EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Init(&record, &handle), QZR_INVALID_PARAMETER);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(Nestra::loadCount(), loads);
    }
}

TEST_F(EntryPointsTest, LoadsFromTwoThreads)
{
    const uint32_t loads = Nestra::loadCount();
    auto cycle = [] {
        const DecoderInitRecord record = entryInitRecord(0x40000000);
        for (int i = 0; i < 40; ++i) {
            VistrelDecoderHandle handle = nullptr;
            ASSERT_EQ(NONOPT_DTWC_TW40toYUV420Init(&record, &handle), QZR_OK);
            ASSERT_EQ(NONOPT_DTWC_TW40toYUV420Free(handle), QZR_OK);
        }
    };
    // Both threads load and unload at overlapping times, 40 rounds each. The count gets back to
    // its start only if no increment or decrement was lost.
    std::thread a(cycle), b(cycle);
    a.join();
    b.join();
    EXPECT_EQ(Nestra::loadCount(), loads);
}

TEST_F(EntryPointsTest, RefusedSegmentTableStopsTheCallUnlessFlushing)
{
    VistrelDecoderHandle handle = open(0x40000000);
    const std::vector<uint8_t> data(16, 0xAA);
    std::vector<uint8_t> picture(176 * 144 * 3 / 2);
    H263DecoderInParams in;
    in.dataLength = uint32_t(data.size());
    in.segments = nullptr;
    DecoderOutputParams out;
    EXPECT_EQ(NONOPT_DTWC_TW40toYUV420Transform(data.data(), picture.data(), &in, &out, handle), QZR_POINTER);
    // The refusal has to come before any decoding stage is reached, hence the empty call list.
    EXPECT_TRUE(m_stages.script().calls.empty());
    // With the flush flag the same null table no longer ends the call. The call's result is left
    // unchecked; what counts is that no frame came out and that note bit 0x2 is set.
    in.flags = kTransformFlush;
    NONOPT_DTWC_TW40toYUV420Transform(data.data(), picture.data(), &in, &out, handle);
    EXPECT_EQ(out.numFrames, 0u);
    EXPECT_NE(out.notes & 0x2, 0u) << "the damaged data was looked at and gave no picture";
}

}  // namespace
}  // namespace vistrel
