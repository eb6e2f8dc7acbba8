// Drags within the program on the headless screen, made with SendInput: the source window's
// WM_LBUTTONDOWN starts DoDragDrop, and each time the loop asks the source whether to go on, the
// source sends the next step of the test's input.
#include "TestObjects.h"

#include "platform/display/Display.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace oletest;

// A failed ASSERT returns from this function only. The test that called it runs on with the
// failure recorded.
void Send(INPUT in) { ASSERT_EQ(SendInput(1, &in, sizeof in), 1u); }

void MouseTo(POINT p)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    // Absolute moves use a scale of 65536 for the whole screen. Rounding up keeps the pixel when
    // the value is scaled back down: on a screen 1920 wide, x = 50 gives 1707, which comes back as
    // 50, while 1706 would come back as 49.
    in.mi.dx = (p.x * 65536 + GetSystemMetrics(SM_CXSCREEN) - 1) / GetSystemMetrics(SM_CXSCREEN);
    in.mi.dy = (p.y * 65536 + GetSystemMetrics(SM_CYSCREEN) - 1) / GetSystemMetrics(SM_CYSCREEN);
    Send(in);
}

// Without a move flag the zero coordinates are ignored, so the button acts wherever the last
// MouseTo left the pointer.
void Button(DWORD flags)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    Send(in);
}

void Key(WORD vk, bool up)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    Send(in);
}

