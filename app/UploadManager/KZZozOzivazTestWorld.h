/*
 * Builds a complete upload environment inside the test process. Creating a ChunkedUploadWorld
 * starts from a receiver, points a device at it, and installs process-wide hooks for delays,
 * reachability and certificates; its destructor takes the hooks out again, so two worlds must not
 * be alive at once. A test then writes a file, turns it into an upload with fileUpload and waits
 * with waitForEnd. Delays asked for by the upload pass through SteppedDelays, and the counter
 * types record what the upload announces, under a mutex because announcements may come from other
 * threads.
 */
#pragma once

// What the chunked-upload tests share: a loopback receiver, a hub device aimed at it, a Wi-Fi or
// cellular network, step delays that the test runs when it chooses, fixture files, and waits that
// pump the main run loop.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "app/UploadManager/KZZozOzivazDelay.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/loopback_chunked_upload_receiver.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/stand_in_reachability.h"

// A phone hub whose upload URL is the receiver's.
class ReceiverHubDevice : public TestHubDevice {
public:
    ReceiverHubDevice(std::string hostAndPort, std::string uploadURL)
        : TestHubDevice("hub-receiver", 2, std::move(hostAndPort)), uploadURL_(std::move(uploadURL)) {}
    // Overridden so that the device reports the receiver's URL directly, whatever the base class
    // would have resolved.
    NSURL resolvedUploadURL() const override { return NSURL::URLWithString(uploadURL_); }

private:
    std::string uploadURL_;
};

// Step delays recorded in order; with `runAtOnce` each runs as soon as it is asked for, otherwise
// when the test runs it.
class SteppedDelays {
public:
    struct Delay {
        double seconds;
        DispatchQueuePtr queue;
        std::function<void()> block;
    };
    // Set this before the upload starts. Turning it back to true later does not release blocks
    // that are already pending; those still need runPending.
    bool runAtOnce = true;

    // The length is recorded in both modes, so seconds() is the full history while pendingCount()
    // covers just the blocks held back. The real wait is never served: a delay of 30 seconds goes
    // to its queue at once or when the test says so.
    void schedule(double seconds, const DispatchQueuePtr& queue, std::function<void()> block) {
        std::lock_guard lock(mutex_);
        seconds_.push_back(seconds);
        if (runAtOnce) {
            queue->async(std::move(block));
        } else {
            pending_.push_back({seconds, queue, std::move(block)});
        }
    }
    std::vector<double> seconds() const {
        std::lock_guard lock(mutex_);
        return seconds_;
    }
    std::size_t pendingCount() const {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }
    // Runs the delays waiting now.
    void runPending() {
        // The list is swapped out under the lock and run after the lock is released. A block that
        // asks for a further delay can then take the mutex, and that new delay waits for the next
        // call instead of joining this round.
        std::vector<Delay> due;
        {
            std::lock_guard lock(mutex_);
            due.swap(pending_);
        }
        // Blocks are queued, not called here, so they may still be running when this method
        // returns; wait for their effect before checking it.
        for (auto& delay : due) delay.queue->async(std::move(delay.block));
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> seconds_;
    std::vector<Delay> pending_;
};

// Delegate that turns down retries of a failed phase, so a failure reaches the test, and offers no
// newer upload URL.
struct ResumeRecordCounter : KZUploadDelegate {
    bool uploadShouldRetryFailedPhase(KZUploadProtocol&) override { return false; }
    NSURL latestUploadURL() override { return NSURL(); }
    void uploadResumeDataUpdated(KZUploadProtocol& upload) override {
        std::lock_guard lock(mutex);
        ++count;
        // Keeps the latest record alone, while count tells how many there were. Take the mutex to
        // read either during an upload.
        record = upload.resumeData();
    }
    std::mutex mutex;
    int count = 0;
    Value record;
};

class ChunkedUploadWorld {
public:
    explicit ChunkedUploadWorld(bool tls = false, StandInNetwork network = StandInNetwork::WiFi)
        : receiver(tls), device(std::make_shared<ReceiverHubDevice>(receiver.hostAndPort(), receiver.uploadURL())) {
        setNetwork(network);
        // The lambda captures this world, so it has to be removed before the world is gone; the
        // destructor does that first.
        KZZozOzivazDelay::setScheduler([this](double seconds, const DispatchQueuePtr& queue, std::function<void()> block) {
            delays.schedule(seconds, queue, std::move(block));
        });
        if (tls) NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile());
        // The counter is raised before use, so the first world gets a folder ending in 1, the next
        // in 2, and files of successive worlds do not mix.
        folder_ = processTemporaryPath("mirovo-chunked-" + std::to_string(++counter()));
        std::filesystem::create_directories(folder_);
    }
    // The hooks are cleared in the destructor's body, which runs before the members are destroyed,
    // so the scheduler is unset while delays still exists.
    ~ChunkedUploadWorld() {
        KZZozOzivazDelay::setScheduler(nullptr);
        KZReachability::setSharedMonitors(nullptr, nullptr);
        NSURLConnection::setTestTrustedCertificateFile("");
        receiver.peer().release();
        std::filesystem::remove_all(folder_);
    }

