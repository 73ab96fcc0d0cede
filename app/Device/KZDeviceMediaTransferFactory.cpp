// The transfer factory, the outer resume record and the restore from it.

#include <mutex>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/KZMediaPropertyPredicate.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDownloadTransfer.h"
#include "app/Device/KZInMemoryTransfer.h"
#include "app/Device/KZUploadTransfer.h"
#include "platform/foundation/ns_keyed_archiver.h"

namespace {
// Guards the installed factory. Hold it while using the reference that installedTransferFactory()
// returns.
std::mutex transferFactoryMutex;
KZDeviceMediaTransfer::Factory& installedTransferFactory() {
    static KZDeviceMediaTransfer::Factory factory;
    return factory;
}

// Keys of the outer resume record. resumeData() writes them and transferWithResumeData() reads
// them back, so changing a string makes records archived earlier unreadable under that key.
const char* const kTransferResumeDataKey = "ResumeDataDictionaryKeyTransferResumeData";
const char* const kSourceDeviceIdentifierKey = "ResumeDataDictionaryKeySourceDeviceIdentifier";
const char* const kResolvedSourceDeviceIdentifierKey = "ResumeDataDictionaryKeyResolvedSourceDeviceIdentifier";
const char* const kSourceMediaItemPersistentIdKey = "ResumeDataDictionaryKeySourceMediaItemPersistentId";
const char* const kResolvedSourceMediaItemPersistentIdKey = "ResumeDataDictionaryKeyResolvedSourceMediaItemPersistentId";
const char* const kDestinationDeviceIdentifierKey = "ResumeDataDictionaryKeyDestinationDeviceIdentifier";
const char* const kAdditionalPropertiesKey = "ResumeDataDictionaryKeyAdditionalProperties";
const char* const kTransferClassNameKey = "ResumeDataDictionaryKeyTransferClassName";
const char* const kActualProgressKey = "ResumeDataDictionaryKeyCurrentActualProgressValue";
const char* const kSimulatedProgressKey = "ResumeDataDictionaryKeyCurrentSimulatedProgressValue";
const char* const kPreferedNetworkKey = "ResumeDataDictionaryKeyPreferedNetworkStatus";
const char* const kDateCreatedKey = "ResumeDataDictionaryKeyDateCreated";
const char* const kPurposeKey = "ResumeDataDictionaryKeyPurpose";
const char* const kOriginManagerIdentifierKey = "ResumeDataDictionaryKeyOriginTransferManagerIdentifier";

// The phone's own copy of an item of another device: the first phone item with its global id.
std::shared_ptr<KZMediaItem> localCopyOfItem(const KZMediaItem& item) {
    // Without a global id there is nothing to match the two copies by, so the lookup gives up
    // before building a query.
    const auto global = item.globalPersistentId();
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!global || global->empty() || !library) return nullptr;
    KZMediaQuery query;
    query.addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(Value(*global), KZMediaItemPropertyGlobalPersistentID));
    // Both predicates are needed: the global id alone would also match the item on the other
    // device.
    query.addFilterPredicate(KZMediaPropertyPredicate::predicateWithValue(Value(KZLocalDeviceIdentifier), KZMediaItemPropertyDeviceID));
    NSErrorPtr error;
    const auto found = library->executeQuery(query, &error);
    // A failed query counts as "no copy"; transferWithSourceItem then goes on with the original
    // item.
    if (error || !found) return nullptr;
    for (const auto& entity : *found) {
        if (auto copy = std::dynamic_pointer_cast<KZMediaItem>(entity)) return copy;
    }
    return nullptr;
}

// Looks up an item by the ids kept in a resume record. The id arrives as a raw Value because the
// record may lack it or hold another type; anything but a string gives null, as do a failed query
// and a result without media items.
std::shared_ptr<KZMediaItem> storedItem(const Value& persistentId, const std::string& deviceId) {
    auto library = KZMediaLibrary::sharedMediaLibrary();
    if (!persistentId.isString() || !library) return nullptr;
    auto query = KZMediaQuery::queryForItemWithPersistentId(persistentId.stringValue(), deviceId);
    NSErrorPtr error;
    const auto found = library->executeQuery(*query, &error);
    if (error || !found) return nullptr;
    for (const auto& entity : *found) {
        if (auto item = std::dynamic_pointer_cast<KZMediaItem>(entity)) return item;
    }
    return nullptr;
}

// A null device becomes an empty string, which put() in resumeData() leaves out of the record.
std::string identifierOf(const KZDevicePtr& device) {
    return device ? device->identifier() : std::string();
}
}  // namespace

// An empty factory restores the built-in choice, since transferWithSourceItem tests the factory
// before calling it.
void KZDeviceMediaTransfer::setTransferFactory(Factory factory) {
    std::lock_guard lock(transferFactoryMutex);
    installedTransferFactory() = std::move(factory);
}

