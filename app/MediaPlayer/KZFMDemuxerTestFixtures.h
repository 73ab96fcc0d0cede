#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <unistd.h>

#include "tests/support/process_temporary_paths.h"

// Short media files made by the ffmpeg command line for the demuxer and decoder tests: one second of a
// 440 Hz tone and/or a 160x120 test picture at 10 frames a second. Each is made once per process in a
// folder of the process; `arguments` stand between the inputs and the output file.
inline std::string demuxerFixturePath(const std::string& fileName, const std::string& arguments, bool video,
                                      bool audio = true) {
    static std::mutex mutex;
    static std::map<std::string, std::string> made;
    std::lock_guard lock(mutex);
    if (auto found = made.find(fileName); found != made.end()) return found->second;
    const auto folder = processTemporaryFolder("mirovo_fm_fixtures");
    const std::string path = (folder / fileName).string();
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y";
    if (video) command += " -f lavfi -i testsrc=size=160x120:rate=10:duration=1";
    if (audio) command += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1";
    command += " " + arguments + " '" + path + "'";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "ffmpeg could not make " << fileName;
        return {};
    }
    made[fileName] = path;
    return path;
}
