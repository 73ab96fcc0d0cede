/*
 * Makes movie files for tests from the media fixtures, by plain copy or through ffmpeg, with an
 * empty path as the sign of failure.
 */
#include "tests/support/camera_roll_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

std::string copyMediaFixtureTo(MediaFixture fixture, const std::string& path) {
    const std::string source = mediaFixturePath(fixture);
    if (source.empty()) return {};
    std::error_code error;
    // An error here is not tested by itself: copy_file sets the same variable anew, and fails if
    // the folder is missing.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        ADD_FAILURE() << "could not copy " << source << " to " << path << ": " << error.message();
        return {};
    }
    return path;
}

std::string writeMovieWithCreationTime(const std::string& path, const std::string& isoTime) {
    const std::string source = mediaFixturePath(MediaFixture::MOV);
    if (source.empty()) return {};
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // The streams are copied without re-encoding, so only the container and its tag are written
    // anew.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + source +
                                "' -c copy -f mov -metadata creation_time=" + isoTime + " '" + path + "'";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "could not make a movie with a creation time: " << command;
        return {};
    }
    return path;
}
