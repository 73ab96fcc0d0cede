// A download and an upload killed with SIGKILL in the middle, then started again on the same home: the
// transfer comes back from the resume data it stored, goes on from there, and ends with the whole file,
// byte for byte, sent or received once. The transfers run in a child process (this executable again,
// running only the child's test) against loopback peers of the parent, which outlive the kill. The seed of
// each test is printed; MIROVO_KILL_SEED replays one.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/Categories/NSURL+KZ.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/Device/KZDeviceMediaTransferOrganizer.h"
#include "app/Device/KZDownloadTransfer.h"
#include "app/Device/KZOrphanedTransferFiles.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "app/Device/KZUploadTransfer.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "platform/foundation/ns_keyed_archiver.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/value.h"
#include "tests/support/loopback_chunked_upload_receiver.h"
#include "tests/support/loopback_scripted_server.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/transfers/transfer_test_world.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kDownloadSize = 600000;
constexpr std::size_t kUploadSize = 3 * 1048576 + 12345;
constexpr std::size_t kChunk = 1048576;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The counting pattern of the transfers' files.
std::string patternOf(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// --- The child: one launch of the transfers over the home the parent names. ---

class TransferChild {
public:
    TransferChild() : world_(TemporaryHome::Kept{environment("MIROVO_TRANSFER_HOME")}) {
        KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::WiFi; }),
                                          standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::WiFi; }));
        const std::string url = environment("MIROVO_TRANSFER_URL");
        if (environment("MIROVO_TRANSFER_ROLE") == "upload") {
            device_ = world_.device("kill-cloud", KZDeviceType_Cloud);
            device_->uploadURL = NSURL::URLWithString(url);
            std::weak_ptr<TransferTestDevice> weak = device_;
            device_->uploadMaker = [weak](const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                                          const ValueDictionary& properties) -> NSObjectPtr {
                auto device = weak.lock();
                return KZZozOzivaz::uploadWithDeviceProperties(item, stream, properties, device->resolvedUploadURL(), device);
            };
        } else {
            device_ = world_.device("kill-desktop", KZDeviceType_PC);
            const std::string local = environment("MIROVO_TRANSFER_INTO_DOWNLOADS").empty()
                                          ? world_.homePath() + "/download-clip.mp4"
                                          : sandboxDocumentsDownloadsDirectoryURL().path() + "/clip.mp4";
            device_->downloadMaker = [url, local](const std::shared_ptr<KZMediaItem>&, const NSOutputStreamPtr&, const ValueDictionary&,
                                                  KZDevice::DownloadHandler handler) {
                const NSURL remote = NSURL::URLWithString(url);
                handler(KZFileDownload::initWithName("clip.mp4", remote, NSURL::fileURLWithPath(local)),
                        KZResolvedDownloadURLInfo::infoWithResolvedURL(remote, false, 2, 0, 0, 0), nullptr);
            };
            device_->resolver = [url](const std::shared_ptr<KZMediaItem>&, unsigned, KZDevice::ResolveDownloadHandler handler) {
                handler(KZResolvedDownloadURLInfo::infoWithResolvedURL(NSURL::URLWithString(url), false, 2, 0, 0, 0), nullptr);
            };
        }
    }
    ~TransferChild() { KZReachability::setSharedMonitors(nullptr, nullptr); }

    // The first launch: the transfer is queued and runs until the parent kills the process.
    void startTransfer() {
        KZDeviceMediaTransferPtr transfer;
        if (environment("MIROVO_TRANSFER_ROLE") == "upload") {
            transfer = device_->queueTransferForMediaItem(world_.phoneVideo("kill-video", kUploadSize));
        } else {
            auto item = world_.storedItem("remote-clip", device_->identifier());
            auto download = KZDownloadTransfer::initWithSourceItem(item, KZDeviceManager::deviceManager()->localDevice(), {});
            ASSERT_TRUE(download);
            download->queue();
            transfer = download;
        }
        ASSERT_TRUE(transfer);
        runMainRunLoopUntil([] { return false; }, std::chrono::seconds(60));
        ADD_FAILURE() << "the parent did not kill the first launch; state " << transfer->state();
    }

    // The next launch: the stored transfer comes back and completes. The file the download made is
    // printed for the parent.
    void finishRestoredTransfer() {
        // As the launch does before the transfers come back.
        KZRemoveOrphanedTransferFiles();
        world_.manager->handleTransferDeserializeWithGUINotification();
        const auto all = world_.manager->allTransfers();
        ASSERT_EQ(all.size(), 1u) << "the killed transfer was stored";
        const auto restored = all[0];
        EXPECT_TRUE(restored->isRestoredFromResumeData());
        const auto download = std::dynamic_pointer_cast<KZDownloadTransfer>(restored);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return restored->hasEnded() && (restored->state() != KZDeviceMediaTransferStateDone ||
                                                                              !download || download->createdMediaItem()); },
                                        std::chrono::seconds(60)));
        ASSERT_EQ(restored->state(), KZDeviceMediaTransferStateDone)
            << (restored->error() ? restored->error()->localizedDescription() : std::string("no error"));
        if (download) std::cout << "downloaded file: " << download->createdMediaItem()->assetURL().path() << std::endl;
        EXPECT_TRUE(world_.manager->allTransfers().empty());
    }

