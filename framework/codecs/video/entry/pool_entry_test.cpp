// The procedural entry set on its decoding pool, with real worker threads: three calls of
// latency, output equal to the one-thread road (a decoder that finds every pool slot taken) and
// to the encoder's, the drain at the end of a stream, a restart that drops what is in flight,
// and failures that end with their status and no deadlock.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/codecs/video/decoder/tw89_decoder.h"
#include "framework/codecs/video/entry/entry_test_rig.h"
#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/entry/nestra.h"
#include "framework/codecs/video/threadpool/thread_pool.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelEncoder;
using vistrel_writer::VistrelEncoderPicture;
using vistrel_writer::VistrelEncoderSettings;

// The pool behind a procedural handle, or null on one thread.
threadpool::CThreadPool* poolOf(const EntryRig& rig)
{
    auto* nestra = static_cast<Vistrel_Decoder_Nestra*>(rig.handle);
    if (!nestra->poolRelay) {
        return nullptr;
    }
    return threadpool::IThreadPool::GetThreadPool(nestra->poolRelay->decoder->poolIndex);
}

struct Stream {
    std::vector<VistrelEncodedPicture> pictures;
    uint16_t width = 96, height = 64;
    uint32_t version = kVersionTW910;
    uint32_t cpuSetting = 50;
    bool tw8StartCodes = false;
};

// (type, temporal reference) in decode order.
using Script = std::vector<std::pair<uint32_t, uint32_t>>;
const Script kPoolIBBP = {{0, 0}, {1, 3}, {2, 1}, {2, 2}, {1, 6}, {2, 4}, {2, 5}, {1, 9}, {2, 7}, {2, 8}};
const Script kPoolIPPP = {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}};

// tall: 64x320, whose twenty macroblock rows let consecutive pictures overlap row by row.
Stream makeStream(bool tw8, bool segmented, const Script& script, uint32_t cpuSetting = 50,
                  const std::vector<uint32_t>& lostSlicesOfPicture3 = {}, bool tall = false, uint32_t seed = 104)
{
    VistrelEncoderSettings settings;
    settings.tw8 = tw8;
    settings.segmented = segmented;
    settings.procedural = true;
    settings.cpuSetting = cpuSetting;
    settings.width = tall ? 64 : 96;
    settings.height = tall ? 320 : 64;
    VistrelEncoder encoder(settings);
    std::mt19937 random(seed);
    Stream stream;
    stream.width = uint16_t(settings.width);
    stream.height = uint16_t(settings.height);
    stream.cpuSetting = cpuSetting;
    stream.tw8StartCodes = tw8 && !segmented;
    stream.version = !segmented ? kVersionStartCode : tw8 ? kVersionTW8 : kVersionTW910;
    for (const auto& [type, tr] : script) {
        VistrelEncoderPicture picture = vistrel_writer::randomPictureScript(settings, type, tr, random);
        picture.sliceStarts = tall ? std::vector<uint32_t>{0, 20, 41, 62} : std::vector<uint32_t>{0, 6, 13};
        if (stream.pictures.size() == 3) {
            picture.lostSlices = lostSlicesOfPicture3;
            picture.concealed = !lostSlicesOfPicture3.empty();
        }
        stream.pictures.push_back(encoder.encode(picture));
    }
    return stream;
}

// delay: the B-picture output delay from the start.
std::unique_ptr<EntryRig> openRig(const Stream& stream, bool delay = true)
{
    auto rig = std::make_unique<EntryRig>(kVistrelProceduralBuildEntryPoints, stream.version, delay ? 0x1000 : 0,
                                          stream.width, stream.height);
    EXPECT_EQ(rig->initResult, QZR_OK);
    if (stream.tw8StartCodes) {
        rig->message(kMsgTw8Syntax, 1);
    }
    rig->message(kMsgCpuScalability, 3, stream.cpuSetting);
    return rig;
}

void play(EntryRig& rig, const Stream& stream)
{
    for (const VistrelEncodedPicture& p : stream.pictures) {
        rig.transform(&p);
    }
    rig.transform(nullptr, kTransformFlush);
}

// Three pool decoders take every slot; the fourth runs on one thread.
struct PoolAndOneThread {
    explicit PoolAndOneThread(const Stream& stream)
    {
        for (int i = 0; i < threadpool::kThreadPoolSlots; ++i) {
            pools.push_back(openRig(stream));
            EXPECT_NE(poolOf(*pools.back()), nullptr);
        }
        oneThread = openRig(stream);
        EXPECT_EQ(poolOf(*oneThread), nullptr) << "no slot left: one thread";
    }
    std::vector<std::unique_ptr<EntryRig>> pools;
    std::unique_ptr<EntryRig> oneThread;
};

