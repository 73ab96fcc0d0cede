// Opens a Kaldor file made in memory through the plug-in entry and drives its streams the
// way the engine does: every stream asks for its next packet once the last one has arrived,
// and the file object's answers are pumped until nothing moves any more.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/formats/kaldor/kaldor_test_fakes.h"
#include "framework/runtime/async_file_object_test_fake.h"

struct KaldorOpenHarness {
    explicit KaldorOpenHarness(const KaldorByteVector& bytes, FakeAsyncFileObject::Options options = {},
                               std::string name = "movie.kd")
    {
        context = new KaldorTestContext;
        context->AddRef();
        file = FakeAsyncFileObject::Make(std::move(name), bytes, options);
        IUnknown* pUnknown = nullptr;
        EXPECT_EQ(KDFF_QZCREATEINSTANCE(&pUnknown), QZR_OK);
        format = static_cast<CKaldorFileFormat*>(static_cast<IQZPlugin*>(pUnknown));
    }
    ~KaldorOpenHarness()
    {
        format->Close();
        static_cast<IQZPlugin*>(format)->Release();
        file->Release();
        context->Release();
    }
    KaldorOpenHarness(const KaldorOpenHarness&) = delete;
    KaldorOpenHarness& operator=(const KaldorOpenHarness&) = delete;

    // InitPlugin and InitFileFormat, then the answers until the open is through; the status
    // of InitDone, or 1 when none came.
    QZRESULT Open()
    {
        EXPECT_EQ(format->InitPlugin(static_cast<IQZErrorMessages*>(context)), QZR_OK);
        const QZRESULT res = format->InitFileFormat(nullptr, &response, file);
        if (QZ_FAILED(res))
            return res;
        file->AnswerAll();
        return response.inits.empty() ? 1 : response.inits.back();
    }
    CInterleavedStreams* Streams() const { return format->InterleavedStreams(); }

    // Asks every stream that is not done for packets until each stream is done or at most
    // maxPackets more have arrived.
    void ReadPackets(size_t maxPackets = 100000)
    {
        CInterleavedStreams* pStreams = Streams();
        ASSERT_NE(pStreams, nullptr);
        const uint16_t count = format->StreamCount();
        asked.resize(count, false);
        size_t seenPackets = response.packets.size();
        size_t seenDone = response.done.size();
        const size_t limit = seenPackets + maxPackets;
        for (bool moved = true; moved && response.packets.size() < limit;) {
            moved = false;
            for (uint16_t s = 0; s < count; ++s) {
                if (!asked[s] && !IsDone(s)) {
                    asked[s] = true;
                    EXPECT_EQ(pStreams->GetPacket(s), QZR_OK);
                }
            }
            file->AnswerAll();
            for (; seenPackets < response.packets.size(); ++seenPackets, moved = true)
                asked[response.packets[seenPackets].stream] = false;
            for (; seenDone < response.done.size(); ++seenDone, moved = true)
                asked[response.done[seenDone]] = false;
        }
    }
    bool IsDone(uint16_t s) const
    {
        for (uint16_t d : response.done)
            if (d == s)
                return true;
        return false;
    }
    QZRESULT SeekTo(uint32_t ulTime)
    {
        response.packets.clear();
        response.done.clear();
        asked.assign(asked.size(), false);
        const size_t before = response.seeks.size();
        EXPECT_EQ(Streams()->Seek(0, ulTime), QZR_OK);
        file->AnswerAll();
        return response.seeks.size() > before ? response.seeks.back() : 1;
    }
    // (stream, time) of every delivered packet.
    std::vector<std::pair<uint16_t, uint32_t>> Delivered() const
    {
        std::vector<std::pair<uint16_t, uint32_t>> out;
        for (const auto& p : response.packets)
            out.emplace_back(p.stream, p.time);
        return out;
    }

    KaldorTestContext* context;
    KaldorTestResponse response;
    // Streams whose request is not answered yet.
    std::vector<bool> asked;
    FakeAsyncFileObject* file;
    CKaldorFileFormat* format;
};

// A file of one video stream (number 0) and one audio stream (number 1): a packet of each
// every step ms, video first; video key frames every keyEvery ms, every audio packet a key
// frame. Payloads name stream and time.
inline KaldorFileWriter KaldorAVWriter(uint32_t duration = 10000, uint32_t step = 100, uint32_t keyEvery = 1000,
                                       uint32_t firstTime = 0)
{
    KaldorFileWriter w;
    w.prop.duration = duration;
    w.streams.push_back({KaldorVideoStream(0, duration), true});
    w.streams.push_back({KaldorAudioStream(1, duration), true});
    for (uint32_t t = firstTime; t < firstTime + duration; t += step) {
        const KaldorByteVector payload = KaldorBytes().U8(0).U32(t).Raw(KaldorByteVector(20, 0x11)).Bytes();
        w.packets.push_back(KaldorPacketOf(0, t, (t - firstTime) % keyEvery == 0 ? 0x02 : 0, 0, payload));
        w.packets.push_back(KaldorPacketOf(1, t, 0x02, 0, KaldorBytes().U8(1).U32(t).Bytes()));
    }
    return w;
}
