#pragma once

// Identifiers and formats of the cloud media API.

#include <cstdint>
#include <optional>
#include <string>

class KZMediaItem;

class KZMediaAPIHelper {
public:
    // The phone hub server's download path of an item: "/download?id=" and the URL-encoded persistent
    // id, "&mediaextension=" and the item's extension when it has one, "&profile=src" for the source
    // quality and "&max_bitrate=" for a positive cap.
    static std::string constructExternalPath(const KZMediaItem& item, bool sourceQuality, int maximumBitrate);
    // The phone hub server's artwork path of an item: "/image?id=" and the URL-encoded persistent id
    // (the global persistent id when it has none).
    static std::string constructExternalImagePath(const KZMediaItem& item);

    // "dnl://<size>/<file name>": the media API's source identifier of a local file; none when the
    // name is empty or the size is 0.
    static std::optional<std::string> sourceIDForFileSize(std::uint64_t fileSize, const std::string& fileName);

    // The media API's name of one container type (its file format, an extension), one video codec bit
    // or one audio codec bit; none when the table has no entry.
    static std::optional<std::string> hubFileFormatForKZContainerFileType(std::int64_t containerType);
    static std::optional<std::string> hubVideoFormatForKZVideoCodec(std::int64_t videoCodec);
    static std::optional<std::string> hubAudioFormatForKZAudioCodec(std::int64_t audioCodec);
};
