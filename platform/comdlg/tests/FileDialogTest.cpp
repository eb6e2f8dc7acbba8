/*
 * Runs the open and save dialogs over real files in the fixture's folder and checks the path,
 * offsets, error code and hook notifications that come back. Each test fills a record with Record,
 * queues its steps in a Script and then makes the blocking call, during which the steps read the
 * list, click rows or send keys. Tests that watch the hook share the single HookLog, so they reset
 * it before the call and read it afterwards. A step that presses Return or Escape ends the dialog,
 * unless the dialog has a reason to stay open.
 */
#include "DialogTestSupport.h"

#include <unistd.h>

namespace cdtest
{
namespace
{
// Reads the rows through list view messages, in the order the list holds them, so a name's
// position in the result is also its row index. ClickRow depends on that.
std::vector<std::u16string> ListNames(HWND frame)
{
    HWND list = GetDlgItem(frame, lst1);
    std::vector<std::u16string> names;
    int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        WCHAR text[MAX_PATH] = {};
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
        names.push_back(text);
    }
    return names;
}

// Clicks the list's row of that name, as a person would.
void ClickRow(HWND frame, const std::u16string& name, bool twice = false)
{
    std::vector<std::u16string> names = ListNames(frame);
    auto at = std::find(names.begin(), names.end(), name);
    // Leaves the function when the name is absent, since the end iterator would give an index past
    // the last row.
    ASSERT_NE(at, names.end()) << "no row";
    HWND list = GetDlgItem(frame, lst1);
    RECT r{};
    // LVM_GETITEMRECT reads left as the part wanted and then overwrites it with the rectangle, so
    // it has to be set before the message.
    r.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(at - names.begin()), reinterpret_cast<LPARAM>(&r));
    // Four pixels into the label and halfway down the row: a label from x 20, between y 40 and 58,
    // is clicked at {24, 49}.
    ClickAt(list, {r.left + 4, (r.top + r.bottom) / 2}, twice);
}

// The hook receives the handle of a child dialog, while the CDM_ messages are answered by the
// frame, hence GetParent. A failed request returns a text that cannot equal an expected path, so
// the comparison shows it.
std::u16string Ask(HWND hook, UINT message)
{
    WCHAR buffer[MAX_PATH] = {};
    LRESULT n = SendMessageW(GetParent(hook), message, MAX_PATH, reinterpret_cast<LPARAM>(buffer));
    return n > 0 ? std::u16string(buffer) : u"<failed>";
}

// What the hook heard: the notifications by code, and the paths the frame told at FILEOK.
struct HookLog
{
    std::vector<UINT> codes;
    std::u16string folderAtOk, fileAtOk;
    bool initDialog = false;
    LPARAM initParam = 0;
    // The hook is a plain function pointer with no room for a test's own data, so what it records
    // goes through this one static object.
    static HookLog& Get()
    {
        static HookLog log;
        return log;
    }
};

// Returning 0 leaves each message to the dialog's default handling, and at CDN_FILEOK that accepts
// the choice.
UINT_PTR CALLBACK RecordingHook(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    HookLog& log = HookLog::Get();
    if (message == WM_INITDIALOG)
    {
        log.initDialog = true;
        log.initParam = lParam;
    }
    if (message == WM_NOTIFY)
    {
        auto* note = reinterpret_cast<OFNOTIFYW*>(lParam);
        log.codes.push_back(note->hdr.code);
        if (note->hdr.code == CDN_FILEOK)
        {
            // The paths have to be asked for during the notification, while the frame still exists
            // to answer.
            log.folderAtOk = Ask(dialog, CDM_GETFOLDERPATH);
            log.fileAtOk = Ask(dialog, CDM_GETFILEPATH);
        }
    }
    return 0;
}

// The record keeps the pointers it is given, so the buffer, filter and folder must stay alive
// until the dialog call returns. The size counts characters, not bytes, and the filter index is
// counted from 1, so 1 picks the first pair.
OPENFILENAMEW Record(HWND owner, WCHAR* file, DWORD size, LPCWSTR filter, DWORD flags, LPCWSTR folder)
{
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFile = file;
    ofn.nMaxFile = size;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrInitialDir = folder;
    ofn.Flags = flags;
    return ofn;
}

// Each pair is a description and its pattern, both ended by a null. The last written null and the
// one the compiler appends together form the empty string that ends the list.
constexpr const char16_t kPictures[] = u"Pictures (*.png)\0*.png\0All files\0*.*\0";

