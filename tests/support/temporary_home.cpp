#include "tests/support/temporary_home.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/process_temporary_paths.h"

TemporaryHome::TemporaryHome(const std::string& name)
    : path_(testing::TempDir() + "/mirovo-home-" + name + "-" + std::to_string(getpid())), previous_(NSHomeDirectory()) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    // Work the test started may still write into the home after the object is gone.
    removeAtProcessExit(path_);
    install();
}

TemporaryHome::TemporaryHome(const Kept& kept) : path_(kept.path), previous_(NSHomeDirectory()), kept_(true) {
    std::filesystem::create_directories(path_);
    install();
}

void TemporaryHome::install() {
    NSSetHomeDirectory(path_);
    NSUserDefaults::resetStandardUserDefaults();
    // A cloud device made in a test talks to loopback (a port nobody serves) unless the test says otherwise.
    // The web-video service, the video-info service and Twitter likewise.
    NSUserDefaults::standardUserDefaults()->registerDefaults({{"kz.cloud.environment", Value(kTestCloudHost)},
                                                              {"webservice.hostname", Value("webvideo.localhost:9")},
                                                              {"kz.youtube.videoinfo.hostname", Value("videoinfo.localhost:9")},
                                                              {"kz.twitter.apibaseurl", Value("http://twitter.localhost:9")}});
}

TemporaryHome::~TemporaryHome() {
    NSUserDefaults::resetStandardUserDefaults();
    NSSetHomeDirectory(previous_);
    if (kept_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TemporaryHome::defaultsFilePath() const {
    std::string identifier = NSBundle::mainBundle().bundleIdentifier();
    return path_ + "/Library/Preferences/" + (identifier.empty() ? "mirovo" : identifier) + ".plist";
}
