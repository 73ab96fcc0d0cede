#include "platform/device/mime_types.h"

#include <map>

namespace {

const std::map<std::string, std::string>& mimeTable() {
    static const std::map<std::string, std::string> table = {
        // Video.
        {"3gp", "video/3gpp"}, {"3gpp", "video/3gpp"}, {"avi", "video/x-msvideo"}, {"divx", "video/divx"},
        {"flv", "video/x-flv"}, {"m1v", "video/mpeg"}, {"m2v", "video/mpeg"}, {"m4v", "video/x-m4v"},
        {"mkv", "video/x-matroska"}, {"mov", "video/quicktime"}, {"mp4", "video/mp4"}, {"mpeg", "video/mpeg"},
        {"mpg", "video/mpeg"}, {"mpv", "video/mpeg"}, {"qt", "video/quicktime"}, {"ts", "video/mp2t"},
        {"webm", "video/webm"}, {"wmv", "video/x-ms-wmv"}, {"xvid", "video/x-msvideo"},
        // Audio.
        {"aac", "audio/aac"}, {"aif", "audio/aiff"}, {"aiff", "audio/aiff"}, {"flac", "audio/flac"},
        {"m4a", "audio/mp4"}, {"mp3", "audio/mpeg"}, {"ogg", "audio/ogg"}, {"wav", "audio/wav"},
        {"wma", "audio/x-ms-wma"},
        // Images.
        {"bmp", "image/bmp"}, {"gif", "image/gif"}, {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"},
        {"png", "image/png"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
        // Playlists.
        {"m3u", "audio/x-mpegurl"}, {"m3u8", "application/x-mpegurl"}, {"pls", "audio/x-scpls"},
    };
    return table;
}

}  // namespace

std::string preferredMIMETypeForPathExtension(const std::string& extension) {
    auto it = mimeTable().find(extension);
    return it == mimeTable().end() ? std::string() : it->second;
}
