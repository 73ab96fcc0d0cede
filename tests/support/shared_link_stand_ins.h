#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/UI/Player/KZMediaPlayerSharedURLResolverViewController.h"
#include "app/UI/Player/KZMediaPlayerViewController.h"

// A player screen presented for an item: the player screens' base, which plays nothing. Closing it
// dismisses it and then runs its dismissal completion, as the video player screen does.
class StandInItemPlayerViewController : public KZMediaPlayerViewController {
public:
    explicit StandInItemPlayerViewController(const KZMediaItemPtr& item)
        : KZMediaPlayerViewController(playlistWithMediaItem(item)), item(item) {}
    void close() {
        auto callback = dismissedCompletion();
        dismissViewControllerAnimated(false, [callback] {
            if (callback) callback();
        });
    }
    const KZMediaItemPtr item;
};

// The player screens and the cloud device as the shared-link resolver sees them: items are presented
// without animation in a stand-in player that calls back once closed; the cloud's resolutions wait
// until the test answers them.
class SharedLinkScreensStandIn {
public:
    using Resolver = KZMediaPlayerSharedURLResolverViewController;
    struct CloudRequest {
        KZDevicePtr device;
        NSURL url;
        Resolver::ItemCompletion completion;
    };
    struct Presentation {
        KZMediaItemPtr item;
        bool resumePlayback = true;
        bool animated = true;
        bool presented = false;
    };

    Resolver::Environment resolverEnvironment() {
        Resolver::Environment environment;
        environment.resolveMediaItemForSharedURL = [this](const KZDevicePtr& device, const NSURL& url,
                                                          Resolver::ItemCompletion completion) {
            cloudRequests.push_back({device, url, std::move(completion)});
        };
        environment.showPlayerViewControllerForMediaItem =
            [this](const KZMediaItemPtr& item, bool resume, const UIViewControllerPtr& presenter, bool animated,
                   std::function<void()> completion, std::function<void()> dismissedCompletion,
                   std::function<bool()> onPlayerPresent) {
                presentations.push_back({item, resume, animated, false});
                // The player screens prepare first and ask just before showing the player.
                if (duringPreparation) duringPreparation();
                if (onPlayerPresent && !onPlayerPresent()) return;
                presentations.back().presented = true;
                auto player = std::make_shared<StandInItemPlayerViewController>(item);
                player->setDismissedCompletion(std::move(dismissedCompletion));
                presenter->presentViewController(player, animated, std::move(completion));
            };
        return environment;
    }

    // The item player presented by the screen, if any.
    static std::shared_ptr<StandInItemPlayerViewController> itemPlayerOf(const UIViewControllerPtr& presenter) {
        return std::dynamic_pointer_cast<StandInItemPlayerViewController>(presenter ? presenter->presentedViewController() : nullptr);
    }

    // Runs while the player prepares, before the presentation is asked for.
    std::function<void()> duringPreparation;
    std::vector<CloudRequest> cloudRequests;
    std::vector<Presentation> presentations;
};
