#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The cloud host a temporary home's settings name: loopback, on a port nobody serves. The web-video,
// video-info and Twitter hosts are loopback names on that port too.
inline const char* const kTestCloudHost = "cloud.localhost:9";

// A fresh app home under the test's temporary folder, named for the test and the process (so runs at the
// same time keep apart), made the process's home for the life of the object; the standard user defaults
// start empty and are dropped again at the end.
class TemporaryHome {
public:
    // A home at a path of the test's choosing that outlives the object: a process started again on it (after
    // a kill, say) finds what the last one left. It is made where missing and never removed here.
    struct Kept {
        std::string path;
    };

    explicit TemporaryHome(const std::string& name);
    explicit TemporaryHome(const Kept& kept);
    ~TemporaryHome();
    const std::string& path() const { return path_; }
    std::string defaultsFilePath() const;

private:
    void install();

    std::string path_;
    std::string previous_;
    bool kept_ = false;
};

// One temporary home for every test of an executable, for the app folders that are computed once per
// process: register it with testing::AddGlobalTestEnvironment.
class TemporaryHomeEnvironment : public testing::Environment {
public:
    explicit TemporaryHomeEnvironment(std::string name) : name_(std::move(name)) {}
    void SetUp() override { home_ = std::make_unique<TemporaryHome>(name_); }
    void TearDown() override { home_.reset(); }

private:
    std::string name_;
    std::unique_ptr<TemporaryHome> home_;
};
