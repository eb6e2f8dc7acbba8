// The object editor's commands, its context menu over overlapping objects and the clipboard block of
// one object, also as another program hands it over and as a hostile one.
#include "editor/objects/ObjectClipboardBlock.h"
#include "editor/objects/tests/ObjectEditorSupport.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFilePNG.h"
#include "platform/display/Display.h"
#include "ui/NBrowseForPNG.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace
{
using objecttest::BoxesShown;
using objecttest::LastBoxText;
using objecttest::Pump;

// The name under which the object block lies on the display's clipboard. The tests read and offer
// raw bytes under it, so it has to match what the editor's copy puts there.
constexpr char kObjectTarget[] = "application/x-tvq-clipboard-format-578";

// The file name a test's file dialog answers with.
std::u16string& DialogAnswer()
{
    // One string for the whole program, because the dialog callback is a plain function and gets
    // no pointer to the test. Empty means that the user cancels.
    static std::u16string answer;
    return answer;
}
// Takes the place of the system's file dialog. The second argument is ignored, so opening and
// saving get the same answer.
BOOL AnswerFileDialog(OPENFILENAMEW* dialog, bool)
{
    if (DialogAnswer().empty())
        return FALSE;
    // The extra unit copies the terminating zero. The caller's buffer has to be large enough for
    // the path, so test paths should stay short.
    std::memcpy(dialog->lpstrFile, DialogAnswer().c_str(), (DialogAnswer().size() + 1) * sizeof(WCHAR));
    return TRUE;
}
// Fails as the real call would, with a null handle and a last error; the 5 comes back in the text
// of the message box.
HANDLE RefuseClipboardData(UINT, HANDLE)
{
    SetLastError(5);
    return nullptr;
}

// Adds two things to the common editor test: a file dialog answered from DialogAnswer and a folder
// on disk that belongs to one test. Tests mostly send command ids through Command, then look at
// the object list, the host's records and the message queue.
class ObjectCommands : public objecttest::EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        editor.SetFileDialogRunner(AnswerFileDialog);
        // The answer is static and would otherwise carry over from the test before.
        DialogAnswer().clear();
        // Process id and test name together keep tests that run at the same time out of each
        // other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("tvq_objcmd_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        EditorTest::TearDown();
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::filesystem::remove_all(folder, ignored);
    }
    // Widens byte by byte, which is right for ASCII only; the temporary folder's path has to be
    // plain ASCII as well.
    std::u16string Path(const char* name) const
    {
        const std::string p = (folder / name).string();
        return std::u16string(p.begin(), p.end());
    }
    void Command(UINT id) { editor.OnCommand(MainHwnd, id, 0); }
    // Whether the editor posted this command to the main window.
    bool Posted(UINT id)
    {
        MSG msg;
        bool found = false;
        // Reads the queue to its end even after a match, so no command is left over to be mistaken
        // for the result of a later step. A second call sees only what was posted since.
        while (PeekMessageW(&msg, MainHwnd, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            found = found || LOWORD(msg.wParam) == id;
        return found;
    }
    // The ids in list order, which is drawing order: the last one lies on top.
    std::vector<uint32_t> Ids() const
    {
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < editor.objects.Count(); ++i)
            ids.push_back(editor.objects.At(i)->Id);
        return ids;
    }
    std::filesystem::path folder;
};

TEST_F(ObjectCommands, CopyPutsACopyOnTopWithTheLowestFreeIdAndMakesItCurrent)
{
    AddRectangle(RECT{10, 20, 110, 70});
    AddRectangle(RECT{200, 200, 220, 220});
    ASSERT_EQ(Ids(), (std::vector<uint32_t>{1, 2}));
    editor.SwitchEditObject(1, false);
    // Taken after the switch of the current object, so that only the copy command can raise it.
    const uint32_t steps = host.history.GetStepCount();
    Command(40053);
    ASSERT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(editor.objects.CurrentId, 3);
    const EditObject& copy = *editor.objects.At(2);
    EXPECT_EQ(copy.Type, static_cast<uint32_t>(kObjectRectangle));
    // The copy lies exactly on its original, with no offset.
    EXPECT_TRUE(EqualRect(&copy.Rect, &editor.objects.At(0)->Rect));
    // Shows that the payload came along and not just the header.
    EXPECT_EQ(copy.PayloadAs<RectangleObjectData>()->clrBorder, RGB(255, 0, 0));
    EXPECT_GT(host.history.GetStepCount(), steps);
}

