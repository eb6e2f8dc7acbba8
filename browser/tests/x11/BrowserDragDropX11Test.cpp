// The content list's drags with other programs on an X server of the test's own: the list's
// selection dragged onto the test's XDND window arrives there as a URI list, and a file dropped
// from the test's XDND source onto a sub-folder item is moved into that sub-folder.
#include "app/AppState.h"
#include "base/AppSettings.h"
#include "browser/BrowserDragDrop.h"
#include "browser/BrowserListView.h"
#include "browser/FileEntry.h"
#include "browser/tests/BrowserTestSupport.h"
#include "platform/comctl/CommCtrl.h"
#include "platform/display/X11Display.h"
#include "platform/kernel/Utf.h"
#include "platform/ole/Ole.h"
#include "platform/user/tests/InputTestSupport.h"
#include "platform/winapi.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
// X headers last: they define None, Bool and Status as macros.
#include "platform/display/tests/x11/X11TestPeer.h"

#include <X11/extensions/XTest.h>

namespace
{
namespace fs = std::filesystem;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

bool PumpUntil(const std::function<bool()>& done) { return x11test::PumpUntil(done, 15000); }

BrowserListView* g_list = nullptr;
std::atomic<bool> g_dragEnded{false};

// The list's parent: a press on it starts the drag of the list's selection, as the list's own
// drag notification would.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN && g_list && !g_dragEnded)
    {
        g_list->BeginDrag(nullptr);
        g_dragEnded = true;
        return 0;
    }
    if (message == WM_NOTIFY && g_list)
    {
        LRESULT result = 0;
        if (g_list->OnNotify(reinterpret_cast<NMHDR*>(lParam), result))
            return result;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The main window's part for the list: every drag over the window and every drop goes to the list.
class ListDropTarget final : public IDropTarget
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL pt, DWORD* effect) override
    {
        DragState.Active = 1;
        seen += "enter " + std::to_string(pt.x) + "," + std::to_string(pt.y) + " " + std::to_string(*effect) + "; ";
        *effect = g_list->OnDragOver(POINT{pt.x, pt.y}, *effect & DROPEFFECT_COPY ? DROPEFFECT_COPY : *effect);
        overFolder = overFolder || *effect != DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL pt, DWORD* effect) override
    {
        DragState.Active = 1;
        seen += "over " + std::to_string(pt.x) + "," + std::to_string(pt.y) + " " + std::to_string(*effect) + "; ";
        *effect = g_list->OnDragOver(POINT{pt.x, pt.y}, *effect & DROPEFFECT_COPY ? DROPEFFECT_COPY : *effect);
        overFolder = overFolder || *effect != DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        DragState.Active = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL pt, DWORD* effect) override
    {
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        const HRESULT got = data->GetData(&format, &medium);
        if (FAILED(got))
            return got;
        *effect = DROPEFFECT_COPY;
        g_list->OnDrop(POINT{pt.x, pt.y}, DROPEFFECT_COPY | DROPEFFECT_MOVE, reinterpret_cast<HDROP>(medium.hGlobal));
        ReleaseStgMedium(&medium);
        dropped = true;
        DragState.Active = 0;
        return S_OK;
    }
    ULONG refs = 1;
    std::string seen;
    bool overFolder = false;
    bool dropped = false;
};