std::shared_ptr<KZDeviceMediaTransfer> KZDeviceMediaTransfer::transferWithSourceItem(
    const std::shared_ptr<KZMediaItem>& sourceItem, const KZDevicePtr& destinationDevice,
    const ValueDictionary& additionalProperties, int purpose) {
    // The factory is copied under the lock but called after its release. The mutex is not
    // recursive, so a factory that itself called setTransferFactory or transferWithSourceItem
    // would otherwise deadlock.
    Factory factory;
    {
        std::lock_guard lock(transferFactoryMutex);
        factory = installedTransferFactory();
    }
    // An installed factory replaces everything below, including the null checks, so it has to cope
    // with a null item or destination itself.
    if (factory) return factory(sourceItem, destinationDevice, additionalProperties, purpose);
    if (!sourceItem || !destinationDevice) return nullptr;

    const unsigned destinationType = destinationDevice->type();
    KZDevicePtr resolvedDevice = sourceItem->device();
    unsigned resolvedType = resolvedDevice ? resolvedDevice->type() : 0;
    std::shared_ptr<KZMediaItem> resolvedItem = sourceItem;
    // An item of another device is swapped for the phone's own copy if there is one, because the
    // bytes can then be read locally. For example, a cloud item with a phone copy, sent to another
    // remote device, gets resolvedType Local and becomes an upload; without the copy it stays
    // remote to remote and becomes an in-memory transfer.
    if (resolvedType != KZDeviceType_Local) {
        if (auto copy = localCopyOfItem(*sourceItem)) {
            resolvedItem = copy;
            resolvedDevice = KZDeviceManager::deviceManager()->localDevice();
            resolvedType = KZDeviceType_Local;
        }
    }
    if (sourceItem->playCount() == 0) {
        sourceItem->setPlayCount(1);
        if (auto library = KZMediaLibrary::sharedMediaLibrary()) library->saveWithCompletion([](const NSErrorPtr&) {});
    }

    std::shared_ptr<KZDeviceMediaTransfer> transfer;
    int defaultPurpose;
    // Both ends on the phone leave nothing to move. This also covers a remote item that already
    // has a copy here, so it must be tested before the download branch, which looks at the
    // destination alone.
    if (resolvedType == KZDeviceType_Local && destinationType == KZDeviceType_Local) {
        return nullptr;
    } else if (destinationType == KZDeviceType_Local) {
        transfer = KZDownloadTransfer::initWithSourceItem(sourceItem, destinationDevice, additionalProperties);
        defaultPurpose = KZDeviceMediaTransferPurposeDownload;
    } else if (resolvedType == KZDeviceType_Local) {
        transfer = KZUploadTransfer::initWithSourceItem(sourceItem, destinationDevice, additionalProperties);
        defaultPurpose = KZDeviceMediaTransferPurposeUpload;
    } else {
        transfer = KZInMemoryTransfer::initWithSourceItem(sourceItem, destinationDevice, additionalProperties);
        defaultPurpose = KZDeviceMediaTransferPurposeCopy;
    }
    // The transfer was built from the original item, so the resolved source is handed over
    // separately. Both are kept: the manager files transfers by the original item but checks
    // connections and download limits by the resolved device.
    transfer->setResolvedSourceMediaItem(resolvedItem);
    transfer->setResolvedSourceDevice(resolvedDevice);
    transfer->setResolvedSourceDeviceType(static_cast<int>(resolvedType));
    // A purpose of 0 means the caller has no preference and gets the default of the chosen branch.
    transfer->setPurpose(purpose != 0 ? purpose : defaultPurpose);
    return transfer;
}

std::shared_ptr<KZDeviceMediaTransfer> KZDeviceMediaTransfer::makeTransferOfKind(const std::string& className,
                                                                                 const std::shared_ptr<KZMediaItem>& item,
                                                                                 const KZDevicePtr& destination,
                                                                                 const ValueDictionary& properties) {
    // A fixed list: a record never chooses code by an arbitrary name.
    if (className == "KZUploadTransfer") return KZUploadTransfer::initWithSourceItem(item, destination, properties);
    if (className == "KZDownloadTransfer") return KZDownloadTransfer::initWithSourceItem(item, destination, properties);
    if (className == "KZInMemoryTransfer") return KZInMemoryTransfer::initWithSourceItem(item, destination, properties);
    // An unknown class name gives null, which makes transferWithResumeData give up on the record.
    return nullptr;
}