// The drop target's calls as text, e.g. "Enter 1 copy" (key state bits, effect answered).
class RecordingTarget final : public oletest::StackObject<IDropTarget>
{
public:
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        // The answer is worked out first because the helper and the note both need the effect
        // chosen, not the set of effects the source allows that comes in.
        Answer(keys, effect);
        if (helper)
        {
            POINT p{pt.x, pt.y};
            helper->DragEnter(window, data, &p, *effect);
        }
        Note("Enter", keys, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override
    {
        Answer(keys, effect);
        if (helper)
        {
            POINT p{pt.x, pt.y};
            helper->DragOver(&p, *effect);
        }
        // Moves may come one after another with the same answer: one line for them.
        if (calls.empty() || calls.back() != Line("Over", keys, *effect))
            Note("Over", keys, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        if (helper)
            helper->DragLeave();
        // A leave carries no keys or effect, so its line is the bare word.
        calls.push_back("Leave");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        Answer(keys, effect);
        if (helper)
        {
            POINT p{pt.x, pt.y};
            helper->Drop(data, &p, *effect);
        }
        Note("Drop", keys, *effect);
        dropPoint = {pt.x, pt.y};
        // The files are read during the call, while the data object is certain to be there, and
        // kept as plain strings that a test can compare after the drag has ended.
        dropped = FilesOf(ReadFormat(data, CF_HDROP));
        return S_OK;
    }

    // A plain pointer with no reference of its own. A test that sets it sets it back to null
    // before it releases the helper.
    IDropTargetHelper* helper = nullptr; // shows the drag image when set
    HWND window = nullptr;
    std::vector<std::string> calls;
    POINT dropPoint{};
    std::vector<std::u16string> dropped;

private:
    // The shell's rule: Control copies, Control+Shift links, otherwise (or with Shift) it moves.
    static void Answer(DWORD keys, DWORD* effect)
    {
        // The effect comes in as what the source allows. With no keys held the wish is a move, so
        // a source that allows only copies gets DROPEFFECT_NONE back.
        const DWORD want = (keys & MK_CONTROL) ? ((keys & MK_SHIFT) ? DROPEFFECT_LINK : DROPEFFECT_COPY)
                                               : DROPEFFECT_MOVE;
        *effect = (*effect & want) ? want : DROPEFFECT_NONE;
    }
    // Used both to record a call and to compare it with the last one, so two calls count as equal
    // when keys and effect read the same. The point plays no part.
    static std::string Line(const char* what, DWORD keys, DWORD effect)
    {
        std::string s = what;
        if (keys & MK_CONTROL)
            s += " ctrl";
        if (keys & MK_SHIFT)
            s += " shift";
        s += effect == DROPEFFECT_COPY ? " copy" : effect == DROPEFFECT_MOVE ? " move" : effect == DROPEFFECT_LINK ? " link" : " none";
        return s;
    }
    void Note(const char* what, DWORD keys, DWORD effect) { calls.push_back(Line(what, keys, effect)); }
};

// The source is a member of the fixture and not a heap object, so the counts are fixed numbers and
// Release deletes nothing. The fixture must outlive the drag, which it does because DoDragDrop
// returns first.
class StandardSource final : public IDropSource
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Escape is looked at before the button, and a step runs only when neither has ended the drag.
    // The input a step sends is therefore seen when the loop asks again, not in this answer.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        if (escape)
            return DRAGDROP_S_CANCEL;
        if (!(keys & MK_LBUTTON))
            return DRAGDROP_S_DROP;
        if (!steps.empty())
        {
            // The step leaves the queue before it runs, so if its input led to another question
            // meanwhile, that would take the next step and not repeat this one.
            auto step = std::move(steps.front());
            steps.pop_front();
            step();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override
    {
        // Only changes are recorded, because the loop may give feedback many times with the same
        // effect.
        if (feedback.empty() || feedback.back() != effect)
            feedback.push_back(effect);
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
    std::vector<DWORD> feedback;
    std::deque<std::function<void()>> steps; // the input the test sends while the drag runs
};

// What the source window's button press does: the test's drag.
std::function<void()>& OnPress()
{
    // Held in a function's static because the window procedure is a plain function and has no way
    // to the fixture.
    static std::function<void()> f;
    return f;
}

LRESULT CALLBACK SourceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The exchange empties the slot before the drag runs, so one armed action starts one drag and
    // a further press does nothing. The call returns only when the drag is over, and Drag takes an
    // empty slot as proof that it began.
    if (message == WM_LBUTTONDOWN && OnPress())
        std::exchange(OnPress(), nullptr)();
    return DefWindowProcW(window, message, wParam, lParam);
}

// Windows that record the WM_DROPFILES they get.
std::vector<std::pair<HWND, std::vector<std::u16string>>>& DroppedFiles()
{
    static std::vector<std::pair<HWND, std::vector<std::u16string>>> seen;
    return seen;
}
std::vector<POINT>& DropPoints()
{
    // Filled in the same message as DroppedFiles and cleared with it, so entries at the same index
    // belong to the same drop.
    static std::vector<POINT> seen;
    return seen;
}

LRESULT CALLBACK FilesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DROPFILES)
    {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        std::vector<std::u16string> files;
        // The index 0xFFFFFFFF asks for the number of files and not for a name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i)
        {
            // With no buffer the call gives the length without the closing zero. For /tmp/one.png
            // that is 12, so the next call offers 13 characters, the last being the string's own
            // terminator, and expects 12 back.
            std::u16string name(DragQueryFileW(drop, i, nullptr, 0), u'\0');
            EXPECT_EQ(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size() + 1)), name.size());
            files.push_back(name);
        }
        POINT pt{};
        EXPECT_TRUE(DragQueryPoint(drop, &pt));
        DropPoints().push_back(pt);
        // This frees the block behind the handle, so the names and the point have to be copied out
        // before it.
        DragFinish(drop);
        DroppedFiles().push_back({window, files});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const char16_t* Register(const char16_t* name, WNDPROC proc)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    // A class brush may be a system colour's index plus one in place of a real brush handle.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
    // Giving the name back lets SetUp register a class in the initializer of a static, which
    // happens once however many tests run.
    return name;
}

