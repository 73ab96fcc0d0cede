#pragma once

// The Facebook device over the scripted manager and a stand-in internet, with a library on a home of
// its own.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZFacebookDevice.h"
#include "platform/dispatch/test_support.h"
#include "tests/support/scripted_facebook_manager.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"

struct FacebookSharedLibrary : KZMediaLibrary {
    static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
};

struct FacebookConnectAnswer {
    long code = -100;  // -100: no error
    bool answered = false;
};

// A Facebook device over the scripted manager and a stand-in internet, with a library on a home of its own.
class FacebookDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        library = KZMediaLibrary::init();
        ASSERT_TRUE(library);
        FacebookSharedLibrary::install(library);
        // The app's own Facebook device (made with the shared device manager) would answer the scripted
        // manager too; only the device under test listens.
        auto manager = KZDeviceManager::deviceManager();
        manager->rebuildDeviceCache();
        if (auto builtIn = std::dynamic_pointer_cast<KZFacebookDevice>(manager->facebookDevice()))
            builtIn->stopObservingNotifications();
        device = KZFacebookDevice::create(internet);
    }
    void TearDown() override {
        device.reset();
        FacebookSharedLibrary::install(nullptr);
    }

    std::shared_ptr<FacebookConnectAnswer> connect(bool write, bool silent = false) {
        auto answer = std::make_shared<FacebookConnectAnswer>();
        ValueDictionary options;
        if (write) options[KZFacebookDeviceConnectRequestWritePermissions] = Value(true);
        if (silent) options[KZFacebookDeviceConnectSilent] = Value(true);
        device->connectWithOptions(options, [answer, this](const KZDevicePtr& d, const NSErrorPtr& error) {
            EXPECT_EQ(d, device);
            answer->answered = true;
            answer->code = error ? error->code() : -100;
            if (error) {
                EXPECT_EQ(error->domain(), "KZFacebookDevice");
            }
            order.push_back(answer.get());
        });
        return answer;
    }
    void settle() {
        bool done = false;
        library->importQueue()->async([&done] { DispatchQueue::main()->async([&done] { done = true; }); });
        ASSERT_TRUE(drainMainUntil([&] { return done; }));
        for (int i = 0; i < 5; ++i) DispatchQueue::drainMainQueue();
    }
    std::size_t facebookItemCount() {
        NSErrorPtr error;
        auto results = library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice(KZFacebookDeviceUniqueIdentifier, ""), &error);
        return results ? results->size() : 0;
    }
    // Logs in and reloads the user info of the account, as the manager answers a connect, and waits
    // until the connect is over (a new account's library is cleared first).
    void logInAs(const std::string& user) {
        manager().answerLogin();
        settle();
        manager().answerUserInfo(user);
        ASSERT_TRUE(drainMainUntil([&] { return !device->isConnecting(); }));
        settle();
    }
    ScriptedFacebookManager& manager() { return *facebook.manager; }

    TemporaryHome home{"facebook-device"};
    ScriptedFacebookManagerInstallation facebook;
    std::atomic<bool> online{true};
    ReachabilityPtr internet = standInInternetReachability([this] { return online.load(); });
    std::shared_ptr<KZMediaLibrary> library;
    std::shared_ptr<KZFacebookDevice> device;
    std::vector<FacebookConnectAnswer*> order;
};
