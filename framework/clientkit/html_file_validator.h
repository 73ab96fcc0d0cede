// Decides from the bytes alone whether a pushed buffer is an HTML page: an "<html" tag
// (any case) outside comments within the first 65,536 bytes.
#pragma once

#include "framework/runtime/qz_buffer_interfaces.h"

class CQZHTMLFileValidator {
public:
    static bool IsHTMLBuffer(IQZBuffer* pBuffer);
};