void Pump()
{
    MSG msg;
    // Ends when the queue is empty and never waits for input. A drag started by a dispatched press
    // runs inside DispatchMessageW, so the pump does not return before that drag has ended.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class DragDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // S_FALSE is accepted as well, for a thread on which OLE is already running.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        static const char16_t* source = Register(u"TvqDragSource", SourceProc);
        static const char16_t* files = Register(u"TvqFileWindow", FilesProc);
        // The source covers 10 to 110 in both directions. The target covers 200 to 300 across and
        // 10 to 110 down, so there is a gap between them that belongs to neither window. The
        // points in the tests are screen coordinates chosen from this layout.
        source_ = CreateWindowExW(0, source, u"source", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
        target_ = CreateWindowExW(0, files, u"target", WS_POPUP | WS_VISIBLE, 200, 10, 100, 100, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_TRUE(source_ && target_);
        SetFocus(source_);
        Pump();
        // These lists are statics and outlive a test, so what an earlier one left must go.
        DroppedFiles().clear();
        DropPoints().clear();
        data_ = new TestDataObject({{CF_HDROP, tvq::user::DropBlockOfFiles(files_)}});
    }
    void TearDown() override
    {
        data_->Release();
        // The result is not checked, since some tests never register a target and others have
        // already revoked it. It must come before the window is destroyed and before the target, a
        // member of the fixture, goes away.
        RevokeDragDrop(target_);
        DestroyWindow(source_);
        DestroyWindow(target_);
        Pump();
        OleUninitialize();
    }

    // A press on the source starts the drag, then the steps follow one by one.
    void Drag(std::deque<std::function<void()>> steps, DWORD ok = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)
    {
        source.steps = std::move(steps);
        source.feedback.clear();
        // The press only arms this call. The allowed effects are copied into it, while the result
        // and final effect go to the fixture for the test to read after Drag.
        OnPress() = [this, ok] { result_ = DoDragDrop(data_, &source, ok, &effect_); };
        MouseTo({50, 50});
        Button(MOUSEEVENTF_LEFTDOWN);
        // The whole drag happens in here: the press is dispatched, SourceProc runs the armed call,
        // and the loop works through the steps until one of them ends it.
        Pump();
        // Steps left over mean that the drag ended early or never ran.
        EXPECT_TRUE(source.steps.empty());
        ASSERT_FALSE(OnPress()) << "the drag did not start";
    }

    HWND source_ = nullptr;
    HWND target_ = nullptr;
    TestDataObject* data_ = nullptr;
    StandardSource source;
    RecordingTarget target; // revoked by TearDown
    // Neither this nor the start value of effect_ is an outcome that a test expects, so a drag
    // that never ran cannot pass for a good one.
    HRESULT result_ = E_FAIL;
    DWORD effect_ = 0xFFFF;
    const std::vector<std::u16string> files_{u"/tmp/one.png", u"/tmp/two.png"};
};

TEST_F(DragDrop, FromOneWindowToAnotherWithTheKeysChoosingTheEffect)
{
    ASSERT_EQ(RegisterDragDrop(target_, &target), S_OK);
    // One reference is the target's own and one is held by the registration. It drops back to 1
    // after the revoke at the end.
    EXPECT_EQ(target.refs, 2u);

    // The moves to 251,60 and 252,61 change neither keys nor effect, so they add no line to the
    // calls. Each key change does: Control gives copy, Shift on top of it link, and letting them
    // go leads back through copy to move.
    Drag({
          [] { MouseTo({120, 50}); }, // between the windows
          [] { MouseTo({240, 50}); },
          [] { MouseTo({250, 60}); },
          [] { Key(VK_CONTROL, false); },
          [] { MouseTo({251, 60}); },
          [] { Key(VK_SHIFT, false); },
          [] { Key(VK_SHIFT, true); },
          [] { Key(VK_CONTROL, true); },
          [] { MouseTo({252, 61}); },
          [] { Key(VK_CONTROL, false); },
          [] { Button(MOUSEEVENTF_LEFTUP); },
      });
    // The drag ended with Control still down. It is let go here so that the key state does not
    // leak into the next test.
    Key(VK_CONTROL, true);
    Pump();

    EXPECT_EQ(result_, DRAGDROP_S_DROP);
    EXPECT_EQ(effect_, DROPEFFECT_COPY);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Enter move", "Over move", "Over ctrl copy", "Over ctrl shift link",
                                                      "Over ctrl copy", "Over move", "Over ctrl copy", "Drop ctrl copy"}));
    // The drop carries the point of the last move, since the key and button steps after it do not
    // move the pointer.
    EXPECT_EQ(target.dropPoint.x, 252);
    EXPECT_EQ(target.dropPoint.y, 61);
    EXPECT_EQ(target.dropped, files_);
    // The first entry comes from the gap between the windows, where nothing can take the data. The
    // rest follow the target's answers.
    EXPECT_EQ(source.feedback, (std::vector<DWORD>{DROPEFFECT_NONE, DROPEFFECT_MOVE, DROPEFFECT_COPY, DROPEFFECT_LINK,
                                                   DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_COPY}));
    EXPECT_EQ(RevokeDragDrop(target_), S_OK);
    EXPECT_EQ(target.refs, 1u);
}

