/*
 * Answers what device the app sees, from user defaults, uname and a file in the app's home. Idiom
 * and version are read anew on each call, so a changed setting shows on the next one. The vendor
 * identifier is read back from its file and made only when that holds no valid UUID.
 */
#include "platform/uikit/ui_device.h"

#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/ns_uuid.h"

namespace {

const char* const kDefaultSystemVersion = "7.1";

}  // namespace

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    static auto device = std::make_shared<UIDevice>();
    return device;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    std::string idiom = NSUserDefaults::standardUserDefaults()->stringForKey(UIDeviceInterfaceIdiomKey);
    // Any other value, an empty one included, means phone.
    return idiom == "tablet" ? UIUserInterfaceIdiom::Pad : UIUserInterfaceIdiom::Phone;
}

std::string UIDevice::systemVersion() const {
    std::string version = NSUserDefaults::standardUserDefaults()->stringForKey(UIDeviceSystemVersionKey);
    return version.empty() ? kDefaultSystemVersion : version;
}

std::string UIDevice::model() const {
    return userInterfaceIdiom() == UIUserInterfaceIdiom::Pad ? "iPad" : "iPhone";
}

std::string UIDevice::identifierForVendor() const {
    static std::mutex mutex;
    // Lets one thread through at a time, so two first callers cannot each make an identifier.
    std::lock_guard lock(mutex);
    std::string folder = NSStringByAppendingPathComponent(NSHomeDirectory(), "Library");
    std::string path = NSStringByAppendingPathComponent(folder, "identifierForVendor");
    std::string stored;
    if (std::ifstream in(path); in) std::getline(in, stored);
    if (NSUUID::fromString(stored)) return stored;
    std::string identifier = NSUUID().UUIDString();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Writing beside the final path and renaming keeps a half-written identifier from being read
    // back under the final name.
    std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!(out << identifier << '\n')) return "";
    }
    std::filesystem::rename(temporary, path, error);
    return error ? "" : identifier;
}

std::string UIDevice::machine() const {
    utsname names = {};
    if (uname(&names) != 0) return "";
    return names.machine;
}
