#include "platform/uikit/ui_device.h"

#include <sys/utsname.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <cctype>
#include <random>

#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {

const char* const kDefaultSystemVersion = "7.1";

std::string randomUUIDText() {
    std::random_device device;
    std::uniform_int_distribution<int> byte(0, 255);
    unsigned char bytes[16];
    for (auto& b : bytes) b = static_cast<unsigned char>(byte(device));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

bool isUUIDText(const std::string& text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    static auto device = std::make_shared<UIDevice>();
    return device;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
    std::string idiom = NSUserDefaults::standardUserDefaults()->stringForKey(UIDeviceInterfaceIdiomKey);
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
    std::lock_guard lock(mutex);
    std::string folder = NSStringByAppendingPathComponent(NSHomeDirectory(), "Library");
    std::string path = NSStringByAppendingPathComponent(folder, "identifierForVendor");
    std::string stored;
    if (std::ifstream in(path); in) std::getline(in, stored);
    if (isUUIDText(stored)) return stored;
    std::string identifier = randomUUIDText();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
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
