#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/ApplicationSupport/KZLifeSupportRoot.h"
#include "platform/foundation/ns_error.h"
#include "platform/foundation/ns_object.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/value.h"

// What a conversion is for.
using KZAssetConverterPurpose = std::uint32_t;
inline constexpr KZAssetConverterPurpose KZAssetConverterPurposeHubServer = 0;
inline constexpr KZAssetConverterPurpose KZAssetConverterPurposeChromeCast = 1;

// A conversion's status, in the numbers of the platform's export session; 3 to 5 are final.
using KZAssetConverterStatus = std::uint32_t;
inline constexpr KZAssetConverterStatus KZAssetConverterStatusUnknown = 0;
inline constexpr KZAssetConverterStatus KZAssetConverterStatusWaiting = 1;
inline constexpr KZAssetConverterStatus KZAssetConverterStatusConverting = 2;
inline constexpr KZAssetConverterStatus KZAssetConverterStatusCompleted = 3;
inline constexpr KZAssetConverterStatus KZAssetConverterStatusFailed = 4;
inline constexpr KZAssetConverterStatus KZAssetConverterStatusCancelled = 5;

// Posted on the main queue, with the converter as object, while it broadcasts.
inline constexpr const char* KZAssetConverterStatusDidChangeNotification = "KZAssetConverterStatusDidChangeNotification";
inline constexpr const char* KZAssetConverterProgressDidChangeNotification =
    "KZAssetConverterProgressDidChangeNotification";

// Error codes of the app's domain that conversions fail with.
inline constexpr long KZAssetConverterErrorFailed = -1;
inline constexpr long KZAssetConverterErrorNotImplemented = -2;
inline constexpr long KZAssetConverterErrorCancelled = -5;

class KZAssetConverter;
using KZAssetConverterPtr = std::shared_ptr<KZAssetConverter>;
// Called with the converter.
using KZAssetConverterBlock = std::function<void(const KZAssetConverterPtr& converter)>;
// Answers whether to go on, with an error through the out-parameter.
using KZAssetConverterCheckBlock = std::function<bool(const KZAssetConverterPtr& converter, NSErrorPtr* error)>;

// The blocks of one conversion; the completion block is called exactly once, at the end.
struct KZAssetConversionBlocks {
    KZAssetConverterCheckBlock preparation;
    KZAssetConverterBlock statusChange;
    KZAssetConverterBlock progressChange;
    KZAssetConverterCheckBlock postprocessing;
    KZAssetConverterBlock completion;
};

// One conversion of a source URL into an output file of a container type, with a status that only
// moves forward, a progress that only rises, size estimates and, when asked, notifications. The base
// cannot convert: started, it fails with -2.
class KZAssetConverter : public NSObject {
public:
    KZAssetConverter(KZAssetConverterPurpose purpose, const NSURL& sourceURL, bool includeVideo, bool includeAudio,
                     const NSURL& outputURL, int outputContainerType);

    // Holds converters while their platform work runs.
    static const std::shared_ptr<KZLifeSupportRoot>& sharedLifeSupportRoot();

    KZAssetConverterPurpose purpose() const { return purpose_; }
    const NSURL& sourceURL() const { return sourceURL_; }
    bool includeVideo() const { return includeVideo_; }
    bool includeAudio() const { return includeAudio_; }
    const NSURL& outputURL() const { return outputURL_; }
    int outputContainerType() const { return outputContainerType_; }
    ValueDictionary outputParameters() const;
    KZAssetConverterStatus status() const;
    NSErrorPtr error() const;
    float progress() const;
    std::uint64_t estimatedOutputFileSize() const;
    std::uint64_t estimatedMissingDiskSpace() const;
    double progressUpdateInterval() const;
    // Below 0.1 s is stored as 0.1 s.
    void setProgressUpdateInterval(double seconds);
    bool broadcastsNotifications() const;
    void setBroadcastsNotifications(bool broadcasts);
    std::string conversionIdentifier() const;
    void setConversionIdentifier(const std::string& identifier);

    // Starts asynchronously; the outcome comes through the blocks, the status and the error.
    virtual void startConversion(KZAssetConversionBlocks blocks);
    virtual void cancelConversion() {}

protected:
    KZAssetConverterPtr self();
    void updateOutputParameters(const ValueDictionary& parameters);
    void updateEstimatedOutputFileSize(std::uint64_t size, std::uint64_t missingDiskSpace);
    // Ignored from a final status or for the current one; the final failure and cancel statuses take
    // the error given or their default error.
    void updateStatus(KZAssetConverterStatus status, const NSErrorPtr& error, const KZAssetConverterBlock& changeBlock);
    // The larger of the value and the current progress, within 0..1; only a rise is stored and told.
    void updateProgress(float progress, const KZAssetConverterBlock& changeBlock);
    void broadcastNotificationWithName(const char* name);

private:
    const KZAssetConverterPurpose purpose_;
    const NSURL sourceURL_;
    const bool includeVideo_;
    const bool includeAudio_;
    const NSURL outputURL_;
    const int outputContainerType_;
    mutable std::mutex mutex_;
    ValueDictionary outputParameters_;
    KZAssetConverterStatus status_ = KZAssetConverterStatusUnknown;
    NSErrorPtr error_;
    float progress_ = 0;
    std::uint64_t estimatedOutputFileSize_ = 0;
    std::uint64_t estimatedMissingDiskSpace_ = 0;
    double progressUpdateInterval_ = 1.0;
    bool broadcastsNotifications_ = false;
    std::string conversionIdentifier_;
};
