#include "app/UI/ViewController/KZSettingsServices.h"

#include <utility>

namespace {

struct SettingsServices {
    std::function<void(const NSDate&, KZSettingsServices::ErrorHandler)> reset;
    std::function<UIViewControllerPtr(int)> share;
};

SettingsServices defaultSettingsServices() {
    SettingsServices services;
    services.reset = [](const NSDate&, KZSettingsServices::ErrorHandler completion) {
        if (completion) completion(NSError::errorWithDomain("KZSettingsServicesErrorDomain", 1));
    };
    services.share = [](int) { return UIViewControllerPtr(); };
    return services;
}

SettingsServices& settingsServices() {
    static SettingsServices installed = defaultSettingsServices();
    return installed;
}

}  // namespace

std::function<void(const NSDate&, KZSettingsServices::ErrorHandler)>& KZSettingsServices::resetCloudHistoryWithDate() {
    return settingsServices().reset;
}

std::function<UIViewControllerPtr(int)>& KZSettingsServices::shareViewController() { return settingsServices().share; }

void KZSettingsServices::reset() { settingsServices() = defaultSettingsServices(); }
