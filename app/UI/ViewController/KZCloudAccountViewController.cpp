#include "app/UI/ViewController/KZCloudAccountViewController.h"

namespace {
KZCloudAccountViewController::Maker& installedCloudAccountScreenMaker() {
    static KZCloudAccountViewController::Maker maker;
    return maker;
}
}  // namespace

UIViewControllerPtr KZCloudAccountViewController::cloudAccountViewControllerWithContext(int context,
                                                                                       Completion completion) {
    const auto& maker = installedCloudAccountScreenMaker();
    return maker ? maker(context, std::move(completion)) : nullptr;
}

void KZCloudAccountViewController::setScreenMaker(Maker maker) {
    installedCloudAccountScreenMaker() = std::move(maker);
}