TEST(VistrelPoolEntryTest, ThePoolDecodesAsTheOneThreadRoadAndTheEncoder)
{
    struct Case {
        std::string name;
        Stream stream;
        // Whether every picture equals the encoder's (concealed and smoothed pictures are
        // compared only between the two roads).
        bool exact;
    };
    const std::vector<Case> cases = {
        {"TW9/10 IBBP", makeStream(false, true, kPoolIBBP), true},
        {"TW9/10 IBBP seed 105", makeStream(false, true, kPoolIBBP, 50, {}, false, 105), true},
        {"TW9/10 IBBP seed 106", makeStream(false, true, kPoolIBBP, 50, {}, false, 106), true},
        {"TW9/10 IBBP start codes", makeStream(false, false, kPoolIBBP), true},
        {"TW9/10 IPPP", makeStream(false, true, kPoolIPPP), true},
        {"TW9/10 IPPP start codes", makeStream(false, false, kPoolIPPP), true},
        {"TW8 IBBP smoothed", makeStream(true, true, kPoolIBBP, 70), false},
        {"TW8 IPPP start codes", makeStream(true, false, kPoolIPPP), true},
        {"TW9/10 lost slice", makeStream(false, true, kPoolIBBP, 50, {1}), false},
        {"TW8 lost slice", makeStream(true, true, kPoolIPPP, 50, {1}), false},
        // Row by row: the references' rows are filtered, expanded and announced as they finish.
        {"TW9/10 IPPP tall", makeStream(false, true, kPoolIPPP, 50, {}, true), true},
        {"TW9/10 IBBP tall", makeStream(false, true, kPoolIBBP, 50, {}, true), true},
        {"TW9/10 lost slice tall", makeStream(false, true, kPoolIPPP, 50, {2}, true), false},
        {"TW8 IPPP tall", makeStream(true, true, kPoolIPPP, 50, {}, true), true},
    };
    for (const Case& c : cases) {
        PoolAndOneThread rigs(c.stream);
        EntryRig& pool = *rigs.pools[0];
        play(pool, c.stream);
        play(*rigs.oneThread, c.stream);
        ASSERT_EQ(pool.shown.size(), c.stream.pictures.size()) << c.name;
        ASSERT_EQ(rigs.oneThread->shown.size(), pool.shown.size()) << c.name;
        std::vector<std::pair<uint32_t, PackedPicture>> expected;
        for (const VistrelEncodedPicture& p : c.stream.pictures) {
            expected.emplace_back(p.temporalRef, packed(p.expected));
        }
        std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < pool.shown.size(); ++i) {
            const Shown& one = rigs.oneThread->shown[i];
            EXPECT_TRUE(pool.shown[i].picture == one.picture) << c.name << ", picture " << i;
            EXPECT_EQ(pool.shown[i].notes & ~kOutPending, one.notes & ~kOutPending) << c.name << ", picture " << i;
            EXPECT_EQ(pool.shown[i].timestamp, one.timestamp) << c.name << ", picture " << i;
            if (c.exact) {
                EXPECT_TRUE(pool.shown[i].picture == expected[i].second) << c.name << ", picture " << i;
            }
        }
    }
}

