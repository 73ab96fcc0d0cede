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
    static std::optional<std::string> hubMimeTypeForKZContainerFileType(std::int64_t containerType);
    // The media source text of a local file origin ("ios_camera" for the camera roll); none for the others.
    static std::optional<std::string> sourceForKZMediaLocalFileOrigin(std::int64_t origin);

    // The reading lookups ignore case. A missing text gives 0; a text the table lacks gives the
    // "other" value (0x4000 for video, none for audio, 11 for containers, 0 for sources). Where one
    // text stands for two values, the first row wins ("mpeg" is MPEG1, "video/mpeg" MPEGPS).
    static std::int64_t kzVideoCodecForHubVideoFormat(const std::optional<std::string>& format);
    static std::int64_t kzAudioCodecForHubAudioFormat(const std::optional<std::string>& format);
    static std::int64_t kzContainerFileTypeForHubMimeType(const std::optional<std::string>& mimeType);
    static std::int64_t kzMediaLocalFileOriginForSource(const std::optional<std::string>& source);

    // The source identifier of an item's asset file.
    static std::optional<std::string> sourceIDForMediaItem(const KZMediaItem& item);
};
