// A presentation of an audio and a video stream through the decoder stage (a splitter with the
// decoder selector), a transfer port, the merge sorter and another port, on a scheduler that the
// test runs: what comes out is one presentation in time order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/pipeline/decode_chain_rig.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/source_decoder_selector.h"
#include "framework/pipeline/source_handler.h"
#include "framework/runtime/registry_test_fakes.h"

namespace {

using pipeline_test::NewPacket;
using pipeline_test::NumberOf;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;
using pipeline_test::TextOf;
using registry_test::FakeScheduler;

// Decodes with a latency: holds packets until it has more than m_ulLatency, puts them out
// re-timed, and names its output type in the stream header.
class DelayingDecoder final : public CSourceHandler {
public:
    DelayingDecoder(IUnknown* pContext, const char* pszOutputMime, uint32_t ulLatency, uint32_t ulShiftMs)
        : CSourceHandler(pContext), m_outputMime(pszOutputMime), m_ulLatency(ulLatency), m_ulShiftMs(ulShiftMs)
    {
    }
    // Packets still held when no stream end came are released here unsent.
    ~DelayingDecoder() override
    {
        for (IQZPacket* pPacket : m_held)
            pPacket->Release();
    }

    // Works on a clone, so the caller's header keeps its own MimeType; the clone is released once
    // the base class has passed it on.
    QZRESULT OnStreamHeader(QZRESULT status, IQZValues* pHeader) override
    {
        IQZValues* pOut = CloneHeader(pHeader, m_pContext);
        SetCStringPropertyCCF(pOut, "MimeType", m_outputMime.c_str(), m_pContext);
        CSourceHandler::OnStreamHeader(status, pOut);
        pOut->Release();
        return QZR_OK;
    }
    QZRESULT OnPacket(QZRESULT status, IQZPacket* pPacket) override
    {
        // There is nothing to decode here, so the call goes on at once, without waiting for the
        // packets still held.
        if (QZ_FAILED(status) || !pPacket)
            return CSourceHandler::OnPacket(status, pPacket);
        // A decoder sees its own stream as number 0, even the video one, which enters the chain as
        // stream 1.
        EXPECT_EQ(pPacket->GetStreamNumber(), 0);
        m_held.push_back(NewPacket(m_pContext, 0, pPacket->GetTime() + m_ulShiftMs));
        // With a latency of 3, the first three packets stay here and the fourth pushes out the
        // first. With a latency of 1, each packet after the first pushes out the one before it.
        while (m_held.size() > m_ulLatency)
            PutOutFirst();
        return QZR_OK;
    }
    QZRESULT OnStreamDone(QZRESULT status, uint16_t unStreamNumber) override
    {
        // The held packets have to leave before the stream end, or the last ones would be lost or
        // arrive after it.
        while (!m_held.empty())
            PutOutFirst();
        return CSourceHandler::OnStreamDone(status, unStreamNumber);
    }

private:
    void PutOutFirst()
    {
        IQZPacket* pPacket = m_held.front();
        m_held.erase(m_held.begin());
        CSourceHandler::OnPacket(QZR_OK, pPacket);
        pPacket->Release();
    }

