/*
 * Represents app actions as media items, so that a tile such as "record a video" can live in the
 * media library next to real media. An action is encoded in the item's asset URL and read back
 * from it, and the remaining functions build on that pair: they recognise an item's action, find
 * or delete items by URL, and choose a picture. The two library functions work asynchronously and
 * answer through a completion, which may be empty.
 */
#include "app/UI/ViewController/KZCustomActionMediaItemUtils.h"

#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AppearanceManager/KZAppearanceManager.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZDeviceManager.h"
#include "platform/uikit/ui_label.h"
#include "platform/uikit/ui_screen_renderer.h"

#include <map>

namespace {
const char* const kCustomActionScheme = "kzaction";

// Built on first use and then shared by reference. An action that is not listed has no image name,
// and so no picture either.
const std::map<std::string, std::string>& actionImageNames() {
    static const std::map<std::string, std::string> names{
        {kCustomAction_CloudSignIn, "promo-tiles-cloud"},
        {kCustomAction_RecordVideo, "promo-capturevideo"},
        {kCustomAction_ViewWebVideos, "promo-webvideos"},
        {kCustomAction_ViewAllVideos, "promo-allvideos"},
        {kCustomAction_ViewDevices, "promo-transfer"},
        {kCustomAction_WebVideosToday, "dailyvideo-today"},
        {kCustomAction_WebVideosYesterday, "dailyvideo-yesterday"},
        {kCustomAction_WebVideosSunday, "dailyvideo-sunday"},
        {kCustomAction_WebVideosMonday, "dailyvideo-monday"},
        {kCustomAction_WebVideosTuesday, "dailyvideo-tuesday"},
        {kCustomAction_WebVideosWednesday, "dailyvideo-wednesday"},
        {kCustomAction_WebVideosThursday, "dailyvideo-thursday"},
        {kCustomAction_WebVideosFriday, "dailyvideo-friday"},
        {kCustomAction_WebVideosSaturday, "dailyvideo-saturday"},
    };
    return names;
}

// Compares with the string from assetUrlForAction, the same function that gives a new item its
// URL. Changing the URL's form would therefore hide items that are already stored.
KZMediaPropertyPredicatePtr assetURLPredicate(const std::string& action) {
    return KZMediaPropertyPredicate::predicateWithValue(Value(KZCustomActionMediaItemUtils::assetUrlForAction(action).absoluteString()),
                                                        KZMediaItemPropertyAssetURL);
}
}  // namespace

bool KZCustomActionMediaItemUtils::isCustomActionMediaItem(const KZMediaEntityPtr& entity) {
    auto item = std::dynamic_pointer_cast<KZMediaItem>(entity);
    // Tests the type as a bit mask. A null entity, or one that is not a single item, fails the
    // cast and gives false.
    return item && (item->mediaType() & kMediaType) != 0;
}

NSURL KZCustomActionMediaItemUtils::assetUrlForAction(const std::string& action) {
    // Scheme, an empty host and the path "/<action>".
    return NSURL::URLWithString(std::string(kCustomActionScheme) + "://" + "/" + action);
}

std::optional<std::string> KZCustomActionMediaItemUtils::actionFromActionUrl(const NSURL& url) {
    if (url.scheme() != kCustomActionScheme) return std::nullopt;
    const std::string action = url.lastPathComponent();
    if (action.empty() || action == "/") return std::nullopt;
    return action;
}

std::optional<std::string> KZCustomActionMediaItemUtils::customActionForMediaItem(const KZMediaItemPtr& item) {
    if (!item) return std::nullopt;
    return actionFromActionUrl(item->assetURL());
}

bool KZCustomActionMediaItemUtils::isMediaItemUsingCustomAction(const KZMediaItemPtr& item, const std::string& action) {
    const auto own = customActionForMediaItem(item);
    // An empty action matches nothing, not even an item without an action.
    return own && !action.empty() && *own == action;
}

ValueDictionary KZCustomActionMediaItemUtils::customActionMediaItemPropertiesForAction(const std::string& action,
                                                                                       const NSDate& creationDate,
                                                                                       const std::string& deviceID,
                                                                                       const std::optional<std::string>& title) {
    // The URL serves as asset URL and also, as a string, as persistent ID, so items for the same
    // action share one ID whatever their date or title.
    const NSURL url = assetUrlForAction(action);
    return {{KZMediaItemPropertyAssetURL, Value(url)},
            {KZMediaItemPropertyPersistentID, Value(url.absoluteString())},
            {KZMediaItemPropertyMediaType, Value(static_cast<long long>(kMediaType))},
            {KZMediaItemPropertyLastModificationDate, Value(creationDate)},
            {KZMediaItemPropertyLibraryInsertionDate, Value(creationDate)},
            {KZMediaItemPropertyDeviceID, Value(deviceID)},
            {KZMediaItemPropertyTitle, Value(title.value_or(""))}};
}

