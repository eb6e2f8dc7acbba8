/*
 * Drives NDialogResizable through real windows: children that follow the client area by anchor
 * flags, a placement stored in the registry when a dialog ends and read back when the next one
 * opens, and the release of anchors and size grip. Expected rectangles are worked out from the
 * flags or the stored values and compared with what the windows report. The fixture deletes the
 * registry branch before and after a test and sets the DPI back to 96, since both outlive a
 * dialog. Stored values are read after EndDialog, and the DPI is set before a dialog is
 * constructed.
 */
#include "ControlTestSupport.h"

#include "platform/kernel/Registry.h"
#include "ui/DpiHelpers.h"
#include "ui/NDialogResizable.h"

#include <cmath>

using namespace uitest;

namespace
{
constexpr int IDD_RESIZABLE = 220;
// No test hands this path to the dialog, so it has to equal the key the dialog works out for
// itself; with another path the stored values would not be found.
const WCHAR* const kKey = u"Software\\Orvanta\\Test\\DlgPos\\Resizable test";

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Changes the outer size by dw and dh. The frame keeps its thickness, so the client area changes
// by the same amounts. SWP_NOMOVE makes the two zeros for the position count for nothing.
void Resize(HWND window, int dw, int dh)
{
    RECT r{};
    GetWindowRect(window, &r);
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left + dw, r.bottom - r.top + dh, SWP_NOMOVE | SWP_NOZORDER);
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// Every window of the thread, the children included.
std::vector<HWND> ThreadWindows()
{
    std::vector<HWND> all;
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&all));
    // Fixed before the loop, because the child enumeration appends to the same vector. A loop up
    // to all.size() would go on to the children and list their descendants twice.
    const size_t topLevel = all.size();
    for (size_t i = 0; i < topLevel; ++i)
        EnumChildWindows(all[i], CollectWindow, reinterpret_cast<LPARAM>(&all));
    // Enumeration follows the z-order; sorted handles make two lists equal exactly when they name
    // the same windows.
    std::sort(all.begin(), all.end());
    return all;
}

HWND MakeChild(HWND parent, int id)
{
    return CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 10, 10, 40, 20, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

class ResizableTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Orvanta\\Test\\DlgPos");
    }
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Orvanta\\Test\\DlgPos");
        SetDpi(96);
        ControlTest::TearDown();
    }
};

