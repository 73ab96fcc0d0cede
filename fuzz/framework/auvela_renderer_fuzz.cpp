// The Auvela renderer over arbitrary stream headers and packet roads: the first byte chooses
// the header (arbitrary opaque data and rule flags, or a writer-made single-rate, multi-rate
// or VBR header), the rest is a run of packets (time step, rule, lost bit, payload) with time
// syncs, dry notifications, seeks and the end of packets between them. The fake codec decodes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/audio/auvela_renderer_stand_ins.h"
#include "tests/support/audio/fake_codec_entries.h"
#include "tests/support/auvela_writer.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

// Input cursor for the header choice and the packet run. Single reads give 0 past the end, while
// Bytes() stops there and returns fewer bytes than asked for, possibly none.
class FuzzInput {
public:
    FuzzInput(const uint8_t* p, size_t n) : m_p(p), m_n(n) {}
    bool Empty() const { return m_at >= m_n; }
    uint8_t U8() { return m_at < m_n ? m_p[m_at++] : 0; }
    uint16_t U16() { return uint16_t((U8() << 8) | U8()); }
    AuvelaBytes Bytes(size_t count)
    {
        AuvelaBytes out;
        while (count-- && !Empty())
            out.push_back(U8());
        return out;
    }

private:
    const uint8_t* m_p;
    size_t m_n;
    size_t m_at = 0;
};

// Block and frame size are both 10, matching the fake codec's frameBytes and the default payload
// length in the packet loop. Change them together, or ordinary packets stop being whole frames.
AuvelaV5Fields Fields(const char* pszInterleaver, uint16_t unFactor, uint16_t unRate)
{
    AuvelaV5Fields fields;
    fields.interleaverId = pszInterleaver;
    fields.interleaveFactor = unFactor;
    fields.blockSize = 10;
    fields.frameSize = 10;
    fields.bytesPerMinute = 15000;
    fields.sampleRate = fields.actualSampleRate = unRate;
    fields.channels = 1;
    return fields;
}

