/*
 * Copies the two shared fixtures into tagged files by building one ffmpeg command per kind, with
 * all outputs of that kind behind a single input, and running it through the shell.
 */
#include "tests/support/tagged_media_files.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/media_fixtures.h"

bool writeTaggedMediaFile(const std::string& path, TaggedMediaKind kind, const std::map<std::string, std::string>& tags) {
    return writeTaggedMediaFiles({{path, kind, tags}});
}

bool writeTaggedMediaFiles(const std::vector<TaggedMediaFile>& files) {
    // A kind without files costs no run, so an empty list succeeds. A failure returns at once and
    // leaves files of an earlier kind in place.
    for (TaggedMediaKind kind : {TaggedMediaKind::Video, TaggedMediaKind::Sound}) {
        std::string outputs;
        for (const auto& file : files) {
            if (file.kind != kind) continue;
            std::filesystem::create_directories(std::filesystem::path(file.path).parent_path());
            outputs += " -map 0 -map_metadata -1 -c copy";
            for (const auto& [key, value] : file.tags) outputs += " -metadata " + key + "='" + value + "'";
            outputs += " '" + file.path + "'";
        }
        if (outputs.empty()) continue;
        const std::string source =
            mediaFixturePath(kind == TaggedMediaKind::Video ? MediaFixture::MP4WithTags : MediaFixture::M4A);
        if (source.empty()) return false;
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + source + "'" + outputs;
        if (std::system(command.c_str()) != 0) return false;
    }
    // The exit status covers a run as a whole, so each path is checked too.
    for (const auto& file : files) {
        if (!std::filesystem::exists(file.path)) return false;
    }
    return true;
}
