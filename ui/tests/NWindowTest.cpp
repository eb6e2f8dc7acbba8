#include "UiTestSupport.h"

#include <algorithm>

using namespace uitest;

namespace
{
size_t IndexOf(const std::vector<UINT>& list, UINT message)
{
    return static_cast<size_t>(std::find(list.begin(), list.end(), message) - list.begin());
}

size_t IndexOf(const std::vector<Event>& log, const std::string& what)
{
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].what == what)
            return i;
    return log.size();
}

TEST_F(AppTest, TheObjectIsBoundBeforeTheFirstMessage)
{
    RecordingWindow window;
    HWND handle = window.CreateEx(0, nullptr, u"first", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(handle, nullptr);
    const auto messages = window.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), WM_GETMINMAXINFO);
    EXPECT_LT(IndexOf(messages, WM_GETMINMAXINFO), IndexOf(messages, WM_NCCREATE));
    EXPECT_LT(IndexOf(messages, WM_NCCREATE), IndexOf(messages, WM_CREATE));
    EXPECT_LT(IndexOf(*window.log, "w:OnGetMinMaxInfo"), IndexOf(*window.log, "w:OnCreate"));
    EXPECT_LT(IndexOf(*window.log, "w:OnCreate"), IndexOf(*window.log, "w:OnInitialUpdate"));
    EXPECT_EQ(window.FromHandle(handle), &window);
    EXPECT_EQ(app->LookupWindow(handle), &window);
    // The hook bound only this window: one made afterwards by other code stays unbound.
    HWND other = CreateWindowExW(0, ClassOf(handle).c_str(), u"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(app->LookupWindow(other), nullptr);
    DestroyWindow(other);
}

