#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/value.h"

// Posted (object: the defaults) after every change of a value, on the thread that changed it.
inline const char* const NSUserDefaultsDidChangeNotification = "NSUserDefaultsDidChangeNotification";

// Persistent settings: the application domain (values stored by the app, kept in a property-list
// file) over the registration domain (defaults registered at start-up, never stored). Safe to use
// from any thread.
class NSUserDefaults : public NSObject {
public:
    // Backed by home/Library/Preferences/<bundle identifier>.plist, loaded on first use.
    static std::shared_ptr<NSUserDefaults> standardUserDefaults();
    // Drops the shared object (unsaved changes are lost); the next call loads the file again.
    static void resetStandardUserDefaults();

    explicit NSUserDefaults(std::string filePath);

    Value objectForKey(const std::string& key) const;
    // A none value removes the key. The value is taken (moved in when it is a temporary).
    void setObject(Value value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Typed reads, converted as the platform does; absent keys read as "", 0, 0.0, false.
    std::string stringForKey(const std::string& key) const;  // null-equivalent: empty
    bool hasStringForKey(const std::string& key) const;       // a string or number is stored or registered
    std::int64_t integerForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    Value arrayForKey(const std::string& key) const;       // none unless an array
    Value dictionaryForKey(const std::string& key) const;  // none unless a dictionary
    Value dataForKey(const std::string& key) const;        // none unless data

    void setInteger(std::int64_t value, const std::string& key) { setObject(Value(static_cast<long long>(value)), key); }
    void setFloat(float value, const std::string& key) { setObject(Value(value), key); }
    void setDouble(double value, const std::string& key) { setObject(Value(value), key); }
    void setBool(bool value, const std::string& key) { setObject(Value(value), key); }

    // Merges into the registration domain (later registrations win on equal keys).
    void registerDefaults(const ValueDictionary& defaults);
    ValueDictionary volatileRegistrationDomain() const;
    // The application domain over the registration domain.
    ValueDictionary dictionaryRepresentation() const;
    // Writes the application domain to its file when it changed since the last write; true on success.
    bool synchronize();
    const std::string& filePath() const { return path_; }

private:
    mutable std::mutex mutex_;
    std::string path_;
    ValueDictionary application_;
    ValueDictionary registration_;
    bool dirty_ = false;
    // The file's bytes as last written by this object.
    NSData lastWritten_;
};
