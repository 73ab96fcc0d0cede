// The mux stage's program stream read back by real readers: the PES packets of a program
// stream FFmpeg made go through the stage, and ffprobe and ffmpeg read what comes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "framework/pipeline/mux_source_handler.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "tests/support/export_fixtures.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/pes_splitter.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;

// Standard output and error of a command.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    // The failure comes back as ordinary text, so a test that expects empty output fails instead
    // of passing on a command that never ran.
    if (!pipe)
        return "cannot run " + command;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        out.append(chunk, n);
    pclose(pipe);
    return out;
}

// -count_frames makes ffprobe decode the stream, so nb_read_frames is the number of frames really
// read and not a figure taken from the container.
std::string DecodedVideoFrames(const std::string& path)
{
    return ffprobeEntries(path, "stream=nb_read_frames -count_frames -select_streams v");
}

TEST(MuxProgramStreamTest, ReadersDecodeTheMuxedStreamLikeTheSource)
{
    const std::string source = mediaFixturePath(MediaFixture::MPEGPS);
    ASSERT_FALSE(source.empty());
    const std::vector<PesPacket> pes = splitProgramStream(readFileBytes(source));
    ASSERT_GT(pes.size(), 10u);

    // The context and sink are counted by hand: the reference taken here is given back at the end
    // of the test, after the stage that uses them is released.
    TestContext* pContext = new TestContext;
    pContext->AddRef();
    RecordingSink* pSink = new RecordingSink;
    pSink->AddRef();
    IQZSourceHandler* pStage = nullptr;
    ASSERT_EQ(CMuxSourceHandler::Create(&pStage, pContext), QZR_OK);
    pStage->InitSourceHandler(pSink, nullptr);

    IQZValues* pFile = pipeline_test::FileHeader(pContext, 2);
    EXPECT_EQ(pStage->OnFileHeader(QZR_OK, pFile), QZR_OK);
    pFile->Release();
    // Rates well above the fixture's, so the clock reference never falls behind the data.
    const char* mimes[] = {"video/vnd.tq-mp2p", "audio/vnd.tq-mp2p"};
    // The maximum rates add up to 4200000, which the stage divides by 1.3 to get a mux rate of
    // 3230769 bits per second. The mean of the two packet sizes, 2048, becomes the size of its
    // opening packet.
    for (uint32_t i = 0; i < 2; ++i) {
        IQZValues* pHeader = pipeline_test::StreamHeader(pContext, i, mimes[i]);
        pHeader->SetPropertyULONG32("AvgBitRate", i == 0 ? 2000000 : 64000);
        pHeader->SetPropertyULONG32("MaxBitRate", i == 0 ? 4000000 : 200000);
        pHeader->SetPropertyULONG32("AvgPacketSize", 2048);
        EXPECT_EQ(pStage->OnStreamHeader(QZR_OK, pHeader), QZR_OK);
        pHeader->Release();
    }
    for (const PesPacket& packet : pes) {
        IQZBuffer* pBuffer = nullptr;
        Bufferize(pBuffer, pContext, packet.bytes.data(), static_cast<uint32_t>(packet.bytes.size()));
        IQZPacket* pPacket = nullptr;
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&pPacket), pContext);
        // Stream ids 0xE0 to 0xEF are MPEG video and go to stream 0; any other id goes to stream
        // 1, matching the order of the MIME types above.
        pPacket->Set(pBuffer, 0, (packet.streamId & 0xF0) == 0xE0 ? 0 : 1, 0x02, 0);
        pBuffer->Release();
        EXPECT_EQ(pStage->OnPacket(QZR_OK, pPacket), QZR_OK);
        pPacket->Release();
    }
    pStage->OnTermination(QZR_OK);

    const std::string muxed = processTemporaryPath("mux_out", ".mpg").string();
    {
        // The inner scope closes the file, and so flushes it, before ffprobe opens it by name.
        std::ofstream out(muxed, std::ios::binary | std::ios::trunc);
        for (const SinkEvent* event : pSink->Of(SinkEvent::Packet)) {
            IQZBuffer* pBuffer = event->packet->GetBuffer();
            out.write(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
            pBuffer->Release();
        }
    }
    // One packet more than went in: the stage opens with its own system header packet, then sends
    // one pack per PES packet. A dropped first video packet would show up here.
    EXPECT_EQ(pSink->Count(SinkEvent::Packet), pes.size() + 1);

    const std::string streams = "stream=codec_type,codec_name,width,height,r_frame_rate,sample_rate,channels";
    const std::string probed = ffprobeEntries(muxed, streams);
    EXPECT_NE(probed.find("mpeg2video"), std::string::npos) << probed;
    EXPECT_NE(probed.find("mp2"), std::string::npos) << probed;
    EXPECT_EQ(probed, ffprobeEntries(source, streams));
    const std::string packets = "packet=stream_index,pts,dts,size";
    const std::string listed = ffprobeEntries(muxed, packets);
    EXPECT_EQ(listed, ffprobeEntries(source, packets));
    // Two empty listings would compare equal, so the listing must also have more than 80 lines.
    EXPECT_GT(std::count(listed.begin(), listed.end(), '\n'), 4 * 20);
    // At this log level ffmpeg prints nothing but errors, so empty output means the whole file was
    // decoded without one.
    EXPECT_EQ(CommandOutput("ffmpeg -nostdin -v error -i '" + muxed + "' -f null -"), "");
    EXPECT_EQ(DecodedVideoFrames(muxed), DecodedVideoFrames(source));
    // Guards the comparison above, which would also hold if neither file yielded a frame.
    EXPECT_NE(DecodedVideoFrames(muxed), "0\n");

    pStage->Close();
    pStage->Release();
    pSink->Release();
    pContext->Release();
}

}  // namespace
