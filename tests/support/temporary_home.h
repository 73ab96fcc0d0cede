#pragma once

#include <string>

// A fresh app home under the test's temporary folder, made the process's home for the life of the
// object; the standard user defaults start empty and are dropped again at the end.
class TemporaryHome {
public:
    explicit TemporaryHome(const std::string& name);
    ~TemporaryHome();
    const std::string& path() const { return path_; }
    std::string defaultsFilePath() const;

private:
    std::string path_;
    std::string previous_;
};
