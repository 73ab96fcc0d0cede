/*
 * Serves a resource folder's property list values, file paths and localised texts. One
 * process-wide slot holds the main bundle, which is made on first use and replaced by
 * setMainBundlePath; other bundles are plain objects over their own path. Info.plist and each
 * string table are read on first request and then kept under the bundle's mutex, so later edits on
 * disk are not seen by that object. Path lookups are not cached and ask the file manager each
 * time.
 */
#include "platform/foundation/ns_bundle.h"

#include <cstdlib>
#include <memory>

#include "platform/foundation/file_io.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/strings_file.h"

namespace {

const char* const kDevelopmentLanguage = "en";

std::mutex mainMutex;
std::unique_ptr<NSBundle>& mainStorage() {
    static std::unique_ptr<NSBundle> bundle;
    return bundle;
}

}  // namespace

NSBundle& NSBundle::mainBundle() {
    std::lock_guard lock(mainMutex);
    auto& bundle = mainStorage();
    if (!bundle) {
        // A variable that is set but empty counts as unset.
        const char* env = std::getenv("MIROVO_BUNDLE");
        bundle = std::make_unique<NSBundle>(env && *env ? std::string(env) : builtResourcesPath());
    }
    return *bundle;
}

void NSBundle::setMainBundlePath(const std::string& path) {
    std::lock_guard lock(mainMutex);
    // The previous bundle is destroyed here, so references obtained earlier from mainBundle() must
    // not be used afterwards.
    mainStorage() = std::make_unique<NSBundle>(path);
}

NSBundle::NSBundle(std::string path) : path_(std::move(path)) {}

ValueDictionary NSBundle::infoDictionary() const {
    std::lock_guard lock(mutex_);
    if (!infoLoaded_) {
        Value info = readPropertyListFile(path_ + "/Info.plist");
        if (const auto* d = info.asDictionary()) info_ = *d;
        // Set even when the file gave no dictionary, so a failed read leaves info_ empty and is
        // not repeated.
        infoLoaded_ = true;
    }
    return info_;
}

Value NSBundle::objectForInfoDictionaryKey(const std::string& key) const {
    ValueDictionary info = infoDictionary();
    auto it = info.find(key);
    return it == info.end() ? Value() : it->second;
}

std::string NSBundle::bundleIdentifier() const {
    return objectForInfoDictionaryKey("CFBundleIdentifier").stringValue();
}

std::string NSBundle::pathForResource(const std::string& name, const std::string& type,
                                      const std::string& directory) const {
    std::string file = type.empty() ? name : name + "." + type;
    std::string base = directory.empty() ? path_ : NSStringByAppendingPathComponent(path_, directory);
    const auto& files = NSFileManager::defaultManager();
    // For "Only" and "txt" this tries Only.txt in the base folder, then en.lproj/Only.txt; a given
    // directory moves both places below it.
    for (const std::string& folder : {base, NSStringByAppendingPathComponent(base, std::string(kDevelopmentLanguage) + ".lproj")}) {
        std::string candidate = NSStringByAppendingPathComponent(folder, file);
        if (files.fileExistsAtPath(candidate)) return candidate;
    }
    return "";
}

std::string NSBundle::localizedStringForKey(const std::string& key, const std::string& value,
                                            const std::string& table) const {
    std::lock_guard lock(mutex_);
    auto it = tables_.find(table);
    // A table that can't be read or parsed is stored as an empty one, so the file is tried once
    // per table name.
    if (it == tables_.end()) {
        ValueDictionary entries;
        std::string path = path_ + "/" + kDevelopmentLanguage + ".lproj/" + table + ".strings";
        if (auto data = readFileContents(path)) {
            if (auto parsed = parseStringsFile(std::string(data->begin(), data->end()))) entries = std::move(*parsed);
        }
        it = tables_.emplace(table, std::move(entries)).first;
    }
    auto entry = it->second.find(key);
    // An entry that isn't a string is treated like a missing key.
    if (entry != it->second.end() && entry->second.isString()) return *entry->second.asString();
    return value.empty() ? key : value;
}

std::string NSLocalizedString(const std::string& key) {
    return NSBundle::mainBundle().localizedStringForKey(key);
}