class BrowserDragDropX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!(server = x11test::ServerOrSkip(kScreenWidth, kScreenHeight)))
            return;
        saved = AppSettings;
        dynamic_cast<tvq::display::X11Display&>(tvq::display::CurrentDisplay()).SetClipboardTimeout(300);
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        static const bool registered = tvqtest::RegisterTestClass(u"TvqListParent", ParentProc);
        ASSERT_TRUE(registered);
        app = std::make_unique<NWinApp>(nullptr, 0, NString(u"tvq-list-x11-test"));
        browsertest::LoadListTexts(app->GetLanguage());
        peer = std::make_unique<x11test::Peer>(server->Name());
        folder = fs::temp_directory_path() / ("tvq-list-x11-" + std::to_string(getpid()));
        fs::create_directories(folder / "inbox");
        std::ofstream(folder / "a.jpg") << "picture a";
        std::ofstream(folder / "b.png") << "picture b";
        SubfolderCount = 1;
        SubfolderList = new FileEntry[1];
        FileCount = 2;
        FileList = new FileEntry[2];
        auto put = [](FileEntry& e, const fs::path& path)
        {
            const std::u16string p = Utf8ToUtf16(path.string().c_str());
            std::copy(p.begin(), p.end(), e.Path);
        };
        put(SubfolderList[0], folder / "inbox");
        put(FileList[0], folder / "a.jpg");
        put(FileList[1], folder / "b.png");
        parent = CreateWindowExW(0, u"TvqListParent", u"browser list", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent, nullptr);
        MainHwnd = parent;
        ASSERT_TRUE(list.Create(parent, 1, 0));
        ASSERT_TRUE(list.PrepareItems());
        // The list in the upper part; the lower part is the parent's own.
        MoveWindow(list.GetHwnd(), 0, 0, 400, 200, FALSE);
        ShowWindow(list.GetHwnd(), SW_SHOW);
        UpdateWindow(parent);
        g_list = &list;
        g_dragEnded = false;
        ASSERT_TRUE(PumpUntil([&] { return !peer->WindowsTitled("browser list").empty(); }));
    }
    void TearDown() override
    {
        if (!server)
            return;
        RevokeDragDrop(parent);
        // The layer lets go of the target on its own thread after the drag: it outlives that.
        EXPECT_TRUE(PumpUntil([&] { return target.refs == 1; })) << target.refs;
        g_list = nullptr;
        list.Destroy();
        DestroyWindow(parent);
        delete[] FileList;
        delete[] SubfolderList;
        FileList = SubfolderList = nullptr;
        FileCount = SubfolderCount = 0;
        MainHwnd = nullptr;
        AppSettings = saved;
        DragState = DragStateRecord{};
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        app.reset();
        OleUninitialize();
    }
    void Select(int item)
    {
        LVITEMW lv{};
        lv.state = lv.stateMask = LVIS_SELECTED;
        SendMessageW(list.GetHwnd(), LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
    }
    POINT ItemCentre(int item)
    {
        RECT r{};
        r.left = LVIR_BOUNDS;
        SendMessageW(list.GetHwnd(), LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list.GetHwnd(), &p);
        return p;
    }

    x11test::TestServer* server = nullptr;
    std::unique_ptr<x11test::Peer> peer;
    std::unique_ptr<NWinApp> app;
    AppSettingsRecord saved;
    fs::path folder;
    HWND parent = nullptr;
    BrowserListView list;
    ListDropTarget target; // outlives the window's registration
};

