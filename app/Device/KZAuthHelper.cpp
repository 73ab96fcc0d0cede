#include "app/Device/KZAuthHelper.h"

#include <mutex>

namespace {
std::mutex castTokenMutex;
KZAuthHelper::CastTokenGenerator& installedCastTokenGenerator() {
    static KZAuthHelper::CastTokenGenerator generator;
    return generator;
}
}  // namespace

std::string KZAuthHelper::generateAuthTokenParamForURL(const NSURL& url, const std::string& ipAddress,
                                                       const std::string& serverTimestamp,
                                                       const std::string& serverDeviceID) {
    CastTokenGenerator generator;
    {
        std::lock_guard lock(castTokenMutex);
        generator = installedCastTokenGenerator();
    }
    return generator ? generator(url, ipAddress, serverTimestamp, serverDeviceID) : std::string();
}

void KZAuthHelper::setCastTokenGenerator(CastTokenGenerator generator) {
    std::lock_guard lock(castTokenMutex);
    installedCastTokenGenerator() = std::move(generator);
}