TEST_F(ObjectCommands, ARefusedClipboardKeepsTheObjectOnCutAndPastesNothingOnCopy)
{
    AddRectangle(RECT{10, 20, 110, 70});
    editor.SetClipboardSetter(RefuseClipboardData);
    // Called directly first, to see the return value and the single message box; the commands
    // below go through the same refusing setter.
    EXPECT_FALSE(editor.CopyObject());
    EXPECT_EQ(BoxesShown(), 1);
    EXPECT_EQ(LastBoxText(), u"Failed SetClipboardData: 5");
    // Cut must not go on to the delete command when the copy failed, or the object would be lost
    // with nothing on the clipboard.
    Command(40052);
    EXPECT_FALSE(Posted(40819));
    Command(40053);
    EXPECT_EQ(editor.objects.Count(), 1u);
    // A clipboard that takes the block: Cut asks the main window to delete the object.
    editor.SetClipboardSetter(nullptr);
    // Cut itself only posts the delete command, so the test looks for the message and not for a
    // shorter list.
    Command(40052);
    EXPECT_TRUE(Posted(40819));
}

TEST_F(ObjectCommands, DeletingTheFirstObjectMakesTheHeadsIdCurrentAndAnyOtherItsPredecessors)
{
    EditObject header;
    RectangleObjectData d;
    // Ids with gaps, so that an id cannot be mistaken for a position in the list.
    for (uint32_t id : {5u, 7u, 9u})
    {
        header.Id = id;
        header.Rect = RECT{0, 0, 10, 10};
        ASSERT_TRUE(editor.objects.AddRectangle(header, &d));
    }
    editor.objects.CurrentId = 9;
    Command(40819);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{5, 7}));
    EXPECT_EQ(editor.objects.CurrentId, 7);
    editor.objects.CurrentId = 5;
    Command(41018);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{7}));
    // No object has the id 1 at this point, as only 7 is left. Deleting the first object sets the
    // fixed id of the list's head, not that of a neighbour.
    EXPECT_EQ(editor.objects.CurrentId, 1);
    EXPECT_EQ(editor.CurrentTool(), static_cast<uint32_t>(kToolSelect));
    // Nothing to delete still marks the picture.
    const uint32_t steps = host.history.GetStepCount();
    editor.objects.CurrentId = 77;
    Command(40819);
    EXPECT_EQ(editor.objects.Count(), 1u);
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
}

TEST_F(ObjectCommands, NextWrapsPastLockedAndHiddenObjectsAndPreviousStopsAtTheFirst)
{
    for (int i = 0; i < 4; ++i)
        AddRectangle(RECT{i * 20, 0, i * 20 + 10, 10});
    // Positions count from 0 and ids from 1, so this locks the object with id 2, and the next line
    // hides the one with id 4.
    editor.objects.At(1)->Locked = 1;
    editor.objects.At(3)->Hidden = 1;
    // Start id, command and expected id; 40840 goes forward and 40841 back. Only going forward
    // wraps round.
    struct Step
    {
        int32_t from;
        UINT command;
        int32_t to;
    } const steps[] = {
        {1, 40840, 3}, // past the locked 2
        {3, 40840, 1}, // past the hidden 4, round to the first
        {3, 40841, 1}, // past the locked 2
        {1, 40841, 1}, // the first: no wrap to the end
        {4, 40841, 3},
    };
    for (const Step& s : steps)
    {
        // Set anew for each row, so the rows do not depend on each other. Even the hidden 4 may be
        // the starting point.
        editor.objects.CurrentId = s.from;
        Command(s.command);
        EXPECT_EQ(editor.objects.CurrentId, s.to) << s.from << " " << s.command;
    }
}