TEST_F(BrowserDragDropX11, TheListsSelectionDraggedOntoAnotherProgramArrivesAsItsFiles)
{
    Select(1);
    Select(2);
    x11test::Peer other(server->Name());
    ::Display* x = other.x;
    const Window targetWindow = XCreateSimpleWindow(x, other.Root(), 600, 500, 200, 100, 0, 0, 0);
    const long version = 5;
    XChangeProperty(x, targetWindow, XInternAtom(x, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapWindow(x, targetWindow);
    XSync(x, False);
    auto atom = [&](const char* name) { return XInternAtom(x, name, False); };
    std::string uriList;
    std::thread otherProgram(
        [&]
        {
            auto next = [&](const char* type)
            {
                for (;;)
                {
                    XEvent ev;
                    XNextEvent(x, &ev);
                    if (ev.type == ClientMessage && ev.xclient.message_type == atom(type))
                        return ev.xclient;
                }
            };
            // Once the program's drag runs, the pointer leaves its windows for this one; a motion
            // before the drag's loop looks at the pointer is followed by another.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            auto& display = dynamic_cast<tvq::display::X11Display&>(tvq::display::CurrentDisplay());
            for (int step = 0; !display.Dragging(); ++step)
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    uriList = "no drag";
                    XTestFakeButtonEvent(x, 1, False, CurrentTime);
                    XFlush(x);
                    return;
                }
                if (g_list && g_list->InDrag && step % 4096 == 0)
                {
                    XTestFakeMotionEvent(x, -1, 650 + (step / 4096) % 2, 550, CurrentTime);
                    XFlush(x);
                }
                std::this_thread::yield();
            }
            // Out of the program's windows: the next motion finds this window.
            XTestFakeMotionEvent(x, -1, 655, 552, CurrentTime);
            XFlush(x);
            const Window from = static_cast<Window>(next("XdndEnter").data.l[0]);
            next("XdndPosition");
            XEvent status{};
            status.xclient.type = ClientMessage;
            status.xclient.window = from;
            status.xclient.message_type = atom("XdndStatus");
            status.xclient.format = 32;
            status.xclient.data.l[0] = static_cast<long>(targetWindow);
            status.xclient.data.l[1] = 1;
            status.xclient.data.l[4] = static_cast<long>(atom("XdndActionCopy"));
            XSendEvent(x, from, False, NoEventMask, &status);
            XSync(x, False);
            XTestFakeMotionEvent(x, -1, 660, 555, CurrentTime);
            XTestFakeButtonEvent(x, 1, False, CurrentTime);
            XFlush(x);
            const XClientMessageEvent drop = next("XdndDrop");
            XConvertSelection(x, atom("XdndSelection"), atom("text/uri-list"), atom("DROPPED"), targetWindow,
                              static_cast<Time>(drop.data.l[2]));
            XEvent ev;
            do
                XNextEvent(x, &ev);
            while (ev.type != SelectionNotify);
            uriList = other.Property(targetWindow, "DROPPED", "text/uri-list");
            XEvent finished = status;
            finished.xclient.message_type = atom("XdndFinished");
            finished.xclient.data.l[1] = 1;
            finished.xclient.data.l[2] = static_cast<long>(atom("XdndActionCopy"));
            finished.xclient.data.l[4] = 0;
            XSendEvent(x, from, False, NoEventMask, &finished);
            XFlush(x);
        });
    // The press below the list starts the drag.
    tvqtest::MouseTo(200, 350);
    tvqtest::MouseButton(MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(PumpUntil([&] { return g_dragEnded.load(); }));
    otherProgram.join();
    const std::string expected = "file://" + (folder / "a.jpg").string() + "\r\nfile://" +
                                 (folder / "b.png").string() + "\r\n";
    EXPECT_EQ(uriList, expected);
    // The drag's record describes no drag once it has ended.
    EXPECT_EQ(DragState.SourceWindow, nullptr);
    EXPECT_EQ(list.InDrag, 0);
    XDestroyWindow(x, targetWindow);
    XSync(x, False);
}

TEST_F(BrowserDragDropX11, AFileDroppedFromAnotherProgramOnASubfolderIsMovedIntoIt)
{
    // Without the question the drop moves.
    AppSettings.GeneralShowDragDropDialog = 0;
    const fs::path outside = folder / "outside.jpg";
    std::ofstream(outside) << "from elsewhere";
    ASSERT_EQ(RegisterDragDrop(parent, &target), S_OK);
    Window xw = 0;
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            const auto found = peer->WindowsTitled("browser list");
            xw = found.empty() ? 0 : found[0];
            return xw && !peer->Cardinals(xw, "XdndAware", XA_ATOM).empty();
        }));
    const POINT onFolder = ItemCentre(0);
    const std::string uri = "file://" + outside.string() + "\r\n";
    std::atomic<bool> done{false};
    const DWORD me = GetCurrentThreadId();
    std::thread otherProgram(
        [&]
        {
            x11test::DragSource source(server->Name());
            auto answer = [&](const char* type)
            {
                const Atom wanted = source.Intern(type);
                for (;;)
                {
                    XEvent ev;
                    if (!source.NextEvent(ev))
                        return;
                    if (ev.type == ClientMessage && ev.xclient.message_type == wanted)
                        return;
                    if (ev.type != SelectionRequest)
                        continue;
                    const XSelectionRequestEvent& r = ev.xselectionrequest;
                    XSelectionEvent reply{};
                    reply.type = SelectionNotify;
                    reply.requestor = r.requestor;
                    reply.selection = r.selection;
                    reply.target = r.target;
                    reply.time = r.time;
                    reply.property = 0;
                    if (r.target == source.Intern("text/uri-list"))
                    {
                        XChangeProperty(source.x, r.requestor, r.property, r.target, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
                        reply.property = r.property;
                    }
                    XSendEvent(source.x, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                    XFlush(source.x);
                }
            };
            source.Send(xw, "XdndEnter", 5L << 24, static_cast<long>(source.Intern("text/uri-list")), 0, 0);
            source.Send(xw, "XdndPosition", 0, (static_cast<long>(onFolder.x) << 16) | onFolder.y, CurrentTime,
                        static_cast<long>(source.Intern("XdndActionMove")));
            answer("XdndStatus");
            source.Send(xw, "XdndDrop", 0, CurrentTime, 0, 0);
            answer("XdndFinished");
            done = true;
            // The program's thread waits for messages: one wakes it.
            PostThreadMessageW(me, WM_NULL, 0, 0);
        });
    const bool finished = PumpUntil([&] { return done.load(); });
    EXPECT_TRUE(finished);
    if (!finished)
        x11test::DragSource::GiveUpAll();
    otherProgram.join();
    EXPECT_TRUE(target.overFolder) << target.seen << " folder at " << onFolder.x << "," << onFolder.y;
    EXPECT_TRUE(target.dropped);
    EXPECT_TRUE(fs::exists(folder / "inbox" / "outside.jpg"));
    EXPECT_FALSE(fs::exists(outside));
}
} // namespace
