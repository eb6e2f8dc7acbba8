#pragma once
// Inside of the window layer: the one dialog behind MessageBoxW and TaskDialogIndirect. A
// caption, an optional icon and main instruction, the text, and a row of push buttons; it is
// built as a DLGTEMPLATEEX in memory and run as a modal dialog, laid out in pixels when it opens.
#include "platform/user/UserTypes.h"

#include <string>
#include <vector>

namespace tvq::user
{
struct SystemBoxButton
{
    int id;
    std::u16string text;
};

struct SystemBox
{
    HWND owner = nullptr;
    std::u16string caption;
    std::u16string instruction; // shown larger above the text; empty for none
    std::u16string text;
    HICON icon = nullptr;
    std::vector<SystemBoxButton> buttons; // left to right
    int defaultId = 0;
    int escapeId = 0; // what Escape and the close box answer; 0: they do nothing
    bool topmost = false;
    bool foreground = false;
    bool disableThreadWindows = false; // MB_TASKMODAL without an owner
    int filterCode = MSGF_DIALOGBOX;   // what the modal loop tells the message filter
};

// The identifier of the button chosen (or escapeId); -1 when the dialog cannot be made.
INT_PTR RunSystemBox(const SystemBox& box);
} // namespace tvq::user