TEST(VistrelPoolEntryTest, ThreeCallsOfLatencyADrainAndARestartThatDropsWhatIsInFlight)
{
    const Stream stream = makeStream(false, true, kPoolIPPP);
    std::unique_ptr<EntryRig> rig = openRig(stream, false);
    ASSERT_NE(poolOf(*rig), nullptr);
    for (size_t i = 0; i < 5; ++i) {
        H263DecoderInParams in;
        const VistrelEncodedPicture& p = stream.pictures[i];
        std::vector<ILVC_Segment_Info> segments;
        for (const auto& s : p.frame.segments) {
            segments.push_back({s.isValid, s.offset});
        }
        in.dataLength = uint32_t(p.frame.data.size());
        in.numSegmentsMinus1 = uint32_t(segments.size() - 1);
        in.segments = segments.data();
        DecoderOutputParams out;
        EXPECT_EQ(rig->entries.transform(p.frame.data.data(), rig->picture.data(), &in, &out, rig->handle), QZR_OK);
        if (i < 3) {
            EXPECT_EQ(out.numFrames, 0u) << i;
            EXPECT_TRUE(out.notes & kOutNoPicture) << i;
        } else {
            EXPECT_EQ(out.numFrames, 1u) << i;
            EXPECT_EQ(rig->picture, packed(stream.pictures[i - 3].expected)) << i;
        }
    }
    // The main record decodes nothing itself: it has no parse arrays; each worker made its own.
    auto* nestra = static_cast<Vistrel_Decoder_Nestra*>(rig->handle);
    EXPECT_EQ(static_cast<DecoderContext*>(nestra->decoder())->parsedData, nullptr);
    threadpool::CThreadPool* pool = poolOf(*rig);
    for (uint32_t w = 0; w < pool->size(); ++w) {
        auto* worker = static_cast<CTW89Decoder*>(pool->controllerAt(w)->decoder.get());
        EXPECT_NE(worker->decoder->parsedData, nullptr) << w;
        EXPECT_EQ(worker->decoder->framePool[0], nestra->poolRelay->decoder->framePool[0]) << "one pool of frames";
    }
    // The drain gives the three pictures in flight, each with "more pending", then nothing.
    std::vector<uint32_t> notes;
    H263DecoderInParams flush;
    flush.flags = kTransformFlush;
    const ILVC_Segment_Info none{1, 0};
    flush.segments = &none;
    for (int call = 0; call < 5; ++call) {
        DecoderOutputParams out;
        EXPECT_EQ(rig->entries.transform(nullptr, rig->picture.data(), &flush, &out, rig->handle), QZR_OK);
        notes.push_back(out.numFrames ? out.notes & kOutPending : 0xFF);
        flush.flags |= kTransformNextPending;
    }
    EXPECT_EQ(notes, (std::vector<uint32_t>{kOutPending, kOutPending, kOutPending, 0xFF, 0xFF}));

    // A restart waits for the workers and drops what they hold: the next three calls fill again.
    rig->shown.clear();
    rig->transform(&stream.pictures[0]);
    rig->transform(&stream.pictures[1]);
    uint32_t restart[4] = {20};
    ASSERT_EQ(rig->entries.nestraMessage(restart, rig->handle), QZR_OK);
    EXPECT_EQ(poolOf(*rig)->inFlight(), 0u);
    for (size_t i = 0; i < 4; ++i) {
        rig->transform(&stream.pictures[i]);
    }
    ASSERT_EQ(rig->shown.size(), 1u);
    EXPECT_TRUE(rig->shown[0].picture == packed(stream.pictures[0].expected));
}

TEST(VistrelPoolEntryTest, FailedPicturesEndWithTheirStatusAndNoDeadlock)
{
    const Stream stream = makeStream(false, true, kPoolIPPP);
    std::unique_ptr<EntryRig> rig = openRig(stream, false);
    threadpool::CThreadPool* pool = poolOf(*rig);
    ASSERT_NE(pool, nullptr);
    // Every growth of every worker taken: no picture can announce its progress, so each I and P
    // picture fails with status 1, and none is left as a reference.
    std::vector<threadpool::CGrowth*> taken;
    for (uint32_t w = 0; w < pool->size(); ++w) {
        while (threadpool::CGrowth* growth = pool->AcquireGrowth(pool->controllerAt(w))) {
            taken.push_back(growth);
        }
    }
    std::vector<QZRESULT> results;
    for (size_t i = 0; i < 4; ++i) {
        results.push_back(rig->transform(&stream.pictures[i]));
    }
    rig->transform(nullptr, kTransformFlush);
    EXPECT_EQ(results[3], QZR_FAIL) << "the I picture's own status, three calls later";
    EXPECT_TRUE(rig->shown.empty());
    for (threadpool::CGrowth* growth : taken) {
        pool->ReleaseGrowth(growth);
    }

    // A P picture that cannot be parsed fails after taking its growth; the P pictures after it
    // still decode (from the concealed or broken reference) instead of waiting for it.
    std::vector<VistrelEncodedPicture> damaged(stream.pictures.begin(), stream.pictures.begin() + 6);
    damaged[2].frame.data.resize(damaged[2].frame.data.size() / 3);
    for (auto& segment : damaged[2].frame.segments) {
        segment.offset = std::min<uint32_t>(segment.offset, uint32_t(damaged[2].frame.data.size() - 1));
    }
    rig->shown.clear();
    for (const VistrelEncodedPicture& p : damaged) {
        rig->transform(&p);
    }
    rig->transform(nullptr, kTransformFlush);
    EXPECT_GE(rig->shown.size(), 5u);
    EXPECT_TRUE(rig->shown[0].picture == packed(damaged[0].expected));
}

