#include "app/Device/KZResolvedURLInfo.h"

#include "app/AssetLibrary/KZMediaEnumerations.h"

std::string KZResolvedDownloadURLInfo::description() const {
    return "KZResolvedDownloadURLInfo (resolvedURL=" + resolvedURL().absoluteString() +
           ", deliveredTranscoded=" + (deliveredTranscoded() ? "YES" : "NO") +
           ", deliveredContainerFileType=" + KZContainerFileTypeDescription(deliveredContainerFileType()).value_or("(null)") +
           ", deliveredVideoCodec=" + KZVideoCodecDescription(deliveredVideoCodec()) +
           ", deliveredAudioCodec=" + KZAudioCodecDescription(deliveredAudioCodec()) +
           ", headerSize=" + std::to_string(headerSize()) + ")";
}
