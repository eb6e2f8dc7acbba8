// The desktop integration's least form: nothing is registered or removed yet.
#include "settings/FileAssociations.h"

void ApplyFileAssociations(HWND, HWND, HWND, HWND, BYTE, BYTE, BYTE, BYTE, BYTE) {}