// Hands the caller a reference to release, or null if no buffer was made, so each use has to test
// the result.
IQZBuffer* Buffer(IUnknown* pContext, const AuvelaBytes& bytes)
{
    IQZBuffer* buffer = nullptr;
    CreateAndSetBufferCCF(buffer, bytes.data(), uint32_t(bytes.size()), pContext);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* p, size_t n)
{
    FuzzInput in(p, n);
    engine_test::FakeMediaPlatform* platform = engine_test::FakeMediaPlatform::Make();
    IQZCommonClassFactory* factory = nullptr;
    platform->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
    FakeCodecEntries codec;
    codec.frameBytes = 10;
    codec.samplesPerBlock = 320;
    auto* errors = new audio_test::RecordingErrorMessages;
    errors->AddRef();
    errors->droppedSeverity = 7;
    auto* player = new audio_test::AuvelaTestPlayer(errors);
    player->AddRef();
    auto* engineStream = new audio_test::AuvelaEngineStream;
    engineStream->AddRef();
    std::vector<audio_test::AuvelaRecordingStream*> streams;
    auto* renderer = new audio_test::TestAuvelaRenderer;
    renderer->AddRef();
    // Each stream gets two references: one stays with the streams list and is released at the end,
    // the other goes out through pStream. The list can therefore still reach a stream after the
    // renderer has let it go. The lambda captures factory and streams by reference, so both must
    // outlive the renderer's use of it.
    renderer->makeStream = [&](IQZAudioStream*& pStream) {
        auto* stream = new audio_test::AuvelaRecordingStream(factory);
        stream->AddRef();
        streams.push_back(stream);
        stream->AddRef();
        pStream = stream;
        return QZR_OK;
    };
    renderer->InitPlugin(platform);
    renderer->StartStream(engineStream, static_cast<IQZAudioPlayer*>(player));

    const uint8_t kind = in.U8();
    AuvelaBytes opaque;
    // Flags for four rules, used by every kind except 0, which replaces them with up to 255 input
    // bytes.
    AuvelaBytes ruleFlags = AuvelaRuleFlags({0x0002, 0, 0x0002, 0});
    switch (kind % 5) {
    case 0:
        opaque = in.Bytes(in.U16() % 512);
        ruleFlags = in.Bytes(in.U8());
        break;
    case 1:
        opaque = AuvelaHeaderV5(Fields("Int0", uint16_t(in.U8() % 8 + 1), 8000));
        break;
    case 2:
        opaque = AuvelaHeaderV5(Fields("vbrs", 1, 8000));
        break;
    case 3:
        // The four map entries match the four default rule flags, and their values 0 and 1 index
        // the two headers that follow, one at 8000 and one at 16000.
        opaque = AuvelaMultiStreamHeader({0, 0, 1, 1}, {AuvelaHeaderV5(Fields("Int0", 4, 8000)),
                                                        AuvelaHeaderV5(Fields("Int0", 2, 16000))});
        break;
    default:
        opaque = AuvelaHeaderV5(Fields("Int0", 4, 8000));
        // Its bytes damaged at chosen places.
        for (int k = in.U8() % 8; k > 0 && !opaque.empty(); --k)
            opaque[in.U16() % opaque.size()] = in.U8();
        break;
    }
    IQZValues* header = nullptr;
    CreateValuesCCF(header, platform);
    // Empty bytes make no buffer: the property is then missing.
    if (IQZBuffer* buffer = Buffer(platform, opaque)) {
        header->SetPropertyBuffer("OpaqueData", buffer);
        buffer->Release();
    }
    if (IQZBuffer* buffer = Buffer(platform, ruleFlags)) {
        header->SetPropertyBuffer("KDFF 1.0 Flags", buffer);
        buffer->Release();
    }
    header->SetPropertyULONG32("Duration", 10000);
    // The result is ignored on purpose of coverage: packets, syncs and seeks below also reach a
    // renderer that has refused its header.
    renderer->OnHeader(header);

    // Running time shared by all operations. Only the packet case advances it, so a sync or seek
    // uses the time of the latest packet.
    uint32_t time = in.U16();
    while (!in.Empty()) {
        const uint8_t op = in.U8();
        // Remainders 3 to 7 all fall to the default case, so five of eight values send a packet.
        switch (op % 8) {
        case 0:
            renderer->OnTimeSync(time);
            break;
        case 1:
            renderer->OnDryNotification(time, in.U8());
            break;
        case 2:
            // The top bit splits this case: 0x82 seeks, while 0x02 ends the packets. Packets may
            // still follow either one.
            if (op & 0x80) {
                renderer->OnPreSeek(time, time + in.U8());
                renderer->OnPostSeek(time, time);
            } else {
                renderer->OnEndofPackets();
            }
            break;
        default: {
            time += in.U8();
            IQZPacket* packet = nullptr;
            CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), platform);
            const bool lost = op & 0x40;
            // A lost packet carries no payload. Otherwise bit 0x20 picks a length of 0 to 255
            // instead of one whole frame of 10, and the buffer is null if that length is 0 or the
            // input has run out.
            IQZBuffer* payload = lost ? nullptr : Buffer(platform, in.Bytes((op & 0x20) ? in.U8() : 10));
            // Rules run from 0 to 5, so 4 and 5 lie beyond the four default flags.
            packet->Set(payload, time, 0, 0, uint16_t(in.U8() % 6));
            if (lost)
                packet->SetAsLost();
            // The cast makes the upper half of the byte range negative: 0xFF arrives as -1.
            renderer->OnPacket(packet, int8_t(in.U8()));
            if (payload)
                payload->Release();
            packet->Release();
            break;
        }
        }
    }
    renderer->EndStream();
    renderer->Release();
    header->Release();
    // Drops the list's own reference, taken in makeStream, once the renderer is finished with the
    // streams.
    for (audio_test::AuvelaRecordingStream* stream : streams)
        stream->Release();
    engineStream->Release();
    player->Release();
    errors->Release();
    factory->Release();
    // The platform served as context for the objects above, so it is closed and released after
    // them.
    platform->Close();
    platform->Release();
    return 0;
}