TEST_F(DialogTest, TheOpenDialogPicksAClickedFileAndTellsTheHookInOrder)
{
    Touch("a.png"), Touch("b.png"), Touch("notes.txt");
    std::filesystem::create_directory(root / "sub");
    std::u16string folder = Path();
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Record(owner, file, MAX_PATH, kPictures,
                               OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_ENABLEHOOK, folder.c_str());
    ofn.lpfnHook = RecordingHook;
    HookLog::Get() = {};
    std::vector<std::u16string> shown;
    bool ownerDisabled = false;
    Script script({[&](HWND frame)
                   {
                       // Has to be read while the dialog is up: a modal dialog disables its owner
                       // and enables it again on closing, and the test checks both.
                       ownerDisabled = !IsWindowEnabled(owner);
                       shown = ListNames(frame);
                       ClickRow(frame, u"b.png");
                   },
                   [&](HWND frame)
                   {
                       // The click on the row in the previous step should have copied its name
                       // into the name field, so Return then accepts that file.
                       EXPECT_EQ(TextOf(GetDlgItem(frame, edt1)), u"b.png");
                       Press(VK_RETURN);
                   }});
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"sub", u"a.png", u"b.png"})); // the filter hides notes.txt
    std::u16string chosen = Path("b.png");
    EXPECT_EQ(std::u16string(file), chosen);
    // Offsets count characters from the start of the path. With a folder of 10 characters the path
    // has 16: the name starts at 16 - 5 = 11, and the extension, after the dot, at 16 - 3 = 13.
    EXPECT_EQ(ofn.nFileOffset, chosen.size() - 5);
    EXPECT_EQ(ofn.nFileExtension, chosen.size() - 3);
    HookLog& log = HookLog::Get();
    EXPECT_TRUE(log.initDialog);
    // The hook must be given the address of the caller's own record, not of a copy.
    EXPECT_EQ(log.initParam, reinterpret_cast<LPARAM>(&ofn));
    // The whole sequence is compared, so order and repeats both count: two selection changes are
    // expected between the folder change and the OK.
    EXPECT_EQ(log.codes, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_SELCHANGE, CDN_SELCHANGE, CDN_FILEOK}));
    EXPECT_EQ(log.folderAtOk, folder);
    EXPECT_EQ(log.fileAtOk, chosen);
    // The dialog leaves the process in the file's folder.
    WCHAR current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(std::u16string(current), folder);
}

TEST_F(DialogTest, SeveralNamesComeBackAsTheFolderAndTheNamesEachEnded)
{
    Touch("a.png"), Touch("b.png");
    std::u16string folder = Path();
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Record(owner, file, MAX_PATH, kPictures,
                               OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR,
                               folder.c_str());
    // The quotes mark where each name begins and ends. The text is typed without setting the
    // focus, so the test also needs the name field to have it when the dialog opens.
    Script script({[&](HWND) { Type(u"\"a.png\" \"b.png\""); }, [&](HWND) { Press(VK_RETURN); }});
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    std::vector<std::u16string> parts;
    // The buffer holds folder, null, a.png, null, b.png, null, null. Adding 1 to each length steps
    // over the null, and the empty string at the end stops the loop.
    for (const WCHAR* p = file; *p; p += std::char_traits<char16_t>::length(p) + 1)
        parts.emplace_back(p);
    EXPECT_EQ(parts, (std::vector<std::u16string>{folder, u"a.png", u"b.png"}));
    // A null stands where the separator would be, so the first name starts one past the folder's
    // length: 11 for a folder of 10 characters.
    EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
}

TEST_F(DialogTest, TheNameFieldCompletesFromTheFolderAndTheSaveDialogAsksBeforeReplacing)
{
    Touch("picture.png");
    std::u16string folder = Path();
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Record(owner, file, MAX_PATH, u"PNG (*.png)\0*.png\0",
                               OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, folder.c_str());
    ofn.lpstrDefExt = u"png";
    std::vector<std::u16string> asked;
    // Captured by reference, so a later step can change the reply the handler gives.
    int answer = IDNO;
    SetMessageBoxHandler([&](HWND, std::u16string_view text, std::u16string_view, UINT type)
                         {
                             // The low four bits hold the button set; the mask drops the icon and
                             // default button bits, so MB_YESNO with a warning icon, 0x34, gives
                             // 4.
                             EXPECT_EQ(type & 0xF, static_cast<UINT>(MB_YESNO));
                             asked.emplace_back(text);
                             return answer;
                         });
    Script script({[&](HWND) { Type(u"pic"); },
                   [&](HWND frame)
                   {
                       // Checked in a step of its own, after the dialog has handled the typed
                       // letters and filled in the rest of the name.
                       EXPECT_EQ(TextOf(GetDlgItem(frame, edt1)), u"picture.png");
                       Press(VK_RETURN); // answered No: the dialog stays
                   },
                   [&](HWND frame)
                   {
                       EXPECT_TRUE(IsWindowVisible(frame));
                       // Set before Return is sent, because that key brings up the second
                       // question.
                       answer = IDYES;
                       Press(VK_RETURN);
                   }});
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    // One question for each Return. This is an ASSERT because the next line indexes the vector.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find(u"picture.png already exists."), std::u16string::npos);
    EXPECT_EQ(std::u16string(file), Path("picture.png"));

    // A new name gets the default extension and no question.
    asked.clear();
    // The buffer also supplies the name the dialog starts with, so the earlier result has to be
    // cleared.
    file[0] = 0;
    Script again({[&](HWND) { Type(u"/"); }, [&](HWND frame)
                  {
                      // Replaces the whole field, including the slash typed in the step before, so
                      // the name is just fresh, and lpstrDefExt makes it fresh.png.
                      SetDlgItemTextW(frame, edt1, u"fresh");
                      Press(VK_RETURN);
                  }});
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(std::u16string(file), Path("fresh.png"));
}

