/*
 * Keeps preferences in two layers: an application domain loaded from a property list file, and
 * registered fallbacks held in memory. The typed getters all go through objectForKey, which looks
 * in the application domain first. Changes go through setObject, which marks the object dirty and
 * posts a notification; they reach the file only when synchronize is called. One mutex in each
 * object guards both layers, and a separate one guards the shared instance.
 */
#include "platform/foundation/ns_user_defaults.h"

#include <utility>

#include "platform/foundation/file_io.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/property_list.h"

namespace {
// Held across the check and the creation, so two threads asking at once get the same object and
// the file is loaded once.
std::mutex sharedMutex;
std::shared_ptr<NSUserDefaults>& sharedDefaults() {
    static std::shared_ptr<NSUserDefaults> defaults;
    return defaults;
}
}  // namespace

std::shared_ptr<NSUserDefaults> NSUserDefaults::standardUserDefaults() {
    std::lock_guard lock(sharedMutex);
    auto& defaults = sharedDefaults();
    if (!defaults) {
        std::string identifier = NSBundle::mainBundle().bundleIdentifier();
        // A bundle without an identifier still needs a file name, and the path then ends in
        // /Library/Preferences/mirovo.plist.
        if (identifier.empty()) identifier = "mirovo";
        std::string folder = NSHomeDirectory() + "/Library/Preferences";
        const std::string path = folder + "/" + identifier + ".plist";
        // A write killed before its rename left its temporary behind; the program's own defaults
        // have no other writer, so what is there now is left over.
        removeLeftoverAtomicWriteTemporaries(path);
        defaults = std::make_shared<NSUserDefaults>(path);
    }
    return defaults;
}

// Drops only the shared reference. Code still holding the old object keeps it, nothing is written
// here, and the next standardUserDefaults() loads the file again.
void NSUserDefaults::resetStandardUserDefaults() {
    std::lock_guard lock(sharedMutex);
    sharedDefaults().reset();
}

NSUserDefaults::NSUserDefaults(std::string filePath) : path_(std::move(filePath)) {
    // Reads from path_ because filePath has already been moved from. A result that is not a
    // dictionary leaves the application domain empty.
    Value stored = readPropertyListFile(path_);
    if (const auto* d = stored.asDictionary()) application_ = *d;
}

Value NSUserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // A stored value hides a registered one with the same key; removing it makes the registered
    // one visible again.
    if (auto it = application_.find(key); it != application_.end()) return it->second;
    if (auto it = registration_.find(key); it != registration_.end()) return it->second;
    return Value();
}

void NSUserDefaults::setObject(Value value, const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (value.isNone()) {
            // Removing a key that is not stored changes nothing, so it neither marks the object
            // dirty nor posts. Storing a value does both, even when it equals the old one.
            if (application_.erase(key) == 0) return;
        } else {
            application_[key] = std::move(value);
        }
        dirty_ = true;
    }
    // Posted after the inner block has released the lock, so an observer run from here can read or
    // change the defaults. weak_from_this gives null instead of throwing when no shared_ptr owns
    // the object.
    NSNotificationCenter::defaultCenter().postNotificationName(NSUserDefaultsDidChangeNotification,
                                                               Value(weak_from_this().lock()));
}

void NSUserDefaults::removeObjectForKey(const std::string& key) {
    setObject(Value(), key);
}

std::string NSUserDefaults::stringForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (v.isString() || v.isNumber()) return v.stringValue();
    return "";
}

// Tells a stored empty string from a missing key, as stringForKey returns "" for both.
bool NSUserDefaults::hasStringForKey(const std::string& key) const {
    Value v = objectForKey(key);
    return v.isString() || v.isNumber();
}

std::int64_t NSUserDefaults::integerForKey(const std::string& key) const {
    Value v = objectForKey(key);
    // Values of other kinds, such as arrays, count as 0 instead of being converted.
    return v.isString() || v.isNumber() ? v.integerValue() : 0;
}

float NSUserDefaults::floatForKey(const std::string& key) const {
    return static_cast<float>(doubleForKey(key));
}

double NSUserDefaults::doubleForKey(const std::string& key) const {
    Value v = objectForKey(key);
    return v.isString() || v.isNumber() ? v.doubleValue() : 0;
}

bool NSUserDefaults::boolForKey(const std::string& key) const {
    Value v = objectForKey(key);
    return v.isString() || v.isNumber() ? v.boolValue() : false;
}

Value NSUserDefaults::arrayForKey(const std::string& key) const {
    Value v = objectForKey(key);
    return v.isArray() ? v : Value();
}

Value NSUserDefaults::dictionaryForKey(const std::string& key) const {
    Value v = objectForKey(key);
    return v.isDictionary() ? v : Value();
}

Value NSUserDefaults::dataForKey(const std::string& key) const {
    Value v = objectForKey(key);
    return v.isData() ? v : Value();
}

// Merges into earlier registrations, replacing equal keys and keeping the rest. dirty_ stays as it
// is, because synchronize writes only the application domain.
void NSUserDefaults::registerDefaults(const ValueDictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : defaults) registration_[key] = value;
}

ValueDictionary NSUserDefaults::volatileRegistrationDomain() const {
    std::lock_guard lock(mutex_);
    return registration_;
}

ValueDictionary NSUserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    ValueDictionary all = registration_;
    // Copied second so that stored values overwrite the registered ones.
    for (const auto& [key, value] : application_) all[key] = value;
    return all;
}

bool NSUserDefaults::synchronize() {
    // Held through the file write, so readers and setters on other threads wait until it ends.
    std::lock_guard lock(mutex_);
    if (!dirty_) return true;
    std::string folder = path_.substr(0, path_.rfind('/'));
    NSFileManager::defaultManager().createDirectoryAtPath(folder, true);
    // The domain is lent to the value written and taken back, not copied.
    Value domain(std::move(application_));
    NSData text = NSPropertyListSerialization::dataWithPropertyList(domain, NSPropertyListSerialization::Format::XML);
    // Has to come before the returns below; leaving earlier would lose the preferences held in
    // memory.
    application_ = std::move(*domain.asDictionary());
    // On this failure, as on a failed write, dirty_ stays set and the next call tries again.
    if (text.empty()) return false;
    // Changes that end where the last write left the domain (a value set to what it was) write nothing.
    if (text != lastWritten_) {
        if (!writeFileContentsAtomically(path_, text)) return false;
        // Recorded only after the write succeeded, so a failed text is never mistaken for what the
        // file holds.
        lastWritten_ = std::move(text);
    }
    dirty_ = false;
    return true;
}
