#pragma once

#include <string>

// User-default keys of the device identifier.
inline const char* const KZDeviceUdidKey = "deviceUdid";
inline const char* const KZGenerateDeviceUdidKey = "generateDeviceUdid";

// Fresh UUIDs and the stable device identifier the app sends to its cloud service and peers.
class KZUniqueIdentifier {
public:
    // A new random UUID in its 36-character text form (upper-case hexadecimal digits).
    static std::string generateUUID();
    // A new unique string safe in file names: a UUID with "_" in place of every "-".
    static std::string generateUUIDForFilename();
    // The stored identifier; computed and stored (not synchronised) when missing, empty or when
    // "generateDeviceUdid" asks for it, which clears the flag. "" when it cannot be computed.
    static std::string deviceIdentifierForVendor();
    // 32 lower-case hexadecimal digits: the MD5 digest of the vendor identifier's text on system
    // 7.0 and later, of the local-network interface's 6-byte MAC address below; "" when there is
    // nothing to digest.
    static std::string retrieveDeviceIdentifierForVendor();
};
