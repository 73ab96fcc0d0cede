#pragma once

#include <optional>
#include <string>

#include "platform/foundation/ns_error.h"
#include "platform/foundation/value.h"

// The platform's protected credential storage: secrets kept as data under a service and an account.
// They live in one file of the app's home ("Library/Credentials/credentials.plist"), readable and
// writable by the user alone (mode 0600, in a folder of mode 0700), and every change replaces the file
// atomically, so a crash leaves the old or the new content, never a mixture. Callable from any thread.
class ProtectedCredentialStore {
public:
    // The store file of the current home.
    static std::string storeFilePath();
    // The secret, or none when there is none (or the store cannot be read; the error says why).
    static std::optional<NSData> dataForServiceAndAccount(const std::string& service, const std::string& account,
                                                          NSErrorPtr* error = nullptr);
    static bool setDataForServiceAndAccount(const NSData& data, const std::string& service, const std::string& account,
                                            NSErrorPtr* error = nullptr);
    // Removing an absent secret succeeds.
    static bool removeDataForServiceAndAccount(const std::string& service, const std::string& account,
                                               NSErrorPtr* error = nullptr);
};
