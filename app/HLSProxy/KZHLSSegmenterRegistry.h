#pragma once

// The segmenter classes the HLS proxy can use, in the order they are asked, and the choice of one
// for an asset of the playback subsystem.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/HLSProxy/KZHLSSegmenter.h"

class KZAsset;

// A segmenter class: its question and its initialiser.
struct KZHLSSegmenterClass {
    std::string name;
    std::function<bool(const KZAsset& asset, bool ignoreCodecInfo)> canSegmentAsset;
    std::function<KZHLSSegmenterPtr(const NSURL& url, double targetDuration)> initWithURL;

    // The class of a subclass T with a static canSegmentAsset and a (URL, target duration) constructor.
    template <class T>
    static KZHLSSegmenterClass of(std::string name) {
        return {std::move(name), &T::canSegmentAsset,
                [](const NSURL& url, double targetDuration) { return std::make_shared<T>(url, targetDuration); }};
    }
};

class KZHLSSegmenterRegistry {
public:
    // Target segment length of the segmenters the registry makes.
    static constexpr double kTargetDuration = 10.0;

    static std::vector<KZHLSSegmenterClass> segmenterClasses();
    // The first class that can segment the asset wins; when `segmenter` is given, a new segmenter of
    // that class for the asset's URL goes there. False (and `segmenter` untouched) when none can.
    static bool canSegmentAsset(const KZAsset& asset, bool ignoreCodecInfo, KZHLSSegmenterPtr* segmenter);

    // Adds a class at the end of the list (a class of the same name is replaced in place).
    static void registerSegmenterClass(KZHLSSegmenterClass segmenterClass);
    static void unregisterSegmenterClass(const std::string& name);
};
