/*
 * Answers account queries, access requests and credential renewals from a settings file instead of
 * a live service. Each store reads the file once, when it is built, and every later answer comes
 * from that copy. Requests are noted in records shared by all stores, the outcome is worked out on
 * the caller's thread, and only the handler runs on the store's queue. Tokens take a separate path
 * through the protected credential store, keyed by the account's identifier.
 */
#include "platform/device/ac_account_store.h"

#include <mutex>

#include "platform/foundation/file_io.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_file_manager.h"
#include "platform/foundation/ns_path_utilities.h"
#include "platform/foundation/protected_credential_store.h"

namespace {

// Reading and writing a token must use the same service name, or stored tokens are not found.
const char* const kCredentialService = "system-accounts";

// Shared by every store in the process; both lists are touched only with the mutex held.
struct Records {
    std::mutex mutex;
    std::vector<ValueDictionary> accessRequests;
    std::vector<std::string> renewals;
};

Records& records() {
    static Records shared;
    return shared;
}

// A missing file, or content that is not a dictionary, gives an empty dictionary, so lookups fall
// through to the defaults for absent entries.
Value readSettings() {
    auto data = readFileContents(ACAccountStore::settingsFilePath());
    if (!data) return Value(ValueDictionary{});
    Value settings = NSJSONSerialization::JSONObjectWithData(*data);
    return settings.isDictionary() ? settings : Value(ValueDictionary{});
}

}  // namespace

std::optional<std::string> ACAccount::credentialToken() const {
    auto data = ProtectedCredentialStore::dataForServiceAndAccount(kCredentialService, identifier_);
    // An empty stored token counts as no token.
    if (!data || data->empty()) return std::nullopt;
    return std::string(data->begin(), data->end());
}

// Settings written later are not seen by a store that already exists; build a new one after
// writeSettings.
ACAccountStore::ACAccountStore() : settings_(readSettings()), queue_(DispatchQueue::create("com.tessolan.accountstore")) {}

std::string ACAccountStore::settingsFilePath() { return NSHomeDirectory() + "/Library/Accounts/accounts.json"; }

bool ACAccountStore::writeSettings(const Value& settings) {
    const std::string path = settingsFilePath();
    // The folder must exist before the write, so everything before the path's last slash is
    // created first.
    NSFileManager::defaultManager().createDirectoryAtPath(path.substr(0, path.rfind('/')), true);
    const std::string text = NSJSONSerialization::stringWithJSONObject(settings);
    return writeFileContentsAtomically(path, NSData(text.begin(), text.end()));
}

bool ACAccountStore::setCredentialTokenForAccount(const std::string& identifier, const std::string& token) {
    return ProtectedCredentialStore::setDataForServiceAndAccount(NSData(token.begin(), token.end()), kCredentialService,
                                                                 identifier);
}

Value ACAccountStore::typeSettings(const std::string& identifier) const { return settings_[identifier]; }

ACAccountTypePtr ACAccountStore::accountTypeWithAccountTypeIdentifier(const std::string& identifier) const {
    if (identifier != ACAccountTypeIdentifierFacebook && identifier != ACAccountTypeIdentifierTwitter) return nullptr;
    if (typeSettings(identifier)["typeMissing"].boolValue()) return nullptr;
    return std::make_shared<ACAccountType>(identifier);
}

std::vector<ACAccountPtr> ACAccountStore::accountsWithAccountType(const ACAccountTypePtr& type) const {
    std::vector<ACAccountPtr> accounts;
    if (!type) return accounts;
    const Value list = typeSettings(type->identifier())["accounts"];
    for (std::size_t i = 0; i < list.count(); ++i) {
        const std::string* identifier = list[i]["identifier"].asString();
        // The identifier is the key to the account's token, so an entry without one is left out.
        if (!identifier || identifier->empty()) continue;
        accounts.push_back(std::make_shared<ACAccount>(*identifier, list[i]["username"].stringValue(), type));
    }
    return accounts;
}

bool ACAccountStore::canRenewCredentials() const {
    const Value& flag = settings_["canRenewCredentials"];
    // The absent flag is tested first because it means yes, while an absent value read as a
    // boolean would mean no.
    return flag.isNone() || flag.boolValue();
}

void ACAccountStore::requestAccessToAccountsWithType(const ACAccountTypePtr& type, const ValueDictionary& options,
                                                     AccessHandler handler) {
    {
        // The request is recorded even when the type is null. The lock ends with this block, so it
        // is not held while the answer is made.
        std::lock_guard lock(records().mutex);
        records().accessRequests.push_back(options);
    }
    bool granted = false;
    NSErrorPtr error;
    if (!type) {
        error = NSError::errorWithDomain(ACErrorDomain, ACErrorAccountTypeInvalid);
    } else {
        const Value entry = typeSettings(type->identifier());
        // An error code wins over accessGranted: with code 6 and accessGranted true, the handler
        // still gets false and error 6.
        if (const long code = static_cast<long>(entry["accessErrorCode"].integerValue()); code != 0)
            error = NSError::errorWithDomain(ACErrorDomain, code);
        else
            granted = entry["accessGranted"].boolValue();
    }
    // The block carries its own copies, since the locals are gone by the time it may run.
    queue_->async([handler = std::move(handler), granted, error] {
        if (handler) handler(granted, error);
    });
}

// A null account is not recorded and ends as Failed with ACErrorUnknown. Any other account must
// carry a type, whose settings decide the result.
void ACAccountStore::renewCredentialsForAccount(const ACAccountPtr& account, RenewHandler handler) {
    auto result = ACAccountCredentialRenewResult::Failed;
    NSErrorPtr error;
    if (account) {
        {
            std::lock_guard lock(records().mutex);
            records().renewals.push_back(account->identifier());
        }
        const auto code = typeSettings(account->accountType()->identifier())["renewResult"].integerValue();
        // 1 rejects and 2 fails; any other number, including the 0 of an absent entry, counts as
        // renewed.
        result = code == 1 ? ACAccountCredentialRenewResult::Rejected
                           : code == 2 ? ACAccountCredentialRenewResult::Failed : ACAccountCredentialRenewResult::Renewed;
    }
    // Only Failed carries an error; a rejected renewal reports none.
    if (result == ACAccountCredentialRenewResult::Failed) error = NSError::errorWithDomain(ACErrorDomain, ACErrorUnknown);
    queue_->async([handler = std::move(handler), result, error] {
        if (handler) handler(result, error);
    });
}

std::vector<ValueDictionary> ACAccountStore::recordedAccessRequests() {
    std::lock_guard lock(records().mutex);
    // The copy is made under the lock, so the caller can read it without one.
    return records().accessRequests;
}

std::vector<std::string> ACAccountStore::recordedRenewals() {
    std::lock_guard lock(records().mutex);
    return records().renewals;
}

void ACAccountStore::resetRecords() {
    std::lock_guard lock(records().mutex);
    records().accessRequests.clear();
    records().renewals.clear();
}
