#include "app/UI/ViewController/ContentTabs/KZCustomActionMediaItemUtils.h"

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/Device/KZDevice.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_screen_renderer.h"

#include <map>

namespace {
// The action is the path of the URL, whose case is kept (a host's is not).
const std::string kCustomActionURLPrefix = "kzcustomaction://action/";

std::string actionURL(const std::string& action) { return kCustomActionURLPrefix + action; }
}  // namespace

bool KZCustomActionMediaItemUtils::isCustomActionMediaItem(const KZMediaItemPtr& item) {
    return item && (item->mediaType() & kMediaType) != 0;
}

std::optional<std::string> KZCustomActionMediaItemUtils::customActionForMediaItem(const KZMediaItemPtr& item) {
    if (!isCustomActionMediaItem(item)) return std::nullopt;
    const std::string url = item->assetURL().absoluteString();
    if (url.rfind(kCustomActionURLPrefix, 0) != 0) return std::nullopt;
    return url.substr(kCustomActionURLPrefix.size());
}

bool KZCustomActionMediaItemUtils::isMediaItemUsingCustomAction(const KZMediaItemPtr& item, const std::string& action) {
    return customActionForMediaItem(item) == action;
}

ValueDictionary KZCustomActionMediaItemUtils::customActionMediaItemPropertiesForAction(const std::string& action,
                                                                                       const NSDate& creationDate,
                                                                                       const std::string& deviceID,
                                                                                       const std::optional<std::string>& title) {
    const std::string url = actionURL(action);
    return {{KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString(url))},
            {KZMediaItemPropertyPersistentID, Value(url)},
            {KZMediaItemPropertyMediaType, Value(static_cast<long long>(kMediaType))},
            {KZMediaItemPropertyLastModificationDate, Value(creationDate)},
            {KZMediaItemPropertyLibraryInsertionDate, Value(creationDate)},
            {KZMediaItemPropertyDeviceID, Value(deviceID)},
            {KZMediaItemPropertyTitle, Value(title.value_or(""))}};
}

void KZCustomActionMediaItemUtils::deleteCustomActionMediaItemForAction(const std::string& action,
                                                                       std::function<void(const NSErrorPtr&)> completion) {
    auto placeholder =
        KZMediaItem::mediaItemWithProperties(customActionMediaItemPropertiesForAction(action, NSDate::date(), KZLocalDeviceIdentifier, ""));
    KZMediaLibrary::sharedMediaLibrary()->reconcileChangeWithDeletedItems(
        {placeholder}, {}, {}, {}, [completion] {
            if (completion) completion(nullptr);
        });
}

UIImagePtr KZCustomActionMediaItemUtils::actionImageForMediaItem(const KZMediaItemPtr& item) {
    const auto action = customActionForMediaItem(item);
    if (!action) return nullptr;
    static std::map<std::string, UIImagePtr> pictures;
    if (auto found = pictures.find(*action); found != pictures.end()) return found->second;
    constexpr double width = 320, height = 200, scale = 2;
    UIView tile(CGRectMake(0, 0, width, height));
    tile.setBackgroundColor(*action == kCustomAction_WebVideosSpacer ? UIColor::clearColor() : KZAppearanceManager::KZBlueColor());
    auto label = std::make_shared<UILabel>(CGRectMake(16, 16, width - 32, height - 32));
    label->setText(item->title().value_or(""));
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(KZAppearanceManager::defaultBoldFontWithSize(30));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(0);
    tile.addSubview(label);
    UIRenderedPicture picture = UIRenderView(tile, scale);
    auto image = std::make_shared<UIImage>(static_cast<std::uint32_t>(picture.width), static_cast<std::uint32_t>(picture.height),
                                           std::move(picture.rgba), scale);
    pictures[*action] = image;
    return image;
}