TEST_F(DragDrop, EscapeCancels)
{
    ASSERT_EQ(RegisterDragDrop(target_, &target), S_OK);
    Drag({
          [] { MouseTo({250, 50}); },
          [] { Key(VK_ESCAPE, false); },
      });
    // Escape ended the drag with both the key and the left button down, so both are released for
    // the tests that follow.
    Key(VK_ESCAPE, true);
    Button(MOUSEEVENTF_LEFTUP);
    Pump();

    EXPECT_EQ(result_, DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect_, DROPEFFECT_NONE);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Enter move", "Leave"}));
}

TEST_F(DragDrop, EffectsTheSourceDoesNotAllowAreRefused)
{
    ASSERT_EQ(RegisterDragDrop(target_, &target), S_OK);
    // No key is held, so the target wishes to move, but copy is all this drag allows and the
    // answer is none.
    Drag({
          [] { MouseTo({250, 50}); },
          [] { Button(MOUSEEVENTF_LEFTUP); },
      }, DROPEFFECT_COPY);

    // The target wanted to move; a drop with no effect is a leave, and nothing was dropped.
    EXPECT_EQ(result_, DRAGDROP_S_DROP);
    EXPECT_EQ(effect_, DROPEFFECT_NONE);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"Enter none", "Leave"}));
}

TEST_F(DragDrop, DropOnNothing)
{
    // The point is below both windows, which end at 110. The result still says drop, because it
    // tells only how the source ended the loop; the effect tells that nobody took the data.
    Drag({
          [] { MouseTo({150, 250}); },
          [] { Button(MOUSEEVENTF_LEFTUP); },
      });
    EXPECT_EQ(result_, DRAGDROP_S_DROP);
    EXPECT_EQ(effect_, DROPEFFECT_NONE);
}

TEST_F(DragDrop, WindowsThatAcceptFilesGetDropFiles)
{
    // No drop target is registered here. Accepting files is enough for the window to be offered a
    // drag that carries CF_HDROP.
    DragAcceptFiles(target_, TRUE);
    Drag({
          [] { MouseTo({230, 40}); },
          [] { Button(MOUSEEVENTF_LEFTUP); },
      });
    // WM_DROPFILES is posted and not sent, so it may still be in the queue when the drag has
    // returned.
    Pump();

    EXPECT_EQ(result_, DRAGDROP_S_DROP);
    EXPECT_EQ(effect_, DROPEFFECT_COPY);
    ASSERT_EQ(DroppedFiles().size(), 1u);
    EXPECT_EQ(DroppedFiles()[0].first, target_);
    EXPECT_EQ(DroppedFiles()[0].second, files_);
    // The point is relative to the window: 230 - 200 is 30 across and 40 - 10 is 30 down.
    EXPECT_EQ(DropPoints()[0].x, 30);
    EXPECT_EQ(DropPoints()[0].y, 30);

    // Refused again: no message.
    DragAcceptFiles(target_, FALSE);
    Drag({
          [] { MouseTo({230, 40}); },
          [] { Button(MOUSEEVENTF_LEFTUP); },
      });
    Pump();
    EXPECT_EQ(effect_, DROPEFFECT_NONE);
    // Still the one entry from the first drag, since the list is not cleared in between.
    EXPECT_EQ(DroppedFiles().size(), 1u);
}

