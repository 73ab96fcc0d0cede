/*
 * Walks the header records of a Kaldor file and collects what they say as text. A path and bytes
 * in memory both end in Parse, which hands each known record to its own reader. The readers get
 * the record's start and the bytes present, so their offsets count from the record and not from
 * the file. They fill mFound through setField, which drops missing and empty texts, and
 * GetMetaData copies it out later.
 */
#include "framework/wrapper/tessolan_parser.h"

#include <cstring>

#include "framework/wrapper/header_bytes.h"

namespace {

// Header records lie at the start of the file.
constexpr size_t kTessolanHeaderLimit = 4 << 20;

bool HasPrefix(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

BaseParser::BaseParser(const std::string& path)
{
    // An empty path leaves mPath unset, as it is for a parser made by FromBytes.
    if (!path.empty())
        mPath = path;
}

TessolanParser::TessolanParser(const std::string& path) : BaseParser(path)
{
    const std::vector<uint8_t> bytes = ReadHeaderBytes(path, kTessolanHeaderLimit);
    Parse(bytes.data(), bytes.size());
}

TessolanParser TessolanParser::FromBytes(const uint8_t* bytes, size_t size)
{
    TessolanParser parser;
    parser.Parse(bytes, size);
    return parser;
}

void TessolanParser::GetMetaData(VortaneMetaData& record) const
{
    // Slots with nothing found are ignored by setField, so a text the caller's record already
    // holds there survives.
    for (int slot = 0; slot < kMetaSlotCount; ++slot)
        record.setField(mFound.field(slot), slot);
    record.setField(std::string("Kaldor"), kMetaContainer);
}

void TessolanParser::Parse(const uint8_t* bytes, size_t size)
{
    // Eight bytes hold the tag and the size after it, so the read at 4 below has a value. That
    // size is also the offset of the next record.
    if (size < 8 || std::memcmp(bytes, ".KDF", 4) != 0)
        return;
    size_t offset = *ReadU32BE(bytes, size, 4);
    bool sawContent = false;
    bool sawProperties = false;
    // The walk ends early once all four were seen. A file without audio is walked until a read
    // fails or a record is cut short.
    while (!(sawContent && sawProperties && mSawVideo && mSawAudio)) {
        const auto id = ReadText(bytes, size, offset, 4);
        const auto objectSize = ReadU32BE(bytes, size, offset + 4);
        // A size of zero would leave offset where it is and loop forever. A successful read also
        // means offset lies inside the data, so size - offset can't wrap.
        if (!id || !objectSize || *objectSize == 0)
            return;
        // A record runs to its size or, cut short, to the end of what was read.
        const size_t available = std::min<size_t>(*objectSize, size - offset);
        const uint8_t* object = bytes + offset;
        if (*id == "CONT") {
            sawContent = ParseContent(object, available) || sawContent;
        } else if (*id == "PROP") {
            sawProperties = ParseProperties(object, available) || sawProperties;
        } else if (*id == "MDPR") {
            ParseMediaProperties(object, available);
        }
        // Compared with what remains, because adding a huge size to offset first could overflow.
        if (*objectSize > size - offset)
            return;
        offset += *objectSize;
    }
}

// A content record of another version is not read and does not count as the content.
bool TessolanParser::ParseContent(const uint8_t* object, size_t size)
{
    // A record too short to hold the version fails this test too, since an empty optional never
    // equals 0.
    if (ReadU16BE(object, size, 8) != std::optional<uint16_t>(0))
        return false;
    const auto length = ReadU16BE(object, size, 10);
    if (length && *length != 0)
        mFound.setField(ReadText(object, size, 12, *length), kMetaTitle);
    return true;
}

bool TessolanParser::ParseProperties(const uint8_t* object, size_t size)
{
    if (size < 50)
        return false;
    // Unlike the content record, one of another version counts as seen although nothing is read
    // from it.
    if (ReadU16BE(object, size, 8) != std::optional<uint16_t>(0))
        return true;
    // Milliseconds cut down to whole seconds: 125500 gives "125", and 999 gives "0", which is
    // still stored.
    if (const auto duration = ReadU32BE(object, size, 30); duration && *duration != 0)
        mFound.setField(std::to_string(*duration / 1000), kMetaDuration);
    if (const auto bitrate = ReadU32BE(object, size, 14); bitrate && *bitrate != 0)
        mFound.setField(SignedText(*bitrate), kMetaContainerBitrate);
    return true;
}

void TessolanParser::ParseMediaProperties(const uint8_t* object, size_t size)
{
    if (ReadU16BE(object, size, 8) != std::optional<uint16_t>(0))
        return;
    const auto bitrate = ReadU32BE(object, size, 16);
    const auto nameLength = ReadU8(object, size, 40);
    if (!nameLength)
        return;
    const auto mimeLength = ReadU8(object, size, 41 + *nameLength);
    if (!mimeLength)
        return;
    const auto mime = ReadText(object, size, 42 + *nameLength, *mimeLength);
    if (!mime || mime->empty())
        return;
    // The prefix alone settles the stream kind and its bit rate. The codec details below need an
    // exact type.
    if (HasPrefix(*mime, "video")) {
        mSawVideo = true;
        if (bitrate && *bitrate != 0)
            mFound.setField(SignedText(*bitrate), kMetaVideoBitrate);
    } else if (HasPrefix(*mime, "audio")) {
        mSawAudio = true;
        if (bitrate && *bitrate != 0)
            mFound.setField(SignedText(*bitrate), kMetaAudioBitrate);
    } else {
        return;
    }
    // Just past the two variable-length texts. A 12-byte name and the 18-byte "video/x-qj-vistrel"
    // give 72, so the width is read at 88 and the height at 90.
    const size_t t = 42 + *nameLength + *mimeLength;
    if (*mime == "video/x-qj-vistrel" || *mime == "video/x-qj-vistrel-encrypted") {
        mFound.setField(ReadText(object, size, t + 12, 4), kMetaVideoCodec);
        if (const auto width = ReadU16BE(object, size, t + 16))
            mFound.setField(std::to_string(*width), kMetaVideoWidth);
        if (const auto height = ReadU16BE(object, size, t + 18))
            mFound.setField(std::to_string(*height), kMetaVideoHeight);
        if (const auto rate = ReadU16BE(object, size, t + 26))
            mFound.setField(std::to_string(*rate), kMetaVideoFramerate);
    } else if (*mime == "audio/x-qj-auvela" || *mime == "audio/x-qj-auvela-encrypted") {
        const auto version = ReadU16BE(object, size, t + 8);
        if (version == std::optional<uint16_t>(5)) {
            mFound.setField(ReadText(object, size, t + 70, 4), kMetaAudioCodec);
        } else if (version == std::optional<uint16_t>(4)) {
            // In version 4 two length-prefixed texts follow each other: an interleaver of 4 bytes
            // puts the codec's length at t + 65 and its text at t + 66.
            const auto interleaver = ReadU8(object, size, t + 60);
            if (!interleaver)
                return;
            const auto codecLength = ReadU8(object, size, t + 61 + *interleaver);
            if (codecLength)
                mFound.setField(ReadText(object, size, t + 62 + *interleaver, *codecLength), kMetaAudioCodec);
        }
    } else if (*mime == "audio/X-MP3-draft-00") {
        mFound.setField(std::string("MPEG1AL3"), kMetaAudioCodec);
    } else if (*mime == "audio/x-ewlf-mpeg4" || *mime == "audio/x-ewlf-mpeg4-generic") {
        mFound.setField(std::string("ewlf"), kMetaAudioCodec);
    }
}
