#include "app/Device/KZTessolanWebVideoDevice.h"

bool KZTessolanWebVideoDevice::isWebVideoURL(const NSURL&) const {
    return false;
}

bool KZTessolanWebVideoDevice::itemCanBeDownloaded(const std::shared_ptr<KZMediaItem>&) const {
    return false;
}
