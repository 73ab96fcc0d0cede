// A two-sub-stream multi-rate Tarvel stream (flavours 12 and 13, one rule map) made by the test
// encoder and the audio-family writer, played by the renderer the plug-in entry makes into the
// real audio player and session and through the platform device into a WAV file on a test
// clock. The engine's scripted source holds the stream header and every packet of both
// sub-streams (one stream, the sub-streams' rules 0-1 and 2-3) and hands out only the packets
// of the subscribed rules; the test subscribes as the bandwidth manager would: the first
// sub-stream's rules, then both for a while, then only the second's. It hands each event's
// packet to the renderer, with a time sync every 100 ms. The same stream also comes from a
// Kaldor file (one logical multi-rate stream over the two sub-streams as physical streams)
// read through the Kaldor plug-in entry, which makes the stream header and switches between
// the physical streams at the subscription's change. The tone must
// play on without a gap across the switch, the switch must cross-fade within 205 ms, and the
// registry must describe the multi-rate stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/audio/audio_device.h"
#include "framework/audio/audio_player.h"
#include "framework/audio/audio_session.h"
#include "framework/renderers/audio/auvela_ss_renderer.h"
#include "framework/engine/renderer_factories.h"
#include "framework/formats/kaldor/kaldor_pool_fakes.h"
#include "framework/runtime/client_registry.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/audio/auvela_player_road.h"
#include "tests/support/audio/auvela_renderer_stand_ins.h"
#include "tests/support/audio/paced_wav_output.h"
#include "tests/support/audio/recording_error_messages.h"
#include "tests/support/auvela_writer.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/fake_source_host.h"
#include "tests/support/engine/scripted_test_source.h"
#include "tests/support/tarvel_encoder.h"

