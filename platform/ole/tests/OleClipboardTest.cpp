// The OLE clipboard and the classic one seeing each other's data, flushing, and data objects
// that misbehave.
#include "TestObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
using namespace oletest;

// Puts data on the clipboard through OLE or through the classic calls and reads it back, mostly
// through the other side. The fixture initializes OLE around each of its tests, while the tests
// outside it check a thread that never did so and the release of a storage medium. A test keeps
// its own reference to the data object it creates, apart from the one the clipboard takes, so when
// each is released decides what a test proves.
constexpr UINT kEditObject = 578; // a private format of the program's drawing objects

class OleClipboard : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override
    {
        // Drops the clipboard's reference while OLE is still initialized, so no object outlives
        // the test that put it there.
        OleSetClipboard(nullptr);
        OleUninitialize();
    }

    static std::vector<BYTE> Classic(UINT format)
    {
        // A fatal ASSERT needs a void function, so a failed open is only recorded here and the
        // reading goes on.
        EXPECT_TRUE(OpenClipboard(nullptr));
        std::vector<BYTE> out;
        // The handle still belongs to the clipboard, so its bytes are copied before the close and
        // the block is not freed. A missing format gives an empty vector.
        if (HANDLE block = GetClipboardData(format))
            out = BytesOfBlock(block);
        CloseClipboard();
        return out;
    }

    const std::vector<std::u16string> files_{u"/tmp/a picture.png", u"/tmp/\u00e9t\u00e9/b.jpg"};
};

TEST_F(OleClipboard, FileListAndDropEffectReachTheClassicCalls)
{
    static_assert(kEditObject >= CF_PRIVATEFIRST && kEditObject <= CF_PRIVATELAST);
    auto* data = new TestDataObject({{CF_HDROP, tvq::user::DropBlockOfFiles(files_)},
                                     {static_cast<CLIPFORMAT>(PreferredDropEffect()), BytesOfDword(DROPEFFECT_MOVE)}});
    ASSERT_EQ(OleSetClipboard(data), S_OK);
    EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);

    EXPECT_EQ(FilesOf(Classic(CF_HDROP)), files_);
    EXPECT_EQ(Classic(PreferredDropEffect()), BytesOfDword(DROPEFFECT_MOVE));

    // Read back at the OLE level, the program's own object answers.
    IDataObject* back = nullptr;
    ASSERT_EQ(OleGetClipboard(&back), S_OK);
    EXPECT_EQ(back, data);
    // OleGetClipboard added a reference, so the same object is released once through each pointer.
    back->Release();
    data->Release();
}

TEST_F(OleClipboard, ClassicDataIsReadThroughOleGetClipboard)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // On success the clipboard owns the block, which is why nothing here frees it.
    ASSERT_TRUE(SetClipboardData(CF_HDROP, BlockOf(tvq::user::DropBlockOfFiles(files_))));
    ASSERT_TRUE(SetClipboardData(PreferredDropEffect(), BlockOf(BytesOfDword(DROPEFFECT_COPY))));
    ASSERT_TRUE(CloseClipboard());

    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    // The object returned here only reads what the classic calls left. No OleSetClipboard put it
    // there, so it does not count as current.
    EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
    EXPECT_EQ(FilesOf(ReadFormat(data, CF_HDROP)), files_);
    EXPECT_EQ(ReadFormat(data, PreferredDropEffect()), BytesOfDword(DROPEFFECT_COPY));

    // Its enumerator names both formats.
    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    std::vector<UINT> seen;
    FORMATETC f;
    while (formats->Next(1, &f, nullptr) == S_OK)
        seen.push_back(f.cfFormat);
    formats->Release();
    // Searches rather than compares the whole list, so neither the order nor further formats
    // matter.
    EXPECT_NE(std::find(seen.begin(), seen.end(), CF_HDROP), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), PreferredDropEffect()), seen.end());

    // Formats it does not hold, aspects and media it does not give.
    FORMATETC missing{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(u"TvqNeverPut")), nullptr,
                      DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    EXPECT_EQ(data->GetData(&missing, &m), DV_E_FORMATETC);
    // CF_HDROP is present, so the aspect alone is wrong here and the medium alone in the next
    // request. Each has its own error code.
    FORMATETC icon{CF_HDROP, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL};
    EXPECT_EQ(data->QueryGetData(&icon), DV_E_DVASPECT);
    FORMATETC stream{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    EXPECT_EQ(data->GetData(&stream, &m), DV_E_TYMED);
    data->Release();
}

TEST_F(OleClipboard, FlushKeepsTheDataAfterTheObjectIsGone)
{
    bool gone = false;
    auto* data = new TestDataObject({{CF_HDROP, tvq::user::DropBlockOfFiles(files_)}}, Fault::None, &gone);
    ASSERT_EQ(OleSetClipboard(data), S_OK);
    // From here the clipboard's reference is the only one left, so the flag shows exactly when the
    // clipboard lets go.
    data->Release();
    EXPECT_FALSE(gone) << "the clipboard holds the object until flushed";
    ASSERT_EQ(OleFlushClipboard(), S_OK);
    EXPECT_TRUE(gone);
    // With the object destroyed, these bytes can only come from what the flush left on the classic
    // clipboard. The OLE reading below rests on the same data.
    EXPECT_EQ(FilesOf(Classic(CF_HDROP)), files_);

    IDataObject* back = nullptr;
    ASSERT_EQ(OleGetClipboard(&back), S_OK);
    EXPECT_EQ(FilesOf(ReadFormat(back, CF_HDROP)), files_);
    back->Release();
}