// A worker whose next hand-over cannot get its copy of the compressed frame, or its picture
// buffer, as when memory runs out.
class CopyFailingDecoder : public CTW89Decoder {
public:
    using CTW89Decoder::CTW89Decoder;
    uint8_t* growInputCopy(uint32_t size) override
    {
        return std::exchange(failInputCopy, false) ? nullptr : CTW89Decoder::growInputCopy(size);
    }
    bool growOutputBuffer(PIA_Image& image) override
    {
        if (!std::exchange(failOutputBuffer, false)) {
            return CTW89Decoder::growOutputBuffer(image);
        }
        image.dataSize = 0;
        image.Set_Buffer_Pointers(nullptr);
        return false;
    }
    bool failInputCopy = false, failOutputBuffer = false;
};

// Puts a CopyFailingDecoder over each idle worker's record, and the workers' own decoders back
// at the end.
struct CopyFailingWorkers {
    explicit CopyFailingWorkers(threadpool::CThreadPool& pool) : pool(pool)
    {
        for (uint32_t w = 0; w < pool.size(); ++w) {
            std::unique_ptr<threadpool::IDecoder>& slot = pool.controllerAt(w)->decoder;
            auto* seam = new CopyFailingDecoder(static_cast<CTW89Decoder*>(slot.get())->decoder);
            own.emplace_back(slot.release());
            slot.reset(seam);
            seams.push_back(seam);
        }
    }
    ~CopyFailingWorkers()
    {
        // The drain left every worker idle.
        for (uint32_t w = 0; w < pool.size(); ++w) {
            pool.controllerAt(w)->decoder = std::move(own[w]);
        }
    }
    threadpool::CThreadPool& pool;
    std::vector<std::unique_ptr<threadpool::IDecoder>> own;
    std::vector<CopyFailingDecoder*> seams;
};

TEST(VistrelPoolEntryTest, AFailedHandOverFailsItsCallAndThePicturesAfterItDecode)
{
    const Stream stream = makeStream(false, true, kPoolIPPP);
    const size_t failing = 4;
    for (const bool inputCopy : {true, false}) {
        const std::string name = inputCopy ? "compressed-frame copy" : "picture buffer";
        PoolAndOneThread rigs(stream);
        EntryRig& rig = *rigs.pools[0];
        std::vector<QZRESULT> results;
        std::string line;
        {
            CopyFailingWorkers workers(*poolOf(rig));
            for (size_t i = 0; i < stream.pictures.size(); ++i) {
                if (i != failing) {
                    results.push_back(rig.transform(&stream.pictures[i]));
                    continue;
                }
                // A fresh pool hands frame i to worker i % 4.
                CopyFailingDecoder& worker = *workers.seams[i % workers.seams.size()];
                (inputCopy ? worker.failInputCopy : worker.failOutputBuffer) = true;
                testing::internal::CaptureStdout();
                results.push_back(rig.transform(&stream.pictures[i]));
                line = testing::internal::GetCapturedStdout();
            }
            rig.transform(nullptr, kTransformFlush);
        }
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(results[i], i == failing ? QZR_FAIL : QZR_OK) << name << ", call " << i;
        }
        EXPECT_EQ(line, "ERROR:[CThreadPool::Decode]Failed to update decoder parameters from main thread\n") << name;

        // Nothing was lost but the frame that failed: the rest decode as the one-thread road
        // decodes the stream without it.
        for (size_t i = 0; i < stream.pictures.size(); ++i) {
            if (i != failing) {
                rigs.oneThread->transform(&stream.pictures[i]);
            }
        }
        rigs.oneThread->transform(nullptr, kTransformFlush);
        ASSERT_EQ(rig.shown.size(), stream.pictures.size() - 1) << name;
        ASSERT_EQ(rigs.oneThread->shown.size(), rig.shown.size()) << name;
        for (size_t i = 0; i < rig.shown.size(); ++i) {
            EXPECT_TRUE(rig.shown[i].picture == rigs.oneThread->shown[i].picture) << name << ", picture " << i;
            EXPECT_EQ(rig.shown[i].timestamp, rigs.oneThread->shown[i].timestamp) << name << ", picture " << i;
        }
        EXPECT_TRUE(rig.shown[failing - 1].picture == packed(stream.pictures[failing - 1].expected)) << name;

        // The same pool goes on with the next stream.
        rig.shown.clear();
        uint32_t restart[4] = {20};
        ASSERT_EQ(rig.entries.nestraMessage(restart, rig.handle), QZR_OK);
        play(rig, stream);
        ASSERT_EQ(rig.shown.size(), stream.pictures.size()) << name;
        EXPECT_TRUE(rig.shown.back().picture == packed(stream.pictures.back().expected)) << name;
    }
}

}  // namespace
}  // namespace vistrel