    // The lambdas hold their own copy of the network value. To change the network in mid-test,
    // call this again, which replaces both monitors together so that they agree.
    void setNetwork(StandInNetwork network) {
        KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [network] { return network; }),
                                          standInNetworkReachability(Reachability::Kind::LocalWiFi, [network] { return network; }));
    }

    // Bytes of a fixed pattern that differs at every position of a word.
    static std::string pattern(std::size_t size) {
        std::string bytes(size, '\0');
        // The shifted term moves the sequence by 7 for each block of 512 bytes: position 0 holds
        // 1, position 1 holds 132, and position 512 holds 8. Without it the same 256 bytes would
        // simply repeat.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + (i >> 9) * 7 + 1) & 0xFF);
        return bytes;
    }
    std::string writeFile(const std::string& name, const std::string& bytes) const {
        const auto path = folder_ / name;
        // Binary mode keeps the bytes exactly as given. The stream is closed on return, so the
        // caller finds the complete file at the path.
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // The media type 0x200 has a bit within 0xFF00, so hubMediaTypeForItemMediaType reports the
    // item as video.
    KZMediaItemPtr item(const std::string& path, ValueDictionary more = {}) const {
        ValueDictionary properties{
            {KZMediaItemPropertyTitle, "Clip"},
            {KZMediaItemPropertyMediaType, 0x200},
            {KZMediaItemPropertyAssetURL, NSURL::fileURLWithPath(path)},
            {KZMediaItemPropertyAssetFileName, std::filesystem::path(path).filename().string()},
        };
        // Applied after the defaults, so a test can replace a value such as the title as well as
        // add new ones.
        for (auto& [key, value] : more) properties[key] = value;
        return KZMediaItem::mediaItemWithProperties(properties);
    }
    KZZozOzivazPtr fileUpload(const std::string& path, ValueDictionary more = {}) {
        return KZZozOzivaz::initWithMediaItem(item(path, std::move(more)), std::string("video/mp4"),
                                              device->resolvedUploadURL(), device);
    }

    // Pumps the main run loop instead of sleeping, because work queued to the main thread would
    // otherwise stand still during the wait.
    static bool waitForEnd(const KZZozOzivazPtr& upload, std::chrono::seconds timeout = std::chrono::seconds(30)) {
        return runMainRunLoopUntil([&] { return upload->isFinished(); }, timeout);
    }
    static std::string describe(const KZZozOzivazPtr& upload) {
        auto error = upload->error();
        return error ? error->localizedDescription() : std::string("no error");
    }

    // Must stay declared before device: members are initialised in declaration order, and device
    // is built from this receiver's address and URL.
    LoopbackChunkedUploadReceiver receiver;
    std::shared_ptr<ReceiverHubDevice> device;
    SteppedDelays delays;

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    std::filesystem::path folder_;
};

// Counts an upload's state and progress notifications and keeps the progress values announced.
struct ChunkedUploadNotifications {
    // Observes this one upload, so other uploads in the same test are not counted. The callbacks
    // capture this object, which therefore has to stay in place until its destructor unregisters
    // them.
    explicit ChunkedUploadNotifications(const KZZozOzivazPtr& upload) : upload_(upload) {
        auto& center = NSNotificationCenter::defaultCenter();
        center.addObserver(this, KZUploadStateDidChangeNotification, Value(upload), [this](const NSNotification&) {
            std::lock_guard lock(mutex);
            states.push_back(upload_->state());
        });
        center.addObserver(this, KZUploadProgressDidChangeNotification, Value(upload), [this](const NSNotification&) {
            std::lock_guard lock(mutex);
            progress.push_back(upload_->progress());
        });
        center.addObserver(this, KZUploadTotalBytesAvailableNotification, Value(upload), [this](const NSNotification&) {
            std::lock_guard lock(mutex);
            ++totals;
        });
    }
    ~ChunkedUploadNotifications() { NSNotificationCenter::defaultCenter().removeObserver(this); }

    KZZozOzivazPtr upload_;
    std::mutex mutex;
    std::vector<std::int32_t> states;
    std::vector<float> progress;
    int totals = 0;
};
