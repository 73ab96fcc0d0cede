#include "app/MediaPlayer/KZMediaPlayerController.h"

NSErrorPtr KZMediaPlayerController::unknownContentErrorForURL(const NSURL& url) {
    return NSError::errorWithDomain(KZMediaPlayerControllerErrorDomain, KZMediaPlayerControllerErrorUnknownContent,
                                    {{NSURLErrorKey, Value(url)}});
}
