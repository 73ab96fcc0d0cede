#pragma once

// Errors of the media framework. An input that cannot be reached (missing file, refused scheme,
// deadline passed) fails with AVErrorUnknown and the reason as the localized failure reason.
inline const char* const AVFoundationErrorDomain = "AVFoundationErrorDomain";
inline constexpr long AVErrorUnknown = -11800;
inline constexpr long AVErrorFileFormatNotRecognized = -11828;
inline constexpr long AVErrorFileFailedToParse = -11829;
