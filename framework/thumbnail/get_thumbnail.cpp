/*
 * Serves one request with a platform of its own: it makes and initialises the platform, hands it
 * to a thumbnail service, sets the start time, asks for the picture and copies it into a block the
 * caller owns. Service and platform are taken down before returning, whether or not the request
 * succeeded, and nothing is kept between calls.
 */
#include "framework/thumbnail/get_thumbnail.h"

#include <cstdlib>
#include <cstring>

#include "framework/clientkit/media_platform.h"
#include "framework/interfaces/media_platform_interfaces.h"
#include "framework/runtime/query_helpers.h"
#include "framework/thumbnail/thumbnail_service.h"

QZRESULT getThumbnail(const char* pszPath, unsigned ulTimeMs, char** ppPixels, int* pWidth, int* pHeight,
                      int* pBitsPerPixel, unsigned* pPictureTimeMs, unsigned* pDurationMs)
{
    // Only an absolute local path: any other text would pick a scheme of its own (fd:, http:, ...).
    if (!pszPath || pszPath[0] != '/' || !ppPixels || !pWidth || !pHeight || !pBitsPerPixel || !pPictureTimeMs ||
        !pDurationMs)
        return QZR_FAIL;

    CQZMediaPlatform* root = CQZMediaPlatform::CreateInstance(nullptr, nullptr);
    if (!root)
        return QZR_FAIL;
    root->AddRef();
    // The reference on root only keeps the new object alive for this query; from here on the
    // queried pointer holds it.
    IQZMediaPlatform* platform = QZQueryAs<IQZMediaPlatform>(static_cast<IQZMediaPlatform*>(root), IID_IQZMediaPlatform);
    root->Release();
    if (!platform)
        return QZR_FAIL;
    QZRESULT res = platform->Init(nullptr);
    if (QZ_FAILED(res)) {
        platform->Release();
        return res;
    }

    auto* service = new QZThumbnailService;
    service->AddRef();
    res = service->Init(platform);
    if (QZ_SUCCEEDED(res)) {
        service->SetStartTime(ulTimeMs);
        QZVideoThumbnailPicInfo info{};
        res = service->GetThumbnailData(pszPath, &info);
        if (QZ_SUCCEEDED(res)) {
            *ppPixels = static_cast<char*>(std::malloc(info.size));
            if (!*ppPixels) {
                res = QZR_FAIL;
            } else {
                std::memcpy(*ppPixels, info.pixels, info.size);
                *pWidth = info.width;
                *pHeight = info.height;
                *pBitsPerPixel = info.bitsPerPixel;
                *pPictureTimeMs = info.time;
                *pDurationMs = info.duration;
            }
        }
        // After a failed request this pointer is null, which free accepts.
        std::free(info.pixels);
    }
    // The service goes first, because its driver was made with the platform as its context.
    service->UnInit();
    service->Release();
    platform->Close();
    platform->Release();
    return res;
}
