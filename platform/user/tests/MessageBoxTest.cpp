#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(MessageBoxDefault, AnswersTheDefaultButtonOfEachSet)
{
    struct Case
    {
        UINT set;
        int byDefault[4]; // MB_DEFBUTTON1 .. MB_DEFBUTTON4
    } cases[] = {
        {MB_OK, {IDOK, IDOK, IDOK, IDOK}},
        {MB_OKCANCEL, {IDOK, IDCANCEL, IDOK, IDOK}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE, IDABORT}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL, IDYES}},
        {MB_YESNO, {IDYES, IDNO, IDYES, IDYES}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL, IDRETRY, IDRETRY}},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE, IDCANCEL}},
    };
    const UINT defaults[4] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3, MB_DEFBUTTON4};
    // Icons, modality and placement never change the answer.
    const UINT extras[] = {0,
                           MB_ICONERROR,
                           MB_ICONQUESTION,
                           MB_ICONWARNING,
                           MB_ICONINFORMATION,
                           MB_TOPMOST | MB_SETFOREGROUND | MB_ICONINFORMATION,
                           MB_TASKMODAL,
                           MB_SYSTEMMODAL};
    for (const auto& c : cases)
        for (int d = 0; d < 4; ++d)
            for (UINT extra : extras)
            {
                UINT type = c.set | defaults[d] | extra;
                EXPECT_EQ(DefaultMessageBoxButton(type), c.byDefault[d]) << std::hex << type;
                EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", type), c.byDefault[d])
                    << std::hex << type;
            }
}

TEST(MessageBoxDefault, AnUnknownButtonSetFails)
{
    for (UINT set = 7; set <= 15; ++set)
    {
        SetLastError(0);
        EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", set), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(MessageBoxDefault, WritesCaptionAndTextToTheDebuggerOutput)
{
    std::vector<std::u16string> lines;
    SetDebugOutputSinkForTesting([&](std::u16string_view text) { lines.emplace_back(text); });
    EXPECT_EQ(MessageBoxW(GetDesktopWindow(), u"Disk full", u"Tolib", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDOK);
    SetDebugOutputSinkForTesting({});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], u"MessageBox: Tolib: Disk full\n");
    EXPECT_EQ(lines[1], u"MessageBox: Error: \n");
}

TEST(MessageBoxHandlerTest, AnInstalledHandlerShowsTheBoxAndAnswers)
{
    struct Seen
    {
        HWND owner;
        std::u16string text, caption;
        UINT type;
    };
    std::vector<Seen> seen;
    MessageBoxHandler previous = SetMessageBoxHandler(
        [&](HWND owner, std::u16string_view text, std::u16string_view caption, UINT type)
        {
            seen.push_back({owner, std::u16string(text), std::u16string(caption), type});
            return IDNO;
        });
    EXPECT_FALSE(previous);
    const UINT type = MB_YESNO | MB_ICONINFORMATION;
    EXPECT_EQ(MessageBoxW(GetDesktopWindow(), u"Delete?", u"Orvanta Vistrel Quelt 27.0.3", type), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr,
                          "Gr\xC3\xBC\xC3\x9F"
                          "e",
                          nullptr, MB_OK),
              IDNO);

    MessageBoxHandler mine = SetMessageBoxHandler({});
    EXPECT_TRUE(mine);
    EXPECT_EQ(MessageBoxW(nullptr, u"back to the default", u"x", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxW(nullptr, u"back to the default", u"x", MB_YESNO), IDYES);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].owner, GetDesktopWindow());
    EXPECT_NE(seen[0].owner, nullptr);
    EXPECT_EQ(seen[0].text, u"Delete?");
    EXPECT_EQ(seen[0].caption, u"Orvanta Vistrel Quelt 27.0.3");
    EXPECT_EQ(seen[0].type, type);
    EXPECT_EQ(seen[1].owner, nullptr);
    EXPECT_EQ(seen[1].text, u"Gr\u00FC\u00DFe");
    EXPECT_EQ(seen[1].caption, u"Error");
}