TEST_F(DragDrop, BadFileDataPostsNoDropFiles)
{
    DragAcceptFiles(target_, TRUE);
    std::vector<BYTE> unended = tvq::user::DropBlockOfFiles(files_);
    // Four bytes are two UTF-16 zeros: the end of the last name and the end of the list.
    unended.resize(unended.size() - 4); // the list loses its closing zeros
    // Each object starts with a reference that this test owns and gives back in the loop.
    std::vector<std::pair<const char*, TestDataObject*>> cases{
        {"GetData fails", new TestDataObject({{CF_HDROP, tvq::user::DropBlockOfFiles(files_)}}, Fault::GetDataFails)},
        {"wrong medium", new TestDataObject({{CF_HDROP, tvq::user::DropBlockOfFiles(files_)}}, Fault::WrongMedium)},
        {"list without its double zero", new TestDataObject({{CF_HDROP, unended}})},
        {"no CF_HDROP", new TestDataObject({{CF_UNICODETEXT, {'a', 0, 0, 0}}})},
    };
    for (auto& [what, data] : cases)
    {
        std::swap(data_, data); // the fixture's drag carries this object
        Drag({
            [] { MouseTo({230, 40}); },
            [] { Button(MOUSEEVENTF_LEFTUP); },
        });
        Pump();
        // Swapped back before the release, so that the case's object is let go here and TearDown
        // releases the fixture's own.
        std::swap(data_, data);
        data->Release();
        EXPECT_EQ(result_, DRAGDROP_S_DROP) << what;
        EXPECT_EQ(effect_, DROPEFFECT_NONE) << what;
        EXPECT_TRUE(DroppedFiles().empty()) << what;
    }
}

TEST_F(DragDrop, RegistrationErrors)
{
    EXPECT_EQ(RegisterDragDrop(target_, nullptr), E_INVALIDARG);
    EXPECT_EQ(RevokeDragDrop(target_), DRAGDROP_E_NOTREGISTERED);
    ASSERT_EQ(RegisterDragDrop(target_, &target), S_OK);
    // One window has one target, and even the same target cannot be registered twice.
    EXPECT_EQ(RegisterDragDrop(target_, &target), DRAGDROP_E_ALREADYREGISTERED);

    // A stale window: destroyed, its target let go of at the next registration.
    HWND gone = CreateWindowExW(0, u"TvqFileWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    RecordingTarget other;
    ASSERT_EQ(RegisterDragDrop(gone, &other), S_OK);
    DestroyWindow(gone);
    EXPECT_EQ(RegisterDragDrop(gone, &other), DRAGDROP_E_INVALIDHWND);
    // The attempt on the destroyed window failed and took no reference, and the one from the
    // earlier registration is gone, so only the object's own is left.
    EXPECT_EQ(other.refs, 1u);
    EXPECT_EQ(RevokeDragDrop(gone), DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(RegisterDragDrop(reinterpret_cast<HWND>(0x4321), &other), DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(RevokeDragDrop(target_), S_OK);

    // This thread never called OleInitialize, which is reported as E_OUTOFMEMORY. The target was
    // revoked just before, so the failure cannot come from an earlier registration.
    std::thread t([&] { EXPECT_EQ(RegisterDragDrop(target_, &other), E_OUTOFMEMORY); });
    t.join();
    DWORD effect = 0;
    EXPECT_EQ(DoDragDrop(nullptr, &source, DROPEFFECT_COPY, &effect), E_INVALIDARG);
}

// What the screen shows at one point, as 0xRRGGBB.
DWORD ScreenAt(int x, int y)
{
    std::uint32_t pixel = 0;
    // The right and bottom edges are exclusive, so this rectangle is exactly one pixel.
    const RECT r{x, y, x + 1, y + 1};
    EXPECT_TRUE(tvq::display::CurrentDisplay().ReadScreen(r, &pixel, 4));
    return pixel & 0xFFFFFF;
}

TEST_F(DragDrop, TheHelperShowsATranslucentImageUnderThePointer)
{
    IDragSourceHelper* sourceHelper = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&sourceHelper)), S_OK);
    IDropTargetHelper* targetHelper = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&targetHelper)), S_OK);

    // A 20x20 opaque red picture held at its centre.
    BITMAPINFO info{};
    // The negative height puts the top row first. At 32 bits a pixel the 20 by 20 picture is 400
    // whole values with no padding between rows.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 20, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(bitmap && bits);
    for (int i = 0; i < 400; ++i)
        static_cast<std::uint32_t*>(bits)[i] = 0xFFFF0000u;
    SHDRAGIMAGE image{{20, 20}, {10, 10}, bitmap, 0xFFFFFFFFu};
    ASSERT_EQ(sourceHelper->InitializeFromBitmap(&image, data_), S_OK);

    target.helper = targetHelper;
    target.window = target_;
    ASSERT_EQ(RegisterDragDrop(target_, &target), S_OK);
    // Held at 10,10 with the pointer at 240,50, the image covers 230 to 250 across and 40 to 60
    // down. The point 235,45 lies inside it and away from the pointer itself, and it is still
    // covered after the move to 241,50.
    const DWORD background = ScreenAt(235, 45);
    DWORD during = 0;
    Drag({
        [] { MouseTo({240, 50}); },
        [] { MouseTo({241, 50}); },
        // The image entered at 240,50. Reading the screen sends nothing that would wake the drag's
        // loop for another step, so the button goes up in the same step.
        [&]
        {
            during = ScreenAt(235, 45);
            Button(MOUSEEVENTF_LEFTUP);
        },
    });
    EXPECT_EQ(result_, DRAGDROP_S_DROP);
    // Read after the drag has returned, to show that the screen under the image was put back.
    const DWORD after = ScreenAt(235, 45);

    // Red over what lies below, neither hiding it nor left behind.
    EXPECT_NE(during, background);
    EXPECT_GE(during >> 16, 0xC0u) << std::hex << during;
    const DWORD green = (during >> 8) & 0xFF, backGreen = (background >> 8) & 0xFF;
    // Pure red has no green at all, so any green must come from the window below, and less of it
    // than before shows that the image covers it in part.
    EXPECT_GT(green, 0u) << std::hex << during;
    EXPECT_LT(green, backGreen) << std::hex << during;
    EXPECT_EQ(after, background);

    // The target outlives this test's body, so it must not keep a pointer to the helper released
    // next.
    target.helper = nullptr;
    targetHelper->Release();
    sourceHelper->Release();
}

