#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

// Which file extensions (lower case) each playback engine plays, and the container type an extension
// stands for. The lists are built once and never change.
class KZAVMediaUtils {
public:
    using ExtensionSet = std::set<std::string>;

    static const ExtensionSet& supportedAudioFileExtensionsAVFoundation();
    static const ExtensionSet& supportedVideoFileExtensionsAVFoundation();
    static const ExtensionSet& supportedMediaFileExtensionsAVFoundation();
    static const ExtensionSet& supportedAudioFileExtensionsFFmpeg();
    static const ExtensionSet& supportedVideoFileExtensionsFFmpeg();
    static const ExtensionSet& supportedMediaFileExtensionsFFmpeg();
    static const ExtensionSet& supportedAudioFileExtensionsVortane();
    static const ExtensionSet& supportedVideoFileExtensionsVortane();
    static const ExtensionSet& supportedMediaFileExtensionsVortane();
    static const ExtensionSet& supportedAudioFileExtensions();
    static const ExtensionSet& supportedVideoFileExtensions();
    static const ExtensionSet& supportedMediaFileExtensions();

    // The container type of the lower-cased extension; 0 when no entry has it.
    static int containerTypeFromFileExtension(const std::string& extension);
    // The given container type when not 0, else the extension's.
    static int containerTypeFromMediaItem(std::int64_t itemContainerFileType, const std::string& fileExtension);
    // An extension that stands for the type; none when no entry has it.
    static std::optional<std::string> fileExtensionFromContainerType(int containerType);
};
