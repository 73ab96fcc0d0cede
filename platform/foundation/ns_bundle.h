#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/foundation/value.h"

// A folder of resources. The main bundle is the app's resources/ folder: its Info.plist is the
// info dictionary, <language>.lproj folders hold localised texts, other files are found by name and type.
class NSBundle {
public:
    // $MIROVO_BUNDLE when set, else the resources folder of the source tree this build came from.
    static NSBundle& mainBundle();
    // Points the main bundle at another folder (tests); drops what was cached.
    static void setMainBundlePath(const std::string& path);
    // The resources folder of the source tree this build came from.
    static std::string builtResourcesPath();

    explicit NSBundle(std::string path);

    const std::string& bundlePath() const { return path_; }
    std::string resourcePath() const { return path_; }
    // The contents of Info.plist; empty when missing.
    ValueDictionary infoDictionary() const;
    Value objectForInfoDictionaryKey(const std::string& key) const;
    std::string bundleIdentifier() const;

    // The path of name.type in the bundle (or in directory inside it), looked up first at the top and
    // then in the language folder; "" when there is no such item.
    std::string pathForResource(const std::string& name, const std::string& type,
                                const std::string& directory = "") const;
    // The text of a key in table.strings of the development language, else value, else the key.
    std::string localizedStringForKey(const std::string& key, const std::string& value = "",
                                      const std::string& table = "Localizable") const;

private:
    std::string path_;
    mutable std::mutex mutex_;
    mutable bool infoLoaded_ = false;
    mutable ValueDictionary info_;
    mutable std::map<std::string, ValueDictionary> tables_;
};

// The app's text for a localisation key.
std::string NSLocalizedString(const std::string& key);
