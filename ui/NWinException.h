#pragma once
// The framework's error: an operation that fails throws it and catches it again itself, reports it
// and answers its failure value.
#include "base/NString.h"
#include "platform/winapi.h"

class NWinException
{
public:
    // Takes the thread's last-error value as the code.
    explicit NWinException(const WCHAR* text) : code(GetLastError()), text(text) {}

    DWORD code;
    NString text;
};

// The text to the debugger output, then "Exception: Err-Code: %d, Text: %s" to the library log.
void ReportNWinException(const NWinException& exception);
// Builds the exception's text from a format and reports it.
void ReportNWinError(const WCHAR* format, ...);
