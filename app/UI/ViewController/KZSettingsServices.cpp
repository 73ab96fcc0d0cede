#include "app/UI/ViewController/KZSettingsServices.h"

#include <utility>

namespace {

struct SettingsServices {
    std::function<void(const NSDate&, KZSettingsServices::ErrorHandler)> reset;
    std::function<UIViewControllerPtr(int)> share;
};

SettingsServices& settingsServices() {
    static SettingsServices installed;
    return installed;
}

}  // namespace

std::function<void(const NSDate&, KZSettingsServices::ErrorHandler)>& KZSettingsServices::resetCloudHistoryWithDate() {
    return settingsServices().reset;
}

std::function<UIViewControllerPtr(int)>& KZSettingsServices::shareViewController() { return settingsServices().share; }

void KZSettingsServices::reset() { settingsServices() = SettingsServices{}; }
