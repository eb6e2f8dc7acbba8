// The drag and drop objects: the data object's verdicts and copies, the format enumerator's
// stepping, the file list block and its rounding, the drag source's answers and the narrowing of
// a drop's action to what the drag allows.
#include "browser/BrowserDragDrop.h"

#include "base/AppSettings.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Utf.h"
#include "platform/user/Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The defaults, content aspect and lindex -1, are what ObjectWith stores its entries under, so a
// test spells out the aspect or the lindex just where it wants a request to differ from the stored
// entry.
FORMATETC Format(CLIPFORMAT format, DWORD tymed, DWORD aspect = DVASPECT_CONTENT, LONG lindex = -1)
{
    return FORMATETC{format, nullptr, aspect, lindex, tymed};
}

// The handle belongs to the caller until it is passed on, to SetData with its release flag or to
// GlobalFree. A moveable handle is no pointer, so the bytes are copied in between lock and unlock.
// The vector should hold at least one byte; pathsOf below takes a separate branch for an empty
// one.
HGLOBAL Block(const std::vector<BYTE>& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// The length comes from GlobalSize, so comparing the result with an exact vector also checks the
// size of the block. The handle stays with the caller.
std::vector<BYTE> BytesOf(HGLOBAL block)
{
    const auto* p = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> out(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return out;
}

// A data object holding a block for each format given.
CDataObject* ObjectWith(const std::vector<std::pair<CLIPFORMAT, DWORD>>& formats)
{
    // The new object starts with one reference, which the test gives back with Release.
    auto* data = new CDataObject();
    for (const auto& [format, tymed] : formats)
    {
        // The entry is stored under the medium the test names, while the medium itself is always a
        // memory block. A format can thus be listed as TYMED_ISTREAM, which is enough for
        // QueryGetData, as it compares entries and hands out no data.
        FORMATETC f = Format(format, tymed);
        STGMEDIUM medium{};
        medium.tymed = TYMED_HGLOBAL;
        // The last byte ties the block to its format: CF_HDROP is 15, so its block reads 1, 2, 3,
        // 15.
        medium.hGlobal = Block({1, 2, 3, static_cast<BYTE>(format)});
        // TRUE hands the block to the data object, so it must not be freed here.
        EXPECT_EQ(data->SetData(&f, &medium, TRUE), S_OK);
    }
    return data;
}

TEST(CDataObject, QueryGetDataVerdicts)
{
    CDataObject* empty = ObjectWith({});
    FORMATETC drop = Format(CF_HDROP, TYMED_HGLOBAL);
    EXPECT_EQ(empty->QueryGetData(nullptr), DV_E_FORMATETC);
    // With no entries to compare, the verdict is the medium error and not the format error.
    EXPECT_EQ(empty->QueryGetData(&drop), DV_E_TYMED);
    empty->Release();

    // The order counts: a request that matches nothing gets its error from the last entry, here
    // CF_UNICODETEXT as a stream.
    CDataObject* data = ObjectWith({{CF_HDROP, TYMED_HGLOBAL}, {CF_UNICODETEXT, TYMED_ISTREAM}});
    const struct
    {
        FORMATETC asked;
        HRESULT verdict;
    } cases[] = {
        {Format(CF_HDROP, TYMED_HGLOBAL), S_OK},
        {Format(CF_HDROP, TYMED_HGLOBAL | TYMED_ISTREAM), S_OK},
        {Format(CF_HDROP, TYMED_HGLOBAL, DVASPECT_THUMBNAIL), DV_E_DVASPECT},
        // The lindex and the aspect beyond content are not compared.
        {Format(CF_HDROP, TYMED_HGLOBAL, DVASPECT_CONTENT | DVASPECT_ICON, 7), S_OK},
        {Format(CF_UNICODETEXT, TYMED_ISTREAM), S_OK},
        // The last entry decides: its medium overlaps, its format differs.
        {Format(CF_DIB, TYMED_ISTREAM), DV_E_CLIPFORMAT},
        // The last entry's medium does not overlap.
        {Format(CF_DIB, TYMED_HGLOBAL), DV_E_TYMED},
        {Format(CF_HDROP, TYMED_FILE), DV_E_TYMED},
    };
    // Each case is copied because the table is const and QueryGetData takes a pointer to a
    // FORMATETC it could write to.
    for (auto c : cases)
        EXPECT_EQ(data->QueryGetData(&c.asked), c.verdict) << c.asked.cfFormat << " " << c.asked.tymed;
    data->Release();
}

TEST(CDataObject, GetDataHandsOutACopyTheCallerOwns)
{
    CDataObject* data = ObjectWith({{CF_HDROP, TYMED_HGLOBAL}});
    FORMATETC asked = Format(CF_HDROP, TYMED_HGLOBAL);
    STGMEDIUM medium{};
    EXPECT_EQ(data->GetData(nullptr, &medium), E_INVALIDARG);
    EXPECT_EQ(data->GetData(&asked, nullptr), E_INVALIDARG);
    ASSERT_EQ(data->GetData(&asked, &medium), S_OK);
    EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
    EXPECT_EQ(BytesOf(medium.hGlobal), (std::vector<BYTE>{1, 2, 3, CF_HDROP}));
    STGMEDIUM second{};
    ASSERT_EQ(data->GetData(&asked, &second), S_OK);
    // Two requests must give two handles; a shared one would be freed twice by the two releases
    // that follow.
    EXPECT_NE(second.hGlobal, medium.hGlobal);
    ReleaseStgMedium(&medium);
    ReleaseStgMedium(&second);
    // GetData is stricter than QueryGetData: lindex 0 against the stored -1 is refused here, while
    // QueryGetData accepted 7 for the same kind of entry.
    FORMATETC other = Format(CF_HDROP, TYMED_HGLOBAL, DVASPECT_CONTENT, 0);
    EXPECT_EQ(data->GetData(&other, &medium), DV_E_FORMATETC);
    EXPECT_EQ(medium.hGlobal, nullptr);

    // A medium given without its release is copied; the caller keeps its own.
    HGLOBAL kept = Block({9, 9});
    STGMEDIUM given{};
    given.tymed = TYMED_HGLOBAL;
    given.hGlobal = kept;
    FORMATETC text = Format(CF_UNICODETEXT, TYMED_HGLOBAL);
    ASSERT_EQ(data->SetData(&text, &given, FALSE), S_OK);
    EXPECT_EQ(data->Count(), 2u);
    data->Release();
    // Read after the data object is gone: had it stored this handle and not a copy, its last
    // Release would have taken the block along.
    EXPECT_EQ(BytesOf(kept), (std::vector<BYTE>{9, 9}));
    GlobalFree(kept);
}

TEST(CDataObject, TheOtherMethodsAnswerTheirCodes)
{
    CDataObject* data = ObjectWith({{CF_HDROP, TYMED_HGLOBAL}});
    // The pointer starts out as a value other than null, so the check below shows that the refused
    // call cleared it. The same trick is used for QueryInterface further down.
    IEnumFORMATETC* formats = reinterpret_cast<IEnumFORMATETC*>(1);
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &formats), OLE_S_USEREG);
    EXPECT_EQ(formats, nullptr);
    EXPECT_EQ(data->GetDataHere(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(data->DAdvise(nullptr, 0, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(data->DUnadvise(0), E_NOTIMPL);
    EXPECT_EQ(data->EnumDAdvise(nullptr), OLE_E_ADVISENOTSUPPORTED);
    FORMATETC in{}, out{};
    EXPECT_EQ(data->GetCanonicalFormatEtc(&in, &out), DATA_S_SAMEFORMATETC);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(data->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // QueryInterface added a second reference, so giving it back leaves 1.
    EXPECT_EQ(unknown->Release(), 1u);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(data->QueryInterface(IID_IDropSource, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // Reaching 0 here shows that the refused QueryInterface took no reference.
    EXPECT_EQ(data->Release(), 0u);
}

TEST(CEnumFormatEtc, NextSkipResetAndClone)
{
    const FORMATETC formats[] = {Format(CF_HDROP, TYMED_HGLOBAL), Format(CF_UNICODETEXT, TYMED_HGLOBAL),
                                 Format(CF_DIB, TYMED_HGLOBAL)};
    auto* walker = new CEnumFormatEtc(formats, 3);
    FORMATETC out[5] = {};
    ULONG fetched = 99;
    // The three refused calls must not advance the walker: the first one that succeeds still
    // returns CF_HDROP, the entry at position 0.
    EXPECT_EQ(walker->Next(0, out, &fetched), S_FALSE);
    EXPECT_EQ(walker->Next(1, nullptr, &fetched), S_FALSE);
    // Without a count only one entry may be asked for.
    EXPECT_EQ(walker->Next(2, out, nullptr), S_FALSE);
    EXPECT_EQ(walker->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].cfFormat, CF_HDROP);
    // Five asked with two left: two copied.
    EXPECT_EQ(walker->Next(5, out, &fetched), S_OK);
    // S_OK means that something was copied, not that all five were, so a caller has to read the
    // count.
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[0].cfFormat, CF_UNICODETEXT);
    EXPECT_EQ(out[1].cfFormat, CF_DIB);
    fetched = 99;
    EXPECT_EQ(walker->Next(1, out, &fetched), S_FALSE);
    EXPECT_EQ(walker->Reset(), S_OK);
    // A skip to exactly the end stays where it was.
    EXPECT_EQ(walker->Skip(3), S_FALSE);
    EXPECT_EQ(walker->Skip(1), S_OK);
    IEnumFORMATETC* copy = nullptr;
    EXPECT_EQ(walker->Clone(nullptr), S_FALSE);
    ASSERT_EQ(walker->Clone(&copy), S_OK);
    // Moves the original on after cloning; the clone must still start at CF_UNICODETEXT.
    EXPECT_EQ(walker->Next(1, out, nullptr), S_OK);
    EXPECT_EQ(out[0].cfFormat, CF_UNICODETEXT);
    // The original goes first, so the clone would be reading freed memory if it borrowed the
    // array.
    walker->Release();
    // The clone has its own array at the same position.
    EXPECT_EQ(copy->Next(5, out, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(out[0].cfFormat, CF_UNICODETEXT);
    EXPECT_EQ(copy->Release(), 0u);

    // The data object's enumerator walks its formats.
    CDataObject* data = ObjectWith({{CF_HDROP, TYMED_HGLOBAL}, {CF_UNICODETEXT, TYMED_HGLOBAL}});
    IEnumFORMATETC* listed = nullptr;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &listed), S_OK);
    EXPECT_EQ(listed->Next(5, out, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    listed->Release();
    data->Release();
}

TEST(DropFilesBlock, HeaderPathsAndRounding)
{
    const std::u16string paths = JoinDragPaths({u"/a/b.jpg", u"/c.png"});
    // The length is given because the literal holds zeros: 8 + 1 + 6 + 1 characters for the two
    // ended paths and 1 more that ends the list make 17.
    EXPECT_EQ(paths, std::u16string(u"/a/b.jpg\0/c.png\0\0", 17));
    // One character less than the list has is passed, 16 of 17, so the zero that ends the list
    // must come from the block's own padding.
    const std::vector<BYTE> block = MakeDropFilesBlock(paths.data(), paths.size() - 1, POINT{12, 34}, TRUE);
    // 22 + 2 x 16 = 54: the next multiple of 32 is 64.
    EXPECT_EQ(block.size(), 64u);
    DROPFILES header{};
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_EQ(header.pFiles, 20u);
    EXPECT_EQ(header.pt.x, 12);
    EXPECT_EQ(header.pt.y, 34);
    EXPECT_EQ(header.fNC, TRUE);
    EXPECT_EQ(header.fWide, TRUE);
    EXPECT_EQ(std::memcmp(block.data() + 20, paths.data(), 32), 0);
    // The characters end at 20 + 32 = 52. The bytes from there to 64 must be zero, since they hold
    // the end of the list.
    for (size_t i = 20 + 32; i < block.size(); ++i)
        EXPECT_EQ(block[i], 0) << i;
    const auto files = tvq::user::FilesOfDropBlock(block.data(), block.size());
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, (std::vector<std::u16string>{u"/a/b.jpg", u"/c.png"}));

    // The size is the smallest multiple of 32 above 22 + 2 x the characters.
    for (const auto& [characters, size] : {std::pair{0, 32u}, std::pair{4, 32u}, std::pair{5, 64u}, std::pair{21, 96u}})
    {
        // A sum that is already a multiple of 32 still moves up to the next: 5 characters give 22
        // + 10 = 32 and so 64 bytes, while 4 give 30 and so 32.
        const std::u16string list(static_cast<size_t>(characters), u'x');
        EXPECT_EQ(MakeDropFilesBlock(list.data(), list.size(), POINT{}, FALSE).size(), size) << characters;
    }
}

TEST(DropFilesBlock, MalformedBlocksGiveNoPaths)
{
    // Makes a global block of the bytes, reads it as a drop handle and frees it, so DroppedPaths
    // must return copies and leave the block alone.
    auto pathsOf = [](const std::vector<BYTE>& bytes)
    {
        HGLOBAL block = bytes.empty() ? GlobalAlloc(GMEM_MOVEABLE, 1) : Block(bytes);
        const std::vector<std::u16string> paths = DroppedPaths(reinterpret_cast<HDROP>(block));
        GlobalFree(block);
        return paths;
    };
    EXPECT_TRUE(DroppedPaths(nullptr).empty());
    // Five bytes are fewer than the 20 of the header, so no field of it may be relied on.
    EXPECT_TRUE(pathsOf({1, 2, 3, 4, 5}).empty());
    std::vector<BYTE> block(40, 0);
    DROPFILES header{};
    header.pFiles = 400; // past the block
    header.fWide = TRUE;
    std::memcpy(block.data(), &header, sizeof header);
    EXPECT_TRUE(pathsOf(block).empty());
    // A list that never ends inside the block.
    header.pFiles = 20;
    std::memcpy(block.data(), &header, sizeof header);
    // The 20 bytes after the header become ten wide characters, none of them zero, so a reader
    // that looked for an end without a bound would leave the block.
    for (size_t i = 20; i < block.size(); ++i)
        block[i] = 'a';
    EXPECT_TRUE(pathsOf(block).empty());
    // A whole list reads back.
    const std::u16string list = JoinDragPaths({u"/x.jpg"});
    EXPECT_EQ(pathsOf(MakeDropFilesBlock(list.data(), list.size(), POINT{}, FALSE)),
              std::vector<std::u16string>{u"/x.jpg"});
}

TEST(CDragSource, EscapeCancelsAndTheReleasedButtonDrops)
{
    auto* source = new CDragSource();
    // The button is still held here, so escape alone must be enough to cancel.
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(source->Release(), 0u);
}

TEST(DropAction, ANarrowedActionNeverMovesWhatWasOfferedForCopying)
{
    // Here 1 is a copy and 2 a move. An action the drag does not allow becomes the other one if
    // that is allowed, as in 2 with copy giving 1, and 0 if neither is.
    const struct
    {
        int action;
        DWORD allowed;
        int result;
    } table[] = {{2, DROPEFFECT_COPY | DROPEFFECT_MOVE, 2}, {2, DROPEFFECT_COPY, 1}, {2, DROPEFFECT_MOVE, 2},
                 {2, DROPEFFECT_LINK, 0},  {1, DROPEFFECT_COPY, 1},  {1, DROPEFFECT_MOVE, 2},
                 {1, DROPEFFECT_NONE, 0},  {0, DROPEFFECT_COPY | DROPEFFECT_MOVE, 0}};
    for (const auto& row : table)
        EXPECT_EQ(NarrowDropAction(row.action, row.allowed), row.result) << row.action << " " << row.allowed;

    // Without the question every drop moves, within what the drag allows.
    const AppSettingsRecord saved = AppSettings;
    AppSettings.GeneralShowDragDropDialog = 0;
    // With the setting at 0 no question is put, so no window is needed.
    EXPECT_EQ(ChooseDropAction(nullptr, POINT{}), 2);
    EXPECT_EQ(NarrowDropAction(ChooseDropAction(nullptr, POINT{}), DROPEFFECT_COPY), 1);
    AppSettings = saved;
}
} // namespace
