#include "app/Device/KZMediaAPIHelper.h"

#include <map>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSString+KZ.h"

namespace {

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
    static const std::map<std::int64_t, std::string> table{
        {1, "mp4"}, {2, "mov"}, {3, "divx"}, {4, "avi"},   {5, "mkv"},   {6, "flv"},  {7, "mp3"},
        {8, "ts"},  {9, "kd"},  {10, "wmv"}, {12, "webm"}, {13, "mpg"}, {14, "mpg"},
    };
    return lookUp(table, containerType);
}

std::optional<std::string> KZMediaAPIHelper::hubVideoFormatForKZVideoCodec(std::int64_t videoCodec) {
    static const std::map<std::int64_t, std::string> table{
        {0x1, "h264"},    {0x2, "mpeg4"},   {0x4, "vp6"},    {0x8, "vp8"},     {0x10, "tw"},
        {0x20, "tw30"},   {0x40, "tw40"},   {0x80, "wmv1"},  {0x100, "wmv2"},  {0x200, "wmv3"},
        {0x400, "wvc1"},  {0x800, "mp43"},  {0x1000, "div2"}, {0x8000, "mpeg"}, {0x10000, "mpeg"},
        {0x20000, "mjpeg"}, {0x40000, "h263"},
    };
    return lookUp(table, videoCodec);
}

std::optional<std::string> KZMediaAPIHelper::hubAudioFormatForKZAudioCodec(std::int64_t audioCodec) {
    static const std::map<std::int64_t, std::string> table{
        {0x1, "aac"},   {0x2, "mp3"},   {0x4, "ac3"},   {0x8, "ew"},     {0x10, "tarv"},   {0x20, "sipr"}, {0x40, "atrc"},
        {0x80, "ewlf"}, {0x100, "161"}, {0x200, "162"}, {0x400, "ogg"}, {0x2000, "pcm"}, {0x8000, "adpcm"},
    };
    return lookUp(table, audioCodec);
}

namespace {
std::string externalExtension(const KZMediaItem& item) {
    const std::string fileName = item.valueForProperty(KZMediaItemPropertyAssetFileName).stringValue();
    const auto dot = fileName.rfind('.');
    std::string extension = dot == std::string::npos || fileName.find('/', dot) != std::string::npos ? "" : fileName.substr(dot + 1);
    if (extension.empty() && item.containerFileType() != 0)
        extension = KZMediaAPIHelper::hubFileFormatForKZContainerFileType(item.containerFileType()).value_or("");
    if (extension.empty()) extension = item.assetURL().pathExtension();
    return extension;
}
}  // namespace

std::string KZMediaAPIHelper::constructExternalPath(const KZMediaItem& item, bool sourceQuality, int maximumBitrate) {
    std::string path = "/download?id=" + URLEncodedString(item.persistentId().stringValue());
    const std::string extension = externalExtension(item);
    if (!extension.empty()) path += "&mediaextension=" + extension;
    if (sourceQuality) path += "&profile=src";
    if (maximumBitrate > 0) path += "&max_bitrate=" + std::to_string(maximumBitrate);
    return path;
}

std::string KZMediaAPIHelper::constructExternalImagePath(const KZMediaItem& item) {
    Value identifier = item.persistentId();
    if (identifier.stringValue().empty()) identifier = item.valueForProperty(KZMediaItemPropertyGlobalPersistentID);
    return "/image?id=" + URLEncodedString(identifier.stringValue());
}
