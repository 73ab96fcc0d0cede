#pragma once

// A cloud device made as the app makes it, against the loopback cloud service, in a home of its own
// with a library of its own; the application active and the stand-in internet up unless a test says
// otherwise. The process's own cloud device (of the device manager) is kept disabled meanwhile.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaAPIClient.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"

namespace cloud_device_test {

inline const char* const kEmail = "ann@example.com";
inline const char* const kPassword = "sesame";
inline const char* const kGUID = "guid-ann";

// How long a test waits for a listing of thousands of items to be in the library (the sanitizer build
// reconciles them slowly).
inline constexpr std::chrono::seconds kLibraryListingWait{60};

// 17 Dec 2026 at the given hour and minute, GMT.
inline NSDate clockAt(int hour, int minute) {
    return NSDate::dateWithTimeIntervalSince1970(1797465600.0 + hour * 3600.0 + minute * 60.0);
}

// An item held by devices of the mask (its device-type mask), with the location and share bits given.
class HeldItem : public KZMediaItem {
public:
    HeldItem(unsigned mask, const ValueDictionary& properties) : mask_(mask) {
        for (const auto& [key, value] : properties) setValue(value, key);
    }
    HeldItem(unsigned mask, std::int64_t location, std::int64_t share) : mask_(mask) {
        setValue(Value(static_cast<long long>(location)), KZMediaItemPropertyLocalFileLocation);
        setValue(Value(static_cast<long long>(share)), KZMediaItemPropertyShareState);
    }
    unsigned deviceTypeMask() const override { return mask_; }

private:
    unsigned mask_;
};

// A merged item whose copies lie on connected devices of the mask.
class HeldMergedItem : public KZMediaItemVirtual {
public:
    HeldMergedItem(unsigned mask, const std::vector<KZMediaItemPtr>& copies) : KZMediaItemVirtual(copies, {}), mask_(mask) {}
    unsigned deviceTypeMask() const override { return mask_; }

private:
    unsigned mask_;
};

// The notifications of the given names posted on the main thread while it lives, in order.
class PostedNotifications {
public:
    explicit PostedNotifications(std::vector<std::string> names) {
        for (const auto& name : names) {
            tokens_.push_back(NSNotificationCenter::defaultCenter().addObserverForName(
                name, Value(), nullptr, [this](const NSNotification& note) { posted.push_back(note); }));
        }
    }
    ~PostedNotifications() {
        for (const auto& token : tokens_) NSNotificationCenter::defaultCenter().removeObserver(token.get());
    }
    PostedNotifications(const PostedNotifications&) = delete;
    PostedNotifications& operator=(const PostedNotifications&) = delete;

