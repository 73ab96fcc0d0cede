/*
 * Builds, opens and closes the database stack behind the media library and keeps its last-modified
 * date. initWithError sets up model, coordinator and store in that order, then adds a main-queue
 * context plus one context each for the fetch and import queues, all on the same coordinator. The
 * destructor undoes this in reverse, contexts first and store last. The date is guarded by its own
 * mutex and mirrored in the user defaults, from which the constructor restores it.
 */
#include <stdexcept>

#include "app/ApplicationSupport/KZQueueNames.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaLibraryNotificationPool.h"
#include "app/Categories/NSURL+KZ.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_date_formatter.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/ns_thread.h"
#include "platform/foundation/ns_user_defaults.h"

namespace {
constexpr const char* kStoreFileName = "KZMediaLibrary.sqlite";
constexpr const char* kDatedStoreFileFormat = "MediaLibrary_%@.sqlite";

// Whichever step of the setup failed, the caller sees this one error with code -1.
NSErrorPtr stackError() {
    return NSError::errorWithDomain(KZMediaLibraryErrorDomain, -1,
                                    {{NSLocalizedDescriptionKey, Value("Failed to setup Core Data stack.")}});
}

std::string datedStoreFileName() {
    NSDateFormatter formatter;
    formatter.setDateFormat("yyyyMMdd_HH_mm_ss");
    // The two-character placeholder is replaced by the time down to the second, so two calls
    // within the same second yield the same name.
    std::string name = kDatedStoreFileFormat;
    name.replace(name.find("%@"), 2, formatter.stringFromDate(NSDate::date()));
    return name;
}
}  // namespace

// Yields an empty URL when there is no application support folder; persistentStoreURL passes that
// on, and setup then fails at the directory check.
NSURL KZMediaLibrary::storeDirectoryURL() {
    const std::vector<NSURL> folders = allURLsForDirectory(NSApplicationSupportDirectory);
    if (folders.empty()) return NSURL();
    const std::string identifier = NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleIdentifier").stringValue();
    return NSURL::fileURLWithPathIsDirectory(NSStringByAppendingPathComponent(folders.back().path(), identifier), true);
}

NSURL KZMediaLibrary::persistentStoreURL(bool dated) {
    const NSURL folder = storeDirectoryURL();
    if (folder.path().empty()) return NSURL();
    return NSURL::fileURLWithPath(
        NSStringByAppendingPathComponent(folder.path(), dated ? datedStoreFileName() : kStoreFileName));
}

// Creates the parent folder, including missing levels above it. "/a/b/x.sqlite" needs "/a/b",
// "/x.sqlite" needs "/", and a path that is empty or has no slash is refused.
bool KZMediaLibrary::ensureWriteableDirectoryExistsForFileURL(const NSURL& fileURL) {
    const std::string path = fileURL.path();
    const std::size_t slash = path.find_last_of('/');
    if (path.empty() || slash == std::string::npos) return false;
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    return NSFileManager::defaultManager().createDirectoryAtPath(folder, true);
}

// Calling off the main thread throws, while a stack that cannot be set up returns null and fills
// error if one was given. On success error is left untouched.
std::shared_ptr<KZMediaLibrary> KZMediaLibrary::initWithError(NSErrorPtr* error) {
    if (!NSThread::isMainThread()) throw std::logic_error("Media library must be initialized on the main thread");
    std::shared_ptr<KZMediaLibrary> library(new KZMediaLibrary(StoreTag{}));
    // Returning here destroys a half-built library, which is why the destructor checks queues and
    // contexts for null.
    if (!library->setupCoreDataStack()) {
        if (error) *error = stackError();
        return nullptr;
    }

    library->mainQueueContext_ = NSManagedObjectContext::initWithConcurrencyType(NSMainQueueConcurrencyType);
    library->mainQueueContext_->setPersistentStoreCoordinator(library->persistentStoreCoordinator_);
    // The entities bound to the main-queue context's objects are tracked for the change notifications.
    KZMediaLibraryNotificationPool::notificationPoolForContext(library->mainQueueContext_);

    // Each queue has to exist before its context, which is bound to it for life.
    library->fetchQueue_ = DispatchQueue::create(KZDispatchQueueNameWithSuffix("KZMediaLibraryFetchQueue"));
    library->fetchQueueContext_ = makeQueueContext(library->fetchQueue_, library->persistentStoreCoordinator_);
    library->importQueue_ = DispatchQueue::create(KZDispatchQueueNameWithSuffix("KZMediaLibraryImportQueue"));
    library->importQueueContext_ = makeQueueContext(library->importQueue_, library->persistentStoreCoordinator_);
    // Comes last, once all three contexts exist.
    library->observeContexts();
    return library;
}