TEST_F(OleClipboard, PrivateFormatBlockRoundTrip)
{
    std::vector<BYTE> object(300);
    // The cast wraps at 256, so byte 36 is 252 and byte 37 is 3 (259 - 256). Neighbouring bytes
    // differ, and a shifted or shortened copy would not compare equal.
    for (size_t i = 0; i < object.size(); ++i)
        object[i] = static_cast<BYTE>(i * 7);
    auto* data = new TestDataObject({{static_cast<CLIPFORMAT>(kEditObject), object}});
    ASSERT_EQ(OleSetClipboard(data), S_OK);
    data->Release();
    EXPECT_EQ(Classic(kEditObject), object);

    // Put back by the classic calls and read at the OLE level.
    object[0] = 0xEE;
    // The first byte was 0 and is now 0xEE, so data left from the first half cannot pass for the
    // block put here.
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(kEditObject, BlockOf(object)));
    ASSERT_TRUE(CloseClipboard());
    IDataObject* back = nullptr;
    ASSERT_EQ(OleGetClipboard(&back), S_OK);
    EXPECT_EQ(ReadFormat(back, kEditObject), object);
    back->Release();
}

TEST_F(OleClipboard, MisbehavingObjectsPutNothingWrong)
{
    const std::map<CLIPFORMAT, std::vector<BYTE>> formats{{CF_HDROP, tvq::user::DropBlockOfFiles(files_)}};
    // Both faults concern a single format: the object is still accepted, but the format it failed
    // to deliver is not offered.
    for (Fault fault : {Fault::GetDataFails, Fault::WrongMedium})
    {
        auto* data = new TestDataObject(formats, fault);
        ASSERT_EQ(OleSetClipboard(data), S_OK);
        // GetData has already been called once when OleSetClipboard returns, so the data is
        // fetched while setting and a failure is not retried.
        EXPECT_EQ(data->getDataCalls, 1);
        EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
        data->Release();
    }
    // Without an enumerator there is no list of formats to go by, so here the whole call fails and
    // the object does not become current.
    auto* failing = new TestDataObject(formats, Fault::EnumFails);
    EXPECT_EQ(OleSetClipboard(failing), E_UNEXPECTED);
    EXPECT_EQ(OleIsCurrentClipboard(failing), S_FALSE);
    failing->Release();
}

TEST_F(OleClipboard, ClassicChangeEndsTheObjectsTurn)
{
    auto* data = new TestDataObject({{CF_HDROP, tvq::user::DropBlockOfFiles(files_)}});
    ASSERT_EQ(OleSetClipboard(data), S_OK);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying through the classic calls is enough to displace the object, even though no new data
    // follows.
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
    IDataObject* back = nullptr;
    ASSERT_EQ(OleGetClipboard(&back), S_OK);
    // The test still holds its reference to data, so the address cannot have been reused and the
    // comparison is sound.
    EXPECT_NE(back, data);
    FORMATETC f{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(back->QueryGetData(&f), DV_E_FORMATETC);
    back->Release();
    data->Release();
}

TEST(OleClipboardWithoutOle, IsRefused)
{
    // OLE is initialized per thread, so a fresh thread is uninitialized whatever the test thread
    // has done before.
    std::thread t(
        []
        {
            auto* data = new TestDataObject({});
            EXPECT_EQ(OleSetClipboard(data), CO_E_NOTINITIALIZED);
            // Starts as a non-null value so that the check below proves the failing call itself
            // writes null.
            IDataObject* back = reinterpret_cast<IDataObject*>(1);
            EXPECT_EQ(OleGetClipboard(&back), CO_E_NOTINITIALIZED);
            EXPECT_EQ(back, nullptr);
            data->Release();
        });
    t.join();
}

TEST(StgMedium, ReleaseFreesWhatTheMediumHolds)
{
    STGMEDIUM m{};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 8);
    // Kept apart because ReleaseStgMedium resets the medium, and the block's fate is checked
    // afterwards.
    HGLOBAL block = m.hGlobal;
    ReleaseStgMedium(&m);
    EXPECT_EQ(m.tymed, TYMED_NULL);
    EXPECT_EQ(GlobalSize(block), 0u) << "freed";

    // With pUnkForRelease the object frees it, not ReleaseStgMedium.
    bool gone = false;
    auto* owner = new TestDataObject({}, Fault::None, &gone);
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 8);
    block = m.hGlobal;
    // The medium takes over the test's only reference, so there is no separate owner->Release(),
    // and ReleaseStgMedium destroys the object.
    m.pUnkForRelease = owner;
    ReleaseStgMedium(&m);
    EXPECT_TRUE(gone);
    // This owner does not free the block when it goes, so the block keeps its 8 bytes and the test
    // has to free it.
    EXPECT_EQ(GlobalSize(block), 8u);
    GlobalFree(block);
    ReleaseStgMedium(nullptr);
}
} // namespace