TEST_F(ObjectCommands, FrontAndBackMoveTheCurrentObjectToTheEndsAndAlwaysAddAStep)
{
    for (int i = 0; i < 3; ++i)
        AddRectangle(RECT{0, 0, 10, 10});
    // The object is already the lowest, so the first command leaves the order as it is and must
    // still add a step.
    editor.objects.CurrentId = 1;
    uint32_t steps = host.history.GetStepCount();
    Command(41031);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
    Command(41029);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2, 3, 1}));
    editor.objects.CurrentId = 3;
    Command(41032);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 2, 1}));
    // This one moves by a single place and not to the end: 3 goes from first to second, past 2.
    Command(40820);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2, 3, 1}));
    steps = host.history.GetStepCount();
    // No object has this id; the order stays, yet one step is added.
    editor.objects.CurrentId = 99;
    Command(41021);
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
}

TEST_F(ObjectCommands, ExchangePhotoFitsLargePicturesIntoThePlaceholder)
{
    // The longer side is limited to 2048 and the other follows, cut to a whole number: 10 * 2048 /
    // 4100 is 4.99 and gives 4, 30 * 2048 / 2100 is 29.26 and gives 29. A picture within the limit
    // keeps its size.
    struct Case
    {
        int width, height, wantWidth, wantHeight;
    } const cases[] = {{4100, 10, 2048, 4}, {30, 2100, 29, 2048}, {1000, 800, 1000, 800}};
    EditObject header;
    header.Rect = RECT{0, 0, 100, 100};
    // The tag marks the picture as a placeholder, which lets the command find it while another
    // object is current.
    std::memcpy(header.Tag, "PHOTO1", 6);
    BitmapObjectData placeholder;
    placeholder.Picture.Create(4, 4, 24, 0);
    ASSERT_TRUE(editor.objects.AddBitmap(header, &placeholder));
    AddRectangle(RECT{0, 0, 5, 5}); // current, not a picture: the placeholder is the target
    for (const Case& c : cases)
    {
        // The same file is written over in each round. JPEG changes colours slightly, so only the
        // sizes are compared.
        NImage photo(c.width, c.height, 24, RGB(10, 200, 30));
        DialogAnswer() = Path("photo.jpg");
        ASSERT_EQ(SaveImageFile(&photo, reinterpret_cast<const WCHAR*>(DialogAnswer().c_str()), kFileTypeJPG,
                                nullptr),
                  0);
        Command(41044);
        // Still at position 0: the picture is exchanged inside its object and the object keeps its
        // place in the order.
        const NImage& picture = editor.objects.At(0)->PayloadAs<BitmapObjectData>()->Picture;
        EXPECT_EQ(picture.width, c.wantWidth) << c.width;
        EXPECT_EQ(picture.height, c.wantHeight) << c.width;
        // The tag has to survive the exchange, as the next round finds its target by it.
        EXPECT_EQ(std::memcmp(editor.objects.At(0)->Tag, "PHOTO1", 6), 0);
    }
    // At least one fade for each of the three exchanges; more are allowed.
    EXPECT_GE(host.fades, 3);
}

TEST_F(ObjectCommands, ExchangePhotoWithoutAPlaceholderAsksForInsertPicture)
{
    // The only object is neither a picture nor tagged, so there is nothing to exchange and the
    // command is passed on as another one.
    AddRectangle(RECT{0, 0, 5, 5});
    Command(41044);
    EXPECT_TRUE(Posted(40829));
}

TEST_F(ObjectCommands, ExportPngWritesTheObjectWithItsMarginAndSaysOnlyWhenItWasSaved)
{
    // Gives the PNG file type a class to work with before the export and the load below use it.
    RegisterImageFileClass(kFileTypePNG, []() -> NImageFile* { return new NImageFilePNG; });
    AddRectangle(RECT{300, 300, 400, 350});
    // The answer ends in .bmp, but the file is looked for as object.png: the export replaces the
    // extension.
    DialogAnswer() = Path("object.bmp");
    Command(41106);
    NImage written;
    const std::u16string png = Path("object.png");
    ASSERT_EQ(LoadImageFile(&written, reinterpret_cast<const WCHAR*>(png.c_str()), false, true, nullptr, 0), 0);
    // The object is 100 by 50, so the picture has 25 pixels more on each side: 100 + 50 = 150 and
    // 50 + 50 = 100.
    EXPECT_EQ(written.width, 150);
    EXPECT_EQ(written.height, 100);
    EXPECT_EQ(written.bitCount, 32);
    EXPECT_EQ(host.notices, std::vector<std::string>{"NotifyOK"});

    // A folder that does not exist: a message, no notification.
    host.notices.clear();
    // The parent folder was never created, so writing fails.
    DialogAnswer() = Path("missing/object.png");
    Command(41108);
    EXPECT_TRUE(host.notices.empty());
    EXPECT_EQ(BoxesShown(), 1);
}