TEST_F(DialogTest, ABufferTooSmallTellsTheSizeItNeeds)
{
    Touch("a-rather-long-name.png");
    std::u16string folder = Path();
    // Eight characters cannot hold the full path, so the choice itself succeeds but handing it
    // back fails.
    WCHAR file[8] = {};
    OPENFILENAMEW ofn = Record(owner, file, 8, kPictures, OFN_EXPLORER, folder.c_str());
    Script script({[&](HWND frame) { SetDlgItemTextW(frame, edt1, u"a-rather-long-name.png"); },
                   [&](HWND) { Press(VK_RETURN); }});
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
    // On this error the first element holds a number, not a letter: the length needed, counting
    // the final null. A path of 33 characters gives 34.
    EXPECT_EQ(static_cast<size_t>(file[0]), Path("a-rather-long-name.png").size() + 1);
}

TEST_F(DialogTest, BadRecordsFailBeforeAnyDialogShows)
{
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Record(owner, file, MAX_PATH, kPictures, OFN_EXPLORER, nullptr);
    // Its only step reports a failure, and running it would also raise done() above the zero
    // checked at the end.
    Script never({[&](HWND) { ADD_FAILURE() << "a dialog showed"; }});
    struct Case
    {
        const char* what;
        std::function<void(OPENFILENAMEW&)> spoil;
        DWORD error;
    };
    // Each entry breaks one thing in a record that is otherwise good. The hook and template cases
    // set only the flag, since Record leaves the matching pointers null.
    const Case cases[] = {
        {"size", [](OPENFILENAMEW& o) { o.lStructSize = sizeof(o) - 4; }, CDERR_STRUCTSIZE},
        {"no buffer", [](OPENFILENAMEW& o) { o.lpstrFile = nullptr; }, CDERR_INITIALIZATION},
        {"empty buffer", [](OPENFILENAMEW& o) { o.nMaxFile = 0; }, CDERR_INITIALIZATION},
        {"hook flag, no hook", [](OPENFILENAMEW& o) { o.Flags |= OFN_ENABLEHOOK; }, CDERR_NOHOOK},
        {"template flag, no name", [](OPENFILENAMEW& o) { o.Flags |= OFN_ENABLETEMPLATE; }, CDERR_NOTEMPLATE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps one fault from hiding the next; the open and save calls
        // must both give the same error.
        OPENFILENAMEW copy = ofn;
        c.spoil(copy);
        EXPECT_FALSE(GetOpenFileNameW(&copy));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
        EXPECT_FALSE(GetSaveFileNameW(&copy));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
    }
    EXPECT_FALSE(GetOpenFileNameW(nullptr));
    EXPECT_EQ(never.done(), 0u);
}

TEST_F(DialogTest, AFilterWithoutItsPatternsEndsTheListAndAMissingTemplateFails)
{
    Touch("a.png");
    std::u16string folder = Path();
    WCHAR file[MAX_PATH] = {};
    // The second description has no pattern text after it: only the first pair is shown.
    OPENFILENAMEW ofn = Record(owner, file, MAX_PATH, u"Pictures\0*.png\0Lonely\0", OFN_EXPLORER, folder.c_str());
    // Starts at a count no combo box can report, so a step that did not run cannot look like one
    // entry.
    LRESULT types = -1;
    Script script({[&](HWND frame)
                   {
                       types = SendDlgItemMessageW(frame, cmb1, CB_GETCOUNT, 0, 0);
                       Press(VK_ESCAPE);
                   }});
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u); // cancelled
    EXPECT_EQ(types, 1);

    ofn.Flags |= OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    ofn.lpfnHook = RecordingHook;
    ofn.lpTemplateName = u"NOSUCHTEMPLATE";
    // Has no steps and takes over from the used Script above; the call is expected to fail while
    // looking up the template, before any input is needed.
    Script none({});
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_FINDRESFAILURE));
}

