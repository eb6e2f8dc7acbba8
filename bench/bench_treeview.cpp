// The tree view with 100,000 items: inserting them, expanding their parent, and stepping
// through them page by page, each step including the repaint it causes.
#include "platform/winapi.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int kItems = 100000;

HWND MakeHost()
{
    static const bool registered = []
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = u"TvqBenchTree";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, u"TvqBenchTree", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                           nullptr);
}

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
}

HTREEITEM Insert(HWND tree, HTREEITEM parent, const char16_t* text, LPARAM data)
{
    TVINSERTSTRUCTW is{};
    is.hParent = parent;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_PARAM;
    is.item.pszText = const_cast<LPWSTR>(text);
    is.item.lParam = data;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
}

struct TreeFixture
{
    HWND host = MakeHost();
    HWND tree = CreateWindowExW(0, WC_TREEVIEWW, u"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                    TVS_SHOWSELALWAYS,
                                0, 0, 780, 580, host, nullptr, nullptr, nullptr);
    HTREEITEM parent = nullptr;
    TreeFixture()
    {
        UpdateWindow(host);
        Pump();
    }
    // Items named as a folder tree's are: a word and a number.
    void Fill(int groups)
    {
        parent = Insert(tree, TVI_ROOT, u"All pictures", 0);
        const int perGroup = kItems / groups;
        std::u16string name;
        for (int g = 0; g < groups; ++g)
        {
            HTREEITEM under = parent;
            if (groups > 1)
                under = Insert(tree, parent, u"Group", g);
            for (int i = 0; i < perGroup - (groups > 1 ? 1 : 0); ++i)
            {
                name = u"Picture ";
                for (int n = g * perGroup + i; n; n /= 10)
                    name.insert(name.begin() + 8, static_cast<char16_t>(u'0' + n % 10));
                Insert(tree, under, name.c_str(), i);
            }
        }
    }
    ~TreeFixture() { DestroyWindow(host); }
};

// Inserting 100,000 items under one parent, or under 100 parents of 1,000.
void TreeInsert100k(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            TreeFixture f;
            state.ResumeTiming();
            f.Fill(static_cast<int>(state.range(0)));
            benchmark::DoNotOptimize(SendMessageW(f.tree, TVM_GETCOUNT, 0, 0));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(TreeInsert100k)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(5);

// Expanding the parent of 100,000 items and collapsing it again, with the repaint.
void TreeExpandCollapse100k(benchmark::State& state)
{
    TreeFixture f;
    f.Fill(1);
    for (auto _ : state)
    {
        SendMessageW(f.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(f.parent));
        UpdateWindow(f.tree);
        SendMessageW(f.tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(f.parent));
        UpdateWindow(f.tree);
    }
}
BENCHMARK(TreeExpandCollapse100k)->Unit(benchmark::kMillisecond);

// One page down through the expanded 100,000 items: by the scroll bar, or by the Page Down
// key moving the selection (which tells the parent).
void TreePageStep(benchmark::State& state)
{
    TreeFixture f;
    f.Fill(1);
    SendMessageW(f.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(f.parent));
    SendMessageW(f.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(f.parent));
    SetFocus(f.tree);
    UpdateWindow(f.tree);
    const bool byKey = state.range(0) != 0;
    const auto last = reinterpret_cast<HTREEITEM>(SendMessageW(f.tree, TVM_GETNEXTITEM, TVGN_LASTVISIBLE, 0));
    for (auto _ : state)
    {
        if (byKey)
        {
            SendMessageW(f.tree, WM_KEYDOWN, VK_NEXT, 0);
            if (SendMessageW(f.tree, TVM_GETNEXTITEM, TVGN_CARET, 0) == reinterpret_cast<LRESULT>(last))
                SendMessageW(f.tree, WM_KEYDOWN, VK_HOME, 0);
        }
        else
        {
            const auto before = SendMessageW(f.tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
            SendMessageW(f.tree, WM_VSCROLL, SB_PAGEDOWN, 0);
            if (SendMessageW(f.tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0) == before)
                SendMessageW(f.tree, WM_VSCROLL, SB_TOP, 0);
        }
        UpdateWindow(f.tree);
    }
}
BENCHMARK(TreePageStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace
