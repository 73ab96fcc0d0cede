#pragma once

// The app bundle with some information-dictionary values replaced (a none or null value removes the key), for
// the life of the object: a folder whose files link to the built resources, with its own copy of the
// information dictionary, made the main bundle; the built bundle comes back at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/value.h"

class ChangedInfoBundle {
public:
    ChangedInfoBundle(const std::filesystem::path& folder, const ValueDictionary& changes) : path_(folder / "bundle") {
        namespace fs = std::filesystem;
        const fs::path built = NSBundle::builtResourcesPath();
        fs::remove_all(path_);
        fs::create_directories(path_);
        for (const auto& entry : fs::directory_iterator(built))
            if (entry.path().filename() != "Info.plist") fs::create_symlink(entry.path(), path_ / entry.path().filename());
        Value read = readPropertyListFile((built / "Info.plist").string());
        ValueDictionary info = read.isDictionary() ? *read.asDictionary() : ValueDictionary{};
        for (const auto& [key, value] : changes) {
            if (value.isNone() || value.isNull()) info.erase(key);
            else info[key] = value;
        }
        NSErrorPtr error;
        if (!writePropertyListFile(Value(info), (path_ / "Info.plist").string(), NSPropertyListSerialization::Format::XML, &error))
            ADD_FAILURE() << "the changed information dictionary was not written: " << (error ? error->localizedDescription() : std::string());
        NSBundle::setMainBundlePath(path_.string());
    }
    ~ChangedInfoBundle() {
        NSBundle::setMainBundlePath(NSBundle::builtResourcesPath());
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ChangedInfoBundle(const ChangedInfoBundle&) = delete;
    ChangedInfoBundle& operator=(const ChangedInfoBundle&) = delete;

private:
    std::filesystem::path path_;
};
