/*
 * Holds the one process-wide services value, built with its defaults on first use and overwritten
 * in place by setShared.
 */
#include "app/UI/Player/KZPlayerScreenServices.h"

namespace {

KZPlayerScreenServices& storage() {
    static KZPlayerScreenServices services;
    return services;
}

}  // namespace

KZPlayerScreenServices& KZPlayerScreenServices::shared() { return storage(); }

void KZPlayerScreenServices::setShared(KZPlayerScreenServices services) { storage() = std::move(services); }