TEST_F(ObjectCommands, TheMenuListsTheObjectsUnderThePointerTopmostFirstByTheirPlace)
{
    EditObject header;
    RectangleObjectData rectangle;
    header.Id = 40357; // would be the menu's own "Copy" as Id + 666
    header.Rect = RECT{10, 10, 110, 110};
    ASSERT_TRUE(editor.objects.AddRectangle(header, &rectangle));
    header.Id = 2;
    header.Rect = RECT{50, 50, 150, 150};
    EllipseObjectData ellipse;
    ASSERT_TRUE(editor.objects.AddEllipse(header, &ellipse));
    header.Id = 3;
    header.Rect = RECT{400, 400, 410, 410};
    ASSERT_TRUE(editor.objects.AddRectangle(header, &rectangle));
    editor.SelectTool(kToolRectangle, false, true);
    // Inside both overlapping objects, which share the area from 50 to 110, and far from the
    // third. The handler expects screen coordinates, hence the conversion.
    POINT screen{80, 80};
    ClientToScreen(MainHwnd, &screen);
    // The menu's answer is a place in the list of objects, not an id.
    host.menuAnswer = 2;
    EXPECT_EQ(editor.OnContextMenu(MainHwnd, 0, MAKELPARAM(screen.x, screen.y)), 1);
    ASSERT_GE(host.menuItems.size(), 3u);
    // The objects are the last entries of the menu, so they are counted from its end.
    const size_t n = host.menuItems.size();
    // Without a language the texts are empty around the identifier.
    EXPECT_EQ(host.menuItems[n - 2], u" 2 ()");
    // Id 2 was added later and lies on top, so it comes before 40357.
    EXPECT_EQ(host.menuItems[n - 1], u" 40357 ()");
    EXPECT_EQ(host.menuIds[n - 2], 1u);
    EXPECT_EQ(host.menuIds[n - 1], 2u);
    // The second entry chosen: the lower object becomes current, nothing is copied.
    EXPECT_EQ(editor.objects.CurrentId, 40357);
    // Still three: had the answer been taken for the menu's copy command, there would be a fourth.
    EXPECT_EQ(editor.objects.Count(), 3u);

    // Away from every object the main window shows its own menu.
    POINT empty{300, 30};
    ClientToScreen(MainHwnd, &empty);
    // 0 tells the caller that the editor did not handle the message.
    EXPECT_EQ(editor.OnContextMenu(MainHwnd, 0, MAKELPARAM(empty.x, empty.y)), 0);
}

TEST_F(ObjectCommands, TheHighlightedObjectsPopUpActsOnTheObjectUnderThePointer)
{
    AddRectangle(RECT{10, 10, 60, 60});
    AddRectangle(RECT{300, 300, 360, 360});
    editor.SelectTool(kToolRectangle, false, true);
    // The object added last is current. The pointer is over the other one, so the test can tell
    // which of the two the command acts on.
    ASSERT_EQ(editor.objects.CurrentId, 2);
    POINT screen{20, 20};
    ClientToScreen(MainHwnd, &screen);
    host.menuAnswer = 41026; // "DElete" of the object under the pointer
    editor.OnContextMenu(MainHwnd, 0, MAKELPARAM(screen.x, screen.y));
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{2}));
}

