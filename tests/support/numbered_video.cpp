/*
 * Makes small test videos by running ffmpeg through the shell and hands out their paths. Each
 * public function builds its file in a lambda behind a function-local static, so ffmpeg runs on
 * the first call and later calls return the stored string. The rotated video is remuxed from the
 * numbered one, so asking for it makes both.
 */
#include "tests/support/numbered_video.h"
#include "tests/support/process_temporary_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

std::filesystem::path folder() {
    return processTemporaryFolder("mirovo_numbered");
}

std::string made(const std::string& command, const std::filesystem::path& output) {
    // A non-zero status or a missing file counts as failure. ADD_FAILURE does not stop the test,
    // so the caller goes on with an empty path, and later calls get that path again without a new
    // attempt.
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(output)) {
        ADD_FAILURE() << "ffmpeg could not make " << output;
        return {};
    }
    return output.string();
}

}  // namespace

const std::string& numberedVideoPath() {
    static const std::string path = [] {
        const auto file = folder() / "numbered.mp4";
        // The last frame, N = 9, has luma 20 + 180 = 200, still below the square's 235.
        return made("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                    "\"color=c=black:s=160x120:r=10:d=1,format=yuv420p,"
                    "geq=lum='if(lt(X,40)*lt(Y,30),235,20+20*N)':cb=128:cr=128\" "
                    "-c:v libx264 -preset ultrafast -g 5 -bf 0 -sc_threshold 0 '" + file.string() + "'",
                    file);
    }();
    return path;
}

const std::string& rotatedNumberedVideoPath() {
    static const std::string path = [] {
        const auto file = folder() / "numbered_rotated.mp4";
        return made("ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + numberedVideoPath() +
                        "' -c copy -metadata:s:v:0 rotate=90 '" + file.string() + "'",
                    file);
    }();
    return path;
}

const std::string& numberedWmvPath() {
    static const std::string path = [] {
        const auto file = folder() / "numbered.wmv";
        return made("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                    "\"color=c=black:s=160x120:r=10:d=1,format=yuv420p,"
                    "geq=lum='if(lt(X,40)*lt(Y,30),235,20+20*N)':cb=128:cr=128\" "
                    "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=1\" "
                    "-c:v wmv2 -q:v 2 -g 5 -c:a wmav2 -b:a 64k -f asf '" + file.string() + "'",
                    file);
    }();
    return path;
}
