/*
 * Supplies the download tests with predictable file contents, a folder that cleans up after
 * itself, ready-made HTTP answer heads and a delegate that stores what it hears. Tests create the
 * delegate, run the main loop until ended() is true and then read its fields.
 */
#pragma once

// Shared pieces of the download tests: a scratch folder, files of known bytes and a recording URL
// download delegate.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/DownloadManager/KZDownload.h"
#include "app/DownloadManager/KZURLDownload.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/process_temporary_paths.h"

namespace download_test {

// Bytes that differ at every position of a short span, so a splice at the wrong offset shows.
inline std::string patternBytes(std::size_t size, int seed = 0) {
    std::string bytes(size, '\0');
    // 31 is odd, so positions less than 251 apart in one block get different values; i / 251
    // breaks the repetition after 256, where byte 0 is 0 but byte 256 is 1 for seed 0.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed) * 7 + i / 251) & 0xFF);
    return bytes;
}

// A missing file reads as empty, so comparing with "" does not prove that it exists. Opening at
// the end makes tellg() the size.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes can be read back right
    // away. The parent folder must already exist.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        : path_(processTemporaryPath("mirovo-" + name).string()) {
        // Starts empty whatever was there before, so two live folders must not share a name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Records what a URL download tells its delegate.
struct RecordingURLDelegate : KZURLDownloadDelegate {
    std::vector<std::string> created;
    std::vector<std::int64_t> resumedFrom;
    int responses = 0;
    bool finished = false;
    NSErrorPtr failure;

    void downloadDidCreateDestination(KZURLDownload&, const std::string& path) override { created.push_back(path); }
    void downloadDidReceiveResponse(KZURLDownload&, const NSHTTPURLResponsePtr&) override { ++responses; }
    void downloadWillResumeWithResponse(KZURLDownload&, const NSHTTPURLResponsePtr&, std::int64_t from) override {
        resumedFrom.push_back(from);
    }
    void downloadDidFinish(KZURLDownload&) override { finished = true; }
    void downloadDidFailWithError(KZURLDownload&, const NSErrorPtr& error) override { failure = error; }
    // True after either outcome; failure stays null unless an error was reported.
    bool ended() const { return finished || failure; }
};

inline bool waitForEnd(const std::shared_ptr<KZDownload>& download) {
    return runMainRunLoopUntil([&] { return !download->isActive(); }, std::chrono::seconds(20));
}

// An HTTP answer head.
inline std::string head(int status, const std::vector<std::string>& headers) {
    // Statuses without a phrase of their own, such as 401, go out with "OK"; the number is what
    // carries the meaning.
    std::string text = "HTTP/1.1 " + std::to_string(status) + (status == 206 ? " Partial Content" : status == 404 ? " Not Found" : " OK") + "\r\n";
    for (const auto& header : headers) text += header + "\r\n";
    // Closing after the answer also marks the end of a body sent without Content-Length.
    return text + "Connection: close\r\n\r\n";
}

}  // namespace download_test
