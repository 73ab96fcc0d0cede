#pragma once

// The Facebook manager played by a test: it records what the device asks and posts the manager's
// notifications (on the main queue, as the manager does) only when the test says so, in any order.

#include <memory>
#include <string>
#include <vector>

#include "app/FacebookManager/KZFacebookManager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"

class ScriptedFacebookManager : public KZFacebookManager {
public:
    bool isLoggedIn() const override { return loggedIn; }
    bool hasDefaultWritePermissions() const override { return writePermissions; }
    bool canLogInSilentlyWithReadPermissions(const std::vector<std::string>&) const override { return cachedSession; }
    void loginWithReadPermissions(const std::vector<std::string>&, bool silent) override {
        ++logins;
        lastLoginSilent = silent;
    }
    void reauthorizeWithWritePermissions(const std::vector<std::string>& permissions) override {
        ++reauthorizations;
        askedWritePermissions = permissions;
    }
    void reload(unsigned mask) override { reloads.push_back(mask); }
    void logout() override {
        ++logouts;
        loggedIn = false;
    }
    Value me() const override { return meRecord; }

    // The manager's answers, posted later on the main queue.
    void answerLogin() {
        loggedIn = true;
        post(KZFacebookDidLoginNotification);
    }
    void answerLoginFailed() { post(KZFacebookLoginFailedNotification); }
    void answerLogout() {
        loggedIn = false;
        post(KZFacebookDidLogoutNotification);
    }
    void answerUserInfo(const std::string& userID) {
        meRecord = Value(ValueDictionary{{"uid", Value(userID)}, {"email", Value(userID + "@example.com")}});
        post(KZFacebookDidReloadOtherDataNotification);
    }
    void answerUserInfoFailed() { post(KZFacebookReloadOtherDataFailedNotification); }
    void answerWritePermissions(bool granted) {
        writePermissions = granted;
        post(granted ? KZFacebookDidAuthorizeWritingNotification : KZFacebookAuthorizeWritingFailedNotification);
    }

    bool loggedIn = false;
    bool writePermissions = false;
    bool cachedSession = false;
    int logins = 0;
    bool lastLoginSilent = false;
    int reauthorizations = 0;
    int logouts = 0;
    std::vector<std::string> askedWritePermissions;
    std::vector<unsigned> reloads;
    Value meRecord;

private:
    void post(const char* name) {
        std::weak_ptr<NSObject> weakSelf = weak_from_this();
        DispatchQueue::main()->async([weakSelf, name = std::string(name)] {
            if (auto self = weakSelf.lock()) NSNotificationCenter::defaultCenter().postNotificationName(name, Value(self));
        });
    }
};

// Installs a scripted manager for the life of the object.
class ScriptedFacebookManagerInstallation {
public:
    ScriptedFacebookManagerInstallation() : manager(std::make_shared<ScriptedFacebookManager>()) {
        KZFacebookManager::setSharedManager(manager);
    }
    ~ScriptedFacebookManagerInstallation() { KZFacebookManager::setSharedManager(nullptr); }
    std::shared_ptr<ScriptedFacebookManager> manager;
};