TEST_F(AppTest, EveryCreationGetsAClassOfItsOwnUnlessNamed)
{
    RecordingWindow window;
    ASSERT_NE(window.CreateEx(0, nullptr, u"a", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr), nullptr);
    const std::u16string first = ClassOf(window.Handle());
    window.Destroy();
    ASSERT_NE(window.CreateEx(0, nullptr, u"b", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr), nullptr);
    const std::u16string second = ClassOf(window.Handle());
    EXPECT_NE(first, second);
    for (const auto& name : {first, second})
    {
        ASSERT_EQ(name.size(), 9u + 38u);
        EXPECT_EQ(name.substr(0, 10), u"_NWindow-{");
        EXPECT_EQ(name.back(), u'}');
        EXPECT_EQ(name[9 + 9], u'-');
    }
    // Class style 0: no double clicks.
    EXPECT_EQ(GetClassLongW(window.Handle(), GCL_STYLE) & CS_DBLCLKS, 0u);
    window.Destroy();

    RecordingWindow named, again;
    ASSERT_NE(named.CreateEx(0, u"TvqNamedClass", u"n", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr), nullptr);
    ASSERT_NE(again.CreateEx(0, u"TvqNamedClass", u"m", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(ClassOf(named.Handle()), u"TvqNamedClass");
    EXPECT_EQ(ClassOf(again.Handle()), u"TvqNamedClass");
    // A live window refuses a second creation and keeps its handle.
    HWND kept = named.Handle();
    EXPECT_EQ(named.CreateEx(0, u"TvqNamedClass", u"x", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr), kept);
}

TEST_F(AppTest, CreateTakesDefaultsFromTheCreationParameters)
{
    RecordingWindow parent;
    ASSERT_NE(parent.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr), nullptr);

    RecordingWindow child;
    CREATESTRUCTW cs{};
    cs.x = 5, cs.y = 6, cs.cx = 40, cs.cy = 30;
    child.PreCreate(cs);
    HWND handle = child.Create(parent.Handle(), u"child");
    ASSERT_NE(handle, nullptr);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(handle, GWL_STYLE));
    EXPECT_EQ(style & (WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN), WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    RECT r;
    GetWindowRect(handle, &r);
    EXPECT_EQ(r.right - r.left, 40);
    EXPECT_EQ(GetParent(handle), parent.Handle());

    // Zero width: the default place and size, whatever x and y say.
    RecordingWindow top;
    CREATESTRUCTW zero{};
    zero.x = 7, zero.y = 7, zero.cx = 0, zero.cy = 50;
    top.PreCreate(zero);
    HWND topHandle = top.Create(nullptr, u"top", WS_OVERLAPPEDWINDOW);
    ASSERT_NE(topHandle, nullptr);
    GetWindowRect(topHandle, &r);
    EXPECT_GT(r.right - r.left, 0);
    EXPECT_FALSE(r.left == 7 && r.top == 7);
}

TEST_F(AppTest, NotificationsAreReflectedToTheChildsObject)
{
    std::vector<Event> log;
    RecordingWindow parent(&log), child(&log);
    parent.name = "parent";
    child.name = "child";
    ASSERT_NE(parent.CreateEx(0, nullptr, u"p", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr), nullptr);
    ASSERT_NE(child.CreateEx(0, nullptr, u"c", WS_CHILD, 0, 0, 50, 20, parent.Handle(),
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(42)), nullptr),
              nullptr);
    const HWND p = parent.Handle(), c = child.Handle();
    const LPARAM cl = reinterpret_cast<LPARAM>(c);

    struct Case
    {
        UINT message;
        WPARAM wParam;
        bool reflected;
    };
    const Case cases[] = {
        {WM_CTLCOLORSTATIC, 0, true},  {WM_CTLCOLOREDIT, 0, true},     {WM_CTLCOLORLISTBOX, 0, true},
        {WM_CTLCOLORDLG, 0, true},     {WM_CTLCOLORSCROLLBAR, 0, true}, {WM_HSCROLL, 0, true},
        {WM_VSCROLL, 0, true},         {WM_VKEYTOITEM, 0, true},        {WM_CHARTOITEM, 0, true},
        {WM_CTLCOLORBTN, 0, false},    {WM_PARENTNOTIFY, WM_CREATE, true}, {WM_PARENTNOTIFY, WM_DESTROY, true},
        {WM_PARENTNOTIFY, WM_LBUTTONDOWN, false},
    };
    child.reflectResult = 0x55;
    for (const Case& k : cases)
    {
        log.clear();
        const LRESULT result = SendMessageW(p, k.message, k.wParam, cl);
        const bool seen = IndexOf(log, "child:OnMessageReflect") < log.size();
        EXPECT_EQ(seen, k.reflected) << std::hex << k.message;
        if (k.reflected)
        {
            EXPECT_EQ(result, 0x55) << std::hex << k.message;
        }
    }

    // By the item of the structure, or by the control identifier.
    DRAWITEMSTRUCT draw{};
    draw.CtlID = 42;
    draw.hwndItem = c;
    log.clear();
    EXPECT_EQ(SendMessageW(p, WM_DRAWITEM, 42, reinterpret_cast<LPARAM>(&draw)), 0x55);
    MEASUREITEMSTRUCT measure{};
    measure.CtlID = 42;
    EXPECT_EQ(SendMessageW(p, WM_MEASUREITEM, 42, reinterpret_cast<LPARAM>(&measure)), 0x55);
    EXPECT_EQ(SendMessageW(p, WM_MEASUREITEM, 43, reinterpret_cast<LPARAM>(&measure)), 0);

    // WM_COMMAND: the control's reflection first, then the parent, whatever either returns.
    log.clear();
    SendMessageW(p, WM_COMMAND, MAKEWPARAM(42, 0), cl);
    const size_t reflect = IndexOf(log, "child:OnCommandReflect"), command = IndexOf(log, "parent:OnCommand");
    ASSERT_LT(reflect, log.size());
    ASSERT_LT(command, log.size());
    EXPECT_LT(reflect, command);

    // WM_NOTIFY: the sender's answer is returned.
    NMHDR header{c, 42, 0};
    child.notifyResult = 9;
    EXPECT_EQ(SendMessageW(p, WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&header)), 9);
    header.hwndFrom = p;
    EXPECT_EQ(SendMessageW(p, WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&header)), 0);
}

TEST_F(AppTest, DetachAndDestructionEmptyTheMap)
{
    const size_t before = MapSize();
    HWND plain = CreateWindowExW(0, u"Static", u"plain", WS_POPUP, 0, 0, 30, 30, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    const auto original = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(plain, GWLP_WNDPROC));
    {
        RecordingWindow attached;
        EXPECT_FALSE(attached.Attach(nullptr));
        ASSERT_TRUE(attached.Attach(plain));
        EXPECT_FALSE(attached.Attach(plain)); // already attached
        EXPECT_EQ(attached.Previous(), original);
        EXPECT_EQ(MapSize(), before + 1);
        SendMessageW(plain, WM_USER + 5, 1, 2);
        EXPECT_EQ(attached.Messages().back(), WM_USER + 5);
        EXPECT_EQ(attached.Detach(), plain);
        EXPECT_EQ(MapSize(), before);
        EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(plain, GWLP_WNDPROC)), original);
        EXPECT_TRUE(attached.Attach(plain));
    } // the destructor destroys the attached window and its entries
    EXPECT_FALSE(IsWindow(plain));
    EXPECT_EQ(MapSize(), before);

    {
        RecordingWindow made;
        ASSERT_NE(made.CreateEx(0, nullptr, u"m", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr), nullptr);
        HWND handle = made.Handle();
        made.Destroy(); // the entry stays until Detach or destruction
        EXPECT_FALSE(IsWindow(handle));
        EXPECT_EQ(MapSize(), before + 1);
        EXPECT_EQ(made.FromHandle(handle), nullptr); // not a window any more
        EXPECT_EQ(made.GetHwnd(), nullptr);
    }
    EXPECT_EQ(MapSize(), before);
}

