/*
 * Lets a test choose the pipeline an engine sees and then check how playback finished. The asset
 * hands its fixed pipeline and optional segmenter to each content access it makes, while the log
 * reads the finish notifications collected by its recorder. Create the log before the playback it
 * observes, since it does not see earlier posts.
 */
#pragma once

// What the engines' tests share: an asset whose content access names a pipeline, and the log of the
// finish notifications the screens get.

#include <memory>

#include "app/MediaPlayer/KZAsset.h"
#include "app/MediaPlayer/KZAssetContentAccess.h"
#include "app/MediaPlayer/KZMediaPlayerNotificationRecorder.h"
#include "app/MediaPlayer/KZMediaPlayerNotifications.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_url.h"

class KZPipelineTestAsset : public KZAsset {
public:
    KZPipelineTestAsset(const NSURL& url, KZPlaybackPipeline pipeline, std::shared_ptr<KZHLSSegmenter> segmenter = nullptr)
        : KZAsset(url, std::nullopt, std::nullopt), pipeline_(pipeline), segmenter_(std::move(segmenter)) {}
    std::shared_ptr<KZAssetContentAccess> assetContentAccess() const override {
        // The const method yields a pointer to a const NSObject, hence both casts; the asset must
        // already be owned by a shared_ptr.
        auto self = std::static_pointer_cast<KZAsset>(std::const_pointer_cast<NSObject>(shared_from_this()));
        return KZAssetContentAccess::assetContentAccessWithAsset(self, pipeline_, segmenter_);
    }

private:
    KZPlaybackPipeline pipeline_;
    std::shared_ptr<KZHLSSegmenter> segmenter_;
};

class KZMediaPlayerFinishLog {
public:
    bool finished() const { return !finishes_.notifications().empty(); }
    // The reason and the error of the first finish.
    int reason() const {
        // Requires finished() to be true, as front() of an empty list is undefined.
        return static_cast<int>(
            finishes_.notifications().front().userInfo.at(KZMediaPlayerPlaybackDidFinishReasonUserInfoKey).integerValue());
    }
    NSErrorPtr error() const {
        // Copied because notifications() returns a temporary list, which is gone before the lookup
        // below.
        const ValueDictionary info = finishes_.notifications().front().userInfo;
        auto found = info.find(KZMediaPlayerPlaybackDidFinishErrorUserInfoKey);
        return found == info.end() ? nullptr : found->second.asObjectOf<NSError>();
    }
    void clear() { finishes_.clear(); }

private:
    KZMediaPlayerNotificationRecorder finishes_{{KZMediaPlayerPlaybackDidFinishNotification}};
};
