// The plain Auvela reader and its companion reader over arbitrary bytes: a valid version 4
// file with a companion event file is patched with the input (or, when the first byte is odd,
// the input is split into the file and its companion), opened through the Kaldor plug-in over
// in-memory file objects of one pool, its headers taken, both streams played, sought to a time
// taken from the input and played again.
#include <cstddef>
#include <cstdint>

#include "framework/formats/kaldor/kaldor_pool_fakes.h"

namespace {

KaldorByteVector PlainFuzzAudio()
{
    KaldorAuvelaV4Fields f;
    f.interleaveFactor = 4;
    f.blockSize = 100;
    f.bytesPerMinute = 60000;
    f.texts[0] = "t";
    return KaldorPlainAuvelaV4(f, KaldorByteVector(1600, 3), {{"INFO", {1, 2, 3, 4}, {}}});
}

KaldorByteVector PlainFuzzCompanion()
{
    return KaldorCompanionFile({{1, 5, {0, 0, 'a'}}, {3, 0xFFFFFFFF, {0, 32, 'h', 't'}}, {9, 12, {}}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const KaldorByteVector kAudio = PlainFuzzAudio();
    static const KaldorByteVector kCompanion = PlainFuzzCompanion();
    if (size < 4)
        return 0;
    const uint8_t mode = data[0];
    const uint32_t ulSeek = uint32_t(data[1]) * 20;
    KaldorByteVector audio;
    KaldorByteVector companion;
    if (mode & 1) {
        const size_t split = std::min(size - 3, size_t(data[2]) * 4);
        audio.assign(data + 3, data + 3 + split);
        companion.assign(data + 3 + split, data + size);
    } else {
        // Three bytes a patch: a 16-bit offset into both files and a value to mix in.
        audio = kAudio;
        companion = kCompanion;
        for (size_t i = 3; i + 3 <= size; i += 3) {
            const size_t at = (size_t(data[i]) << 8) | data[i + 1];
            KaldorByteVector& target = (at & 0x8000) ? companion : audio;
            target[(at & 0x7FFF) % target.size()] ^= data[i + 2];
        }
    }
    KaldorPoolHarness h;
    h.pool.files["media/clip.ew"] = audio;
    if (!(mode & 2))
        h.pool.files["media/clip.ewe"] = companion;
    h.Start("media/clip.ew");
    h.SetRequestHeaders({{"AcceptMetaInfo", mode & 4 ? "*" : "Width,AllAudioCodecs"}});
    if (h.Open() != QZR_OK)
        return 0;
    h.Headers();
    h.Play(200);
    h.SeekTo(ulSeek);
    h.Play(200);
    return 0;
}