private:
    TransferTestWorld world_;
    std::shared_ptr<TransferTestDevice> device_;
};

TEST(TransferKillChild, RunsTheLaunchTheParentAsksFor) {
    const std::string stage = environment("MIROVO_TRANSFER_STAGE");
    if (stage.empty()) GTEST_SKIP() << "run by the kill tests in a process of their own";
    TransferChild child;
    if (stage == "start") {
        child.startTransfer();
    } else {
        child.finishRestoredTransfer();
    }
}

// --- The parent. ---

class ChildProcess {
public:
    ~ChildProcess() { kill(); }
    void start(const std::vector<std::string>& variables, const std::string& log) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        env.insert(env.end(), variables.begin(), variables.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=TransferKillChild.*";
        char* argv[] = {exe.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        ASSERT_EQ(posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        pid_ = -1;
        return false;
    }
    // The exit status, or -1 when it did not end in the time.
    int wait(milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) return -1;
            std::this_thread::sleep_for(milliseconds(50));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
};

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool pollUntil(const std::function<bool()>& condition, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

// Whether the value, or a value in it (archived data taken apart too), is the text.
bool mentions(const Value& value, const std::string& text) {
    if (const auto* string = value.asString()) return *string == text;
    if (const auto* array = value.asArray())
        return std::any_of(array->begin(), array->end(), [&](const Value& element) { return mentions(element, text); });
    if (const auto* dictionary = value.asDictionary())
        return std::any_of(dictionary->begin(), dictionary->end(), [&](const auto& entry) { return mentions(entry.second, text); });
    if (const auto* data = value.asData()) return mentions(NSKeyedUnarchiver::unarchiveObjectWithData(*data), text);
    return false;
}

// Whether the settings a launch on the home has written to disk mention the text.
bool storedSettingsMention(const std::string& home, const std::string& text) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/Library/Preferences", error)) {
        if (entry.path().extension() != ".plist") continue;
        if (mentions(Value(NSUserDefaults(entry.path().string()).dictionaryRepresentation()), text)) return true;
    }
    return false;
}

// Whether the settings a launch on the home has written to disk hold the key.
bool storedSettingsHold(const std::string& home, const std::string& key) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/Library/Preferences", error)) {
        if (entry.path().extension() == ".plist" && !NSUserDefaults(entry.path().string()).objectForKey(key).isNone()) return true;
    }
    return false;
}

bool holdsBytes(const std::string& path) {
    std::error_code error;
    return std::filesystem::file_size(path, error) > 0 && !error;
}

class TransferKill : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // A home and logs of each test's own: a failed test's logs outlive the tests after it.
        home_ = processTemporaryPath(std::string("transfer-kill-") + test->name()).string();
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        const char* given = std::getenv("MIROVO_KILL_SEED");
        seed_ = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
        std::cout << test->test_suite_name() << "." << test->name() << ": seed " << seed_ << " (MIROVO_KILL_SEED=" << seed_
                  << " replays it)" << std::endl;
        RecordProperty("seed", std::to_string(seed_));
        random_.seed(seed_);
    }
    void TearDown() override {
        child_.kill();
        // The launches' output is kept where a test failed.
        if (HasFailure()) {
            std::cout << "the launches' output: " << log("start") << " and " << log("restart") << std::endl;
        } else {
            std::filesystem::remove(log("start"));
            std::filesystem::remove(log("restart"));
        }
    }
    std::vector<std::string> variables(const std::string& role, const std::string& stage, const std::string& url) const {
        return {"MIROVO_TRANSFER_ROLE=" + role, "MIROVO_TRANSFER_STAGE=" + stage, "MIROVO_TRANSFER_HOME=" + home_,
                "MIROVO_TRANSFER_URL=" + url};
    }
    int randomBetween(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::string log(const std::string& stage) const { return home_ + "-" + stage + ".log"; }

    std::string home_;
    unsigned seed_ = 0;
    std::mt19937 random_;
    ChildProcess child_;
};

