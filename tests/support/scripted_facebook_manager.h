#pragma once

// The Facebook manager played by a test: it records what the device asks and posts the manager's
// notifications (on the main queue, as the manager does) only when the test says so, in any order.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
    // The record sets the test fills; each reload notification below says one of them is new.
    Value friends() const override { return friendRecords; }
    Value mySharedVideoLinks() const override { return sets.at("mySharedVideoLinks"); }
    Value videoLinksSharedByFriends() const override { return sets.at("videoLinksSharedByFriends"); }
    Value myUploadedVideos() const override { return sets.at("myUploadedVideos"); }
    Value myTaggedVideos() const override { return sets.at("myTaggedVideos"); }
    Value videosUploadedByFriends() const override { return sets.at("videosUploadedByFriends"); }
    Value myLikedVideos() const override { return sets.at("myLikedVideos"); }
    Value videosLikedByFriends() const override { return sets.at("videosLikedByFriends"); }
    Value detailsForUploadedVideoID(const std::string& videoID) const override {
        auto found = cachedVideos.find(videoID);
        return found == cachedVideos.end() ? Value() : found->second;
    }
    void fetchBasicDetailsForUploadedVideoID(const std::string& videoID,
                                             std::function<void(const Value&, const NSErrorPtr&)> handler) override {
        fetchedVideoIDs.push_back(videoID);
        auto found = fetchedVideos.find(videoID);
        const Value video = found == fetchedVideos.end() ? Value() : found->second;
        const NSErrorPtr error = video ? nullptr : NSError::errorWithDomain("KZFacebookManager", -1);
        DispatchQueue::main()->async([handler, video, error] { handler(video, error); });
    }
    std::optional<std::string> accessToken() const override { return token; }
    // Details of objects: those in visibleObjects answer with a record, the others with an error.
    FBRequestConnectionPtr requestDetailsForObjectIDs(const std::vector<std::string>& objectIDs, DetailsHandler handler) override {
        detailRequests.push_back(objectIDs);
        ValueDictionary details;
        for (const auto& id : objectIDs)
            details[id] = visibleObjects.count(id) ? Value(ValueDictionary{{"id", Value(id)}})
                                                   : Value(NSError::errorWithDomain("KZFacebookManager", 100));
        DispatchQueue::main()->async([handler, details] { handler(details); });
        return nullptr;
    }
    FBRequestConnectionPtr publishLink(const NSURL& url, const ValueDictionary& attributes, KZFacebookPrivacyLevel level,
                                       PublishHandler handler) override {
        publishedLinks.push_back({url, attributes, level});
        auto postID = publishAnswerID;
        auto error = publishError;
        DispatchQueue::main()->async([handler, postID, error] { handler(postID, error); });
        return nullptr;
    }
    Value friendsWithVideos() const override { return friendsWithVideosRecord; }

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
    void answerReload(const char* notification) { post(notification); }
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
    Value friendRecords;
    std::map<std::string, Value> sets{{"mySharedVideoLinks", Value()},      {"videoLinksSharedByFriends", Value()},
                                      {"myUploadedVideos", Value()},        {"myTaggedVideos", Value()},
                                      {"videosUploadedByFriends", Value()}, {"myLikedVideos", Value()},
                                      {"videosLikedByFriends", Value()}};
    std::map<std::string, Value> cachedVideos, fetchedVideos;
    std::vector<std::string> fetchedVideoIDs;
    std::optional<std::string> token;
    std::set<std::string> visibleObjects;
    std::vector<std::vector<std::string>> detailRequests;
    struct PublishedLink {
        NSURL url;
        ValueDictionary attributes;
        KZFacebookPrivacyLevel level;
    };
    std::vector<PublishedLink> publishedLinks;
    std::optional<std::string> publishAnswerID;
    NSErrorPtr publishError;
    Value friendsWithVideosRecord;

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
