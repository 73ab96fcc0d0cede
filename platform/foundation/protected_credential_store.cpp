/*
 * Keeps secrets in one property list file, as a dictionary of services that each hold a dictionary
 * of accounts. Every public operation on a secret takes the same mutex, loads the whole file
 * through readStore and works on that copy in memory. A change then goes back through writeStore,
 * which prepares the folder and replaces the whole file. A failed read ends the operation before
 * anything is written, so the existing content stays.
 */
#include "platform/foundation/protected_credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/foundation/file_io.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/property_list.h"

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// A function-local static is built on first use, and the language makes that construction
// thread-safe, so callers need no set-up and no start-up order.
std::mutex& storeMutex() {
    static std::mutex mutex;
    return mutex;
}

// Built anew on each call, so the store follows whatever NSHomeDirectory() returns at that moment.
std::string storeFolderPath() {
    return NSStringByAppendingPathComponent(NSStringByAppendingPathComponent(NSHomeDirectory(), "Library"), "Credentials");
}

NSErrorPtr storeError(const std::string& reason) {
    return NSError::errorWithDomain(NSCocoaErrorDomain, 512, {{NSLocalizedDescriptionKey, reason}});
}

// Makes the folder (and the Library above it) and keeps it private: an existing folder of wider mode is
// narrowed; a link or a file in its place is refused.
bool ensurePrivateFolder(NSErrorPtr* error) {
    const std::string library = NSStringByAppendingPathComponent(NSHomeDirectory(), "Library");
    // An existing Library is accepted with the mode it has; kFolderMode applies to it just when it
    // is created here.
    if (::mkdir(library.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        if (error) *error = posixError(errno, library);
        return false;
    }
    const std::string folder = storeFolderPath();
    // EEXIST says merely that the name is taken, perhaps by a file or a link; the lstat below
    // finds out by what.
    if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        if (error) *error = posixError(errno, folder);
        return false;
    }
    struct stat info {};
    // lstat describes a link itself, so a link to a folder fails the S_ISDIR test; stat would
    // report the target and let it pass.
    if (::lstat(folder.c_str(), &info) != 0) {
        if (error) *error = posixError(errno, folder);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        if (error) *error = storeError("The credential folder is not a private folder of this user.");
        return false;
    }
    // The mask 07777 also covers the set-id and sticky bits, so both 0755 and 02700 differ from
    // 0700 and lead to the chmod.
    if ((info.st_mode & 07777) != kFolderMode && ::chmod(folder.c_str(), kFolderMode) != 0) {
        if (error) *error = posixError(errno, folder);
        return false;
    }
    return true;
}

// The whole store: service → account → data. A missing file is an empty store; a file that is no
// dictionary is an error, so a write never drops secrets it could not read.
std::optional<ValueDictionary> readStore(NSErrorPtr* error) {
    const std::string path = ProtectedCredentialStore::storeFilePath();
    // With O_NOFOLLOW a link as the last part of the path makes open fail, and that is reported
    // like any other error.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // ENOENT also covers a missing folder, so reading before the first write gives an empty
        // store and creates nothing.
        if (errno == ENOENT) return ValueDictionary{};
        if (error) *error = posixError(errno, path);
        return std::nullopt;
    }
    struct stat info {};
    // The order matters: info holds the file's data only once fstat has succeeded, and && stops
    // before looking at it otherwise.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    // A file left readable by others (copied in by hand, say) is made private again.
    if (regular && (info.st_mode & 07777) != kFileMode) ::fchmod(fd, kFileMode);
    ::close(fd);
    if (!regular) {
        if (error) *error = storeError("The credential store is not a private file of this user.");
        return std::nullopt;
    }
    auto bytes = readFileContents(path, error);
    if (!bytes) return std::nullopt;
    // A file of zero bytes counts as an empty store; the parser yields no value for empty data,
    // which would end in the error below and block every later write.
    if (bytes->empty()) return ValueDictionary{};
    Value plist = NSPropertyListSerialization::propertyListWithData(*bytes, error);
    if (!plist.isDictionary()) {
        // The parser's own error is kept when it set one. This text is for data that parses well
        // but has something other than a dictionary at the top, such as a list.
        if (error && !*error) *error = storeError("The credential store cannot be read.");
        return std::nullopt;
    }
    return *plist.asDictionary();
}

// Expects the complete store, since the file is replaced as a whole and anything left out is gone.
// The caller holds storeMutex from the read to this write; otherwise two changes could start from
// the same content and the later would undo the earlier.
bool writeStore(const ValueDictionary& store, NSErrorPtr* error) {
    if (!ensurePrivateFolder(error)) return false;
    NSData bytes = NSPropertyListSerialization::dataWithPropertyList(Value(store),
                                                                     NSPropertyListSerialization::Format::Binary, error);
    // Empty bytes mean that the serialisation failed, as even an empty dictionary has a binary
    // form; returning here leaves the old file in place.
    if (bytes.empty()) return false;
    return writeFileContentsAtomicallyWithMode(ProtectedCredentialStore::storeFilePath(), bytes, kFileMode, error);
}

}  // namespace

std::string ProtectedCredentialStore::storeFilePath() {
    return NSStringByAppendingPathComponent(storeFolderPath(), "credentials.plist");
}

std::optional<NSData> ProtectedCredentialStore::dataForServiceAndAccount(const std::string& service,
                                                                         const std::string& account, NSErrorPtr* error) {
    // std::mutex is not recursive, so the locked methods must not call one another.
    std::lock_guard lock(storeMutex());
    auto store = readStore(error);
    if (!store) return std::nullopt;
    auto entries = store->find(service);
    // An absent service or account returns none without setting the error, which is how a caller
    // tells it from a failed read.
    if (entries == store->end() || !entries->second.isDictionary()) return std::nullopt;
    const ValueDictionary& accounts = *entries->second.asDictionary();
    auto found = accounts.find(account);
    if (found == accounts.end() || !found->second.isData()) return std::nullopt;
    return *found->second.asData();
}

bool ProtectedCredentialStore::setDataForServiceAndAccount(const NSData& data, const std::string& service,
                                                           const std::string& account, NSErrorPtr* error) {
    std::lock_guard lock(storeMutex());
    auto store = readStore(error);
    if (!store) return false;
    // operator[] adds an empty Value for a new service, which the next line turns into a fresh
    // dictionary. With {cloud: {user: one}}, setting "two" for "other" copies the accounts, adds
    // the entry and stores {user: one, other: two} back under cloud.
    Value& entries = (*store)[service];
    ValueDictionary accounts = entries.isDictionary() ? *entries.asDictionary() : ValueDictionary{};
    accounts[account] = Value(data);
    entries = Value(accounts);
    return writeStore(*store, error);
}

bool ProtectedCredentialStore::removeDataForServiceAndAccount(const std::string& service, const std::string& account,
                                                              NSErrorPtr* error) {
    std::lock_guard lock(storeMutex());
    auto store = readStore(error);
    if (!store) return false;
    auto entries = store->find(service);
    if (entries == store->end() || !entries->second.isDictionary()) return true;
    ValueDictionary accounts = *entries->second.asDictionary();
    // erase returns the number of entries removed; at 0 nothing has changed, so the file is not
    // rewritten.
    if (accounts.erase(account) == 0) return true;
    // A service goes with its last account, so no empty dictionaries pile up. Removing the very
    // last secret still writes a file, holding an empty store.
    if (accounts.empty()) {
        store->erase(entries);
    } else {
        entries->second = Value(accounts);
    }
    return writeStore(*store, error);
}