// Bits 2 and 4 tie a child to the left and right edges, 1 and 8 to the top and bottom. One edge of
// a pair holds the distance to that edge, both stretch the child, neither keeps it centred. 0x100,
// 0x200, 0x400 and 0x800 then pin its top, left, right and bottom to the client area's own edge.
TEST_F(ResizableTest, ChildrenFollowTheClientAreaByTheirFlags)
{
    NDialogResizable dialog(IDD_RESIZABLE, nullptr);
    HWND window = dialog.DoModeless(IDD_RESIZABLE, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CLIPCHILDREN);

    const DWORD table[] = {0,     5,     8,     10,    12,    15,    1,     2,    3,
                           6,     9,     0x100, 0x200, 0x400, 0x800, 0xF0F, 0x30A, 0xC05};
    const RECT start{40, 30, 80, 50};
    std::vector<HWND> children;
    for (size_t i = 0; i < std::size(table); ++i)
    {
        HWND child = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, start.left, start.top,
                                     start.right - start.left, start.bottom - start.top, window,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(500 + i)), nullptr, nullptr);
        ASSERT_TRUE(DialogAnchorLayout::AddControl(dialog.Anchors(), child, table[i]));
        children.push_back(child);
    }
    EXPECT_FALSE(DialogAnchorLayout::AddControl(dialog.Anchors(), nullptr, 15));
    // A handle that is no window any more appends nothing.
    HWND gone = CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 5, 5, window, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    auto registered = [&]
    {
        int count = 0;
        for (DialogAnchorEntry* e = dialog.Anchors().entries; e; e = e->next)
            ++count;
        return count;
    };
    const int before = registered();
    EXPECT_FALSE(DialogAnchorLayout::AddControl(dialog.Anchors(), gone, 15));
    EXPECT_EQ(registered(), before);

    HWND grip = GetDlgItem(window, kSizeGripId);
    ASSERT_NE(grip, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(ChildRect(window, grip).right, client.right);
    EXPECT_EQ(ChildRect(window, grip).bottom, client.bottom);

    // Odd steps, twice: the centred children move by the difference of the truncated halves,
    // and the steps accumulate.
    for (const auto& [dw, dh] : {std::pair{61, 41}, std::pair{-7, 13}})
    {
        RECT before{};
        GetClientRect(window, &before);
        // Taken from where the children are now and not from the start rectangle, so the second
        // step also checks what the first one left.
        std::vector<RECT> expected;
        for (size_t i = 0; i < children.size(); ++i)
            expected.push_back(ChildRect(window, children[i]));
        Resize(window, dw, dh);
        GetClientRect(window, &client);
        // The sums below use dw as the client's growth; a window held back at some limit would
        // make them meaningless.
        ASSERT_EQ(client.right - before.right, dw);
        const int dx = dw, dy = dh;
        // Halves are truncated before the subtraction. A width of 301 growing by 61 gives 362 / 2
        // - 301 / 2 = 181 - 150 = 31, not 61 / 2 = 30; shrinking then by 7 gives 177 - 181 = -4,
        // not -3.
        const int hx = client.right / 2 - before.right / 2, hy = client.bottom / 2 - before.bottom / 2;
        for (size_t i = 0; i < children.size(); ++i)
        {
            RECT& e = expected[i];
            const DWORD f = table[i];
            if (!(f & 2))
            {
                const int s = (f & 4) ? dx : hx;
                e.left += s, e.right += s;
            }
            else if (f & 4)
                e.right += dx;
            if (!(f & 1))
            {
                const int s = (f & 8) ? dy : hy;
                e.top += s, e.bottom += s;
            }
            else if (f & 8)
                e.bottom += dy;
            // The pinned edges come last: they replace what the moves above gave and use the
            // client size after the resize.
            if (f & 0x100)
                e.top = 0;
            if (f & 0x200)
                e.left = 0;
            if (f & 0x400)
                e.right = client.right;
            if (f & 0x800)
                e.bottom = client.bottom;
            const RECT got = ChildRect(window, children[i]);
            EXPECT_TRUE(Same(got, e)) << "flags " << f << ": " << Show(got) << " expected " << Show(e);
        }
        EXPECT_EQ(ChildRect(window, grip).right, client.right);
        EXPECT_EQ(ChildRect(window, grip).bottom, client.bottom);
    }

    // The initial size is the smallest the user can track.
    MINMAXINFO info{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_GT(info.ptMinTrackSize.x, 100);
    EXPECT_GT(info.ptMinTrackSize.y, 80);
    dialog.EndDialog(0);
}

TEST_F(ResizableTest, ThePlacementIsStoredAndRestoredRescaledToTheDpi)
{
    RECT storedWindow{}, storedEdit{};
    {
        NDialogResizable dialog(IDD_RESIZABLE, nullptr);
        HWND window = dialog.DoModeless(IDD_RESIZABLE, nullptr);
        ASSERT_NE(window, nullptr);
        // Anchored with 15, control 40 stretches with the dialog, so its stored rectangle differs
        // from the one it opened with.
        DialogAnchorLayout::AddControl(dialog.Anchors(), GetDlgItem(window, 40), 15);
        Resize(window, 141, 133);
        GetWindowRect(window, &storedWindow);
        storedEdit = ChildRect(window, GetDlgItem(window, 40));
        dialog.EndDialog(0);
    }
    RECT r{};
    ASSERT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, u"Rect", &r, sizeof r));
    EXPECT_TRUE(Same(r, storedWindow));
    int dpi = 0;
    ASSERT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, u"DPI", &dpi, sizeof dpi));
    EXPECT_EQ(dpi, 96);
    // Value names are control ids in lower-case hexadecimal: 40 is 28, 1 is 1 and 35000 is 88b8.
    // The id -1 would read ffffffff, and no value may appear under it.
    ASSERT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, u"28", &r, sizeof r)); // control 40
    EXPECT_TRUE(Same(r, storedEdit));
    EXPECT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, u"1", &r, sizeof r));
    EXPECT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, u"88b8", &r, sizeof r)); // the size grip
    EXPECT_FALSE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, u"ffffffff", &r, sizeof r));

    // Opened at the same DPI: exactly the stored values.
    {
        // This dialog is not told to anchor control 40, yet the control's rectangle comes back
        // from the registry.
        NDialogResizable dialog(IDD_RESIZABLE, nullptr);
        HWND window = dialog.DoModeless(IDD_RESIZABLE, nullptr);
        RECT now{};
        GetWindowRect(window, &now);
        EXPECT_EQ(now.right - now.left, storedWindow.right - storedWindow.left);
        EXPECT_EQ(now.bottom - now.top, storedWindow.bottom - storedWindow.top);
        EXPECT_TRUE(Same(ChildRect(window, GetDlgItem(window, 40)), storedEdit));
        dialog.EndDialog(0);
    }

    // Stored at 96 (again, at the centred position), opened at 144: every rectangle times 1.5,
    // truncated.
    ASSERT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, u"Rect", &storedWindow, sizeof storedWindow));
    // Set before the construction, because the constructor already takes over the current DPI.
    SetDpi(144);
    NDialogResizable dialog(IDD_RESIZABLE, nullptr);
    HWND window = dialog.DoModeless(IDD_RESIZABLE, nullptr);
    // Truncates toward zero: 41 becomes 61.5 and then 61, and -41 becomes -61, where rounding down
    // would give -62.
    auto scaled = [](LONG v) { return static_cast<LONG>(std::trunc(v / 96.0 * 144)); };
    const RECT edit = ChildRect(window, GetDlgItem(window, 40));
    const RECT want{scaled(storedEdit.left), scaled(storedEdit.top), scaled(storedEdit.right),
                    scaled(storedEdit.bottom)};
    EXPECT_TRUE(Same(edit, want)) << Show(edit) << " expected " << Show(want);
    RECT now{};
    GetWindowRect(window, &now);
    // The edges are scaled one by one and then subtracted, which can differ from scaling the
    // width: edges 11 and 52 become 16 and 78, a width of 62, while 41 times 1.5 truncates to 61.
    EXPECT_EQ(now.right - now.left, scaled(storedWindow.right) - scaled(storedWindow.left)) << Show(storedWindow) << " now " << Show(now);
    dialog.EndDialog(0);
    ASSERT_TRUE(ReadRegistryValue(HKEY_CURRENT_USER, kKey, u"DPI", &dpi, sizeof dpi));
    EXPECT_EQ(dpi, 144);
}

