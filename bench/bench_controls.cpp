// The standard controls with much in them: an edit holding a megabyte of text (beside one of
// 64 KB: a step must not cost more for a longer text) and a list box of 100,000 items, each step
// including the repaint it causes.
#include "platform/winapi.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int kListItems = 100000;

HWND MakeHost()
{
    static const bool registered = []
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = u"TvqBenchControls";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, u"TvqBenchControls", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                           nullptr, nullptr);
}

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

// A text of so many kilobytes in lines of 64 characters.
std::u16string TextOf(size_t kilobytes)
{
    std::u16string text;
    text.reserve(kilobytes << 9);
    const std::u16string line = u"The quick brown fox jumps over the lazy dog, line of sixty-four\r\n";
    while (text.size() * sizeof(char16_t) < (kilobytes << 10))
        text += line;
    return text;
}

struct EditFixture
{
    HWND host = MakeHost();
    HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL,
                                0, 0, 780, 580, host, nullptr, nullptr, nullptr);
    explicit EditFixture(size_t kilobytes)
    {
        SendMessageW(edit, EM_LIMITTEXT, 0, 0);
        const std::u16string text = TextOf(kilobytes);
        SetWindowTextW(edit, text.c_str());
        SetFocus(edit);
        UpdateWindow(host);
        Pump();
    }
    ~EditFixture() { DestroyWindow(host); }
};

void EditTypeAtEnd(benchmark::State& state)
{
    EditFixture f(static_cast<size_t>(state.range(0)));
    SendMessageW(f.edit, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
    for (auto _ : state)
    {
        SendMessageW(f.edit, WM_CHAR, u'x', 1);
        UpdateWindow(f.edit);
    }
}
BENCHMARK(EditTypeAtEnd)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);

void EditSelectAll(benchmark::State& state)
{
    EditFixture f(static_cast<size_t>(state.range(0)));
    bool all = false;
    for (auto _ : state)
    {
        all = !all;
        SendMessageW(f.edit, EM_SETSEL, 0, all ? -1 : 0);
        UpdateWindow(f.edit);
    }
}
BENCHMARK(EditSelectAll)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);

void EditPageScroll(benchmark::State& state)
{
    EditFixture f(static_cast<size_t>(state.range(0)));
    const LRESULT lines = SendMessageW(f.edit, EM_GETLINECOUNT, 0, 0);
    for (auto _ : state)
    {
        if (SendMessageW(f.edit, EM_GETFIRSTVISIBLELINE, 0, 0) + 100 >= lines)
            SendMessageW(f.edit, WM_VSCROLL, SB_TOP, 0);
        SendMessageW(f.edit, WM_VSCROLL, SB_PAGEDOWN, 0);
        UpdateWindow(f.edit);
    }
}
BENCHMARK(EditPageScroll)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);

HWND MakeList(HWND host)
{
    return CreateWindowExW(0, u"ListBox", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                           0, 0, 300, 580, host, nullptr, nullptr, nullptr);
}

void ListAdd(benchmark::State& state)
{
    HWND host = MakeHost();
    HWND list = MakeList(host);
    int n = 0;
    for (auto _ : state)
    {
        if (n == kListItems)
        {
            state.PauseTiming();
            SendMessageW(list, LB_RESETCONTENT, 0, 0);
            n = 0;
            state.ResumeTiming();
        }
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"An item of the list"));
        UpdateWindow(list);
        ++n;
    }
    DestroyWindow(host);
}
BENCHMARK(ListAdd)->Unit(benchmark::kMicrosecond);

void ListPageScroll(benchmark::State& state)
{
    HWND host = MakeHost();
    HWND list = MakeList(host);
    SendMessageW(list, LB_INITSTORAGE, kListItems, 0);
    for (int i = 0; i < kListItems; ++i)
    {
        const std::u16string text = u"Item number " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    UpdateWindow(host);
    Pump();
    for (auto _ : state)
    {
        if (SendMessageW(list, LB_GETTOPINDEX, 0, 0) + 100 >= kListItems)
            SendMessageW(list, WM_VSCROLL, SB_TOP, 0);
        SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
        UpdateWindow(list);
    }
    DestroyWindow(host);
}
BENCHMARK(ListPageScroll)->Unit(benchmark::kMicrosecond);
} // namespace