TEST_F(AppTest, SuperclassedControlsKeepTheSystemProcedure)
{
    RecordingWindow button;
    ASSERT_TRUE(button.SuperclassControl(u"Button", u"NTestButton"));
    ASSERT_NE(button.Previous(), nullptr);
    HWND handle = button.CreateEx(0, u"NTestButton", u"Press", WS_POPUP | BS_AUTOCHECKBOX, 0, 0, 80, 24, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ClassOf(handle), u"NTestButton");
    // The system procedure still answers what the object leaves alone.
    SendMessageW(handle, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageW(handle, BM_GETCHECK, 0, 0), BST_CHECKED);
    WCHAR text[16] = {};
    GetWindowTextW(handle, text, 16);
    EXPECT_EQ(std::u16string(text), u"Press");
    EXPECT_FALSE(button.SuperclassControl(u"NoSuchSystemClass", u"NTestNothing"));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    EXPECT_FALSE(button.RegisterClassEx(wc)); // no name
}

TEST_F(AppTest, RunAnswersTheLow16BitsOfTheExitCode)
{
    PostQuitMessage(0x12345);
    EXPECT_EQ(app->Run(), 0x2345);
    PostQuitMessage(-1);
    EXPECT_EQ(app->Run(), 0xFFFF);

    // Messages before the quit are dispatched to their objects.
    RecordingWindow window;
    ASSERT_NE(window.CreateEx(0, nullptr, u"r", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr), nullptr);
    PostMessageW(window.Handle(), WM_USER + 1, 0, 0);
    PostQuitMessage(3);
    EXPECT_EQ(app->Run(), 3);
    EXPECT_EQ(window.Messages().back(), WM_USER + 1);
}

TEST_F(AppTest, ASecondApplicationStaysInactive)
{
    NWinApp second(nullptr, 192, NString(u"other"));
    EXPECT_FALSE(second.IsActive());
    EXPECT_TRUE(app->IsActive());
    EXPECT_EQ(NGetWinApp(), app.get());
    EXPECT_EQ(NGetApp(), static_cast<NAppServices*>(app.get()));
    EXPECT_EQ(std::u16string(app->GetRegistryKey()), u"Software\\Orvanta\\Test");
    EXPECT_FALSE(app->GetProgramFolder().IsEmpty());
}

TEST(NWinAppLife, TheApplicationDestroysTheWindowsItStillHolds)
{
    HWND handle = nullptr;
    auto* window = static_cast<RecordingWindow*>(nullptr);
    {
        NWinApp app(nullptr, 192, NString(u"k"));
        window = new RecordingWindow();
        handle = window->CreateEx(0, nullptr, u"left", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr);
        ASSERT_NE(handle, nullptr);
    }
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(NGetWinApp(), nullptr);
    EXPECT_EQ(NGetApp(), nullptr);
    delete window; // without an application: nothing left to remove
    // A window object without an application has no thread record and cannot create.
    RecordingWindow orphan;
    EXPECT_EQ(orphan.CreateEx(0, nullptr, u"o", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(AppTest, ClicksReachTheObjectThroughTheLoop)
{
    RecordingWindow window;
    HWND handle = window.CreateEx(0, nullptr, u"click", WS_POPUP | WS_VISIBLE, 100, 100, 80, 60, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(handle, nullptr);
    Pump();
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    INPUT inputs[3] = {};
    for (INPUT& in : inputs)
        in.type = INPUT_MOUSE;
    inputs[0].mi.dx = (120 * 65536 + sw - 1) / sw;
    inputs[0].mi.dy = (120 * 65536 + sh - 1) / sh;
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(3, inputs, sizeof(INPUT)), 3u);
    // The loop runs until the button-up has been handled, then ends on the quit it posts.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        DispatchMessageW(&msg);
        if (msg.message == WM_LBUTTONUP && msg.hwnd == handle)
            break;
    }
    const auto messages = window.Messages();
    EXPECT_LT(IndexOf(messages, WM_LBUTTONDOWN), IndexOf(messages, WM_LBUTTONUP));
    EXPECT_LT(IndexOf(messages, WM_LBUTTONUP), messages.size());
}
} // namespace
