/*
 * Answers which file extensions and URL schemes each playback engine supports, and maps extensions
 * to container type numbers and back. The extension lists are built once, on first use, and the
 * combined lists are unions of the per-engine ones, so a new extension belongs in an engine's own
 * list. The container table is separate from those lists and must be edited on its own. URL
 * schemes come from the app's Info.plist and are collected afresh on each call.
 */
#include "app/MediaSupport/KZAVMediaUtils.h"

#include <algorithm>
#include <map>

#include "platform/avfoundation/lowercased.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/value.h"

namespace {

using ExtensionSet = KZAVMediaUtils::ExtensionSet;

ExtensionSet unionOf(const ExtensionSet& a, const ExtensionSet& b) {
    ExtensionSet both = a;
    both.insert(b.begin(), b.end());
    return both;
}

// Keys must be lower case, since lookups lower the extension first. Several extensions may share a
// number. Some supported extensions, such as wav and 3gp, have no entry and so give 0.
const std::map<std::string, int>& containerTypes() {
    static const std::map<std::string, int> table = {
        {"mp4", 1},  {"m4v", 1}, {"mov", 2}, {"divx", 3}, {"xvid", 3}, {"avi", 4},  {"mkv", 5},
        {"flv", 6},  {"mp3", 7}, {"kd", 9},  {"kdvb", 9}, {"tw", 9},   {"wmv", 10}, {"webm", 12},
        {"m1v", 13}, {"m2v", 13}, {"mpeg", 13}, {"mpg", 13}, {"mpv", 13},
    };
    return table;
}

}  // namespace

// Function-local statics are initialized on first call, safely across threads, so the unions can
// call these methods without depending on initialization order. The returned references stay valid
// while the program runs.
const ExtensionSet& KZAVMediaUtils::supportedAudioFileExtensionsAVFoundation() {
    static const ExtensionSet set = {"aif", "aifc", "aiff", "amr", "bwf", "caf",
                                     "cdda", "m3u8", "m4a", "mp3", "wav", "wave"};
    return set;
}

const ExtensionSet& KZAVMediaUtils::supportedVideoFileExtensionsAVFoundation() {
    static const ExtensionSet set = {"3gp", "3gpp", "m3u8", "m4v", "mov", "mp4", "qt", "sdv"};
    return set;
}

// m3u8 is in both the audio and the video list.
const ExtensionSet& KZAVMediaUtils::supportedMediaFileExtensionsAVFoundation() {
    static const ExtensionSet set =
        unionOf(supportedAudioFileExtensionsAVFoundation(), supportedVideoFileExtensionsAVFoundation());
    return set;
}

const ExtensionSet& KZAVMediaUtils::supportedAudioFileExtensionsFFmpeg() {
    // Empty, so this engine's media list equals its video list.
    static const ExtensionSet set;
    return set;
}

const ExtensionSet& KZAVMediaUtils::supportedVideoFileExtensionsFFmpeg() {
    static const ExtensionSet set = {"avi", "divx", "flv", "m1v", "m2v", "mkv", "mpeg", "mpg", "mpv", "webm", "xvid"};
    return set;
}

const ExtensionSet& KZAVMediaUtils::supportedMediaFileExtensionsFFmpeg() {
    static const ExtensionSet set = unionOf(supportedAudioFileExtensionsFFmpeg(), supportedVideoFileExtensionsFFmpeg());
    return set;
}

const ExtensionSet& KZAVMediaUtils::supportedAudioFileExtensionsVortane() {
    static const ExtensionSet set;
    return set;
}

const ExtensionSet& KZAVMediaUtils::supportedVideoFileExtensionsVortane() {
    static const ExtensionSet set = {"kd", "kdvb", "tw", "wmv"};
    return set;
}

const ExtensionSet& KZAVMediaUtils::supportedMediaFileExtensionsVortane() {
    static const ExtensionSet set =
        unionOf(supportedAudioFileExtensionsVortane(), supportedVideoFileExtensionsVortane());
    return set;
}

// Collects the lowercased schemes of the URL types whose engine list names this engine. A missing
// or oddly typed value is passed over, so the result may be empty but the call does not fail for
// it.
KZAVMediaUtils::ExtensionSet KZAVMediaUtils::supportedURLSchemesVortane() {
    ExtensionSet schemes;
    const Value types = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleURLTypes");
    if (!types.isArray()) return schemes;
    // The comparison is exact, including case, and a plain string in place of an array does not
    // match.
    const auto holds = [](const Value& array, const std::string& text) {
        if (!array.isArray()) return false;
        return std::any_of(array.asArray()->begin(), array.asArray()->end(),
                           [&](const Value& entry) { return entry.isString() && *entry.asString() == text; });
    };
    for (const Value& entry : *types.asArray()) {
        if (!entry.isDictionary() || !holds(entry["MirovoEngine"], "Vortane")) continue;
        const Value& declared = entry["CFBundleURLSchemes"];
        if (!declared.isArray()) continue;
        // Schemes "ABC" and 5 add only "abc", as the number is skipped.
        for (const Value& scheme : *declared.asArray()) {
            if (!scheme.isString()) continue;
            schemes.insert(lowercased(*scheme.asString()));
        }
    }
    return schemes;
}

const ExtensionSet& KZAVMediaUtils::supportedAudioFileExtensions() {
    static const ExtensionSet set = unionOf(
        unionOf(supportedAudioFileExtensionsAVFoundation(), supportedAudioFileExtensionsFFmpeg()),
        supportedAudioFileExtensionsVortane());
    return set;
}

// The three video lists share no extension at present, so each one points to a single engine.
const ExtensionSet& KZAVMediaUtils::supportedVideoFileExtensions() {
    static const ExtensionSet set = unionOf(
        unionOf(supportedVideoFileExtensionsAVFoundation(), supportedVideoFileExtensionsFFmpeg()),
        supportedVideoFileExtensionsVortane());
    return set;
}

const ExtensionSet& KZAVMediaUtils::supportedMediaFileExtensions() {
    static const ExtensionSet set = unionOf(
        unionOf(supportedMediaFileExtensionsAVFoundation(), supportedMediaFileExtensionsFFmpeg()),
        supportedMediaFileExtensionsVortane());
    return set;
}

// "MKV" gives 5. A leading dot is not removed, so ".mkv" gives 0, the answer for anything unknown.
int KZAVMediaUtils::containerTypeFromFileExtension(const std::string& extension) {
    auto found = containerTypes().find(lowercased(extension));
    return found == containerTypes().end() ? 0 : found->second;
}

// A stored type other than 0 wins, even when the extension disagrees. 0 counts as not set and
// falls back to the extension.
int KZAVMediaUtils::containerTypeFromMediaItem(std::int64_t itemContainerFileType, const std::string& fileExtension) {
    if (itemContainerFileType != 0) return static_cast<int>(itemContainerFileType);
    return containerTypeFromFileExtension(fileExtension);
}

// The map is sorted by extension, so a shared number gives the alphabetically first one: 1 gives
// "m4v", 9 gives "kd" and 13 gives "m1v". Numbers not in the table, including 0, give no value.
std::optional<std::string> KZAVMediaUtils::fileExtensionFromContainerType(int containerType) {
    for (const auto& [extension, type] : containerTypes())
        if (type == containerType) return extension;
    return std::nullopt;
}