TEST_F(DialogTest, AFolderThatDisappearsGivesWayToTheOneAboveIt)
{
    std::filesystem::create_directories(root / "sub" / "deep");
    Touch("sub/deep/x.png");
    std::u16string deep = Path("sub/deep");
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Record(owner, file, MAX_PATH, kPictures, OFN_EXPLORER | OFN_ENABLEHOOK, deep.c_str());
    ofn.lpfnHook = RecordingHook;
    HookLog::Get() = {};
    std::u16string before, after;
    std::vector<std::u16string> shown;
    Script script({[&](HWND frame)
                   {
                       WCHAR buffer[MAX_PATH] = {};
                       SendMessageW(frame, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(buffer));
                       before = buffer;
                       // Removes the parent along with the folder shown, so the dialog has to
                       // climb two levels, from sub/deep to the test's root.
                       std::filesystem::remove_all(root / "sub");
                       // Gives the list the focus so that F5 reaches it and makes the dialog read
                       // the folder again.
                       SetFocus(GetDlgItem(frame, lst1));
                       Press(VK_F5);
                   },
                   [&](HWND frame)
                   {
                       WCHAR buffer[MAX_PATH] = {};
                       SendMessageW(frame, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(buffer));
                       after = buffer;
                       shown = ListNames(frame);
                       Press(VK_ESCAPE);
                   }});
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(before, deep);
    EXPECT_EQ(after, Path());
    // With sub gone, the root holds neither folders nor pictures, so nothing is left to list.
    EXPECT_TRUE(shown.empty());
    // One change for the folder first opened and one for the move up to the root.
    EXPECT_EQ(std::count(HookLog::Get().codes.begin(), HookLog::Get().codes.end(), CDN_FOLDERCHANGE), 2);
}

TEST_F(DialogTest, TheHooksTemplateSitsInTheFrameAndCanChangeItsControls)
{
    // A template of one static control, as a caller's panel.
    std::vector<WORD> words;
    // Keeps the low 16 bits, so a 32-bit style is written as two words, low half first, as it lies
    // in memory.
    auto word = [&](DWORD w) { words.push_back(static_cast<WORD>(w)); };
    DWORD style = DS_CONTROL | WS_CHILD | WS_VISIBLE | DS_3DLOOK;
    // In order: style, extended style, a control count of 1, then x 0, y 0, width 200 and height
    // 40 in dialog units.
    word(style & 0xFFFF), word(style >> 16), word(0), word(0), word(1), word(0), word(0), word(200), word(40);
    // Empty menu, class and title. The style has no DS_SETFONT, so no font fields may follow.
    word(0), word(0), word(0);
    // A control entry must start on a 4-byte boundary, which is an even number of words. The
    // header is 9 + 3 = 12 words, so nothing is added now, but a title would change that.
    while (words.size() % 2)
        word(0);
    DWORD item = WS_CHILD | WS_VISIBLE;
    // Style and extended style again, then x 4, y 4, width 100, height 10 and the id 1234 that the
    // step searches for.
    word(item & 0xFFFF), word(item >> 16), word(0), word(0), word(4), word(4), word(100), word(10), word(1234);
    // 0xFFFF says that a predefined class number follows in place of a class name.
    word(0xFFFF), word(0x0082);
    for (char16_t c : std::u16string_view(u"panel"))
        word(c);
    // The first zero ends the text; the second says there is no creation data.
    word(0), word(0);
    Touch("a.png");
    std::u16string folder = Path();
    WCHAR file[MAX_PATH] = {};
    OPENFILENAMEW ofn = Record(owner, file, MAX_PATH, kPictures,
                               OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE, folder.c_str());
    // With OFN_ENABLETEMPLATEHANDLE this field points to the template in memory instead of a
    // module, so words must not grow or go away before the call returns.
    ofn.hInstance = reinterpret_cast<HINSTANCE>(words.data());
    ofn.lpfnHook = RecordingHook;
    HookLog::Get() = {};
    std::u16string panelText, okText;
    bool typesShown = true;
    Script script({[&](HWND frame)
                   {
                       HWND panel = nullptr;
                       // The panel has no known id of its own, so it is found as the child of the
                       // frame that contains control 1234.
                       for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                           if (GetDlgItem(c, 1234))
                               panel = c;
                       ASSERT_NE(panel, nullptr);
                       panelText = TextOf(GetDlgItem(panel, 1234));
                       SendMessageW(frame, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>(u"Take"));
                       SendMessageW(frame, CDM_HIDECONTROL, cmb1, 0);
                       // Read back before Escape, since the controls are gone once the dialog
                       // closes.
                       okText = TextOf(GetDlgItem(frame, IDOK));
                       typesShown = IsWindowVisible(GetDlgItem(frame, cmb1));
                       Press(VK_ESCAPE);
                   }});
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(panelText, u"panel");
    EXPECT_EQ(okText, u"Take");
    EXPECT_FALSE(typesShown);
    EXPECT_TRUE(HookLog::Get().initDialog);
}
} // namespace
} // namespace cdtest
