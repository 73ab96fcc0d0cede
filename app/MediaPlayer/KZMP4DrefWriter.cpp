/*
 * Builds the header of an MP4 movie in memory, an ftyp box followed by a moov box, and writes it
 * out without any media data, because its sample offsets point into the source AVI. Boxes are
 * assembled from the inside out: a parent takes a copy of the child's finished bytes, so a child
 * must be complete before it is added. The remux call runs import, byte building and file writing
 * in that order and stops at the first non-zero code.
 */
#include "app/MediaPlayer/KZMP4DrefWriter.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>

namespace {

// Big-endian byte buffer for one MP4 box. The first four bytes stay a zero placeholder for the
// size, which bytes() fills in on a copy, so a box can go on growing after it has been read.
class Box {
public:
    // Exactly four characters are copied, so a shorter type must be padded, as "url " is with its
    // space.
    explicit Box(const char* type) {
        u32(0);
        bytes_.insert(bytes_.end(), type, type + 4);
    }
    // The version takes the top byte and the flags the lower 24 bits; flags above 0xFFFFFF would
    // spill into the version.
    Box& fullBox(std::uint8_t version, std::uint32_t flags) {
        u32((static_cast<std::uint32_t>(version) << 24) | flags);
        return *this;
    }
    Box& u8(std::uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    Box& u16(std::uint16_t value) { return u8(value >> 8).u8(value & 0xFF); }
    Box& u32(std::uint32_t value) { return u16(value >> 16).u16(value & 0xFFFF); }
    Box& u64(std::uint64_t value) { return u32(static_cast<std::uint32_t>(value >> 32)).u32(static_cast<std::uint32_t>(value)); }
    Box& zeros(std::size_t count) {
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }
    Box& raw(const std::vector<std::uint8_t>& data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    // Appends the characters and a closing zero byte, as MP4 strings need.
    Box& text(const std::string& value) {
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return u8(0);
    }
    // Identity transform: 0x00010000 is 1.0 in 16.16 fixed point, and the last entry, 0x40000000,
    // is 1.0 in 2.30.
    Box& matrix() {
        for (std::uint32_t value : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) u32(value);
        return *this;
    }
    Box& child(const Box& box) { return raw(box.bytes()); }
    // The size counts the eight header bytes too: an empty box yields 8, and one of 0x1234 bytes
    // in all begins 00 00 12 34.
    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out = bytes_;
        const auto size = static_cast<std::uint32_t>(out.size());
        out[0] = size >> 24;
        out[1] = (size >> 16) & 0xFF;
        out[2] = (size >> 8) & 0xFF;
        out[3] = size & 0xFF;
        return out;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// An MPEG-4 descriptor with its length in the four-byte form.
std::vector<std::uint8_t> descriptor(std::uint8_t tag, const std::vector<std::uint8_t>& body) {
    const auto length = static_cast<std::uint32_t>(body.size());
    // Seven length bits go into each byte, and the high bit on the first three says that another
    // follows. A body of 200 bytes gives 80 80 81 48, since 200 = 1 * 128 + 72. Four bytes hold
    // lengths below 2^28.
    std::vector<std::uint8_t> out{tag,
                                  static_cast<std::uint8_t>(0x80 | ((length >> 21) & 0x7F)),
                                  static_cast<std::uint8_t>(0x80 | ((length >> 14) & 0x7F)),
                                  static_cast<std::uint8_t>(0x80 | ((length >> 7) & 0x7F)),
                                  static_cast<std::uint8_t>(length & 0x7F)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Nests the descriptors from the innermost outwards, because each length needs its finished body:
// 0x05 with the decoder configuration goes into 0x04, then 0x04 and 0x06 go into 0x03. In the 0x04
// body, 0x20 names MPEG-4 Visual and 0x11 a visual stream; buffer size and bit rates stay 0.
Box esds(const KZAVIVideoTrack& track) {
    std::vector<std::uint8_t> decoderConfig{0x20, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto specific = descriptor(0x05, track.decoderConfiguration);
    decoderConfig.insert(decoderConfig.end(), specific.begin(), specific.end());
    std::vector<std::uint8_t> es{0, 0, 0};
    const auto config = descriptor(0x04, decoderConfig);
    es.insert(es.end(), config.begin(), config.end());
    const auto sl = descriptor(0x06, {0x02});
    es.insert(es.end(), sl.begin(), sl.end());
    Box box("esds");
    box.fullBox(0, 0).raw(descriptor(0x03, es));
    return box;
}

Box sampleDescription(const KZAVIVideoTrack& track) {
    Box mp4v("mp4v");
    // The 1 after six reserved bytes is the data reference index; it selects the single "url "
    // entry of dref, which sends readers to the source file.
    mp4v.zeros(6).u16(1).zeros(16);
    mp4v.u16(static_cast<std::uint16_t>(track.width)).u16(static_cast<std::uint16_t>(track.height));
    // 0x00480000 is 72 dpi in 16.16, the following 1 is the frame count per sample, 0x0018 the
    // colour depth and 0xFFFF means no colour table.
    mp4v.u32(0x00480000).u32(0x00480000).u32(0).u16(1).zeros(32).u16(0x0018).u16(0xFFFF);
    mp4v.child(esds(track));
    Box stsd("stsd");
    stsd.fullBox(0, 0).u32(1).child(mp4v);
    return stsd;
}

Box sampleTable(const KZAVIVideoTrack& track) {
    const auto& samples = track.samples;
    Box stts("stts");
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // (count, delta)
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // A frame lasts until the next frame's slot, so empty slots lengthen the frame before
        // them; the last frame gets one slot. Indices 0, 2, 3 with a sampleDuration of 100 give
        // deltas 200, 100, 100, stored as runs (1, 200) and (2, 100). Samples must be in rising
        // decodeIndex order, as the subtraction is unsigned.
        const std::uint32_t slots = i + 1 < samples.size() ? samples[i + 1].decodeIndex - samples[i].decodeIndex : 1;
        const std::uint32_t delta = slots * track.sampleDuration;
        if (!runs.empty() && runs.back().second == delta) {
            ++runs.back().first;
        } else {
            runs.emplace_back(1, delta);
        }
    }
    stts.fullBox(0, 0).u32(static_cast<std::uint32_t>(runs.size()));
    for (const auto& [count, delta] : runs) stts.u32(count).u32(delta);

    Box stss("stss");
    std::vector<std::uint32_t> sync;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Sample numbers in stss count from 1. The box is written even when the list is empty,
        // because leaving it out would declare every sample a sync sample.
        if (samples[i].keyFrame) sync.push_back(static_cast<std::uint32_t>(i + 1));
    }
    stss.fullBox(0, 0).u32(static_cast<std::uint32_t>(sync.size()));
    for (std::uint32_t number : sync) stss.u32(number);

    Box stsc("stsc");
    // One entry, from chunk 1 on: one sample per chunk, description 1. Every chunk offset below is
    // therefore a sample's own offset.
    stsc.fullBox(0, 0).u32(1).u32(1).u32(1).u32(1);
    Box stsz("stsz");
    stsz.fullBox(0, 0).u32(0).u32(static_cast<std::uint32_t>(samples.size()));
    for (const auto& sample : samples) stsz.u32(sample.size);

    bool large = false;
    // A single position past 32 bits moves the whole table to 64-bit entries, since the box type
    // fixes the width for all of them; 0xFFFFFFFF itself still fits stco.
    for (const auto& sample : samples) large = large || sample.position > 0xFFFFFFFFu;
    Box offsets(large ? "co64" : "stco");
    offsets.fullBox(0, 0).u32(static_cast<std::uint32_t>(samples.size()));
    for (const auto& sample : samples) {
        if (large) {
            offsets.u64(sample.position);
        } else {
            offsets.u32(static_cast<std::uint32_t>(sample.position));
        }
    }
    Box stbl("stbl");
    stbl.child(sampleDescription(track)).child(stts).child(stss).child(stsc).child(stsz).child(offsets);
    return stbl;
}

}  // namespace

std::vector<std::uint8_t> KZMP4DrefMovieBytes(const KZAVIVideoTrack& track) {
    const std::uint32_t leadingSlots = track.samples.empty() ? 0 : track.samples.front().decodeIndex;
    const std::uint32_t slots = track.samples.empty() ? 0 : track.samples.back().decodeIndex + 1;
    // The media starts at the first frame, the movie at slot 0. With a first index of 3 and a last
    // of 13, the movie lasts 14 slots and the media 11.
    const std::uint32_t mediaDuration = (slots - leadingSlots) * track.sampleDuration;
    const std::uint32_t duration = slots * track.sampleDuration;
    const std::string location = std::filesystem::absolute(track.sourcePath).string();

    Box ftyp("ftyp");
    ftyp.raw({'i', 's', 'o', 'm'}).u32(0x200).raw({'i', 's', 'o', 'm', 'm', 'p', '4', '1'});

    Box mvhd("mvhd");
    mvhd.fullBox(0, 0).u32(0).u32(0).u32(track.timescale).u32(duration).u32(0x00010000).u16(0x0100).zeros(10);
    mvhd.matrix().zeros(24).u32(2);
    Box tkhd("tkhd");
    // Flags 7 mark the track as enabled and used in movie and preview. Its ID is 1, so mvhd above
    // gives 2 as the next free one.
    tkhd.fullBox(0, 7).u32(0).u32(0).u32(1).u32(0).u32(duration).zeros(8).u16(0).u16(0).u16(0).u16(0).matrix();
    tkhd.u32(track.width << 16).u32(track.height << 16);

    Box mdhd("mdhd");
    // 0x55C4 packs the language code "und", undetermined, five bits a letter.
    mdhd.fullBox(0, 0).u32(0).u32(0).u32(track.timescale).u32(mediaDuration).u16(0x55C4).u16(0);
    Box hdlr("hdlr");
    hdlr.fullBox(0, 0).u32(0).raw({'v', 'i', 'd', 'e'}).zeros(12).text("VideoHandler");
    Box vmhd("vmhd");
    vmhd.fullBox(0, 1).zeros(8);
    Box url("url ");
    // Flags 0 make readers use the location; flag 1 would say that the media lies in this same
    // file.
    url.fullBox(0, 0).text(location);
    Box dref("dref");
    dref.fullBox(0, 0).u32(1).child(url);
    Box dinf("dinf");
    dinf.child(dref);
    Box minf("minf");
    minf.child(vmhd).child(dinf).child(sampleTable(track));
    Box mdia("mdia");
    mdia.child(mdhd).child(hdlr).child(minf);

    Box trak("trak");
    trak.child(tkhd);
    if (leadingSlots > 0) {
        Box elst("elst");
        elst.fullBox(0, 0).u32(2);
        // Media time 0xFFFFFFFF, that is -1, shows nothing for the leading slots; the second edit
        // then plays the media from 0 at rate 1.0. Movie and media share one timescale, so neither
        // duration needs converting.
        elst.u32(leadingSlots * track.sampleDuration).u32(0xFFFFFFFF).u32(0x00010000);
        elst.u32(mediaDuration).u32(0).u32(0x00010000);
        Box edts("edts");
        edts.child(elst);
        trak.child(edts);
    }
    trak.child(mdia);
    Box moov("moov");
    moov.child(mvhd).child(trak);

    std::vector<std::uint8_t> movie = ftyp.bytes();
    const auto moovBytes = moov.bytes();
    movie.insert(movie.end(), moovBytes.begin(), moovBytes.end());
    return movie;
}

int KZMP4WriteDrefMovie(const KZAVIVideoTrack& track, const std::string& destinationPath) {
    const auto movie = KZMP4DrefMovieBytes(track);
    std::ofstream out(destinationPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
    // Closing flushes the buffer, so the check below also sees late write errors, besides a failed
    // open.
    out.close();
    return out ? 0 : KZGPACErrorWriteFailed;
}

int KZAVIRemuxVideoToMP4Dref(const std::string& sourcePath, const std::string& destinationPath,
                             KZGPACImportContext* context) {
    KZAVIVideoTrack track;
    int code = KZAVIImportVideo(sourcePath, context, &track);
    // A failed import skips the writer, which leaves a file already at the destination untouched.
    // The context must not be null, as failures are stored in it.
    if (code == 0) code = KZMP4WriteDrefMovie(track, destinationPath);
    if (code == 0) return 0;
    context->importStatusInfo.statusCode = code;
    return 1;
}
