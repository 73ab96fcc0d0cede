/*
 * Updates a played item and then asks the library to save it, so every field is written before the
 * save starts.
 */
#include "app/UI/Player/KZPlayRecording.h"

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/UI/Player/KZPlayerScreenServices.h"

void KZRecordCountedPlay(const KZMediaItemPtr& item, std::optional<double> position) {
    if (!item) return;
    // One instant serves both dates, so last played and last modified come out equal.
    const NSDate now = NSDate::date();
    item->setLastPlayedDate(now);
    if (position) item->setLastPlayedPosition(*position);
    item->setPlayCount(item->playCount() + 1);
    auto settings = KZApplicationSettings::sharedInstance();
    // The stored flag keeps later plays from reporting again.
    if (!settings->firstPlayMATReported()) {
        KZPlayerScreenServices::shared().reportInstallAttributionAction("first_play");
        settings->setFirstPlayMATReported(true);
    }
    item->setLastModificationDate(now);
    KZPlayerScreenServices::shared().handleVideoPlayedFromWebIfNeeded(item);
    if (auto library = KZMediaLibrary::sharedMediaLibrary()) library->saveWithCompletion([](const NSErrorPtr&) {});
}