    std::size_t count(const std::string& name) const {
        std::size_t n = 0;
        for (const auto& note : posted) n += note.name == name ? 1 : 0;
        return n;
    }
    std::vector<NSNotification> posted;

private:
    std::vector<NSObjectPtr> tokens_;
};

struct ConnectAnswer {
    int calls = 0;
    NSErrorPtr error;
    KZDevice::ConnectHandler handler() {
        return [this](const std::shared_ptr<KZDevice>&, const NSErrorPtr& answer) {
            ++calls;
            error = answer;
        };
    }
};

class CloudDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile());
        previousInternet_ = KZReachability::internetReachability();
        previousWifi_ = KZReachability::wifiReachability();
        KZReachability::setSharedMonitors(standInInternetReachability([state = onlineState] { return state->load(); }), previousWifi_);
        if (auto shared = KZDeviceManager::deviceManager()->cloudDevice()) {
            shared->setValue(Value(false), KZDeviceEnabledProperty);
        }
        NSUserDefaults::standardUserDefaults()->setObject(Value(service.baseHostAndPort()), "kz.cloud.environment");
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        library = KZMediaLibrary::init();
        ASSERT_TRUE(library);
        service.addAccount(kEmail, {kPassword, kGUID, "Ann", "Lee", "active"});
        // Status polls list again only when the service's stamp moved.
        KZApplicationSettings::sharedInstance()->writeBool(true, "consultCloudTimestampBeforeReconcile", false);
    }

    void TearDown() override {
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Inactive);
        for (auto& device : made_) device->tearDown();
        made_.clear();
        KZReachability::setSharedMonitors(previousInternet_, previousWifi_);
        NSURLConnection::setTestTrustedCertificateFile("");
    }

    // A cloud device as the app makes it, on the test's library and clock.
    template <class Device = KZCloudDevice>
    std::shared_ptr<Device> makeCloud() {
        auto device = KZCloudDevice::initDevice<Device>();
        device->setMediaLibrary(library);
        device->setClock([clock = clock_] { return clock->read(); });
        made_.push_back(device);
        return device;
    }

    // Runs the main queue until everything queued so far (and what it queued on the main queue) ran.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            bool done = false;
            DispatchQueue::main()->async([&done] { done = true; });
            ASSERT_TRUE(runMainRunLoopUntil([&done] { return done; }));
        }
    }

    // Waits until the library's import queue ran what was queued and the merge reached the main queue.
    void settleLibrary() {
        bool done = false;
        library->importQueue()->async([&done] { DispatchQueue::main()->async([&done] { done = true; }); });
        ASSERT_TRUE(runMainRunLoopUntil([&done] { return done; }));
    }

    // Waits until the client's answers queued so far were handled (its requests go one at a time, and
    // their answers in order on its response queue) and what they queued on the main queue ran.
    static void drainClient(const std::shared_ptr<KZCloudDevice>& cloud) {
        auto client = cloud->mediaAPIClient();
        std::atomic<bool> done{false};
        NSMutableURLRequest marker(client->constructAPIRequestURL("drain"));
        client->hubRequest(marker, client->dispatchQueue(),
                           [&done](const NSURLRequest&, const NSHTTPURLResponsePtr&, const NSErrorPtr&, const NSData&) {
                               done = true;
                           });
        ASSERT_TRUE(runMainRunLoopUntil([&done] { return done.load(); }));
        settle();
    }

    static ValueDictionary loginOptions(const std::string& email, const std::string& password) {
        return {{KZDeviceConnectActionLogin, Value(true)},
                {KZDeviceConnectOptionUsername, Value(email)},
                {KZDeviceConnectOptionPassword, Value(password)}};
    }

    // Signs in with the password and waits for the answer.
    NSErrorPtr signIn(const std::shared_ptr<KZCloudDevice>& cloud, const std::string& email = kEmail,
                      const std::string& password = kPassword) {
        ConnectAnswer answer;
        cloud->connectWithOptions(loginOptions(email, password), answer.handler());
        EXPECT_TRUE(runMainRunLoopUntil([&answer] { return answer.calls > 0; }));
        return answer.error;
    }

    // The requests the service received with this method and path, in order.
    std::vector<LoopbackMediaAPIRequest> requestsTo(const std::string& method, const std::string& path) {
        std::vector<LoopbackMediaAPIRequest> found;
        for (const auto& request : service.peer().requests()) {
            if (request.method == method && request.path == path) found.push_back(request);
        }
        return found;
    }

    // The requests received so far, leaving out the library listings a signed-in device sends on its own.
    std::size_t requestsBesidesListings() const {
        std::size_t count = 0;
        for (const auto& request : service.peer().requests()) {
            if (!(request.method == "GET" && request.path == "/v1/media_info")) ++count;
        }
        return count;
    }

    std::vector<KZMediaItemPtr> cloudItems() {
        NSErrorPtr error;
        auto results = library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice("KZCloudDevice", ""), &error);
        std::vector<KZMediaItemPtr> items;
        for (const auto& entity : results.value_or(std::vector<KZMediaEntityPtr>{})) {
            if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) items.push_back(item);
        }
        return items;
    }

    TemporaryHome home{"cloud-device"};
    LoopbackCloudService service;
    std::shared_ptr<KZMediaLibrary> library;
    // Whether the stand-in network is up. Shared with the stand-in monitor, which a flush still running on a
    // worker when the test ends may read after the fixture is gone.
    std::shared_ptr<std::atomic<bool>> onlineState = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool>& online = *onlineState;
    // The phone clock of the test's devices.
    NSDate now() const { return clock_->read(); }
    void setNow(const NSDate& date) { clock_->set(date); }

private:
    // Shared with the devices: requests of a device may still read it on the client's threads after the
    // test has ended.
    class Clock {
    public:
        NSDate read() const {
            std::lock_guard lock(mutex_);
            return date_;
        }
        void set(const NSDate& date) {
            std::lock_guard lock(mutex_);
            date_ = date;
        }

    private:
        mutable std::mutex mutex_;
        NSDate date_ = clockAt(12, 0);
    };
    std::shared_ptr<Clock> clock_ = std::make_shared<Clock>();
    ReachabilityPtr previousInternet_;
    ReachabilityPtr previousWifi_;
    std::vector<std::shared_ptr<KZCloudDevice>> made_;
};

}  // namespace cloud_device_test
