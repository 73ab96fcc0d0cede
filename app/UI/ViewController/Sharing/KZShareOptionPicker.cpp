/*
 * Turns a bit mask of share channels into picker rows and sends the picked one to the share entry.
 * options filters a fixed table through availableShareOptions, and each row's block calls
 * performShareOption with its own bit. The outcome travels back through the completion the row was
 * given.
 */
#include "app/UI/ViewController/Sharing/KZShareOptionPicker.h"

#include "app/UI/ViewController/Sharing/KZShareOption.h"
#include "app/UI/ViewController/Sharing/KZShareViewController.h"
#include "platform/foundation/ns_bundle.h"

// 1 | 2 | 4 = 7, so with two items Messages (8) and copy link (16) fail the mask. An empty list
// takes the other branch and gets every bit.
unsigned KZShareOptionPicker::availableShareOptions() const {
    return mediaItems().size() >= 2 ? (KZShareOptionEmail | KZShareOptionFacebook | KZShareOptionTwitter) : ~0u;
}

std::vector<KZMediaOptionPtr> KZShareOptionPicker::options() {
    struct Row {
        unsigned option;
        const char* name;
        const char* image;
    };
    static constexpr Row rows[] = {{KZShareOptionEmail, "SH_EMAIL", "avatar_email"},
                                   {KZShareOptionMessages, "SH_MESSAGE", "avatar_message"},
                                   {KZShareOptionFacebook, "SH_FACEBOOK", "avatar_facebook"},
                                   {KZShareOptionTwitter, "SH_TWITTER", "avatar_twitter"},
                                   {KZShareOptionCopyLink, "SH_COPY_LINK", "avatar_sharedlink"}};
    const unsigned available = availableShareOptions();
    // The rows hold the picker weakly and do not keep it alive; a row picked after it has gone
    // does nothing, and its completion is not called. shared_from_this needs a picker owned by a
    // shared_ptr.
    std::weak_ptr<KZShareOptionPicker> weakSelf = std::static_pointer_cast<KZShareOptionPicker>(shared_from_this());
    std::vector<KZMediaOptionPtr> list;
    for (const Row& row : rows) {
        if (!(available & row.option)) continue;
        const unsigned option = row.option;
        list.push_back(std::make_shared<KZMediaOption>(NSLocalizedString(row.name), UIImage::imageNamed(row.image),
                                                       [weakSelf, option](KZMediaOption::OptionCompletion completion) {
                                                           if (auto picker = weakSelf.lock())
                                                               picker->performShareOption(option, std::move(completion));
                                                       }));
    }
    return list;
}

std::string KZShareOptionPicker::title() const { return NSLocalizedString("SH_SHARE"); }

void KZShareOptionPicker::performShareOption(unsigned option, KZMediaOption::OptionCompletion completion) {
    KZShareViewController::shareMediaItems(mediaItems(), option, viewController(), trackingInfo(),
                                           [completion](const NSErrorPtr& error, bool cancelled) {
                                               if (completion) completion(error, cancelled);
                                           });
}