TEST_F(TransferKill, ADownloadKilledMidwayResumesFromItsResumeDataAndEndsByteIdentical) {
    const std::string body = patternOf(kDownloadSize);
    const std::size_t cut = static_cast<std::size_t>(randomBetween(50000, static_cast<int>(kDownloadSize) - 50000));
    std::mutex mutex;
    std::condition_variable released;
    bool killed = false;
    // The first answer stops after `cut` bytes and stays open until the child is gone; later ones serve
    // from the offset asked.
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        const std::string request = connection.ReadRequest();
        std::smatch range;
        const bool ranged = std::regex_search(request, range, std::regex("Range: bytes=(\\d+)-"));
        const std::size_t from = ranged ? std::stoul(range[1]) : 0;
        std::string head = ranged ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                                        std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n"
                                  : std::string("HTTP/1.1 200 OK\r\n");
        head += "Content-Type: video/mp4\r\nContent-Length: " + std::to_string(body.size() - from) + "\r\nConnection: close\r\n\r\n";
        if (index > 0) {
            connection.Send(head + body.substr(from));
            return;
        }
        connection.Send(head + body.substr(0, cut));
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::seconds(60), [&] { return killed; });
    });
    const std::string url = server.urlFor("/clip.mp4");

    // Midway is where the first launch has part of the file on disk and has stored the record that names
    // it: bytes the server sent are not yet received then, and a record still being written when the kill
    // comes is not there for the next launch (on a loaded machine both take a while).
    const std::string partial = home_ + "/download-clip.mp4";
    child_.start(variables("download", "start", url), log("start"));
    ASSERT_TRUE(pollUntil([&] { return (holdsBytes(partial) && storedSettingsMention(home_, partial)) || !child_.running(); },
                          milliseconds(60000)));
    ASSERT_TRUE(child_.running()) << "the first launch ended by itself; see " << log("start");
    const int moment = randomBetween(0, 400);
    std::this_thread::sleep_for(milliseconds(moment));  // the moment is the test's choice, not a wait for work
    child_.kill();
    {
        std::lock_guard lock(mutex);
        killed = true;
    }
    released.notify_all();
    std::cout << "  killed " << moment << " ms after the record of the partial file was stored, " << cut << " of " << body.size()
              << " bytes sent" << std::endl;

    child_.start(variables("download", "restart", url), log("restart"));
    ASSERT_EQ(child_.wait(milliseconds(90000)), 0) << "see " << log("restart");
    const auto requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    std::smatch range;
    ASSERT_TRUE(std::regex_search(requests[1], range, std::regex("Range: bytes=(\\d+)-"))) << "not resumed: " << requests[1];
    const std::size_t from = std::stoul(range[1]);
    EXPECT_GT(from, 0u);
    EXPECT_LE(from, cut) << "resumed past what was received";
    std::cout << "  resumed from byte " << from << std::endl;
    const std::string output = contentsOf(log("restart"));
    std::smatch file;
    ASSERT_TRUE(std::regex_search(output, file, std::regex("downloaded file: ([^\\n]+)")));
    EXPECT_TRUE(contentsOf(file[1]) == body) << "the finished file differs from what was served";
}