// With no stored date the current time is used, but only in memory; updateLastModifiedDate is what
// writes it to the defaults.
KZMediaLibrary::KZMediaLibrary(StoreTag) {
    const Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(KZMediaLibraryLastModifiedDateKey);
    lastModifiedDate_ = stored.isDate() ? *stored.asDate() : NSDate::date();
}

// The context is made while the queue runs at high priority; the queue then serves at default priority.
NSManagedObjectContextPtr KZMediaLibrary::makeQueueContext(const DispatchQueuePtr& queue,
                                                           const NSPersistentStoreCoordinatorPtr& coordinator) {
    queue->setTarget(DispatchQueue::global(DispatchQueue::Priority::High));
    NSManagedObjectContextPtr context;
    // The synchronous call makes it valid to fill a local by reference, as the block has finished
    // before the function goes on. It must not be made from the queue itself, which would wait on
    // itself.
    queue->sync([&] {
        context = NSManagedObjectContext::initWithConcurrencyType(NSPrivateQueueConcurrencyType, queue);
        context->setPersistentStoreCoordinator(coordinator);
    });
    queue->setTarget(DispatchQueue::global(DispatchQueue::Priority::Default));
    return context;
}

KZMediaLibrary::~KZMediaLibrary() {
    // Unregistering first keeps notifications from starting new work on an object that is being
    // taken apart.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    // Each context goes on its own queue, before the store it reads from is removed.
    if (fetchQueue_ && fetchQueueContext_) fetchQueue_->sync([this] { fetchQueueContext_.reset(); });
    if (importQueue_ && importQueueContext_) importQueue_->sync([this] { importQueueContext_.reset(); });
    mainQueueContext_.reset();
    fetchQueue_.reset();
    importQueue_.reset();
    tearDownCoreDataStack();
}

// Each step runs only if its predecessor produced something and its own part is still missing. A
// missing model file therefore leaves everything after it null, and the final test reports
// failure.
bool KZMediaLibrary::setupCoreDataStack() {
    if (!managedObjectModel_) {
        const std::string path = NSBundle::mainBundle().pathForResource("KZMediaLibraryModel", "momd");
        if (!path.empty()) managedObjectModel_ = NSManagedObjectModel::modelWithContentsOfFile(path);
    }
    if (!persistentStoreCoordinator_ && managedObjectModel_) {
        persistentStoreCoordinator_ = NSPersistentStoreCoordinator::initWithManagedObjectModel(managedObjectModel_);
    }
    if (!persistentStore_ && persistentStoreCoordinator_) {
        persistentStoreURL_ = persistentStoreURL(false);
        if (ensureWriteableDirectoryExistsForFileURL(persistentStoreURL_)) {
            // Lets a store written with an older model be migrated on opening, with the mapping
            // inferred instead of supplied.
            const ValueDictionary options{{NSMigratePersistentStoresAutomaticallyOption, true},
                                          {NSInferMappingModelAutomaticallyOption, true}};
            persistentStore_ = persistentStoreCoordinator_->addPersistentStoreWithType(NSSQLiteStoreType, "",
                                                                                      persistentStoreURL_, options, nullptr);
        }
    }
    return managedObjectModel_ && persistentStoreCoordinator_ && persistentStore_;
}

// The store is detached while the coordinator still exists. Clearing every member afterwards lets
// setupCoreDataStack start afresh, since it skips parts that are still set.
void KZMediaLibrary::tearDownCoreDataStack() {
    if (persistentStoreCoordinator_ && persistentStore_) {
        persistentStoreCoordinator_->removePersistentStore(persistentStore_, nullptr);
    }
    persistentStore_.reset();
    persistentStoreCoordinator_.reset();
    persistentStoreURL_ = NSURL();
    managedObjectModel_.reset();
}

// Memory and defaults get the same instant, so the next launch restores exactly the value that
// readers see now. The lock is held only inside the setter, not while the defaults are written.
void KZMediaLibrary::updateLastModifiedDate() {
    const NSDate now = NSDate::date();
    setLastModifiedDate(now);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(now), KZMediaLibraryLastModifiedDateKey);
    defaults->synchronize();
}

// Returns a copy made under the lock, so a caller never sees a date that another thread is halfway
// through replacing.
NSDate KZMediaLibrary::lastModifiedDate() const {
    std::lock_guard lock(lastModifiedDateMutex_);
    return lastModifiedDate_;
}

void KZMediaLibrary::setLastModifiedDate(const NSDate& date) {
    std::lock_guard lock(lastModifiedDateMutex_);
    lastModifiedDate_ = date;
}