// Wraps the transfer's own resume data in a record with what is needed to rebuild the object
// around it: class, devices, items, progress and purpose. Without own data there is nothing to
// resume, and the result is empty.
NSData KZDeviceMediaTransfer::resumeData() const {
    const auto own = fetchResumeData();
    if (!own) return {};
    ValueDictionary record;
    record[kTransferResumeDataKey] = Value(*own);
    // Empty texts are left out, so an absent key and an empty value are the same case when the
    // record is read.
    auto put = [&record](const char* key, const std::string& text) {
        if (!text.empty()) record[key] = Value(text);
    };
    put(kSourceDeviceIdentifierKey, identifierOf(sourceDevice()));
    put(kResolvedSourceDeviceIdentifierKey, identifierOf(resolvedSourceDevice()));
    if (sourceMediaItem()) put(kSourceMediaItemPersistentIdKey, sourceMediaItem()->persistentId().stringValue());
    if (auto resolved = resolvedSourceMediaItem()) put(kResolvedSourceMediaItemPersistentIdKey, resolved->persistentId().stringValue());
    put(kDestinationDeviceIdentifierKey, identifierOf(destinationDevice()));
    record[kAdditionalPropertiesKey] = Value(additionalProperties());
    record[kTransferClassNameKey] = Value(transferClassName());
    record[kActualProgressKey] = Value(actualProgressValue());
    record[kSimulatedProgressKey] = Value(simulatedProgressValue());
    record[kPreferedNetworkKey] = Value(static_cast<unsigned>(preferedNetwork()));
    record[kDateCreatedKey] = Value(dateCreated());
    record[kPurposeKey] = Value(static_cast<unsigned>(purpose()));
    put(kOriginManagerIdentifierKey, originTransferManagerIdentifier());
    return NSKeyedArchiver::archivedDataWithRootObject(Value(record));
}

// Rebuilds a transfer from a record made by resumeData(). It returns null if the record is
// malformed, if either item can no longer be found, if the class is unknown or if the transfer
// rejects its own data.
std::shared_ptr<KZDeviceMediaTransfer> KZDeviceMediaTransfer::transferWithResumeData(const NSData& data) {
    const Value record = NSKeyedUnarchiver::unarchiveObjectWithData(data);
    // These two entries are checked before any lookup: the inner data is dereferenced further
    // down, and the class name decides which type is built.
    if (!record.isDictionary() || !record[kTransferResumeDataKey].isData() || !record[kTransferClassNameKey].isString()) {
        return nullptr;
    }
    auto devices = KZDeviceManager::deviceManager();
    const std::string sourceDeviceId = record[kSourceDeviceIdentifierKey].stringValue();
    const std::string resolvedDeviceId = record[kResolvedSourceDeviceIdentifierKey].stringValue();
    // Devices, unlike items, may be missing here: neither pointer is tested, and a null resolved
    // device gets type 0 below.
    KZDevicePtr resolvedDevice = devices->deviceForIdentifier(resolvedDeviceId);
    KZDevicePtr destination = devices->deviceForIdentifier(record[kDestinationDeviceIdentifierKey].stringValue());
    auto sourceItem = storedItem(record[kSourceMediaItemPersistentIdKey], sourceDeviceId);
    if (!sourceItem) return nullptr;
    // The resolved item is looked up on its own device, which differs from the source device when
    // the phone's copy stood in for a remote item.
    auto resolvedItem = storedItem(record[kResolvedSourceMediaItemPersistentIdKey], resolvedDeviceId);
    if (!resolvedItem) return nullptr;
    const Value& properties = record[kAdditionalPropertiesKey];
    auto transfer = makeTransferOfKind(record[kTransferClassNameKey].stringValue(), sourceItem, destination,
                                       properties.isDictionary() ? *properties.asDictionary() : ValueDictionary{});
    if (!transfer) return nullptr;
    // The transfer restores its own state first; the setters below follow, so the values of the
    // outer record are the ones that stand.
    if (!transfer->restoreFromResumeData(*record[kTransferResumeDataKey].asData())) return nullptr;
    transfer->setResolvedSourceMediaItem(resolvedItem);
    transfer->setResolvedSourceDevice(resolvedDevice);
    transfer->setResolvedSourceDeviceType(resolvedDevice ? static_cast<int>(resolvedDevice->type()) : 0);
    transfer->setSimulatedProgressValue(record[kSimulatedProgressKey].doubleValue());
    transfer->setActualProgressValue(record[kActualProgressKey].doubleValue());
    transfer->setPreferedNetwork(static_cast<int>(record[kPreferedNetworkKey].integerValue()));
    // Keeps the original creation date where the record has one, because the manager's
    // allTransfers() sorts by it and a restored transfer should keep its place.
    if (const NSDate* created = record[kDateCreatedKey].asDate()) transfer->setDateCreated(*created);
    transfer->setPurpose(static_cast<int>(record[kPurposeKey].integerValue()));
    transfer->setOriginTransferManagerIdentifier(record[kOriginManagerIdentifierKey].stringValue());
    return transfer;
}
