/*
 * Reads a media file's metadata through the Vortane reader and translates it into the app's own
 * keys and codes. The reader answers through a callback; valuesFromURL makes a blocking call of it
 * by waiting on a semaphore, at most until the probe deadline. The callback runs
 * valuesFromVortaneMetadata, where a single container or codec code without a counterpart makes
 * the whole file count as unrecognized. assetClass() hands out the check, the probe and the
 * construction as callables, so a caller needs no instance to use them.
 */
#include "app/MediaPlayer/KZVortaneAsset.h"

#include <chrono>
#include <mutex>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/MediaPlayer/KZVortaneClientKit.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "platform/dispatch/semaphore.h"

namespace {

// POSIX error numbers of the phone's platform.
constexpr long vortaneAssetPOSIXTimedOut = 60;
constexpr long vortaneAssetPOSIXFileType = 79;

// Codes count from 1: with a table of two entries, 1 gives the first, 2 the second, and 0, 3 or a
// negative code gives nothing. The order of a table is therefore the mapping itself, and an entry
// put in the middle shifts every code after it.
std::optional<std::int64_t> codeFromVortaneTable(std::int64_t code, std::initializer_list<std::int64_t> table) {
    if (code < 1 || code > static_cast<std::int64_t>(table.size())) return std::nullopt;
    return *(table.begin() + (code - 1));
}

}  // namespace

KZAssetClass KZVortaneAsset::assetClass() {
    return {canInitWithValues,
            [](const NSURL& url, const std::optional<std::string>& extension, NSErrorPtr* error) {
                return valuesFromURL(url, extension, error);
            },
            [](const NSURL& url, const std::optional<ValueDictionary>& values,
               const std::optional<std::string>& extension) -> KZAssetPtr {
                return std::make_shared<KZVortaneAsset>(url, values, extension);
            }};
}

// A dictionary without a container type is turned down, just like one whose type the demuxer
// cannot take.
bool KZVortaneAsset::canInitWithValues(const ValueDictionary& values) {
    auto found = values.find(KZAssetMetadataKeyContainerFileType);
    return found != values.end() && KZAVMediaUtils::canUseVortaneDemuxerForContainerType(found->second.integerValue());
}

const std::vector<std::string>& KZVortaneAsset::vortaneMetadataKeys() {
    // Built on the first call and shared afterwards. A value that valuesFromVortaneMetadata is to
    // pick up has to be requested here as well.
    static const std::vector<std::string> keys = {
        vortane::AssetMetadataKeyTitle,        vortane::AssetMetadataKeyDuration,
        vortane::AssetMetadataKeyContainerType, vortane::AssetMetadataKeyContainerBitrate,
        vortane::AssetMetadataKeyVideoCodec,    vortane::AssetMetadataKeyVideoSize,
        vortane::AssetMetadataKeyVideoBitrate,  vortane::AssetMetadataKeyVideoFramerate,
        vortane::AssetMetadataKeyAudioCodec,    vortane::AssetMetadataKeyAudioBitrate};
    return keys;
}

// Stands both for a URL that no reader could be made for and for a code outside the tables; a
// caller cannot tell the two apart by the error.
NSErrorPtr KZVortaneAsset::unrecognizedFileError() {
    return NSError::errorWithDomain(NSPOSIXErrorDomain, vortaneAssetPOSIXFileType);
}

std::optional<std::int64_t> KZVortaneAsset::containerFileTypeFromVortaneContainerType(std::int64_t code) {
    return codeFromVortaneTable(code, {KZContainerFileTypeKD, KZContainerFileTypeWMV});
}

std::optional<std::int64_t> KZVortaneAsset::videoCodecFromVortaneVideoCodec(std::int64_t code) {
    return codeFromVortaneTable(code, {KZVideoCodecTW, KZVideoCodecTW30, KZVideoCodecTW40, KZVideoCodecWMV1,
                                       KZVideoCodecWMV2, KZVideoCodecWMV3, KZVideoCodecWVC1, KZVideoCodecMP43,
                                       KZVideoCodecMP42});
}

std::optional<std::int64_t> KZVortaneAsset::audioCodecFromVortaneAudioCodec(std::int64_t code) {
    return codeFromVortaneTable(code, {KZAudioCodecEW, KZAudioCodecTarvel, KZAudioCodecSipr, KZAudioCodecAtrc,
                                       KZAudioCodecMP3, KZAudioCodecEwlf, KZAudioCodec161, KZAudioCodec162});
}