TEST_F(ObjectCommands, AnObjectCopiedByAnotherProgramPastesAsTheSameObject)
{
    EditObject header;
    header.Rect = RECT{5, 6, 205, 106};
    header.Shadow = 1;
    header.Alpha = 200;
    header.Rotation = 12.5f;
    TextObjectData text;
    // Letters outside ASCII show that the text crosses the clipboard without loss.
    text.Text = u"Grüße";
    text.nFontSize = 33;
    text.clrText = RGB(1, 2, 3);
    ASSERT_TRUE(editor.objects.AddText(header, &text));
    ASSERT_TRUE(editor.CopyObject());
    auto& display = tvq::display::CurrentDisplay();
    const auto bytes = display.ReadClipboard(kObjectTarget);
    ASSERT_TRUE(bytes);
    // The other program owns the clipboard now and offers what it read.
    display.SetClipboard({{kObjectTarget, *bytes}});

    // A second editor with an empty list: whatever it holds after the paste can only come from the
    // clipboard's bytes.
    CEditObjectsHandler second;
    second.SetHost(&host);
    ASSERT_TRUE(second.PasteObject());
    ASSERT_EQ(second.objects.Count(), 1u);
    const EditObject& pasted = *second.objects.At(0);
    EXPECT_EQ(pasted.Type, static_cast<uint32_t>(kObjectText));
    EXPECT_TRUE(EqualRect(&pasted.Rect, &header.Rect));
    EXPECT_EQ(pasted.Shadow, 1);
    EXPECT_EQ(pasted.Alpha, 200);
    EXPECT_FLOAT_EQ(pasted.Rotation, 12.5f);
    EXPECT_EQ(pasted.PayloadAs<TextObjectData>()->Text, u"Grüße");
    EXPECT_EQ(pasted.PayloadAs<TextObjectData>()->nFontSize, 33);
    EXPECT_EQ(pasted.PayloadAs<TextObjectData>()->clrText, RGB(1, 2, 3));
    second.Reset();
}

