#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/ns_url.h"

class KZArtworkReader;

// A kind of artwork reader as the manager registers it per URL scheme: a class is known by the address of
// its one record, and makes a new reader for each read.
struct KZArtworkReaderClass {
    std::string name;
    std::function<std::shared_ptr<KZArtworkReader>(const NSURL& fileURL)> make;
};
