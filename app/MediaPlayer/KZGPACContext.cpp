/*
 * Maps remux result codes to fixed English texts with a single switch.
 */
#include "app/MediaPlayer/KZGPACContext.h"

// The texts are string literals: they stay valid for the whole run and must not be freed.
const char* gf_error_to_string(std::int32_t code) {
    switch (code) {
        case 0: return "No error";
        case KZGPACErrorNonCompliantBitstream: return "Malformed or incomplete AVI file";
        case KZGPACErrorNotSupported: return "Unsupported or unreadable AVI file";
        case KZGPACErrorImportCanceled: return "Import cancelled";
        case KZGPACErrorImportNotStarted: return "Import not started";
        case KZGPACErrorNoAudioTrack: return "No audio track in the AVI file";
        case KZGPACErrorWriteFailed: return "Output file could not be written";
        case KZGPACErrorReadFailed: return "Source file could not be read";
        case KZGPACErrorUnsupportedVideoFormat: return "Video format other than MPEG-4 Visual";
        case KZGPACErrorNoDecoderConfiguration: return "No MPEG-4 Visual configuration in the first frame";
        // Codes without a case, positive ones included, end here, so the result is never null.
        default: return "Unknown error";
    }
}