TEST_F(TransferKill, ADownloadKilledAfterItsFileWasMadeButBeforeItsRecordNamedItLandsOnceUnderItsOwnName) {
    const std::string body = patternOf(kDownloadSize);
    const std::size_t cut = static_cast<std::size_t>(randomBetween(50000, static_cast<int>(kDownloadSize) - 50000));
    std::mutex mutex;
    std::condition_variable released;
    bool killed = false;
    // The first request is never answered; the next launch's gets the whole file.
    LoopbackScriptedServer server([&](LoopbackScriptedServer::Connection& connection, int index) {
        connection.ReadRequest();
        if (index > 0) {
            connection.Send("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body);
            return;
        }
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::seconds(60), [&] { return killed; });
    });
    const std::string url = server.urlFor("/clip.mp4");
    const std::string folder = home_ + "/Documents/Downloads";
    auto into = variables("download", "start", url);
    into.push_back("MIROVO_TRANSFER_INTO_DOWNLOADS=1");

    // The first launch is killed once the transfer's record is stored, its download waiting for an answer.
    child_.start(into, log("start"));
    ASSERT_TRUE(pollUntil([&] { return storedSettingsHold(home_, KZTransferManagerResumeDataKey) || !child_.running(); },
                          milliseconds(60000)));
    ASSERT_TRUE(child_.running()) << "the first launch ended by itself; see " << log("start");
    child_.kill();
    {
        std::lock_guard lock(mutex);
        killed = true;
    }
    released.notify_all();
    // What the launch leaves when the kill comes after the answer's first bytes were written but before
    // the record naming the file was stored again: part of the file, in the name the download asked for.
    {
        std::ofstream partial(folder + "/clip.mp4", std::ios::binary);
        partial << body.substr(0, cut);
    }

    into[1] = "MIROVO_TRANSFER_STAGE=restart";
    child_.start(into, log("restart"));
    ASSERT_EQ(child_.wait(milliseconds(90000)), 0) << "see " << log("restart");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"clip.mp4"}) << "one file for the one video, under its own name";
    EXPECT_TRUE(contentsOf(folder + "/clip.mp4") == body) << "the finished file differs from what was served";
}

TEST_F(TransferKill, AnUploadKilledMidwayContinuesFromTheReceiversByteAndIsSentOnce) {
    LoopbackChunkedUploadReceiver receiver;
    const std::uint64_t heldFrom = kChunk * static_cast<std::uint64_t>(randomBetween(1, 3));
    std::mutex mutex;
    std::map<std::uint64_t, int> chunkOffsets;
    std::atomic<int> held{0};
    std::atomic<bool> open{false};
    // Every chunk from `heldFrom` on is held unanswered until the child is gone.
    receiver.setInterceptor([&](LoopbackChunkedUploadReceiver::Step step, const LoopbackMediaAPIRequest& request,
                                LoopbackChunkedUploadReceiver::Upload*) -> std::optional<LoopbackMediaAPIAnswer> {
        if (step != LoopbackChunkedUploadReceiver::Step::Chunk) return std::nullopt;
        const auto at = request.target.find("offset=");
        const std::uint64_t offset = at == std::string::npos ? 0 : std::stoull(request.target.substr(at + 7));
        {
            std::lock_guard lock(mutex);
            ++chunkOffsets[offset];
        }
        if (open.load() || offset < heldFrom) return std::nullopt;
        ++held;
        auto answer = LoopbackMediaAPIAnswer::json(400, "{\"offset\":" + std::to_string(offset) + "}");
        answer.hold = true;
        return answer;
    });

    child_.start(variables("upload", "start", receiver.uploadURL()), log("start"));
    ASSERT_TRUE(pollUntil([&] { return held.load() > 0 || !child_.running(); }, milliseconds(60000)));
    ASSERT_TRUE(child_.running()) << "the first launch ended by itself; see " << log("start");
    const int moment = randomBetween(0, 300);
    std::this_thread::sleep_for(milliseconds(moment));  // the moment is the test's choice, not a wait for work
    child_.kill();
    open = true;
    receiver.peer().release();
    std::cout << "  killed " << moment << " ms after the chunk at byte " << heldFrom << " was held" << std::endl;

    child_.start(variables("upload", "restart", receiver.uploadURL()), log("restart"));
    ASSERT_EQ(child_.wait(milliseconds(90000)), 0) << "see " << log("restart");
    const auto uploads = receiver.uploads();
    ASSERT_EQ(uploads.size(), 1u) << "one upload, continued";
    EXPECT_EQ(receiver.stepCount(LoopbackChunkedUploadReceiver::Step::Init), 1u);
    EXPECT_TRUE(uploads[0].committed);
    EXPECT_TRUE(uploads[0].checksumMatched);
    EXPECT_TRUE(uploads[0].bytes == patternOf(kUploadSize)) << "the received file differs from the phone's";
    std::lock_guard lock(mutex);
    for (const auto& [offset, count] : chunkOffsets) {
        // Only the chunk left unanswered by the kill is sent again.
        EXPECT_EQ(count, offset == heldFrom ? 2 : 1) << "chunk at byte " << offset;
    }
}

}  // namespace
