#pragma once
// What the online library's tests share: the boxes and shell calls they capture in place of the
// real ones.
#include "platform/shell/ShellExecute.h"
#include "platform/user/MessageBox.h"

#include <string>
#include <vector>

struct captured_box
{
    std::u16string caption;
    std::u16string text;
    UINT type = 0;
};

// Captures every message box and every shell call while it lives.
class CapturedCalls
{
public:
    CapturedCalls()
    {
        SetMessageBoxHandler([this](HWND, std::u16string_view text, std::u16string_view caption, UINT type) {
            boxes.push_back({std::u16string(caption), std::u16string(text), type});
            return IDOK;
        });
        SetShellExecuteHandler([this](std::u16string_view verb, std::u16string_view file, int show) -> INT_PTR {
            opened.emplace_back(file);
            verbs.emplace_back(verb);
            shows.push_back(show);
            return 42;
        });
    }
    ~CapturedCalls()
    {
        SetMessageBoxHandler({});
        SetShellExecuteHandler({});
    }
    std::vector<captured_box> boxes;
    std::vector<std::u16string> opened;
    std::vector<std::u16string> verbs;
    std::vector<int> shows;
};