// A DROPFILES block with its parts bent: the file calls read nothing outside it.
TEST(DropFilesBlock, MalformedBlocksGiveNothing)
{
    // The size is given apart from the list, so a case can cut the block short or make it longer
    // than its content. Bytes that nothing is copied to stay zero.
    const auto block = [](DWORD offset, std::u16string list, size_t size)
    {
        std::vector<BYTE> b(size);
        DROPFILES h{};
        h.pFiles = offset;
        h.fWide = TRUE;
        // Copies no more than the block holds, which matters for the case whose 12 bytes are fewer
        // than the header's 20.
        std::memcpy(b.data(), &h, std::min(sizeof h, size));
        // Without this test an offset of 400 in a block of 34 bytes would make the unsigned
        // difference below wrap round to a huge length.
        if (offset < size)
            std::memcpy(b.data() + offset, list.data(), std::min(list.size() * 2, size - offset));
        return b;
    };
    // The length is given because the text has zeros inside it, at which the usual constructor
    // would stop. Its 7 characters are two names with a zero each and the zero that ends the list.
    const std::u16string good = std::u16string(u"/a\0/b\0\0", 7);
    // A good list begins at 20, just after the header. In the case of 24 bytes the name /a fills
    // the rest and leaves no room for a zero; in the case of 27 the last character is only half
    // there.
    struct Case
    {
        const char* what;
        std::vector<BYTE> bytes;
        UINT count;
    } cases[] = {
        {"well formed", block(20, good, 20 + good.size() * 2), 2},
        {"offset past the end", block(400, good, 20 + good.size() * 2), 0},
        {"offset inside the header", block(8, good, 20 + good.size() * 2), 0},
        {"list runs past the end", block(20, u"/a", 24), 0},
        {"no double zero", block(20, std::u16string(u"/a\0/b\0", 6), 20 + 12), 0},
        {"shorter than its header", block(20, u"", 12), 0},
        {"odd byte at the end", block(20, std::u16string(u"/a\0", 3), 27), 0},
    };
    for (const Case& c : cases)
    {
        HDROP drop = reinterpret_cast<HDROP>(BlockOf(c.bytes));
        EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), c.count) << c.what;
        WCHAR name[8] = {u'x'};
        // The name /a has two characters. A block that counts no files must give no name either.
        EXPECT_EQ(DragQueryFileW(drop, 0, name, 8), c.count ? 2u : 0u) << c.what;
        // An index past the end of the list gives 0, even in the well formed block.
        EXPECT_EQ(DragQueryFileW(drop, 5, name, 8), 0u) << c.what;
        DragFinish(drop);
    }
    // Cut to fit the buffer, always ended.
    HDROP drop = reinterpret_cast<HDROP>(BlockOf(block(20, std::u16string(u"/long/name\0\0", 12), 44)));
    // Room for five characters: four of the name and the closing zero, so /long/name comes back as
    // /lon and the result counts 4.
    WCHAR name[5];
    EXPECT_EQ(DragQueryFileW(drop, 0, name, 5), 4u);
    EXPECT_EQ(std::u16string(name), u"/lon");
    POINT pt;
    // True means that the point lies in the client area, which follows from the header being zero
    // apart from its offset and wide flag.
    EXPECT_TRUE(DragQueryPoint(drop, &pt));
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileW(nullptr, 0xFFFFFFFFu, nullptr, 0), 0u);
    EXPECT_FALSE(DragQueryPoint(nullptr, &pt));
}
} // namespace

