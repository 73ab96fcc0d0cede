#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

// A 1080p H.264 test movie the picture-path benches make with ffmpeg in the temporary folder and remove at the
// end; its path is empty when ffmpeg failed.
class BenchMovie {
public:
    BenchMovie(const std::string& name, int rate, int seconds) {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()) + ".mp4");
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=" +
                                    std::to_string(rate) + ":duration=" + std::to_string(seconds) +
                                    " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" + file.string() + "'";
        if (std::system(command.c_str()) == 0) path_ = file.string();
    }
    ~BenchMovie() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove(path_, ignored);
    }
    BenchMovie(const BenchMovie&) = delete;
    BenchMovie& operator=(const BenchMovie&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
