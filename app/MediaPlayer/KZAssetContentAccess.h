/*
 * Names the playback pipelines by number and defines the record that tells a player which one
 * serves an asset. A record is filled once, by its constructor or by the factory function that
 * forwards to it, and is then only read through its accessors. It shares ownership of the asset
 * and the segmenter, so both live at least as long as the record does.
 */
#pragma once

#include <memory>

#include "app/HLSProxy/KZHLSSegmenter.h"
#include "platform/foundation/ns_object.h"

// Declared rather than included, because KZAsset.h includes this header; a shared_ptr member does
// not need the complete type.
class KZAsset;

// Which engine plays an asset's content; 0: none can.
using KZPlaybackPipeline = int;
inline constexpr KZPlaybackPipeline KZPlaybackPipelineUnknown = 0;
inline constexpr KZPlaybackPipeline KZPlaybackPipelineAVPlayer = 1;
inline constexpr KZPlaybackPipeline KZPlaybackPipelineAVComposition = 2;
inline constexpr KZPlaybackPipeline KZPlaybackPipelineHLSProxy = 3;
inline constexpr KZPlaybackPipeline KZPlaybackPipelineFFmpeg = 4;
inline constexpr KZPlaybackPipeline KZPlaybackPipelineVortane = 5;
inline constexpr KZPlaybackPipeline KZPlaybackPipelineWeb = 6;
inline constexpr KZPlaybackPipeline KZPlaybackPipelineChromeCast = 7;


// How the player reaches an asset's content: the asset, its pipeline and, for the HLS proxy, the
// segmenter. Read-only after creation.
class KZAssetContentAccess : public NSObject {
public:
    // Leaves the asset and segmenter null and the pipeline at 0.
    KZAssetContentAccess() = default;
    KZAssetContentAccess(std::shared_ptr<KZAsset> asset, KZPlaybackPipeline pipeline,
                         std::shared_ptr<KZHLSSegmenter> segmenter)
        : asset_(std::move(asset)), pipeline_(pipeline), segmenter_(std::move(segmenter)) {}
    static std::shared_ptr<KZAssetContentAccess> assetContentAccessWithAsset(std::shared_ptr<KZAsset> asset,
                                                                             KZPlaybackPipeline pipeline,
                                                                             std::shared_ptr<KZHLSSegmenter> segmenter) {
        return std::make_shared<KZAssetContentAccess>(std::move(asset), pipeline, std::move(segmenter));
    }

    const std::shared_ptr<KZAsset>& asset() const { return asset_; }
    virtual KZPlaybackPipeline playbackPipeline() const { return pipeline_; }
    const std::shared_ptr<KZHLSSegmenter>& segmenter() const { return segmenter_; }

private:
    // An asset that stored its own record would form an ownership cycle and never be freed.
    std::shared_ptr<KZAsset> asset_;
    KZPlaybackPipeline pipeline_ = KZPlaybackPipelineUnknown;
    std::shared_ptr<KZHLSSegmenter> segmenter_;
};