    std::string m_outputMime;
    uint32_t m_ulLatency;
    uint32_t m_ulShiftMs;
    // Oldest first; each entry owns the reference that NewPacket gave, which PutOutFirst or the
    // destructor releases.
    std::vector<IQZPacket*> m_held;
};

// Gives the two streams different latencies, audio 1 packet and video 3, so the decoded packets
// reach the sorter in another order than the file's. The audio shift of 5 ms turns 0, 20, 40 into
// 5, 25, 45.
class FakeDecoderSelector final : public CSourceDecoderSelector {
public:
    QZRESULT CreateAudioDecoder(IQZSourceHandler** ppHandler, IUnknown* pContext) override
    {
        return Hand(new DelayingDecoder(pContext, "audio/L16", 1, 5), ppHandler);
    }
    QZRESULT CreateVideoDecoder(IQZSourceHandler** ppHandler, IUnknown* pContext) override
    {
        return Hand(new DelayingDecoder(pContext, "video/X-QZ-RGB", 3, 0), ppHandler);
    }

private:
    static QZRESULT Hand(DelayingDecoder* pDecoder, IQZSourceHandler** ppHandler)
    {
        pDecoder->AddRef();
        *ppHandler = pDecoder;
        return QZR_OK;
    }
};

// Feeds the headers, 32 packets, the stream ends and a termination into the chain, running the
// scheduler after each packet, then checks the recorded events by kind.
TEST(ConversionChainTest, TwoDecodedStreamsComeOutAsOnePresentationInTimeOrder)
{
    auto* pContext = new TestContext;
    pContext->AddRef();
    auto* pScheduler = new FakeScheduler;
    pScheduler->AddRef();
    pContext->SetScheduler(pScheduler);
    auto* pSink = new RecordingSink;
    pSink->AddRef();
    IQZValues* pOptions = pipeline_test::NewValues(pContext);
    pOptions->SetPropertyULONG32("StartTime", 0);
    pOptions->SetPropertyULONG32("DecodeAudio", 1);
    pOptions->SetPropertyULONG32("DecodeVideo", 1);

    auto chain = std::make_unique<pipeline_test::DecodeChainRig>(pContext, pOptions, pSink, new FakeDecoderSelector);
    ASSERT_TRUE(chain->ok);
    IQZSourceInput* pEntry = chain->entry;

    // The file format's side: headers, then packets as a file would interleave them, video
    // running somewhat ahead of audio.
    IQZValues* pFileHeader = pipeline_test::FileHeader(pContext, 2);
    pFileHeader->SetPropertyULONG32("Duration", 400);
    pEntry->OnFileHeader(QZR_OK, pFileHeader);
    pFileHeader->Release();
    const char* mimes[] = {"audio/x-test", "video/x-test"};
    for (uint32_t i = 0; i < 2; ++i) {
        IQZValues* pHeader = pipeline_test::StreamHeader(pContext, i, mimes[i]);
        pEntry->OnStreamHeader(QZR_OK, pHeader);
        pHeader->Release();
    }
    uint32_t ulAudio = 0;
    uint32_t ulVideo = 0;
    while (ulAudio <= 400 || ulVideo <= 400) {
        // Video may run up to 60 ms ahead of audio. The order starts with video 0, video 40, audio
        // 0, video 80, audio 20, audio 40, video 120. Once one stream has passed 400, the other
        // supplies all the remaining packets.
        const bool bVideo = ulVideo <= 400 && (ulVideo <= ulAudio + 60 || ulAudio > 400);
        IQZPacket* pPacket = NewPacket(pContext, bVideo ? 1 : 0, bVideo ? ulVideo : ulAudio);
        pEntry->OnPacket(QZR_OK, pPacket);
        pPacket->Release();
        (bVideo ? ulVideo : ulAudio) += bVideo ? 40 : 20;
        pScheduler->RunAll();
    }
    pEntry->OnStreamDone(QZR_OK, 0);
    pEntry->OnStreamDone(QZR_OK, 1);
    pEntry->OnTermination(QZR_OK);
    // Running an entry may enter new ones, so this goes on until nothing is run. The limit of 1000
    // turns keeps a chain that never comes to rest from hanging the test.
    for (int turn = 0; turn < 1000 && pScheduler->RunAll() != 0; ++turn) {
    }
    EXPECT_EQ(pScheduler->Waiting(), 0u);

    const std::vector<const SinkEvent*> files = pSink->Of(SinkEvent::FileHeader);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(NumberOf(files[0]->header, "StreamCount"), 2u);
    EXPECT_EQ(NumberOf(files[0]->header, "Duration"), 400u);
    const std::vector<const SinkEvent*> streams = pSink->Of(SinkEvent::StreamHeader);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(NumberOf(streams[0]->header, "StreamNumber"), 0u);
    EXPECT_EQ(TextOf(streams[0]->header, "MimeType"), "audio/L16");
    EXPECT_EQ(NumberOf(streams[1]->header, "StreamNumber"), 1u);
    EXPECT_EQ(TextOf(streams[1]->header, "MimeType"), "video/X-QZ-RGB");

    const std::vector<const SinkEvent*> packets = pSink->Of(SinkEvent::Packet);
    // Audio at 0 to 400 in steps of 20 gives 21 packets, video in steps of 40 gives 11. A smaller
    // sum would mean that packets held by a decoder or the sorter were lost at the end.
    EXPECT_EQ(packets.size(), 21u + 11u);
    uint32_t ulLast = 0;
    size_t audioPackets = 0;
    for (const SinkEvent* packet : packets) {
        // Times must not fall across both streams together, which is the merge itself; the
        // decoders' own output gives order only within one stream.
        EXPECT_GE(packet->time, ulLast) << "stream " << packet->stream;
        ulLast = packet->time;
        audioPackets += packet->stream == 0;
        EXPECT_EQ(packet->status, QZR_OK);
    }
    EXPECT_EQ(audioPackets, 21u);
    const std::vector<const SinkEvent*> done = pSink->Of(SinkEvent::StreamDone);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0]->stream, 0);
    EXPECT_EQ(done[1]->stream, 1);
    ASSERT_EQ(pSink->Count(SinkEvent::Termination), 1u);
    // The termination has to be the very last event, after both stream ends and every packet.
    EXPECT_EQ(pSink->m_events.back().kind, SinkEvent::Termination);
    EXPECT_EQ(pSink->m_events.back().status, QZR_OK);

    // The chain goes first, while the options, sink, scheduler and context it was built on still
    // have the test's references.
    chain.reset();
    pOptions->Release();
    pSink->Release();
    pScheduler->Release();
    pContext->Release();
}

}  // namespace