std::optional<ValueDictionary> KZVortaneAsset::valuesFromVortaneMetadata(const ValueDictionary& metadata,
                                                                         NSErrorPtr* error) {
    // Clears what the caller's pointer held before, so that an old error is not taken for the
    // result of a successful conversion.
    if (error) error->reset();
    // Treats a missing key and an empty value alike, as not reported. The pointer leads into
    // metadata and is good only as long as that dictionary is.
    auto reader = [&](const char* key) -> const Value* {
        auto found = metadata.find(key);
        return found == metadata.end() || found->second.isNone() ? nullptr : &found->second;
    };
    ValueDictionary values;
    // Copies the reader's value, converting it through a table when one is given; false for a code
    // outside the table.
    auto take = [&](const char* readerKey, const char* key,
                    std::optional<std::int64_t> (*convert)(std::int64_t) = nullptr) {
        // An absent value counts as success: a file that reports no audio codec is still a known
        // file. Only a code that is there but cannot be converted gives false.
        const Value* value = reader(readerKey);
        if (!value) return true;
        if (!convert) {
            values[key] = *value;
            return true;
        }
        auto converted = convert(value->integerValue());
        if (!converted) return false;
        values[key] = Value(*converted);
        return true;
    };
    // An empty title is left out altogether, so a caller finds no title instead of a blank one.
    if (const Value* title = reader(vortane::AssetMetadataKeyTitle); title && !title->stringValue().empty())
        values[KZAssetMetadataKeyTitle] = Value(title->stringValue());
    take(vortane::AssetMetadataKeyDuration, KZAssetMetadataKeyDuration);
    // Turns false at the first code that cannot be converted, and the && below then skips the
    // remaining codec conversions. That loses nothing, as the values are dropped at the end in
    // this case.
    bool known = take(vortane::AssetMetadataKeyContainerType, KZAssetMetadataKeyContainerFileType,
                      containerFileTypeFromVortaneContainerType);
    take(vortane::AssetMetadataKeyContainerBitrate, KZAssetMetadataKeyContainerBitRate);
    known = known && take(vortane::AssetMetadataKeyVideoCodec, KZAssetMetadataKeyVideoCodec,
                          videoCodecFromVortaneVideoCodec);
    // Negative sides are raised to 0 before the cast, because a negative double has no defined
    // conversion to unsigned. Fractions are cut off, so 1919.9 becomes 1919. A value that is no
    // size leaves both keys out without failing the file.
    if (const Value* size = reader(vortane::AssetMetadataKeyVideoSize))
        if (auto sides = vortane::sizeFromValue(*size)) {
            values[KZAssetMetadataKeyVideoWidth] = Value(static_cast<unsigned>(std::max(0.0, sides->width)));
            values[KZAssetMetadataKeyVideoHeight] = Value(static_cast<unsigned>(std::max(0.0, sides->height)));
        }
    take(vortane::AssetMetadataKeyVideoBitrate, KZAssetMetadataKeyVideoBitRate);
    take(vortane::AssetMetadataKeyVideoFramerate, KZAssetMetadataKeyVideoFrameRate);
    known = known && take(vortane::AssetMetadataKeyAudioCodec, KZAssetMetadataKeyAudioCodec,
                          audioCodecFromVortaneAudioCodec);
    take(vortane::AssetMetadataKeyAudioBitrate, KZAssetMetadataKeyAudioBitRate);
    if (!known) {
        if (error) *error = unrecognizedFileError();
        return std::nullopt;
    }
    // Added on every success, so even empty metadata yields a dictionary that holds a media type.
    values[KZAssetMetadataKeyMediaType] = Value(static_cast<std::int64_t>(KZMediaTypeVideoUnclassified));
    return values;
}

// Blocks the calling thread until the reader answers or the deadline passes. The extension is left
// unnamed because it has no influence on the result; it is there for the signature the asset class
// shares.
std::optional<ValueDictionary> KZVortaneAsset::valuesFromURL(const NSURL& url, const std::optional<std::string>&,
                                                             NSErrorPtr* error) {
    auto reader = vortane::makeMetadataReader(url);
    if (!reader) {
        if (error) *error = unrecognizedFileError();
        return std::nullopt;
    }
    struct Answer {
        std::mutex mutex;
        std::optional<ValueDictionary> values;
        NSErrorPtr error;
    };
    // Owned jointly with the callback, which may still run after the wait has timed out and this
    // function has returned. Locals captured by reference would be gone by then.
    auto answer = std::make_shared<Answer>();
    auto answered = DispatchSemaphore::create(0);
    reader->extractMetadataForKeys(vortaneMetadataKeys(), [answer, answered](const ValueDictionary& metadata,
                                                                             const NSErrorPtr& readerError) {
        {
            // The inner scope releases the mutex before the signal, so the woken thread does not
            // run straight into a held lock.
            std::lock_guard lock(answer->mutex);
            if (readerError)
                answer->error = readerError;
            else
                answer->values = valuesFromVortaneMetadata(metadata, &answer->error);
        }
        answered->signal();
    });
    // Going through a double keeps fractions of a second: 0.5 becomes 500000000 nanoseconds.
    const auto deadline = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(KZFFmpegUtils::probeDeadlineSeconds()));
    if (!answered->wait(deadline)) {
        // Nobody waits for the answer any more, so the reader is told to stop. The answer is not
        // read on this path, and a late callback cannot change the result.
        reader->cancelMetadataExtraction();
        if (error) *error = NSError::errorWithDomain(NSPOSIXErrorDomain, vortaneAssetPOSIXTimedOut);
        return std::nullopt;
    }
    std::lock_guard lock(answer->mutex);
    // Also written on success, when it is null, so the caller's pointer does not keep an earlier
    // error. A failure may be the reader's own error or a code that the conversion did not know.
    if (error) *error = answer->error;
    if (answer->error) return std::nullopt;
    return answer->values;
}

std::optional<ValueDictionary> KZVortaneAsset::loadValuesFromURL(const NSURL& url,
                                                                 const std::optional<std::string>& extension,
                                                                 NSErrorPtr* error) const {
    return valuesFromURL(url, extension, error);
}

std::shared_ptr<KZAssetContentAccess> KZVortaneAsset::assetContentAccess() const {
    // In a const method shared_from_this() yields a pointer to const, while the content access is
    // given a mutable asset. The asset must already be owned by a shared pointer, as it is when
    // assetClass() made it; otherwise shared_from_this() throws.
    auto self = std::const_pointer_cast<KZAsset>(std::static_pointer_cast<const KZAsset>(shared_from_this()));
    return KZAssetContentAccess::assetContentAccessWithAsset(self, KZPlaybackPipelineVortane, nullptr);
}