namespace tarvel_multirate {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kStreamMs = 5000;
constexpr uint32_t kFactor = 2;
constexpr uint32_t kAheadMs = 1200;
// The subscription: the first sub-stream's packets before kFirstUntil, the second's from
// kSecondFrom.
constexpr uint32_t kFirstUntil = 2600;
constexpr uint32_t kSecondFrom = 2200;

struct SubStream {
    uint16_t flavor;
    uint32_t framesPerBlock;
    std::vector<AuvelaPacket> packets;
    AuvelaBytes header;
};

// One sub-stream: the tone encoded with the flavour, stored "genr" super blocks of kFactor
// blocks cut into packets, and its stored header.
SubStream MakeSubStream(uint16_t flavor, uint32_t framesPerBlock, const std::vector<double>& tone)
{
    SubStream s{flavor, framesPerBlock, {}, {}};
    TarvelEncoder encoder(flavor);
    const std::vector<TarvelBytes> frames = encoder.Encode(tone);
    const uint32_t frameBytes = encoder.FrameBytes();
    const uint32_t perSuperBlock = framesPerBlock * kFactor;
    const std::vector<uint16_t> pattern = AuvelaGenericPattern(kFactor, framesPerBlock);
    AuvelaBytes stored;
    for (size_t first = 0; first + perSuperBlock <= frames.size(); first += perSuperBlock) {
        AuvelaBytes plain;
        for (size_t i = first; i < first + perSuperBlock; ++i)
            plain.insert(plain.end(), frames[i].begin(), frames[i].end());
        const AuvelaBytes interleaved = AuvelaInterleaveGeneric(plain, frameBytes, pattern);
        stored.insert(stored.end(), interleaved.begin(), interleaved.end());
    }
    const double blockMs = 1000.0 * encoder.Samples() * framesPerBlock / kRate;
    s.packets = AuvelaPacketRun(stored, frameBytes * framesPerBlock, kFactor, 0, 0, blockMs);
    AuvelaV5Fields fields;
    fields.flavor = flavor;
    fields.interleaverId = "genr";
    fields.interleaveFactor = kFactor;
    fields.blockSize = uint16_t(frameBytes * framesPerBlock);
    fields.frameSize = uint16_t(frameBytes);
    fields.bytesPerMinute = uint32_t(fields.blockSize * 60000.0 / blockMs);
    fields.bytesPerMinute2 = fields.bytesPerMinute;
    fields.granularity = uint32_t(blockMs);
    fields.sampleRate = fields.actualSampleRate = uint16_t(kRate);
    fields.channels = 2;
    fields.codecId = "tarv";
    fields.opaque = TarvelFlavorOpaque(flavor);
    s.header = AuvelaHeaderV5(fields);
    return s;
}

class TarvelMultiRateEndToEndTest : public ::testing::Test, protected audio_test::AuvelaPlayerRoad {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenRoad());
        saved = QZGetRendererFactories();
        InstallAuvelaRenderer();
        IUnknown* made = nullptr;
        ASSERT_EQ(EWRENDER_QZCREATEINSTANCE(made), QZR_OK);
        renderer = dynamic_cast<CAuvelaSSRenderer*>(static_cast<IQZPlugin*>(made));
        ASSERT_NE(renderer, nullptr);
        const std::vector<double> tone = TarvelSines(kRate, 2, kRate * kStreamMs / 1000, {110, 165}, 0.3 * 32768);
        subStreams.push_back(MakeSubStream(12, 4, tone));
        subStreams.push_back(MakeSubStream(13, 3, tone));
        host = new engine_test::FakeSourceHost(platform);
        host->AddRef();
        source = new engine_test::ScriptedTestSource(Script());
        source->AddRef();
        ASSERT_EQ(source->Init(host, 0), QZR_OK);
        source->onlySubscribedRules = true;
        source->availableUntil = 0;
    }
    // The source's script: the multi-rate stream header and both sub-streams' packets in time
    // order (the first sub-stream's first at equal times), each on its sub-stream's rule pair.
    engine_test::SourceScript Script() const
    {
        engine_test::SourceScript script;
        const AuvelaBytes opaque = AuvelaMultiStreamHeader({0, 0, 1, 1}, {subStreams[0].header, subStreams[1].header});
        const AuvelaBytes table = AuvelaRuleFlags({0x0002, 0, 0x0002, 0});
        script.streamHeaders.push_back({{"StreamNumber", 0},
                                        {"MimeType", 0, "audio/x-qj-multirate-auvela"},
                                        {"Duration", kStreamMs},
                                        {"OpaqueData", 0, nullptr, false, opaque},
                                        {"KDFF 1.0 Flags", 0, nullptr, false, table}});
        for (int k = 0; k < 2; ++k)
            for (const AuvelaPacket& p : subStreams[k].packets) {
                engine_test::ScriptedPacket packet{0, p.time, uint32_t(p.data.size())};
                packet.unRuleNumber = uint16_t(2 * k + (p.ruleFlags ? 0 : 1));
                packet.payload = p.data;
                script.packets.push_back(packet);
            }
        std::stable_sort(script.packets.begin(), script.packets.end(),
                         [](const engine_test::ScriptedPacket& a, const engine_test::ScriptedPacket& b) {
                             return a.ulTime < b.ulTime;
                         });
        return script;
    }
    void TearDown() override
    {
        if (renderer) {
            renderer->EndStream();
            static_cast<IQZPlugin*>(renderer)->Release();
        }
        QZGetRendererFactories() = saved;
        if (source) {
            source->DoCleanup(0);
            source->Stop();
            source->Release();
        }
        if (host)
            host->Release();
        CloseRoad();
    }

    // The Kaldor file: the sub-streams as physical streams 0 and 1 (their stored headers as
    // type-specific data, each super block's first packet on rule 0 where a rule may switch on
    // or off, its second on rule 1 where a rule may switch off) and the logical multi-rate stream 2 over them, rules 0-1 on the first
    // and 2-3 on the second, with the one rule map's flags; a switch goes back as far into the
    // new physical stream as the scripted source's subscriptions overlap.
    KaldorByteVector KaldorFile() const
    {
        KaldorMultiRateFile f;
        for (uint16_t k = 0; k < 2; ++k) {
            KaldorMdprFields m;
            m.streamNumber = k;
            m.maxBitRate = m.avgBitRate = k ? 96000 : 64000;
            m.mimeType = "audio/x-qj-auvela";
            m.name = "physical";
            m.duration = kStreamMs;
            m.typeSpecific = subStreams[k].header;
            f.physical.push_back(m);
            for (const AuvelaPacket& p : subStreams[k].packets)
                f.packets.push_back(KaldorPacketOf(k, p.time, p.ruleFlags ? 0x03 : 0x02, p.ruleFlags ? 0 : 1, p.data, 1));
        }
        KaldorMultiRateFile::Logical l;
        l.mdpr.streamNumber = 2;
        l.mdpr.mimeType = "logical-audio/x-qj-multirate-auvela";
        l.mdpr.name = "logical";
        l.mdpr.maxBitRate = l.mdpr.avgBitRate = 96000;
        l.mdpr.duration = kStreamMs;
        l.record.physicalStreams = {0, 1};
        l.record.ruleToPhysical = {0, 0, 1, 1};
        KaldorBytes flags;
        flags.U16(4).U16(0x0002).U16(0).U16(0x0002).U16(0);
        l.record.properties = {KaldorStringProperty("ASMRuleBook", "#$Bandwidth < 80000;#$Bandwidth < 80000;"
                                                                   "#$Bandwidth >= 80000;#$Bandwidth >= 80000;"),
                               {"KDFF 1.0 Flags", 1, flags.Bytes()},
                               KaldorIntegerProperty("MinimumSwitchOverlap", kFirstUntil - kSecondFrom)};
        f.logical.push_back(l);
        return f.Write();
    }

    QZRESULT StartRenderer()
    {
        QZRESULT r = renderer->InitPlugin(engineUnknown);
        if (QZ_SUCCEEDED(r))
            r = renderer->StartStream(engineStream, enginePlayer);
        if (QZ_FAILED(r))
            return r;
        statisticsId = platform->Registry()->AddComp("Stream0");
        renderer->InitializeStatistics(statisticsId);
        if (kaldor) {
            r = kaldor->Open();
            if (QZ_FAILED(r))
                return r;
            kaldor->Headers();
            if (!kaldor->StreamHeader(0))
                return QZR_FAIL;
            for (uint16_t rule : {0, 1})
                EXPECT_EQ(kaldor->format->Subscribe(0, rule), QZR_OK);
            return renderer->OnHeader(kaldor->StreamHeader(0));
        }
        r = source->DeliverHeaders();
        if (QZ_FAILED(r))
            return r;
        STREAM_INFO* record = nullptr;
        r = source->GetStreamInfo(0, record);
        if (QZ_FAILED(r))
            return r;
        for (uint16_t rule : {0, 1})
            source->ASM()->Subscribe(0, rule);
        return renderer->OnHeader(record->header);
    }
    // Hands the renderer, in order, the events the source has for packets before the time;
    // the subscription switches as the packets reach kSecondFrom (the second sub-stream's
    // rules join) and kFirstUntil (the first's leave).
    void FeedUntil(uint32_t ulEnd)
    {
        if (ended)
            return;
        if (kaldor) {
            KaldorFeedUntil(ulEnd);
            return;
        }
        const uint32_t switches[] = {kSecondFrom, kFirstUntil};
        for (;;) {
            const uint32_t until = switchesDone < 2 ? std::min(ulEnd, switches[switchesDone]) : ulEnd;
            source->availableUntil = until - 1;
            for (;;) {
                CQZEvent* event = nullptr;
                const QZRESULT r = source->GetEvent(0, event, 0, 0);
                if (r == QZR_AT_END) {
                    ended = true;
                    renderer->OnEndofPackets();
                    return;
                }
                if (r != QZR_OK)
                    break;
                EXPECT_EQ(renderer->OnPacket(event->packet, event->timeOffset), QZR_OK);
                delete event;
            }
            if (switchesDone >= 2 || until < switches[switchesDone])
                return;
            if (switchesDone++ == 0) {
                for (uint16_t rule : {2, 3})
                    source->ASM()->Subscribe(0, rule);
            } else {
                for (uint16_t rule : {0, 1})
                    source->ASM()->Unsubscribe(0, rule);
            }
        }
    }
    // The Kaldor format's packets, one at a time, until one is at or past the time (kept for
    // the next call); the subscription changes as the packets reach the switch times.
    void KaldorFeedUntil(uint32_t ulEnd)
    {
        for (;;) {
            if (kaldorNext == kaldor->response.packets.size()) {
                if (kaldor->IsDone(0)) {
                    ended = true;
                    renderer->OnEndofPackets();
                    return;
                }
                kaldor->Play(1);
                if (kaldorNext == kaldor->response.packets.size() && !kaldor->IsDone(0)) {
                    ADD_FAILURE() << "the Kaldor stream stalled";
                    ended = true;
                    return;
                }
                continue;
            }
            const KaldorTestResponse::Delivered& d = kaldor->response.packets[kaldorNext];
            if (d.time >= ulEnd)
                return;
            if (switchesDone == 0 && d.time >= kSecondFrom) {
                ++switchesDone;
                for (uint16_t rule : {2, 3})
                    EXPECT_EQ(kaldor->format->Subscribe(0, rule), QZR_OK);
            }
            if (switchesDone == 1 && d.time >= kFirstUntil) {
                ++switchesDone;
                for (uint16_t rule : {0, 1})
                    EXPECT_EQ(kaldor->format->Unsubscribe(0, rule), QZR_OK);
            }
            ++kaldorNext;
            IQZPacket* packet = nullptr;
            CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), platform);
            IQZBuffer* buffer = nullptr;
            if (d.payload.empty())
                CreateSizedBufferCCF(buffer, platform, 0, false, 0);
            else
                CreateAndSetBufferCCF(buffer, d.payload.data(), uint32_t(d.payload.size()), platform);
            packet->Set(buffer, d.time, 0, d.flags, d.rule);
            QZReleaseAndNull(buffer);
            if (d.lost)
                packet->SetAsLost();
            ++kaldorPackets[d.payload.empty() ? 2 : d.rule / 2];
            if (!d.payload.empty() && d.rule >= 2 && kaldorFirstOfSecond == EW_NO_TIME)
                kaldorFirstOfSecond = d.time;
            EXPECT_EQ(renderer->OnPacket(packet, 0), QZR_OK) << d.time << " rule " << d.rule;
            packet->Release();
        }
    }
    // Plays the stream (from the scripted source, or from the Kaldor file when set) and checks
    // the switch, the sound and the registry.
    void CheckThePlay();
    void Play(uint32_t ulMs)
    {
        for (uint32_t t = 0; t < ulMs; t += 5) {
            output.Run(5, [this] { platform->Pump(5); }, [this] { return DevicePlays(); });
            const uint32_t now = player->GetCurrentPlayBackTime();
            FeedUntil(now + kAheadMs);
            if (now - lastSync >= 100) {
                lastSync = now;
                EXPECT_EQ(renderer->OnTimeSync(now), QZR_OK);
            }
        }
    }
    std::string Entry(const std::string& leaf)
    {
        IQZBuffer* value = nullptr;
        if (QZ_FAILED(platform->Registry()->GetStrByName(("Stream0." + leaf).c_str(), value)) || !value)
            return "(none)";
        std::string text(reinterpret_cast<const char*>(value->GetBuffer()), value->GetSize());
        value->Release();
        return text.c_str();
    }

    audio_test::PacedWavOutput output{"tarvel-multirate-end-to-end"};
    QZRendererFactories saved;
    CAuvelaSSRenderer* renderer = nullptr;
    std::vector<SubStream> subStreams;
    engine_test::FakeSourceHost* host = nullptr;
    engine_test::ScriptedTestSource* source = nullptr;
    // The Kaldor format road when set: its harness, the next of its packets to hand over, and
    // the count of packets handed over per sub-stream (and of switch-offs).
    std::unique_ptr<KaldorPoolHarness> kaldor;
    size_t kaldorNext = 0;
    size_t kaldorPackets[3] = {0, 0, 0};
    uint32_t kaldorFirstOfSecond = EW_NO_TIME;
    int switchesDone = 0;
    bool ended = false;
    uint32_t lastSync = 0;
    uint32_t statisticsId = 0;
};

