// Result codes of the framework. A code with the high bit set is a failure; any other code
// is a success (some successes carry information and are not 0).
#pragma once

#include <cstdint>

using QZRESULT = int32_t;

#define QZ_SUCCEEDED(r) (static_cast<QZRESULT>(r) >= 0)
#define QZ_FAILED(r) (static_cast<QZRESULT>(r) < 0)

inline constexpr QZRESULT QZR_OK = 0x00000000;

// Successes with information.
inline constexpr QZRESULT QZR_ELEMENT_NOT_FOUND = 0x00040012;
inline constexpr QZRESULT QZR_S_FALSE = 0x00040022;
inline constexpr QZRESULT QZR_NO_DATA = 0x00040042;
// A stream has handed out everything it will.
inline constexpr QZRESULT QZR_STREAM_DONE = 0x00040043;
inline constexpr QZRESULT QZR_AT_END = 0x00040080;

// Failures.
inline constexpr QZRESULT QZR_NOTIMPL = static_cast<QZRESULT>(0x80004001u);
inline constexpr QZRESULT QZR_NOINTERFACE = static_cast<QZRESULT>(0x80004002u);
inline constexpr QZRESULT QZR_POINTER = static_cast<QZRESULT>(0x80004003u);
inline constexpr QZRESULT QZR_FAIL = static_cast<QZRESULT>(0x80004005u);
inline constexpr QZRESULT QZR_INVALID_OPERATION = static_cast<QZRESULT>(0x80040004u);
inline constexpr QZRESULT QZR_INVALID_VERSION = static_cast<QZRESULT>(0x80040005u);
inline constexpr QZRESULT QZR_NOT_INITIALIZED = static_cast<QZRESULT>(0x80040007u);
inline constexpr QZRESULT QZR_DOC_MISSING = static_cast<QZRESULT>(0x80040008u);
inline constexpr QZRESULT QZR_UNEXPECTED = static_cast<QZRESULT>(0x80040009u);
inline constexpr QZRESULT QZR_INCOMPLETE = static_cast<QZRESULT>(0x8004000Cu);
// A newer component is needed for the content.
inline constexpr QZRESULT QZR_REQUEST_UPGRADE = static_cast<QZRESULT>(0x80040017u);
inline constexpr QZRESULT QZR_ALREADY_INITIALIZED = static_cast<QZRESULT>(0x80040020u);
inline constexpr QZRESULT QZR_NOT_SUPPORTED = static_cast<QZRESULT>(0x80040021u);
inline constexpr QZRESULT QZR_NET_CONNECT = static_cast<QZRESULT>(0x80040044u);
inline constexpr QZRESULT QZR_RETRY = static_cast<QZRESULT>(0x8004004Bu);
inline constexpr QZRESULT QZR_SERVER_TIMEOUT = static_cast<QZRESULT>(0x8004004Cu);
inline constexpr QZRESULT QZR_SERVER_DISCONNECTED = static_cast<QZRESULT>(0x8004004Du);
inline constexpr QZRESULT QZR_WOULD_BLOCK = static_cast<QZRESULT>(0x8004004Eu);
inline constexpr QZRESULT QZR_NOTENOUGH_BANDWIDTH = static_cast<QZRESULT>(0x80040058u);
inline constexpr QZRESULT QZR_PARSE_ERROR = static_cast<QZRESULT>(0x8004008Eu);
inline constexpr QZRESULT QZR_INVALID_FILE = static_cast<QZRESULT>(0x80040081u);
inline constexpr QZRESULT QZR_INVALID_PATH = static_cast<QZRESULT>(0x80040082u);
inline constexpr QZRESULT QZR_CANCELLED = static_cast<QZRESULT>(0x80040088u);
inline constexpr QZRESULT QZR_CORRUPT_FILE = static_cast<QZRESULT>(0x80040091u);
inline constexpr QZRESULT QZR_SERVER_ALERT = static_cast<QZRESULT>(0x800400C4u);
inline constexpr QZRESULT QZR_INVALID_PROTOCOL = static_cast<QZRESULT>(0x800400C9u);
inline constexpr QZRESULT QZR_INVALID_URL_HOST = static_cast<QZRESULT>(0x800400CBu);
inline constexpr QZRESULT QZR_INVALID_URL_PATH = static_cast<QZRESULT>(0x800400CCu);
inline constexpr QZRESULT QZR_NOT_AUTHORIZED = static_cast<QZRESULT>(0x800400CEu);
inline constexpr QZRESULT QZR_PROXY_DNR = static_cast<QZRESULT>(0x800400D2u);
inline constexpr QZRESULT QZR_SLOW_MACHINE = static_cast<QZRESULT>(0x800401C6u);
inline constexpr QZRESULT QZR_INVALID_METAFILE = static_cast<QZRESULT>(0x800401C9u);
inline constexpr QZRESULT QZR_PROP_NOT_FOUND = static_cast<QZRESULT>(0x80040281u);
inline constexpr QZRESULT QZR_PROP_TYPE_MISMATCH = static_cast<QZRESULT>(0x80040284u);
inline constexpr QZRESULT QZR_DEC_TYPE_MISMATCH = static_cast<QZRESULT>(0x80040203u);
// Buffers are still lent out, or nothing is bound to take a request.
inline constexpr QZRESULT QZR_BUFFERS_OUTSTANDING = static_cast<QZRESULT>(0x8004026Fu);
inline constexpr QZRESULT QZR_BAD_FORMAT = static_cast<QZRESULT>(0x80040FC1u);
inline constexpr QZRESULT QZR_CHUNK_MISSING = static_cast<QZRESULT>(0x80040FC2u);
inline constexpr QZRESULT QZR_DNR = static_cast<QZRESULT>(0x80040FC4u);
// The termination status of a stage that was closed or stopped.
inline constexpr QZRESULT QZR_CLOSED = static_cast<QZRESULT>(0x80040FCAu);
// A caller's buffer is smaller than what is to be written into it.
inline constexpr QZRESULT QZR_BUFFERTOOSMALL = static_cast<QZRESULT>(0x8004000Du);
inline constexpr QZRESULT QZR_ACCESSDENIED = static_cast<QZRESULT>(0x80070005u);
// Nothing to do or to hand out, and no failure: a hidden track, an object without a class.
inline constexpr QZRESULT QZR_IGNORE = static_cast<QZRESULT>(0x80000006u);
inline constexpr QZRESULT QZR_ABORT = static_cast<QZRESULT>(0x80004004u);
inline constexpr QZRESULT QZR_UNSUPPORTED_VIDEO = static_cast<QZRESULT>(0x8004000Eu);
inline constexpr QZRESULT QZR_UNSUPPORTED_AUDIO = static_cast<QZRESULT>(0x8004000Fu);
inline constexpr QZRESULT QZR_NO_FILEFORMAT = static_cast<QZRESULT>(0x80040011u);
inline constexpr QZRESULT QZR_NO_RENDERER = static_cast<QZRESULT>(0x80040011u);
inline constexpr QZRESULT QZR_MISSING_COMPONENTS = static_cast<QZRESULT>(0x80040011u);
inline constexpr QZRESULT QZR_FILE_NOT_FOUND = static_cast<QZRESULT>(0x80040089u);
inline constexpr QZRESULT QZR_TOO_MANY_OPEN_FILES = static_cast<QZRESULT>(0x80040092u);
// A source still fills its buffers before it can hand out more events.
inline constexpr QZRESULT QZR_BUFFERING = 0x00040040;
// Advise answers of file objects and file formats: how the data is reached, and that fast
// start is not wanted.
inline constexpr QZRESULT QZR_ADVISE_LOCAL_ACCESS = 0x00040096;
inline constexpr QZRESULT QZR_ADVISE_NETWORK_ACCESS = 0x00040097;
inline constexpr QZRESULT QZR_ADVISE_NO_FAST_START = 0x00040098;
inline constexpr QZRESULT QZR_OUTOFMEMORY = static_cast<QZRESULT>(0x8007000Eu);
inline constexpr QZRESULT QZR_INVALID_PARAMETER = static_cast<QZRESULT>(0x80070057u);
