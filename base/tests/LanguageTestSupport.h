#pragma once
// Helpers of the language tests: per-test folders, language files written as raw units, an
// application object, and a window layer that keeps menus, dialogs and combo boxes in memory.
#include "base/AppServices.h"
#include "base/NLanguage.h"
#include "platform/kernel/Debug.h"
#include "platform/user/MessageBox.h"
#include "platform/kernel/Module.h"
#include "platform/user/WinUser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace langtest
{
// Meant for failure messages, not for data: each unit outside ASCII becomes one "?", so "Français"
// gives "Fran?ais" and a surrogate pair gives two marks.
inline std::string Utf8(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
    {
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            out += "?";
    }
    return out;
}

// A string without a buffer becomes an empty one, since std::u16string must not be built from a
// null pointer. Copying stops at the first zero unit.
inline std::u16string U16(const NString& text)
{
    return static_cast<const WCHAR*>(text) ? std::u16string(static_cast<const WCHAR*>(text))
                                           : std::u16string();
}

inline std::u16string FromUtf8Path(const std::filesystem::path& path)
{
    std::u16string out;
    // The unsigned type keeps a byte of 0x80 or more from being sign-extended to 0xFFxx.
    for (unsigned char c : path.string())
        out.push_back(c); // test folders are ASCII
    return out;
}

// A folder of its own for each test, removed afterwards.
class TempFolder
{
public:
    // Must run while a test is running, because GoogleTest has no current test info otherwise. The
    // path is made from process id, suite and test name, so a second object in the same test would
    // empty the folder of the first.
    TempFolder()
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Names of parameterised tests contain slashes, which would turn one folder name into
        // nested folders.
        for (char& c : name)
            if (c == '/')
                c = '_';
        path_ = std::filesystem::temp_directory_path() / ("tvq-" + std::to_string(getpid()) + "-" + name);
        // Clears what an aborted run with the same process id may have left.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        // The overload with an error code does not throw for file system errors, which would end
        // the process in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::u16string U16Path() const { return FromUtf8Path(path_); }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // Lets callers name a subfolder such as "lang" that does not exist yet.
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the bytes as given, with no line-end conversion on any platform.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// UTF-16 little-endian, with the byte-order mark unless told otherwise.
inline std::string LittleEndian(std::u16string_view text, bool mark = true)
{
    std::string bytes;
    if (mark)
        bytes += "\xFF\xFE";
    for (char16_t c : text)
    {
        // Low byte first, whatever the byte order of the machine: "ç", 0x00E7, becomes E7 00.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The application object of a test: its own language and program folder.
class TestApp : public NAppServices
{
public:
    // Becomes the current application object at once. The program folder may be set later, because
    // GetProgramFolder reads it at each call.
    TestApp() { previous_ = SetNGetApp(this); }
    ~TestApp() { SetNGetApp(previous_); }
    NLanguage& GetLanguage() override { return language; }
    NString GetProgramFolder() const override { return NString(programFolder.c_str()); }

    NLanguage language;
    std::u16string programFolder;

private:
    NAppServices* previous_ = nullptr;
};

// Collects the debugger output and the message boxes of a test.
class Output
{
public:
    Output()
    {
        // Both callbacks hold this pointer, so the object must stay in place until its destructor
        // has detached them.
        SetDebugOutputSinkForTesting([this](std::u16string_view text) { debug += text; });
        previousBox_ = SetMessageBoxHandler(
            [this](HWND, std::u16string_view text, std::u16string_view, UINT)
            {
                boxes.emplace_back(text);
                // Answers as if OK was pressed, so a test never waits for a user.
                return IDOK;
            });
    }
    ~Output()
    {
        // The debug sink is reset to an empty one, unlike the message box handler, which goes back
        // to the previous one.
        SetDebugOutputSinkForTesting({});
        SetMessageBoxHandler(previousBox_);
    }
    std::u16string debug;
    std::vector<std::u16string> boxes;

private:
    MessageBoxHandler previousBox_;
};

// Real menus built by the test, dialog items in memory, and real windows whose titles and combo-box
// contents are recorded. Menu(n) is the n-th menu and Window(n) the n-th window, made on first use.
class FakeWindows : public WindowBackend
{
public:
    struct MenuItem
    {
        UINT id = 0; // 0 for a pop-up entry
        std::u16string text;
        // When set, Append makes a pop-up entry and ignores id.
        HMENU popUp = nullptr;
    };

    FakeWindows()
    {
        previous_ = SetWindowBackend(this);
        Current() = this;
    }
    ~FakeWindows()
    {
        // Windows go while Current still names this object, as Proc may be called during their
        // destruction. Clearing the pointer afterwards leaves Proc with default handling only.
        for (auto& [n, window] : windows_)
            DestroyWindow(window);
        for (auto& [n, menu] : menus_)
            DestroyMenu(menu);
        Current() = nullptr;
        SetWindowBackend(previous_);
    }

    // The menu of the number; without FakeWindows, a handle of no menu.
    static HMENU Menu(uintptr_t n)
    {
        FakeWindows* self = Current();
        if (!self)
            return reinterpret_cast<HMENU>(n);
        // The reference points into the map, so a menu created below is stored there and later
        // calls with the same number get the same handle.
        HMENU& menu = self->menus_[n];
        if (!menu)
            menu = CreatePopupMenu();
        return menu;
    }
    void Build(HMENU menu, const std::vector<MenuItem>& items)
    {
        for (const MenuItem& item : items)
            Append(menu, item);
    }
    void Append(HMENU menu, const MenuItem& item)
    {
        // For a pop-up entry AppendMenuW takes the submenu handle in the parameter that otherwise
        // holds the command id.
        if (item.popUp)
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(item.popUp), item.text.c_str());
        else
            AppendMenuW(menu, MF_STRING, item.id, item.text.c_str());
    }
    std::u16string TextAt(HMENU menu, int position)
    {
        WCHAR text[260];
        // Tells a missing item from one whose text is empty.
        if (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) == static_cast<UINT>(-1))
            return u"<no item>";
        GetMenuStringW(menu, static_cast<UINT>(position), text, 260, MF_BYPOSITION);
        return text;
    }
    std::u16string TextOf(HMENU menu, UINT id)
    {
        WCHAR text[260];
        // Same check as in TextAt, here with the command id in place of the position.
        if (GetMenuState(menu, id, MF_BYCOMMAND) == static_cast<UINT>(-1))
            return u"<no item>";
        GetMenuStringW(menu, id, text, 260, MF_BYCOMMAND);
        return text;
    }

    // The window of the number, made on first use; without FakeWindows, a handle of no window.
    static HWND Window(uintptr_t n)
    {
        FakeWindows* self = Current();
        if (!self)
            return reinterpret_cast<HWND>(n);
        HWND& window = self->windows_[n];
        // Made without WS_VISIBLE, so it does not appear. It needs the class registered by
        // ClassName for its messages to arrive in Proc.
        if (!window)
            window = CreateWindowExW(0, ClassName(), u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        return window;
    }

    // Only controls the test has entered in dialogs beforehand take a text. An unknown id returns
    // FALSE and is not added, so a test can see which controls exist and which were set. The text
    // must not be null.
    BOOL SetDlgItemText(HWND dialog, int controlId, LPCWSTR text) override
    {
        auto& controls = dialogs[dialog];
        auto it = controls.find(controlId);
        if (it == controls.end())
            return FALSE;
        it->second = text;
        return TRUE;
    }

    struct Combo
    {
        std::vector<std::u16string> items;
        // -1 means no selection, as after CB_RESETCONTENT.
        int selection = -1;
    };
    // Filled by the test with control ids first, whereas titles and combos gain their entries from
    // messages.
    std::map<HWND, std::map<int, std::u16string>> dialogs;
    std::map<HWND, std::u16string> titles;
    std::map<HWND, Combo> combos;

private:
    // Returns a reference so that the constructor and destructor can assign the pointer. The local
    // static needs no separate definition outside the header.
    static FakeWindows*& Current()
    {
        static FakeWindows* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        FakeWindows* self = Current();
        // Only records the title; the message still goes on to DefWindowProcW, which sets it on
        // the window.
        if (self && message == WM_SETTEXT)
            self->titles[window] = reinterpret_cast<LPCWSTR>(lParam);
        // The class is not a real combo box, so the default procedure would not keep items; these
        // three messages are answered here.
        if (self && (message == CB_RESETCONTENT || message == CB_ADDSTRING || message == CB_SETCURSEL))
            return self->ComboMessage(window, message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    static const char16_t* ClassName()
    {
        // The static initialiser runs once per process, as registering the same class name again
        // would fail.
        static const bool registered = []
        {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = u"TvqFakeWindow";
            return RegisterClassW(&wc) != 0;
        }();
        (void)registered;
        return u"TvqFakeWindow";
    }
    LRESULT ComboMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto& combo = combos[window];
        switch (message)
        {
        case CB_RESETCONTENT:
            combo.items.clear();
            combo.selection = -1;
            return 0;
        case CB_ADDSTRING:
            combo.items.emplace_back(reinterpret_cast<const WCHAR*>(lParam));
            // The reply is the index of the new item, so the first string gives 0.
            return static_cast<LRESULT>(combo.items.size() - 1);
        default:
        {
            // Reached only for CB_SETCURSEL, since Proc passes on no other message. The signed
            // cast turns a wParam made from -1 back into -1, which clears the selection and
            // returns CB_ERR. With three items, 2 is accepted and 3 is not.
            auto index = static_cast<intptr_t>(wParam);
            if (index < 0 || index >= static_cast<intptr_t>(combo.items.size()))
            {
                combo.selection = -1;
                return CB_ERR;
            }
            combo.selection = static_cast<int>(index);
            return index;
        }
        }
    }

    WindowBackend* previous_ = nullptr;
    // Keyed by the number a test passes to Window; menus_ does the same for Menu. The destructor
    // destroys the handles of both.
    std::map<uintptr_t, HWND> windows_;
    std::map<uintptr_t, HMENU> menus_;
};
} // namespace langtest
