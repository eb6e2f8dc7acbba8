// The list view as the browser uses it: a virtual list of 100,000 thumbnails in icon view, moved
// a page at a time by Page Down (each step including the repaint it causes). The owner answers
// the texts and, with custom draw, either draws each cell itself (a fill standing in for the
// thumbnail, so that the control's own share shows) or lets the control draw the label.
#include "platform/winapi.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int kItems = 100000;

struct Owner
{
    bool ownerDraws = true;
    bool ownerFills = true;
    std::u16string text;
    HBRUSH cell = nullptr;
    long asked = 0;
};
Owner owner;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_NOTIFY)
        return DefWindowProcW(window, message, wParam, lParam);
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    if (nm->code == LVN_GETDISPINFOW)
    {
        auto* di = reinterpret_cast<NMLVDISPINFOW*>(lParam);
        ++owner.asked;
        if (di->item.mask & LVIF_TEXT)
        {
            owner.text = u"IMG_";
            const std::string n = std::to_string(di->item.iItem);
            owner.text.append(n.begin(), n.end());
            owner.text += u".jpg";
            di->item.pszText = owner.text.data();
        }
        if (di->item.mask & LVIF_IMAGE)
            di->item.iImage = -1;
        return 0;
    }
    if (nm->code == NM_CUSTOMDRAW)
    {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
            return owner.ownerDraws ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        {
            if (owner.ownerFills)
            {
                RECT r = cd->nmcd.rc;
                InflateRect(&r, -8, -8);
                FillRect(cd->nmcd.hdc, &r, owner.cell);
            }
            return CDRF_SKIPDEFAULT;
        }
    }
    return 0;
}

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

struct Fixture
{
    HWND host = nullptr;
    HWND list = nullptr;
    Fixture()
    {
        static const bool registered = []
        {
            WNDCLASSW wc{};
            wc.lpfnWndProc = HostProc;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
            wc.lpszClassName = u"TvqBenchListView";
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        if (!owner.cell)
            owner.cell = CreateSolidBrush(RGB(90, 120, 160));
        host = CreateWindowExW(0, u"TvqBenchListView", u"", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 800, nullptr, nullptr,
                               nullptr, nullptr);
        list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, nullptr,
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_OWNERDATA | LVS_EDITLABELS | LVS_SHOWSELALWAYS,
                               0, 0, 1280, 800, host, nullptr, nullptr, nullptr);
        SendMessageW(list, LVM_SETICONSPACING, 0, MAKELONG(170, 150)); // a thumbnail cell
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_INFOTIP);
        SendMessageW(list, LVM_SETITEMCOUNT, kItems, LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        SetFocus(list);
        LVITEMW state{};
        state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
        UpdateWindow(host);
        Pump();
    }
    ~Fixture() { DestroyWindow(host); }
};

void PageSteps(benchmark::State& state, bool ownerDraws, bool ownerFills = true)
{
    owner.ownerDraws = ownerDraws;
    owner.ownerFills = ownerFills;
    Fixture f;
    bool down = true;
    long steps = 0;
    owner.asked = 0;
    for (auto _ : state)
    {
        // At either end the direction turns, so that every step moves a page.
        const int focus = static_cast<int>(SendMessageW(f.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
        if (focus >= kItems - 1)
            down = false;
        else if (focus <= 0)
            down = true;
        SendMessageW(f.list, WM_KEYDOWN, down ? VK_NEXT : VK_PRIOR, 1);
        UpdateWindow(f.list);
        ++steps;
    }
    state.counters["asked/step"] = steps ? static_cast<double>(owner.asked) / static_cast<double>(steps) : 0.0;
}

void IconPageStepOwnerDrawn(benchmark::State& state)
{
    PageSteps(state, true);
}
BENCHMARK(IconPageStepOwnerDrawn)->Unit(benchmark::kMicrosecond);

// The control's own share: the owner takes every cell and draws nothing in it.
void IconPageStepOwnerDrawsNothing(benchmark::State& state)
{
    PageSteps(state, true, false);
}
BENCHMARK(IconPageStepOwnerDrawsNothing)->Unit(benchmark::kMicrosecond);

void IconPageStepDefaultDrawn(benchmark::State& state)
{
    PageSteps(state, false);
}
BENCHMARK(IconPageStepDefaultDrawn)->Unit(benchmark::kMicrosecond);

// Scrolling by the bar, without moving the focus.
void IconScrollPage(benchmark::State& state)
{
    owner.ownerDraws = true;
    owner.ownerFills = true;
    Fixture f;
    int direction = SB_PAGEDOWN;
    for (auto _ : state)
    {
        POINT origin{};
        SendMessageW(f.list, LVM_GETORIGIN, 0, reinterpret_cast<LPARAM>(&origin));
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        GetScrollInfo(f.list, SB_VERT, &si);
        if (origin.y + static_cast<int>(si.nPage) > si.nMax)
            direction = SB_PAGEUP;
        else if (origin.y == 0)
            direction = SB_PAGEDOWN;
        SendMessageW(f.list, WM_VSCROLL, static_cast<WPARAM>(direction), 0);
        UpdateWindow(f.list);
    }
}
BENCHMARK(IconScrollPage)->Unit(benchmark::kMicrosecond);
} // namespace