namespace
{
// A target on a thread of its own: each call notes the thread it runs on, and its enter sends a
// message to the dragging thread's window, which must be delivered while the drag waits.
class ThreadTarget final : public IDropTarget
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return inner.QueryInterface(riid, object);
    }
    // The counts are kept by the inner target, so the reference held by a registration is counted
    // there.
    ULONG STDMETHODCALLTYPE AddRef() override { return inner.AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return inner.Release(); }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        threads.push_back(GetCurrentThreadId());
        // This blocks the target's thread until the dragging thread answers, while that thread is
        // itself waiting for this very call to return. If it did not handle sent messages during
        // the wait, both would stand still for ever.
        answeredBack = SendMessageW(dragWindow, WM_USER + 7, 0, 0);
        return inner.DragEnter(data, keys, pt, effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override
    {
        threads.push_back(GetCurrentThreadId());
        return inner.DragOver(keys, pt, effect);
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        threads.push_back(GetCurrentThreadId());
        return inner.DragLeave();
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override
    {
        threads.push_back(GetCurrentThreadId());
        return inner.Drop(data, keys, pt, effect);
    }
    RecordingTarget inner;
    HWND dragWindow = nullptr;
    LRESULT answeredBack = 0;
    // Written on the target's thread without a lock. The test reads it only after that thread has
    // been joined.
    std::vector<DWORD> threads;
};

LRESULT CALLBACK AnswerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 7)
        return 42;
    // All other messages go on to SourceProc, so that a press still starts the drag.
    return SourceProc(window, message, wParam, lParam);
}