TEST_F(TarvelMultiRateEndToEndTest, TheRateSwitchCrossFadesWithoutAGap)
{
    CheckThePlay();
    EXPECT_EQ(source->ASM()->calls, (std::vector<std::string>{"Subscribe 0 0", "Subscribe 0 1", "Subscribe 0 2",
                                                              "Subscribe 0 3", "Unsubscribe 0 0", "Unsubscribe 0 1"}));
}

TEST_F(TarvelMultiRateEndToEndTest, TheSameStreamInAKaldorFilePlaysThroughTheKaldorFormat)
{
    kaldor = std::make_unique<KaldorPoolHarness>(KaldorFile());
    CheckThePlay();
    // Both sub-streams came, and the first one's end was marked by a switch-off of each of
    // its rules.
    EXPECT_GT(kaldorPackets[0], 0u);
    EXPECT_GT(kaldorPackets[1], 0u);
    EXPECT_EQ(kaldorPackets[2], 2u);
}

void TarvelMultiRateEndToEndTest::CheckThePlay()
{
    ASSERT_EQ(StartRenderer(), QZR_OK);
    EXPECT_EQ(renderer->SubStreamCount(), 2);
    uint32_t granularity = 0;
    ASSERT_EQ(player->Setup(granularity), QZR_OK);
    ASSERT_EQ(player->Seek(0), QZR_OK);
    FeedUntil(kAheadMs);
    ResumePlayer();
    EXPECT_EQ(renderer->OnTimeSync(0), QZR_OK);
    Play(kStreamMs - 400);
    ASSERT_TRUE(DevicePlays());
    ASSERT_EQ(renderer->UpdateStatistics(), QZR_OK);
    ASSERT_EQ(player->Pause(), QZR_OK);
    session->Close();

    // The switch: one cross-fade from sub-stream 0 to 1 of at most 200 ms (and 5 more), and
    // the second sub-stream holds the dry notification afterwards. The Kaldor format switches
    // its physical streams with no whole super block of overlap (the new one from the switch
    // point at or before the old one's last packet), so there the renderer changes sub-streams
    // without a fade (a fade, if any, is held to the same bounds), after the subscription's
    // change.
    std::vector<std::string> fades;
    for (const std::string& line : errors->lines)
        if (line.find("SetupCrossfade:") != std::string::npos)
            fades.push_back(line);
    unsigned from = 0, to = 1;
    unsigned long at = kFirstUntil, ms = 0;
    if (kaldor && fades.empty()) {
        EXPECT_EQ(kaldorFirstOfSecond != EW_NO_TIME, true);
        at = kaldorFirstOfSecond;
    } else {
        ASSERT_EQ(fades.size(), 1u) << (fades.empty() ? "" : fades[0]);
        ASSERT_EQ(std::sscanf(fades[0].c_str() + fades[0].find("SetupCrossfade:"),
                              "SetupCrossfade: %u to %u at %lu for %lums", &from, &to, &at, &ms),
                  4)
            << fades[0];
        EXPECT_GE(ms, 1u);
        EXPECT_LE(ms, 200u);
        EXPECT_GE(at, kSecondFrom);
        EXPECT_LE(at, kFirstUntil + (kaldor ? 500 : 0));
    }
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 1u);
    EXPECT_EQ(renderer->CurrentSubStream(), 1);
    EXPECT_TRUE(ended);

    // No gap: from the first sound to the end, no 5 ms of the left channel are silent, and
    // away from the fade every 10 ms sound at half the tone's level or more, before the switch
    // and after it.
    const WavContents wav = output.CloseAndRead();
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.sampleRate, kRate);
    const std::vector<int16_t> samples = wav.samples<int16_t>();
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0)
        first += 2;
    const size_t frames = samples.size() / 2;
    ASSERT_GT(frames, first / 2 + kRate * 3);
    size_t zeros = 0, longest = 0;
    for (size_t i = first / 2; i < frames; ++i) {
        zeros = samples[2 * i] == 0 ? zeros + 1 : 0;
        longest = std::max(longest, zeros);
    }
    EXPECT_LT(longest, kRate / 200);
    const size_t window = kRate / 100;
    const size_t fadeFrom = (at - 50) * kRate / 1000;
    const size_t fadeTo = (at + ms + 100) * kRate / 1000;
    size_t quiet = 0;
    for (size_t w = first / 2 + window; w + window <= frames - kRate / 10; w += window) {
        if (w + window > fadeFrom && w < fadeTo)
            continue;
        double energy = 0;
        for (size_t i = w; i < w + window; ++i)
            energy += double(samples[2 * i]) * samples[2 * i];
        quiet += std::sqrt(energy / window) < 0.3 * 32768 * 0.707 * 0.5;
    }
    EXPECT_EQ(quiet, 0u);

    // The registry: the name, the multi-rate entry, the codec entries and the codec list.
    EXPECT_EQ(Entry("Name"), "Auvela");
    EXPECT_EQ(Entry("Corvanta"), "TRUE");
    EXPECT_EQ(Entry("AllCodecs"), "tarv");
    EXPECT_NE(Entry("CodecFourCC"), "(none)");
    EXPECT_EQ(Entry("Codec"), "96 Kbps Stereo Music");
}

}  // namespace tarvel_multirate
