#pragma once

// The share manager in an ActionTestWorld: a manager listening to the world's devices, a mailer that
// records its requests and answers later with the error the test sets, and readers of the manager's
// batches and of the finished notifications. `restart` makes a new manager over the same user
// defaults, as a relaunch of the app does. Link with app_facebook and mirovo_test_support.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Device/KZMailerAPIClient.h"
#include "app/FacebookManager/KZShareManager.h"
#include "tests/support/action_test_world.h"

namespace action_test {

class WorldMailer : public KZMailerAPIClient {
public:
    struct Request {
        std::optional<std::string> title;
        NSURL url;
        NSURL thumbnail;
        std::vector<std::string> recipients;
        std::optional<std::string> senderEmail;
        std::optional<std::string> senderName;
        std::optional<std::string> message;
        unsigned groupIndex = 0;
        unsigned groupCount = 0;
    };
    WorldMailer() : KZMailerAPIClient(NSURL::URLWithString("https://mailer.invalid/send")) {}
    void sendRequestToShareClipWithTitle(const std::optional<std::string>& title, const NSURL& url, const NSURL& thumbnail,
                                         const Participants& participants, const std::optional<std::string>& senderEmail,
                                         const std::optional<std::string>& senderName,
                                         const std::optional<std::string>& message, bool, const std::optional<std::string>&,
                                         bool, unsigned groupIndex, unsigned groupCount, Completion completion) override {
        Request request{title, url, thumbnail, {}, senderEmail, senderName, message, groupIndex, groupCount};
        for (const auto& participant : participants) request.recipients.push_back(participant->email().value_or(""));
        requests.push_back(request);
        auto queue = DispatchQueue::current();
        (queue ? queue : DispatchQueue::main())->async([completion = std::move(completion), failure = failure] {
            if (completion) completion(failure);
        });
    }
    std::vector<Request> requests;
    NSErrorPtr failure;
};

class ShareTestWorld {
public:
    explicit ShareTestWorld(const std::string& name) : world(name), mailer(std::make_shared<WorldMailer>()) {
        restart();
        NSNotificationCenter::defaultCenter().addObserver(this, KZShareManagerSharingFinishedNotification, Value(),
                                                          [this](const NSNotification& notification) {
                                                              finished.push_back(notification.userInfo);
                                                          });
    }
    ~ShareTestWorld() {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        KZShareManager::setSharedInstance(nullptr);
    }
    ShareTestWorld(const ShareTestWorld&) = delete;
    ShareTestWorld& operator=(const ShareTestWorld&) = delete;

    // A new manager over the same defaults (the old one's handlers are gone with it).
    void restart() {
        manager = std::make_shared<KZShareManager>();
        manager->setMailerClient(mailer);
        manager->startListeningToShareNotifications();
        KZShareManager::setSharedInstance(manager);
    }
    std::size_t batchCount() const { return manager->sharesInProgress().size(); }
    // The entries of the only batch, by share identifier.
    ValueDictionary onlyBatchEntries() const {
        auto table = manager->sharesInProgress();
        if (table.size() != 1) return {};
        const auto* entries = table.begin()->second[KZShareManagerShareStatusDictKey].asDictionary();
        return entries ? *entries : ValueDictionary{};
    }
    bool pumpUntilFinished(std::size_t count = 1) {
        return ActionTestWorld::pumpUntil([&] { return finished.size() >= count; });
    }
    // Waits until the share queue and the main queue have run what the manager started.
    void settle() {
        manager->sharesInProgress();
        ActionTestWorld::pump();
        manager->sharesInProgress();
        ActionTestWorld::pump();
    }

    ActionTestWorld world;
    std::shared_ptr<WorldMailer> mailer;
    std::shared_ptr<KZShareManager> manager;
    std::vector<ValueDictionary> finished;
};

// A recipient by address.
inline KZMediaShareParticipantPtr shareRecipient(const std::string& email) {
    return KZMediaShareParticipant::mediaShareParticipantWithProperties(
        {{KZMediaShareParticipantPropertyEmail, email},
         {KZMediaShareParticipantPropertyID, email},
         {KZMediaShareParticipantPropertyOwnerID, "KZLocalDeviceIdentifier"},
         {KZMediaShareParticipantPropertyIDTypeName, "email"},
         {KZMediaShareParticipantPropertyIDType, 1},
         {KZMediaShareParticipantPropertyStatus, 1}});
}

}  // namespace action_test
