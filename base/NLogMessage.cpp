#include "base/NLogMessage.h"

// Placeholder until the formatter and the clock are in place.
bool WriteNLogMessage(const WCHAR* format, ...) { return true; }
bool ShowNLogMessage(const WCHAR* format, ...) { return true; }
