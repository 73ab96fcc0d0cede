#include "tests/journeys/journey_media.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/process_temporary_paths.h"

std::string makeJourneyMP4(const std::string& fileName, int seconds) {
    const std::string path = (processTemporaryFolder("journey_media") / fileName).string();
    const std::string duration = std::to_string(seconds);
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=" +
                                duration + " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + duration +
                                " -t " + duration +
                                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k '" + path + "'";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) {
        ADD_FAILURE() << "could not make the video: " << command;
        return {};
    }
    return path;
}
