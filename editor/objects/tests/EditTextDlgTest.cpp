// The text dialog as the editor runs it: the current object follows every change of the text, OK
// keeps what was typed and Cancel of a typed start puts the old text back.
#include "editor/objects/EditTextDlg.h"
#include "editor/objects/tests/ObjectEditorSupport.h"

#include <vector>

namespace
{
CEditObjectsHandler* g_editor = nullptr;
std::vector<std::u16string> g_seen;
UINT g_answer = IDCANCEL;

std::u16string CurrentText()
{
    const EditObject* o = g_editor->objects.GetCurrentObject();
    return o && o->Type == kObjectText ? o->PayloadAs<TextObjectData>()->Text : u"";
}

std::u16string EditText(HWND dialog)
{
    WCHAR text[100] = {};
    GetDlgItemTextW(dialog, 1038, text, 100);
    return reinterpret_cast<const char16_t*>(text);
}

// Runs the real dialog without a modal loop: the start text and its selection, two typed
// characters, then the answer.
INT_PTR TypeInTheDialog(EditTextDlg& dialog)
{
    HWND window = dialog.DoModeless(409, MainHwnd);
    if (!window)
        return IDCANCEL;
    g_seen.push_back(EditText(window));
    DWORD start = 0, end = 0;
    SendMessageW(GetDlgItem(window, 1038), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    g_seen.push_back(std::u16string(1, char16_t(u'0' + start)) + char16_t(u'0' + end));
    // Typed as the keyboard types: each character changes the edit.
    SendMessageW(GetDlgItem(window, 1038), WM_CHAR, u'a', 1);
    g_seen.push_back(CurrentText());
    SendMessageW(GetDlgItem(window, 1038), WM_CHAR, u'b', 1);
    g_seen.push_back(CurrentText());
    SendMessageW(window, WM_COMMAND, g_answer, 0);
    return static_cast<INT_PTR>(g_answer);
}

// A text longer than the dialog's buffer, closed with OK.
INT_PTR PasteALongText(EditTextDlg& dialog)
{
    HWND window = dialog.DoModeless(409, MainHwnd);
    if (!window)
        return IDCANCEL;
    const std::u16string text(9000, u'x');
    SetDlgItemTextW(window, 1038, reinterpret_cast<const WCHAR*>(text.c_str()));
    SendMessageW(window, WM_COMMAND, IDOK, 0);
    return IDOK;
}

class TextDialog : private objecttest::WithApplication, public objecttest::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        g_editor = &editor;
        g_seen.clear();
        editor.SetTextEditor(TypeInTheDialog);
        EditObject header;
        header.Rect = RECT{100, 100, 300, 200};
        TextObjectData text;
        text.Text = u"Old";
        ASSERT_TRUE(editor.objects.AddText(header, &text));
        ASSERT_TRUE(editor.SwitchEditObject(static_cast<uint32_t>(editor.objects.CurrentId), false));
    }
    void TearDown() override
    {
        g_editor = nullptr;
        EditorTest::TearDown();
    }
    // A letter typed with the Text tool opens the dialog with that letter.
    void TypeLetter()
    {
        editor.OnKeyDown(MainHwnd, 'W', 0);
    }
};

TEST_F(TextDialog, TheObjectFollowsTheTypingAndCancelPutsTheOldTextBack)
{
    g_answer = IDCANCEL;
    TypeLetter();
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[0], u"W");
    EXPECT_EQ(g_seen[1], u"11"); // the caret after the one letter
    EXPECT_EQ(g_seen[2], u"Wa");
    EXPECT_EQ(g_seen[3], u"Wab");
    EXPECT_EQ(CurrentText(), u"Old");
}

TEST_F(TextDialog, OkKeepsTheTypedText)
{
    g_answer = IDOK;
    TypeLetter();
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(CurrentText(), u"Wab");
}

TEST_F(TextDialog, ALongerTextOpensFullySelected)
{
    g_answer = IDCANCEL;
    editor.OnLButtonDblClk(MainHwnd, 0, 0);
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[0], u"Old");
    EXPECT_EQ(g_seen[1], u"03");
    EXPECT_EQ(g_seen[2], u"a"); // typing replaces the selected text
    // A double click's Cancel leaves the text as it was before the dialog.
    EXPECT_EQ(CurrentText(), u"Old");
}

TEST_F(TextDialog, ATextOfNineThousandCharactersComesBackAsItsFirst8191)
{
    editor.SetTextEditor(PasteALongText);
    TypeLetter();
    EXPECT_EQ(CurrentText().size(), 8191u);
}
} // namespace