TEST_F(DragDrop, TargetsOfOtherThreadsAreCalledOnTheirOwnThread)
{
    SetWindowLongPtrW(source_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AnswerProc));
    // Hides the fixture's target of the same name, which stays unregistered in this test.
    ThreadTarget target;
    target.dragWindow = source_;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD targetThread = 0;
    HWND other = nullptr;
    std::thread owner(
        [&]
        {
            EXPECT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
            // The thread id and the window are written before the event is set, and the test uses
            // them only after its wait on that event.
            targetThread = GetCurrentThreadId();
            other = CreateWindowExW(0, u"TvqFileWindow", u"other", WS_POPUP | WS_VISIBLE, 400, 10, 100, 100, nullptr,
                                    nullptr, nullptr, nullptr);
            EXPECT_EQ(RegisterDragDrop(other, &target), S_OK);
            SetEvent(ready);
            MSG msg;
            // WM_QUIT makes GetMessageW return 0 and ends the loop. The clean-up then runs on the
            // thread that made the window and the registration, as both need.
            while (GetMessageW(&msg, nullptr, 0, 0) > 0)
                DispatchMessageW(&msg);
            RevokeDragDrop(other);
            DestroyWindow(other);
            OleUninitialize();
        });
    // The other thread's window is activated, which this thread hears of while it waits.
    while (MsgWaitForMultipleObjects(1, &ready, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
        Pump();
    // The other window covers 400 to 500 across, so both moves fall inside it: the first enters
    // and the second is the move over it.
    Drag({
        [] { MouseTo({440, 50}); },
        [] { MouseTo({441, 50}); },
        [] { Button(MOUSEEVENTF_LEFTUP); },
    });
    // Posted only once the drag is over, because the target's thread has to keep taking messages
    // for the calls to reach it.
    PostThreadMessageW(targetThread, WM_QUIT, 0, 0);
    owner.join();
    CloseHandle(ready);

    EXPECT_EQ(result_, DRAGDROP_S_DROP);
    EXPECT_EQ(effect_, DROPEFFECT_MOVE);
    EXPECT_EQ(target.inner.calls, (std::vector<std::string>{"Enter move", "Over move", "Drop move"}));
    EXPECT_EQ(target.inner.dropped, files_);
    // With an empty list the loop below would check nothing and pass.
    ASSERT_FALSE(target.threads.empty());
    for (DWORD t : target.threads)
        EXPECT_EQ(t, targetThread);
    EXPECT_NE(targetThread, GetCurrentThreadId());
    EXPECT_EQ(target.answeredBack, 42); // the dragging thread answered while it waited
}

// A window that draws its own drag image: a 20x20 blue square, held at its centre.
LRESULT CALLBACK ImageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The number is not fixed but handed out for the name, and it stays the same while the system
    // runs, so asking once is enough.
    static const UINT ask = RegisterWindowMessageW(DI_GETDRAGIMAGE);
    if (message == ask && lParam)
    {
        auto* image = reinterpret_cast<SHDRAGIMAGE*>(lParam);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 20, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        image->hbmpDragImage = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // FALSE tells the asking side that there is no image, and the structure is left without a
        // bitmap.
        if (!image->hbmpDragImage)
            return FALSE;
        // Opaque blue in all 400 pixels. Any translucency seen on the screen is added when the
        // image is shown.
        for (int i = 0; i < 400; ++i)
            static_cast<std::uint32_t*>(bits)[i] = 0xFF0000FFu;
        image->sizeDragImage = {20, 20};
        image->ptOffset = {10, 10};
        image->crColorKey = 0xFFFFFFFFu;
        return TRUE;
    }
    return SourceProc(window, message, wParam, lParam);
}

TEST_F(DragDrop, TheWindowGivesItsOwnDragImage)
{
    IDragSourceHelper* sourceHelper = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&sourceHelper)), S_OK);
    IDropTargetHelper* targetHelper = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&targetHelper)), S_OK);

    // A window that does not answer leaves the drag without an image; so does no window.
    EXPECT_EQ(sourceHelper->InitializeFromWindow(target_, nullptr, data_), E_FAIL);
    EXPECT_EQ(sourceHelper->InitializeFromWindow(nullptr, nullptr, data_), E_FAIL);
    EXPECT_EQ(sourceHelper->InitializeFromWindow(source_, nullptr, nullptr), E_INVALIDARG);

    // The source answers for its image only from here on. The new procedure hands the rest to
    // SourceProc, so the press still starts the drag.
    SetWindowLongPtrW(source_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ImageWindowProc));
    POINT at{10, 10};
    ASSERT_EQ(sourceHelper->InitializeFromWindow(source_, &at, data_), S_OK);

    target.helper = targetHelper;
    target.window = target_;
    ASSERT_EQ(RegisterDragDrop(target_, &target), S_OK);
    const DWORD background = ScreenAt(235, 45);
    DWORD during = 0;
    Drag({
        [] { MouseTo({240, 50}); },
        [] { MouseTo({241, 50}); },
        [&]
        {
            during = ScreenAt(235, 45); // sends nothing: the button goes up in the same step
            Button(MOUSEEVENTF_LEFTUP);
        },
    });
    EXPECT_EQ(result_, DRAGDROP_S_DROP);

    // Blue over what lies below.
    EXPECT_NE(during, background);
    // The lowest byte is blue. It must be strong, while red falls below the background's because
    // the image covers part of what lies there.
    EXPECT_GE(during & 0xFF, 0xC0u) << std::hex << during;
    EXPECT_LT((during >> 16) & 0xFF, (background >> 16) & 0xFF) << std::hex << during;
    // The drag has ended, so the image must be gone from the screen.
    EXPECT_EQ(ScreenAt(235, 45), background);

    target.helper = nullptr;
    targetHelper->Release();
    sourceHelper->Release();
}
} // namespace
