/*
 * Forwards thumbnail requests to the function installed at the moment, kept in one atomic pointer
 * so that it can be swapped while requests run.
 */
#include "framework/clientkit/wrapper/thumbnail_service.h"

#include <atomic>

namespace {

std::atomic<QZThumbnailService> g_service{nullptr};

}  // namespace

QZThumbnailService QZSetThumbnailService(QZThumbnailService service)
{
    return g_service.exchange(service);
}

QZRESULT getThumbnail(const char* pszPath, uint32_t ulTimeMs, uint8_t** ppPixels, uint32_t* pulWidth,
                      uint32_t* pulHeight, uint32_t* pulBitsPerPixel, uint32_t* pulActualTimeMs,
                      uint32_t* pulDurationMs)
{
    // Loaded once, so the null test and the call use the same pointer.
    const QZThumbnailService service = g_service.load();
    if (!service)
        return QZR_NOTIMPL;
    return service(pszPath, ulTimeMs, ppPixels, pulWidth, pulHeight, pulBitsPerPixel, pulActualTimeMs, pulDurationMs);
}