// Gives no name in three cases: a null item, an item whose URL is not an action URL, and an action
// without an entry in the table.
std::optional<std::string> KZCustomActionMediaItemUtils::actionImageNameForMediaItem(const KZMediaItemPtr& item) {
    const auto action = customActionForMediaItem(item);
    if (!action) return std::nullopt;
    auto found = actionImageNames().find(*action);
    if (found == actionImageNames().end()) return std::nullopt;
    return found->second;
}

// Runs three steps in a chain, query, delete and save, each started from the callback of the one
// before. Only the first match is deleted.
void KZCustomActionMediaItemUtils::deleteCustomActionMediaItemForAction(const std::string& action, std::function<void(bool)> completion) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    auto local = KZDeviceManager::deviceManager()->localDevice();
    // Without a local device the constant identifier stands in, so the query is still limited to
    // local items.
    auto query = KZMediaQuery::queryForItemsWithMediaType(kMediaType, local ? local->identifier() : KZLocalDeviceIdentifier, 0, "");
    query->addFilterPredicate(assetURLPredicate(action));
    library->executeQuery(query, [library, completion](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
        // A failed query and an empty one look the same to the caller: false, with nothing deleted
        // or saved.
        if (!results || results->empty()) {
            if (completion) completion(false);
            return;
        }
        library->deleteItem(results->front(), [library, completion](const NSErrorPtr&) {
            // Saving waits for the deletion's callback, so the saved state already reflects it;
            // the save's outcome is what the completion receives.
            library->saveWithCompletion([completion](const NSErrorPtr& error) {
                if (completion) completion(!error);
            });
        });
    });
}

// Only tells whether a record-video item exists on the local device; the item itself is not handed
// over. A failed query also answers false.
void KZCustomActionMediaItemUtils::recordedVideoCustomActionMediaItem(std::function<void(bool)> completion) {
    auto local = KZDeviceManager::deviceManager()->localDevice();
    auto query = KZMediaQuery::queryForAllItemsFromDevice(local ? local->identifier() : KZLocalDeviceIdentifier,
                                                          KZMediaItemPropertyLibraryInsertionDate);
    query->addFilterPredicate(assetURLPredicate(kCustomAction_RecordVideo));
    KZMediaLibrary::sharedMediaLibrary()->executeQuery(
        query, [completion](const std::optional<std::vector<KZMediaEntityPtr>>& results, const NSErrorPtr&) {
            if (completion) completion(results && !results->empty());
        });
}

// Tries the bundled picture first and draws a substitute only when there is none. Null means that
// the item has no image name at all.
UIImagePtr KZCustomActionMediaItemUtils::actionImageForMediaItem(const KZMediaItemPtr& item) {
    const auto name = actionImageNameForMediaItem(item);
    if (!name) return nullptr;
    if (auto image = UIImage::imageNamed(*name)) return image;
    // The bundle has no picture of that name: the tile's title in white on the app's blue.
    static std::map<std::string, UIImagePtr> pictures;
    // Substitutes are kept by image name, so a tile is drawn once and later calls get the same
    // image object.
    if (auto found = pictures.find(*name); found != pictures.end()) return found->second;
    // Width and height are in points; at scale 2 the drawn tile has 640 by 400 pixels.
    constexpr double width = 320, height = 200, scale = 2;
    UIView tile(CGRectMake(0, 0, width, height));
    tile.setBackgroundColor(KZAppearanceManager::KZBlueColor());
    // A margin of 16 on each side leaves 288 by 168 points for the text.
    auto label = std::make_shared<UILabel>(CGRectMake(16, 16, width - 32, height - 32));
    label->setText(item->title().value_or(""));
    label->setTextColor(UIColor::whiteColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(KZAppearanceManager::defaultBoldFontWithSize(30));
    label->setTextAlignment(NSTextAlignmentCenter);
    // Zero lifts the limit on lines, so a long title wraps instead of being cut after the first.
    label->setNumberOfLines(0);
    tile.addSubview(label);
    UIRenderedPicture picture = UIRenderView(tile, scale);
    // The pixel buffer is moved, not copied, so the picture must not be used for its pixels after
    // this. Passing the scale lets the image measure 320 by 200 points again.
    auto image = std::make_shared<UIImage>(static_cast<std::uint32_t>(picture.width), static_cast<std::uint32_t>(picture.height),
                                           std::move(picture.rgba), scale);
    pictures[*name] = image;
    return image;
}
