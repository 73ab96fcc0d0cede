#pragma once

// Helpers of the preparator tests: each case runs in a process of its own with a fresh home (the app folders are
// computed once per process), on AVI fixtures made once by the parent process, with a sleeper the test steers and
// a log of the preparator's notifications.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/Categories/NSURL+KZ.h"
#include "app/MediaPlayer/KZAVITestFixture.h"
#include "app/MediaPlayer/KZImageGenerator.h"
#include "app/MediaPlayer/KZPlaybackPreparator.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

namespace kz_preparator_test {

using kz_avi_test::Bytes;
namespace fs = std::filesystem;

// The AVI of ten MPEG-4 frames and MP3 sound, made once by the parent process; the processes it starts for the
// cases find its path in the environment it hands them.
inline const std::string& sourceAVI() {
    static const std::string path = [] {
        static const char* const variable = "KZ_PREPARATOR_TEST_AVI";
        if (const char* known = std::getenv(variable)) return std::string(known);
        std::string made = kz_avi_test::aviPath();
        setenv(variable, made.c_str(), 1);
        return made;
    }();
    return path;
}

inline std::uint32_t le32(const Bytes& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

inline void putLE32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::size_t findTag(const Bytes& bytes, const char* tag, std::size_t from = 0) {
    for (std::size_t at = from; at + 4 <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, tag, 4) == 0) return at;
    }
    return std::string::npos;
}

// The source with an OpenDML extended header announcing the given total frame count, written into the JUNK chunk
// that the muxer leaves at the end of the header list.
inline Bytes withAnnouncedFrameCount(const Bytes& source, std::uint32_t total) {
    const std::size_t hdrl = findTag(source, "hdrl");
    const std::size_t hdrlEnd = hdrl + le32(source, hdrl - 4);
    std::size_t junk = std::string::npos;
    for (std::size_t at = findTag(source, "JUNK", hdrl); at < hdrlEnd; at = findTag(source, "JUNK", at + 4)) {
        if (at + 8 + le32(source, at + 4) == hdrlEnd) junk = at;
    }
    EXPECT_NE(junk, std::string::npos) << "no room for an extended header";
    if (junk == std::string::npos) return source;
    Bytes bytes = source;
    std::memcpy(bytes.data() + junk, "LIST", 4);
    std::memcpy(bytes.data() + junk + 8, "odml", 4);
    std::memcpy(bytes.data() + junk + 12, "dmlh", 4);
    putLE32(bytes, junk + 16, le32(source, junk + 4) - 12);
    putLE32(bytes, junk + 20, total);
    return bytes;
}

// Runs the case's body in a process of its own whose first home is a fresh one. Statements before the call run in
// both processes, so they must not compute the app folders.
inline void inOwnProcess(const std::string& name, const std::function<void()>& body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_FALSE(sourceAVI().empty());
    EXPECT_EXIT(
        {
            // The case's own process reports nothing itself: its failures go to stderr, which the parent shows.
            testing::TestPartResultArray failures;
            {
                testing::ScopedFakeTestPartResultReporter reporter(
                    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
                TemporaryHome home("preparator-" + name);
                DispatchQueue::markMainThread();
                fs::create_directories(sandboxDocumentsDirectoryURL().path());
                fs::create_directories(shadowDirectory().path());
                body();
            }
            for (int i = 0; i < failures.size(); ++i) {
                const testing::TestPartResult& failure = failures.GetTestPartResult(i);
                std::fprintf(stderr, "%s:%d: %s\n", failure.file_name() ? failure.file_name() : "?",
                             failure.line_number(), failure.message());
            }
            removeProcessTemporaryPaths();
            std::_Exit(failures.size() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

inline std::string documentsPath(const std::string& relative) {
    return sandboxDocumentsDirectoryURL().path() + "/" + relative;
}

// Writes a file under Documents and answers its "sbs" URL.
inline NSURL documentWithBytes(const std::string& relative, const Bytes& bytes, std::size_t length) {
    const std::string path = documentsPath(relative);
    fs::create_directories(fs::path(path).parent_path());
    kz_avi_test::writeFile(path, bytes, length);
    return sbsURL(NSURL::fileURLWithPath(path));
}

// Stands in for the preparation's waits: records them, runs the test's action on the preparation's thread and,
// while blocked, holds the preparation until released.
class TestSleeper {
public:
    std::function<void(std::size_t call, double seconds)> action;

    KZPlaybackPreparator::Sleeper function() {
        return [this](double seconds) { sleep(seconds); };
    }
    void setBlocking(bool blocking) {
        std::lock_guard lock(mutex_);
        blocking_ = blocking;
        changed_.notify_all();
    }
    std::vector<double> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool waitForCalls(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return calls_.size() >= count; });
    }

private:
    void sleep(double seconds) {
        std::size_t call = 0;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(seconds);
            call = calls_.size();
            changed_.notify_all();
        }
        if (action) action(call, seconds);
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return !blocking_; });
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<double> calls_;
    bool blocking_ = false;
};

// The preparator's notifications as delivered on the main queue: the progress value at each progress
// notification, and the finish.
class NotificationLog {
public:
    explicit NotificationLog(const KZPlaybackPreparatorPtr& preparator) {
        KZPlaybackPreparator* observed = preparator.get();
        auto& center = NSNotificationCenter::defaultCenter();
        progressToken_ = center.addObserverForName(KZPlaybackPreparatorProgressDidChangeNotification, Value(preparator),
                                                   nullptr, [this, observed](const NSNotification&) {
                                                       progress.push_back(observed->progressValue());
                                                   });
        finishToken_ = center.addObserverForName(KZPlaybackPreparatorDidFinishNotification, Value(preparator), nullptr,
                                                 [this](const NSNotification&) { ++finishes; });
    }
    ~NotificationLog() {
        NSNotificationCenter::defaultCenter().removeObserver(progressToken_.get());
        NSNotificationCenter::defaultCenter().removeObserver(finishToken_.get());
    }
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    bool waitForFinish() {
        return runMainRunLoopUntil([&] { return finishes > 0; }, std::chrono::seconds(30));
    }

    std::vector<float> progress;
    int finishes = 0;

private:
    NSObjectPtr progressToken_;
    NSObjectPtr finishToken_;
};

// A cancelled preparation ends failed, with the platform's POSIX code of a cancelled operation.
inline void expectCancelled(const KZPlaybackPreparatorPtr& preparator) {
    EXPECT_EQ(preparator->state(), KZPlaybackPreparatorStateFailed);
    ASSERT_TRUE(preparator->error());
    EXPECT_EQ(preparator->error()->domain(), NSPOSIXErrorDomain);
    EXPECT_EQ(preparator->error()->code(), KZPOSIXErrorOperationCanceled);
}

inline std::string errorText(const KZPlaybackPreparatorPtr& preparator) {
    return preparator->error() ? preparator->error()->localizedDescription() : std::string("(none)");
}

}  // namespace kz_preparator_test
