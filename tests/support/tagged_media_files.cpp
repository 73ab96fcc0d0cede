#include "tests/support/tagged_media_files.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/media_fixtures.h"

bool writeTaggedMediaFile(const std::string& path, TaggedMediaKind kind, const std::map<std::string, std::string>& tags) {
    const std::string source =
        mediaFixturePath(kind == TaggedMediaKind::Video ? MediaFixture::MP4WithTags : MediaFixture::M4A);
    if (source.empty()) return false;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + source +
                          "' -map 0 -map_metadata -1 -c copy";
    for (const auto& [key, value] : tags) command += " -metadata " + key + "='" + value + "'";
    command += " '" + path + "'";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
}
