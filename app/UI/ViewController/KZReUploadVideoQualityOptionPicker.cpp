/*
 * Turns the quality levels available for the picker's first media item into options, each with a
 * text, an image and an action. Choosing one leads to performReuploadOption, which builds an
 * action set from the media items and starts the upload at that level. Both steps use the same
 * quality target, so the levels offered and the upload started must keep agreeing on it.
 */
#include "app/UI/ViewController/KZReUploadVideoQualityOptionPicker.h"

#include "app/ApplicationSupport/KZVideoQualityUtils.h"
#include "app/UI/ViewController/KZMediaActionUtils.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "platform/foundation/ns_bundle.h"

std::string KZReUploadVideoQualityOptionPicker::title() const { return NSLocalizedString("MI_REUPLOAD_TO_HUB"); }

// Null for an empty list; options() hands that on to the quality utilities as it is.
KZMediaItemPtr KZReUploadVideoQualityOptionPicker::itemToReupload() const {
    return mediaItems().empty() ? nullptr : mediaItems().front();
}

UIImagePtr KZReUploadVideoQualityOptionPicker::imageForVideoQuality(int level) {
    switch (level) {
        case 3: return UIImage::imageNamed("avatar_sd");
        case 4: return UIImage::imageNamed("avatar_ed");
        case 5: return UIImage::imageNamed("avatar_hd");
        case 6: return UIImage::imageNamed("avatar_hd2");
        default: return nullptr;
    }
}

std::vector<KZMediaOptionPtr> KZReUploadVideoQualityOptionPicker::options() {
    std::vector<KZMediaOptionPtr> options;
    // Each action holds the picker strongly, so it lives as long as one of its options does. This
    // needs a picker owned by a shared_ptr.
    auto self = std::static_pointer_cast<KZReUploadVideoQualityOptionPicker>(shared_from_this());
    for (int level : KZVideoQualityUtils::availableVideoQualitiesForReuploadOfCloudMediaItem(
             itemToReupload(), KZVideoQualityUtils::videoQualityTargetForSingleReUpload())) {
        options.push_back(std::make_shared<KZMediaOption>(
            KZVideoQualityUtils::videoQualityDescription(level).value_or(""), imageForVideoQuality(level),
            [self, level](KZMediaOption::OptionCompletion completion) { self->performReuploadOption(level, std::move(completion)); }));
    }
    return options;
}

void KZReUploadVideoQualityOptionPicker::performReuploadOption(int level, KZMediaOption::OptionCompletion completion) {
    KZMediaActionUtils::Entities entities(mediaItems().begin(), mediaItems().end());
    auto set = KZMediaEntityActionSet::actionSetWithEntities(entities);
    set->setReuploadVideoQualityTarget(KZVideoQualityUtils::videoQualityTargetForSingleReUpload());
    KZMediaActionUtils::performReuploadActionWithVideoQuality(set, level, viewController(),
                                                             [completion](const NSErrorPtr& error, bool cancelled) {
                                                                 // The completion is optional; an empty std::function
                                                                 // would throw when called.
                                                                 if (completion) completion(error, cancelled);
                                                             });
}
