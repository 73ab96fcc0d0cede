#include "app/Device/KZTessolanWebVideoDevice.h"

bool KZTessolanWebVideoDevice::isWebVideoURL(const NSURL&) const {
    return false;
}
