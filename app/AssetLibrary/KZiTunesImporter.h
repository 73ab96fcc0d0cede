#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/AssetLibrary/KZMediaItem.h"
#include "platform/device/mp_media_item.h"
#include "platform/device/mp_media_library.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_date.h"
#include "platform/foundation/ns_notification_center.h"

class KZMediaLibrary;

// The user default holding when the music library was last synced (only a date counts).
inline const char* const KZiTunesImporterLastSyncDateKey = "lastITunesSyncDate";

// Copies the videos of the device's music library into the media library as items of the local
// device at the ITunes location: each sync reads the music library on the importer's queue and hands
// the whole list to the library's reconciliation against the items imported from the music library.
// Syncs start when the local device is refreshed and when the music library reports a change.
class KZiTunesImporter : public NSObject {
public:
    // Kinds of the music library's properties (typeForProperty).
    enum PropertyType {
        PropertyTypeNone = 0,
        PropertyTypeIdentifier = 1,
        PropertyTypeNumber = 2,
        PropertyTypeString = 3,
        PropertyTypeArtwork = 4,
        PropertyTypeDate = 5,
        PropertyTypeURL = 6,
        PropertyTypeItemList = 7,
    };

    // The one importer, on the shared media library and the default music library.
    static std::shared_ptr<KZiTunesImporter> sharedImporter();
    // An importer handing its syncs to the library; it observes the music library's change
    // notification (of any sender) and has the default music library generate them.
    static std::shared_ptr<KZiTunesImporter> importerWithLibrary(std::shared_ptr<KZMediaLibrary> library);
    ~KZiTunesImporter() override;

    // ---- Reading the music library ----

    // The media items of the default music library's selected videos, sorted by persistent id; none
    // when the music library could not be read. The first-import flag does not change the list. Runs
    // on the calling thread.
    static std::optional<std::vector<KZMediaItemPtr>> kzMediaItems(bool importICloudItems, bool firstImport);
    // The 23 music-library properties a sync reads.
    static const std::vector<std::string>& importedMediaItemProperties();
    static PropertyType typeForProperty(const std::string& property);
    static std::optional<std::string> kzMediaItemPropertyForMPMediaItemProperty(const std::string& property);
    // A media type with the video iTunes U bit becomes exactly that bit; everything else passes.
    static Value fixedMediaItemPropertyValue(const Value& value, const std::string& property);
    // The unsigned 64-bit value of a property of an entity; 0 when the entity or the value is absent.
    static std::uint64_t persistentIdFromMediaEntity(const MPMediaEntity* entity, const std::string& property);
    static std::uint64_t persistentIdForMediaItem(const MPMediaItem* item);
    // "%016llx": 16 lower-case hexadecimal digits, so text order equals numeric order.
    static std::string stringForPersistentId(std::uint64_t persistentId);
    static std::string stringForPersistentIdNum(const Value& number);

    // ---- Syncing ----

    // Starts a sync unless one runs, or force is false and none is needed; true when one started.
    bool startSync(bool force);
    // True when no sync date is stored or the music library changed after it.
    bool isITunesSyncNeeded() const;
    std::optional<NSDate> lastSyncDate() const;
    // Stores now as the sync date.
    void updateLastSyncDate();
    // The music library's change notification: a sync on the main thread (sent there from any other);
    // a change during a sync brings one unforced sync once that sync has handed over.
    void MPMediaLibraryChanged(const NSNotification& notification);

    bool syncInProgress() const;
    void setSyncInProgress(bool value);
    bool importICloudItems() const;
    void setImportICloudItems(bool value);
    const DispatchQueuePtr& queue() const { return queue_; }

private:
    struct Token {};

public:
    KZiTunesImporter(Token, std::shared_ptr<KZMediaLibrary> library);

private:
    void storeSyncDate(const NSDate& date);
    void finishSync(const std::optional<std::vector<KZMediaItemPtr>>& items, const NSDate& startTime);

    std::shared_ptr<KZMediaLibrary> library_;
    DispatchQueuePtr queue_;
    MPMediaLibraryPtr musicLibrary_;
    mutable std::mutex mutex_;
    bool syncInProgress_ = false;
    bool importICloudItems_ = false;
    // Main queue only: a change notification arrived while a sync ran.
    bool changedDuringSync_ = false;
};
