#include "app/UI/ViewController/KZSettingsServices.h"

#include <utility>

namespace {

struct SettingsServices {
    std::function<void(const NSDate&, KZSettingsServices::ErrorHandler)> reset;
    std::function<UIViewControllerPtr(int)> share;
};

SettingsServices defaults() {
    SettingsServices services;
    services.reset = [](const NSDate&, KZSettingsServices::ErrorHandler completion) {
        if (completion) completion(NSError::errorWithDomain("KZSettingsServicesErrorDomain", 1));
    };
    services.share = [](int) { return UIViewControllerPtr(); };
    return services;
}

SettingsServices& services() {
    static SettingsServices installed = defaults();
    return installed;
}

}  // namespace

std::function<void(const NSDate&, KZSettingsServices::ErrorHandler)>& KZSettingsServices::resetCloudHistoryWithDate() {
    return services().reset;
}

std::function<UIViewControllerPtr(int)>& KZSettingsServices::shareViewController() { return services().share; }

void KZSettingsServices::reset() { services() = defaults(); }