TEST_F(ResizableTest, BadStoredValuesStillOpenTheDialogFullyOnScreen)
{
    struct Case
    {
        const char* what;
        std::vector<BYTE> rect;
        int dpi;
        RECT child;
    };
    auto bytes = [](RECT r) {
        std::vector<BYTE> b(sizeof r);
        std::memcpy(b.data(), &r, sizeof r);
        return b;
    };
    // Used as they are, these values would break the scaling: a stored DPI of 0 divides by zero,
    // -96 flips the signs, and 1 << 30 shrinks 400 to 400 / 1073741824 * 96, which truncates to 0.
    const Case cases[] = {
        {"short value", {1, 2, 3, 4, 5, 6, 7, 8}, 96, RECT{10, 10, 50, 30}},
        {"off every monitor", bytes(RECT{-90000, -90000, -89600, -89700}), 96, RECT{-90000, -5, -89990, 5}},
        {"absurd size", bytes(RECT{0, 0, 2000000000, 2000000000}), 96, RECT{0, 0, 2000000000, 2000000000}},
        {"inverted", bytes(RECT{500, 500, 100, 100}), 96, RECT{60, 60, 10, 10}},
        {"zero DPI", bytes(RECT{0, 0, 400, 300}), 0, RECT{10, 10, 50, 30}},
        {"huge DPI", bytes(RECT{0, 0, 400, 300}), 1 << 30, RECT{10, 10, 50, 30}},
        {"negative DPI", bytes(RECT{0, 0, 400, 300}), -96, RECT{10, 10, 50, 30}},
    };
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT work = monitor.rcWork;
    for (const Case& c : cases)
    {
        // The dialog of the case before stored its own placement when it ended; without the
        // deletion those values would mix with this case's.
        RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Orvanta\\Test\\DlgPos");
        ASSERT_TRUE(WriteRegistryBinary(HKEY_CURRENT_USER, kKey, u"Rect", c.rect.data(),
                                        static_cast<DWORD>(c.rect.size())));
        WriteRegistryBinary(HKEY_CURRENT_USER, kKey, u"DPI", &c.dpi, sizeof c.dpi);
        WriteRegistryBinary(HKEY_CURRENT_USER, kKey, u"28", &c.child, sizeof c.child);
        NDialogResizable dialog(IDD_RESIZABLE, nullptr);
        HWND window = dialog.DoModeless(IDD_RESIZABLE, nullptr);
        ASSERT_NE(window, nullptr) << c.what;
        RECT now{};
        GetWindowRect(window, &now);
        EXPECT_GE(now.left, work.left) << c.what;
        EXPECT_GE(now.top, work.top) << c.what;
        EXPECT_LE(now.right, work.right) << c.what;
        EXPECT_LE(now.bottom, work.bottom) << c.what;
        EXPECT_GT(now.right - now.left, 50) << c.what;
        EXPECT_GT(now.bottom - now.top, 50) << c.what;
        const RECT edit = ChildRect(window, GetDlgItem(window, 40));
        // The inverted case stores left 60 and right 10 for this control, the absurd one a width
        // of 2000000000; neither may reach the window.
        EXPECT_GE(edit.right, edit.left) << c.what;
        EXPECT_LT(edit.right - edit.left, 10000) << c.what;
        dialog.EndDialog(0);
    }
}

