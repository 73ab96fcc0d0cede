/*
 * Translates between the app's numbers for container types, codecs and file origins and the texts
 * of the media API, and builds source identifiers and hub server paths. Numbers become texts
 * through lookUp over a map, where an unknown number gives none; texts become numbers through
 * readHubText over ordered rows, where an unknown text gives a fallback value. The two directions
 * have separate tables, so a new format needs an entry in both. The path builders take their parts
 * from an item's properties and reuse the container table for a missing extension. The tables are
 * constant function-local statics, and no call changes any state.
 */
#include "app/Device/KZMediaAPIHelper.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>
#include <vector>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSString+KZ.h"

namespace {

// Matches the whole number, not its bits: 0x3 finds nothing in a codec table although 0x1 and 0x2
// both have entries.
std::optional<std::string> lookUp(const std::map<std::int64_t, std::string>& table, std::int64_t key) {
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::optional<std::string> KZMediaAPIHelper::sourceIDForFileSize(std::uint64_t fileSize, const std::string& fileName) {
    if (fileName.empty() || fileSize == 0) return std::nullopt;
    return "dnl://" + std::to_string(fileSize) + "/" + fileName;
}

std::optional<std::string> KZMediaAPIHelper::hubFileFormatForKZContainerFileType(std::int64_t containerType) {
    // Types 13 and 14 share "mpg". Type 11 has no entry; it is the value that
    // kzContainerFileTypeForHubMimeType gives for an unknown text, so such a type has no name to
    // write back.
    static const std::map<std::int64_t, std::string> table{
        {1, "mp4"}, {2, "mov"}, {3, "divx"}, {4, "avi"},   {5, "mkv"},   {6, "flv"},  {7, "mp3"},
        {8, "ts"},  {9, "kd"},  {10, "wmv"}, {12, "webm"}, {13, "mpg"}, {14, "mpg"},
    };
    return lookUp(table, containerType);
}

std::optional<std::string> KZMediaAPIHelper::hubVideoFormatForKZVideoCodec(std::int64_t videoCodec) {
    // Each key is a single bit. 0x8000 and 0x10000 both write "mpeg", and 0x4000, the reading
    // fallback for unknown formats, has no entry and gives none.
    static const std::map<std::int64_t, std::string> table{
        {0x1, "h264"},    {0x2, "mpeg4"},   {0x4, "vp6"},    {0x8, "vp8"},     {0x10, "tw"},
        {0x20, "tw30"},   {0x40, "tw40"},   {0x80, "wmv1"},  {0x100, "wmv2"},  {0x200, "wmv3"},
        {0x400, "wvc1"},  {0x800, "mp43"},  {0x1000, "div2"}, {0x8000, "mpeg"}, {0x10000, "mpeg"},
        {0x20000, "mjpeg"}, {0x40000, "h263"},
    };
    return lookUp(table, videoCodec);
}

std::optional<std::string> KZMediaAPIHelper::hubAudioFormatForKZAudioCodec(std::int64_t audioCodec) {
    // These bits are numbered apart from the video ones: 0x2 is "mp3" here but "mpeg4" in the
    // video table, so a codec passed to the wrong function still yields a believable name.
    static const std::map<std::int64_t, std::string> table{
        {0x1, "aac"},   {0x2, "mp3"},   {0x4, "ac3"},   {0x8, "ew"},     {0x10, "tarv"},   {0x20, "sipr"}, {0x40, "atrc"},
        {0x80, "ewlf"}, {0x100, "161"}, {0x200, "162"}, {0x400, "ogg"}, {0x2000, "pcm"}, {0x8000, "adpcm"},
    };
    return lookUp(table, audioCodec);
}

std::optional<std::string> KZMediaAPIHelper::hubMimeTypeForKZContainerFileType(std::int64_t containerType) {
    // Has the same keys as the table in hubFileFormatForKZContainerFileType; a type added to one
    // of them only would get an extension without a MIME type, or the reverse.
    static const std::map<std::int64_t, std::string> table{
        {1, "video/mp4"},       {2, "video/quicktime"}, {3, "video/divx"},       {4, "video/x-msvideo"},
        {5, "video/x-matroska"}, {6, "video/x-flv"},     {7, "audio/mpeg"},       {8, "video/mp2t"},
        {9, "application/vnd.tq-kaldor"}, {10, "video/x-ms-wmv"}, {12, "video/webm"}, {13, "video/mpeg"},
        {14, "video/mpeg"},
    };
    return lookUp(table, containerType);
}

std::optional<std::string> KZMediaAPIHelper::sourceForKZMediaLocalFileOrigin(std::int64_t origin) {
    static const std::map<std::int64_t, std::string> table{
        {2, "facebook"}, {16, "ios_camera"}, {32, "facebook_liked"}, {64, "facebook_shared"}};
    return lookUp(table, origin);
}

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lowercasedHubText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The reverse of a writing table, plus the extra spellings; the first row of a text wins.
std::int64_t readHubText(const std::vector<std::pair<std::string, std::int64_t>>& rows,
                         const std::optional<std::string>& text, std::int64_t other) {
    // A missing text and an empty one differ: nullopt gives 0 here, while "" runs through the rows
    // and ends at the fallback.
    if (!text) return 0;
    // Only the incoming text is lowercased, so row names must be written in lower case to match at
    // all: "H264" becomes "h264" and gives 0x1.
    const std::string key = lowercasedHubText(*text);
    for (const auto& [name, value] : rows) {
        if (name == key) return value;
    }
    return other;
}

}  // namespace

std::int64_t KZMediaAPIHelper::kzVideoCodecForHubVideoFormat(const std::optional<std::string>& format) {
    // Some texts read here are not written back the same way: "avc" gives 0x1, which is written as
    // "h264", and "kd" gives 0x10, which is written as "tw". Bit 0x10000 is lost on a round trip,
    // since its "mpeg" reads as 0x8000.
    static const std::vector<std::pair<std::string, std::int64_t>> rows{
        {"h263", 0x40000}, {"h264", 0x1},    {"avc", 0x1},     {"mjpeg", 0x20000}, {"div2", 0x1000},
        {"mp43", 0x800},   {"mpeg", 0x8000}, {"mpeg4", 0x2},   {"mpeg-4 visual", 0x2}, {"kd", 0x10},
        {"tw", 0x10},      {"tw30", 0x20},   {"tw40", 0x40},   {"vp6", 0x4},       {"vp8", 0x8},
        {"wmv1", 0x80},    {"wmv2", 0x100},  {"wmv3", 0x200},  {"wvc1", 0x400},
    };
    return readHubText(rows, format, 0x4000);
}

std::int64_t KZMediaAPIHelper::kzAudioCodecForHubAudioFormat(const std::optional<std::string>& format) {
    // Holds the same texts and bits as the writing table, so a known audio codec survives a round
    // trip unchanged.
    static const std::vector<std::pair<std::string, std::int64_t>> rows{
        {"161", 0x100}, {"162", 0x200}, {"aac", 0x1},     {"ac3", 0x4}, {"adpcm", 0x8000}, {"atrc", 0x40}, {"tarv", 0x10},
        {"mp3", 0x2},   {"pcm", 0x2000}, {"ew", 0x8},     {"ewlf", 0x80}, {"sipr", 0x20},  {"ogg", 0x400},
    };
    return readHubText(rows, format, KZAudioCodecOther);
}

std::int64_t KZMediaAPIHelper::kzContainerFileTypeForHubMimeType(const std::optional<std::string>& mimeType) {
    // The "-vbr" spelling also reads as 9 and is written back without the suffix. The whole text
    // is compared, so a MIME type followed by parameters matches no row and gives 11.
    static const std::vector<std::pair<std::string, std::int64_t>> rows{
        {"video/x-msvideo", 4}, {"video/divx", 3},  {"video/x-flv", 6},   {"video/x-matroska", 5},
        {"video/quicktime", 2}, {"audio/mpeg", 7},  {"video/mp4", 1},     {"video/mpeg", 13},
        {"video/mp2t", 8},      {"application/vnd.tq-kaldor", 9}, {"application/vnd.tq-kaldor-vbr", 9},
        {"video/webm", 12},     {"video/x-ms-wmv", 10},
    };
    return readHubText(rows, mimeType, 11);
}

std::int64_t KZMediaAPIHelper::kzMediaLocalFileOriginForSource(const std::optional<std::string>& source) {
    static const std::vector<std::pair<std::string, std::int64_t>> rows{
        {"facebook", 2}, {"facebook_liked", 32}, {"facebook_shared", 64}, {"ios_camera", 16}};
    // With 0 as the fallback, callers cannot tell a missing source from an unknown one.
    return readHubText(rows, source, 0);
}

std::optional<std::string> KZMediaAPIHelper::sourceIDForMediaItem(const KZMediaItem& item) {
    // An item without a file name passes "", which makes sourceIDForFileSize return none.
    return sourceIDForFileSize(item.assetFileSize(), item.assetFileName().value_or(""));
}

namespace {
// Tries three places in order and stops at the first extension found: the asset file name, the
// container type, the path of the asset URL. The result may still be empty.
std::string externalExtension(const KZMediaItem& item) {
    const std::string fileName = item.valueForProperty(KZMediaItemPropertyAssetFileName).stringValue();
    const auto dot = fileName.rfind('.');
    // A slash after the last dot means that the dot belongs to a folder, so "a.b/clip" has no
    // extension. A name ending in a dot gives an empty one as well and moves on to the next place.
    std::string extension = dot == std::string::npos || fileName.find('/', dot) != std::string::npos ? "" : fileName.substr(dot + 1);
    // Type 5 without a usable file name gives "mkv". A type without a table entry, such as 11,
    // leaves the extension empty for the URL to fill.
    if (extension.empty() && item.containerFileType() != 0)
        extension = KZMediaAPIHelper::hubFileFormatForKZContainerFileType(item.containerFileType()).value_or("");
    if (extension.empty()) extension = item.assetURL().pathExtension();
    return extension;
}
}  // namespace

std::string KZMediaAPIHelper::constructExternalPath(const KZMediaItem& item, bool sourceQuality, int maximumBitrate) {
    // The id is written first because it opens the query with "?"; the optional parts after it
    // begin with "&" and can be left out independently.
    std::string path = "/download?id=" + URLEncodedString(item.persistentId().stringValue());
    const std::string extension = externalExtension(item);
    // Encoded: a file name cannot add parameters of its own to the path.
    if (!extension.empty()) path += "&mediaextension=" + URLEncodedString(extension);
    if (sourceQuality) path += "&profile=src";
    // Zero and negative caps add no parameter.
    if (maximumBitrate > 0) path += "&max_bitrate=" + std::to_string(maximumBitrate);
    return path;
}

std::string KZMediaAPIHelper::constructExternalImagePath(const KZMediaItem& item) {
    Value identifier = item.persistentId();
    if (identifier.stringValue().empty()) identifier = item.valueForProperty(KZMediaItemPropertyGlobalPersistentID);
    return "/image?id=" + URLEncodedString(identifier.stringValue());
}