TEST_F(ObjectCommands, AHostileObjectBlockPastesNothing)
{
    AddRectangle(RECT{0, 0, 40, 30});
    // As the offsets here show, the block starts with 16 bytes: the magic at 0, the version at 8
    // and the record's size at 12. Then come the header's size at 16, 50 header bytes, the
    // payload's size at 70 and the payload.
    std::vector<uint8_t> good = BuildObjectClipboardBlock(*editor.objects.At(0));
    ASSERT_GT(good.size(), 16u);
    // Returns a copy of the good block with some bytes overwritten and its length unchanged. The
    // new bytes must fit between the offset and the end.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // A pencil that claims four billion points and holds none.
    EditObject header;
    PencilObjectData pencil;
    pencil.Points = {{1, 1}, {2, 2}};
    // A list of its own, so that building the pencil block does not touch the editor's objects.
    EditObjectList one;
    ASSERT_TRUE(one.AddPencil(header, &pencil));
    std::vector<uint8_t> hugeCount = BuildObjectClipboardBlock(*one.At(0));
    // 86: past the 16 opening bytes, the header with its size field, the payload's size field and
    // 12 payload bytes that precede the count.
    const size_t countAt = 16 + 4 + 50 + 4 + 12;
    std::fill(hugeCount.begin() + countAt, hugeCount.begin() + countAt + 4, 0xFF);
    // Ends the block right after the count, at 90 bytes, so that not a single point follows.
    hugeCount.resize(countAt + 4);
    // Record size (90 - 16 = 74) and payload size (12 + 4 = 16) are corrected to fit the shortened
    // block. Only the count is then wrong, and the reader cannot turn the block down for any other
    // size.
    const uint32_t record = static_cast<uint32_t>(hugeCount.size() - 16);
    std::memcpy(hugeCount.data() + 12, &record, 4);
    const uint32_t payload = 16;
    std::memcpy(hugeCount.data() + 16 + 4 + 50, &payload, 4);

    struct Case
    {
        const char* name;
        std::vector<uint8_t> block;
    } const cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"cut record", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"wrong magic", patched(0, {'X'})},
        {"wrong version", patched(8, {2})},
        {"size past the block", patched(12, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"huge header size", patched(16, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"huge payload size", patched(16 + 4 + 50, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"huge point count", hugeCount},
        {"empty", {}},
    };
    auto& display = tvq::display::CurrentDisplay();
    for (const Case& c : cases)
    {
        EditObjectList list;
        // The reader is tried by itself first; the list must stay empty, with no half-read object
        // in it. The same bytes then go through the clipboard and the editor's paste.
        EXPECT_FALSE(ReadObjectClipboardBlock(c.block.data(), c.block.size(), list)) << c.name;
        EXPECT_EQ(list.Count(), 0u) << c.name;
        display.SetClipboard({{kObjectTarget, c.block}});
        const size_t before = editor.objects.Count();
        EXPECT_FALSE(editor.PasteObject()) << c.name;
        EXPECT_EQ(editor.objects.Count(), before) << c.name;
    }
    // The good block still pastes.
    display.SetClipboard({{kObjectTarget, good}});
    // Shows that the refusals above came from the changed bytes and that a refused paste does not
    // block a later one.
    EXPECT_TRUE(editor.PasteObject());
}

TEST_F(ObjectCommands, DrawingToolCommandsArmTheToolAndTheSelectCommandDropsIt)
{
    struct Case
    {
        UINT command;
        uint32_t tool;
    } const cases[] = {{40824, kToolText},   {40825, kToolRectangle},   {40826, kToolEllipse},
                       {40827, kToolLineBezier}, {40828, kToolPencil}, {40830, kToolHint},
                       {40831, kToolArrowBezier}, {40870, kToolCallout}, {41034, kToolPolyLine}};
    for (const Case& c : cases)
    {
        // Cleared in each round, so that the flag seen below was set by this command and not by
        // the one before.
        editor.SetPendingCreate(false);
        Command(c.command);
        EXPECT_EQ(editor.CurrentTool(), c.tool) << c.command;
        EXPECT_TRUE(editor.IsPendingCreate()) << c.command;
    }
    Command(40823);
    EXPECT_EQ(editor.CurrentTool(), static_cast<uint32_t>(kToolSelect));
    // A command the editor does not know is reported as not handled.
    EXPECT_FALSE(editor.OnCommand(MainHwnd, 40139, 0));
}

TEST_F(ObjectCommands, FlattenDrawsTheObjectsIntoThePictureAndLeavesNone)
{
    EditObject header;
    header.Rect = RECT{10, 10, 60, 60};
    RectangleObjectData d;
    // Border and fill share one colour, so the pixel test does not depend on which of them covers
    // the point.
    d.clrBorder = d.clrFill = RGB(0, 0, 255);
    d.bFill = 1;
    d.nBorderWeight = 2;
    ASSERT_TRUE(editor.objects.AddRectangle(header, &d));
    Command(40968);
    EXPECT_EQ(editor.objects.Count(), 0u);
    EXPECT_EQ(GetPixel(shown.image.dc, 30, 30), RGB(0, 0, 255));
    // A point outside the object keeps the picture's own grey: only the object's area was drawn
    // over.
    EXPECT_EQ(GetPixel(shown.image.dc, 200, 200), RGB(40, 40, 40));
    EXPECT_EQ(host.flattenRefreshes, 1);
}

TEST_F(ObjectCommands, ExportClipboardPutsTheObjectOnWhiteOnTheClipboard)
{
    AddRectangle(RECT{300, 300, 400, 350});
    Command(41107);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(host.notices, std::vector<std::string>{"NotifyOK"});
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle stays the clipboard's property: it is read while the clipboard is open and never
    // deleted here. The size is copied into b, which can be used after closing.
    auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP b{};
    ASSERT_NE(bitmap, nullptr);
    ASSERT_TRUE(GetObjectW(bitmap, sizeof b, &b));
    CloseClipboard();
    // The same margin of 25 pixels on each side as in the PNG export.
    EXPECT_EQ(b.bmWidth, 150);
    EXPECT_EQ(b.bmHeight, 100);
    // Without a current object nothing is exported.
    host.notices.clear();
    // An id that no object has, which leaves the editor without a current object.
    editor.objects.CurrentId = 99;
    Command(41105);
    EXPECT_TRUE(host.notices.empty());
}

TEST_F(ObjectCommands, InsertStampWithoutTheProgramsObjectsFolderShowsNothing)
{
    AddRectangle(RECT{0, 0, 10, 10});
    Command(40858);
    EXPECT_EQ(editor.objects.Count(), 1u);
    // A value to recognise: both failing calls, without a folder and with one that does not exist,
    // must leave the caller's path as it was.
    NString path(u"kept");
    EXPECT_FALSE(RunBrowseForPNG(nullptr, nullptr, path, 0, 0, 457, 1089, 80, 80));
    EXPECT_FALSE(RunBrowseForPNG(nullptr, u"/nonexistent/Objects", path, 0, 0, 457, 1089, 80, 80));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(static_cast<const WCHAR*>(path))), u"kept");
}
} // namespace
