// The Kaldor file format's logical-stream path over damaged multi-rate files: a valid file of
// two logical streams (video at two rates, audio) with file information is patched with the
// input (or, when the first byte is odd, the input is the file), opened over in-memory file
// objects of one pool, its headers taken, both streams subscribed and played, the video
// switched to its other rate, sought and played again.
#include <cstddef>
#include <cstdint>

#include "framework/formats/kaldor/kaldor_pool_fakes.h"

namespace {

KaldorMdprFields LogicalFuzzPhysical(uint16_t number, const char* pszMime, KaldorByteVector typeSpecific)
{
    KaldorMdprFields m;
    m.streamNumber = number;
    m.maxBitRate = m.avgBitRate = 10000u * (number + 1);
    m.mimeType = pszMime;
    m.duration = 2000;
    m.typeSpecific = std::move(typeSpecific);
    return m;
}

KaldorMultiRateFile::Logical LogicalFuzzLogical(uint16_t number, const char* pszMime, std::vector<uint16_t> physical,
                                                const char* pszRuleBook)
{
    KaldorMultiRateFile::Logical l;
    l.mdpr.streamNumber = number;
    l.mdpr.mimeType = pszMime;
    l.mdpr.duration = 2000;
    l.mdpr.preroll = 500;
    l.record.ruleToPhysical = physical;
    l.record.physicalStreams = std::move(physical);
    l.record.properties = {KaldorStringProperty("ASMRuleBook", pszRuleBook), KaldorIntegerProperty("SeekGreaterOnSwitch", 1)};
    return l;
}

KaldorByteVector LogicalFuzzTemplate()
{
    KaldorMultiRateFile f;
    KaldorVideoHeaderFields high;
    high.width = 352;
    high.height = 288;
    KaldorAuvelaV4Fields audio;
    audio.blockSize = 240;
    audio.bytesPerMinute = 144000;
    f.physical = {LogicalFuzzPhysical(0, "video/x-qj-vistrel", KaldorVideoHeader({})),
                  LogicalFuzzPhysical(1, "video/x-qj-vistrel", KaldorVideoHeader(high)),
                  LogicalFuzzPhysical(2, "audio/x-qj-auvela", KaldorAuvelaV4Header(audio))};
    for (uint16_t s = 0; s < 3; ++s)
        for (uint32_t t = 0; t < 2000; t += 100)
            f.packets.push_back(KaldorPacketOf(s, t, t % 500 == 0 ? 0x03 : 0, 0, KaldorBytes().U8(uint8_t(s)).U32(t).Bytes(), 1));
    f.logical = {LogicalFuzzLogical(3, "logical-video/x-qj-multirate-vistrel", {0, 1},
                                    "#$Bandwidth < 20000;#$Bandwidth >= 20000;"),
                 LogicalFuzzLogical(4, "logical-audio/x-qj-multirate-auvela", {2}, "#1;")};
    f.fileInfo = {KaldorStringProperty("Title", "fuzz"), KaldorIntegerProperty("Year", 2000, 2)};
    f.fileInfoNumber = 5;
    f.content = std::vector<std::string>{"T", "A", "C", "K"};
    return f.Write();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const KaldorByteVector kTemplate = LogicalFuzzTemplate();
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    KaldorByteVector bytes;
    if (mode & 1) {
        bytes.assign(data + 2, data + size);
    } else {
        // Three bytes a patch: a 16-bit offset into the file and a value to mix in.
        bytes = kTemplate;
        for (size_t i = 2; i + 3 <= size; i += 3)
            bytes[((size_t(data[i]) << 8) | data[i + 1]) % bytes.size()] ^= data[i + 2];
    }
    KaldorPoolHarness h(bytes);
    h.SetRequestHeaders({{"AcceptMetaInfo", "Title,Year,Width"}});
    h.pool.handout = (mode & 2) ? KaldorFilePool::Handout::kLaterSwapped : KaldorFilePool::Handout::kAtOnce;
    if (h.Open() != QZR_OK)
        return 0;
    h.Headers();
    for (uint16_t s = 0; s < h.format->StreamCount(); ++s)
        h.format->Subscribe(s, (mode & 4) ? 1 : 0);
    h.Play(60);
    h.format->Subscribe(0, (mode & 4) ? 0 : 1);
    h.format->Unsubscribe(0, (mode & 4) ? 1 : 0);
    h.Play(60);
    h.SeekTo(uint32_t(data[1]) * 10);
    h.Play(60);
    return 0;
}