TEST_F(ResizableTest, ANewDialogHoldsNothingAndWithoutAGripItsDestructionDestroysNoWindow)
{
    SetDpi(144);
    HWND parent = CreateWindowExW(0, u"Static", u"parent", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND first = MakeChild(parent, 501), second = MakeChild(parent, 502);
    // On the heap, so that reset() can run the destructor between two listings of the thread's
    // windows.
    auto dialog = std::make_unique<NDialogResizable>(IDD_RESIZABLE, parent);
    DialogAnchorLayout& anchors = dialog->Anchors();
    EXPECT_EQ(anchors.dialog, nullptr);
    EXPECT_EQ(anchors.sizeGrip, nullptr);
    EXPECT_EQ(anchors.entries, nullptr);
    EXPECT_TRUE(Same(anchors.lastClient, RECT{}));
    EXPECT_EQ(dialog->Placement().dialog, nullptr);
    EXPECT_TRUE(dialog->Placement().key.IsEmpty());
    EXPECT_EQ(dialog->Placement().dpi, 144);

    // Controls anchored by hand, the dialog never opened: no grip was made.
    anchors.dialog = parent;
    ASSERT_TRUE(DialogAnchorLayout::AddControl(anchors, first, 15));
    ASSERT_TRUE(DialogAnchorLayout::AddControl(anchors, second, 12));
    const std::vector<HWND> before = ThreadWindows();
    dialog.reset();
    EXPECT_EQ(ThreadWindows(), before);
    DestroyWindow(parent);
}

TEST_F(ResizableTest, ClearingTheAnchorsDestroysTheGripOnceAndLeavesTheControls)
{
    NDialogResizable dialog(IDD_RESIZABLE, nullptr);
    HWND window = dialog.DoModeless(IDD_RESIZABLE, nullptr);
    ASSERT_NE(window, nullptr);
    HWND child = MakeChild(window, 503);
    ASSERT_TRUE(DialogAnchorLayout::AddControl(dialog.Anchors(), child, 15));
    // Kept in a local, because Clear sets the field to null and the handle is still needed to ask
    // whether the window is gone.
    HWND grip = dialog.Anchors().sizeGrip;
    ASSERT_NE(grip, nullptr);

    DialogAnchorLayout::Clear(dialog.Anchors());
    EXPECT_FALSE(IsWindow(grip));
    EXPECT_EQ(dialog.Anchors().sizeGrip, nullptr);
    EXPECT_EQ(dialog.Anchors().entries, nullptr);
    EXPECT_TRUE(IsWindow(child));
    const std::vector<HWND> before = ThreadWindows();
    DialogAnchorLayout::Clear(dialog.Anchors());
    EXPECT_EQ(ThreadWindows(), before);
    dialog.EndDialog(0);
}

TEST(AppendPathPart, OneBackslashThenThePartCutToTheCapacity)
{
    struct Case
    {
        const WCHAR* path;
        // Counts the terminator too: with 12, the 6 characters of C:\Pic and the backslash leave
        // room for 4 of the part and the null, so Holiday is cut to Holi.
        int capacity;
        const WCHAR* part;
        std::u16string expected;
    };
    const Case cases[] = {
        {u"C:\\Pictures", 260, u"Holiday", u"C:\\Pictures\\Holiday"},
        {u"C:\\Pictures\\", 260, u"Holiday", u"C:\\Pictures\\Holiday"},
        {u"C:\\Pic", 12, u"Holiday", u"C:\\Pic\\Holi"},
        {u"C:\\Pic", 0, u"Holiday", u"C:\\Pic\\"},
        {u"", 260, u"name", u"name"},
    };
    for (const Case& c : cases)
    {
        WCHAR buffer[260] = {};
        // copy writes no terminator; the zeroed buffer and the limit of 259 leave one in place.
        std::u16string(c.path).copy(buffer, 259);
        AppendPathPart(buffer, c.capacity, c.part);
        EXPECT_EQ(std::u16string(buffer), c.expected);
    }
    AppendPathPart(nullptr, 10, u"x"); // nothing happens
}
} // namespace
