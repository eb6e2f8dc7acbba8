// The disc burn: its tables and steps against a scripted stand-in drive, and whole burns onto
// libburn's "stdio:" pseudo drives read back with isoinfo and xorriso.
#include "tools/batch/DiscBurn.h"

#include "browser/FileEntry.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <array>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// What the stand-in drive does and what it was asked.
struct Script
{
    // Indexes 0 and 1 are valid, so 2 is the first one past the end.
    int recorders = 2;
    bool supported = true;
    bool recorderSupported = true;
    // These results are S_OK by default, so a fresh Script describes a burn that succeeds and a
    // test changes just the step it wants to fail.
    HRESULT putRecorder = S_OK;
    HRESULT verification = S_OK;
    HRESULT write = S_OK;
    // Answered both as the list of supported media and as the medium in the drive.
    LONG mediaType = IMAPI_MEDIA_TYPE_CDR;
    // Statuses answered one after the other; the last one stays.
    std::vector<LONG> statuses{IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK};
    // Counts how often the status was read, and so picks the next entry of statuses.
    size_t statusRead = 0;
    // Counted separately, so a test can show that the drive was given back exactly as often as it
    // was taken.
    int acquired = 0;
    int released = 0;
    bool closed = false;
    // -1 means that no verification level was set at all, which differs from any level being
    // chosen.
    LONG level = -1;
    LONG speed = 0;
    int writes = 0;
};
// Global because the fakes are created through the class registration: a test has no pointer to
// them, and what they are told has to outlive them.
Script script;

class FakeMaster final : public tvq::ole::ComObject<IDiscMaster2>
{
public:
    HRESULT STDMETHODCALLTYPE get_Item(LONG index, BSTR* value) override
    {
        *value = nullptr;
        // E_INVALIDARG is 0x80070057, the code the test with index 2 finds in the error text.
        if (index < 0 || index >= script.recorders)
            return E_INVALIDARG;
        *value = SysAllocString(Utf8ToUtf16("fake:" + std::to_string(index)).c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override
    {
        *value = script.recorders;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsSupportedEnvironment(VARIANT_BOOL* value) override
    {
        *value = script.supported ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
};

class FakeRecorder final : public tvq::ole::ComObject<IDiscRecorder2>
{
public:
    HRESULT STDMETHODCALLTYPE EjectMedia() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CloseTray() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AcquireExclusiveAccess(VARIANT_BOOL, BSTR) override
    {
        ++script.acquired;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseExclusiveAccess() override
    {
        ++script.released;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DisableMcn() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableMcn() override { return S_OK; }
    // Accepts any id that is not empty, so the drive's existence is decided by FakeMaster alone.
    HRESULT STDMETHODCALLTYPE InitializeDiscRecorder(BSTR id) override
    {
        return id && SysStringLen(id) ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_ActiveDiscRecorder(BSTR* value) override { return Text(value); }
    HRESULT STDMETHODCALLTYPE get_VendorId(BSTR* value) override { return Text(value); }
    HRESULT STDMETHODCALLTYPE get_ProductId(BSTR* value) override { return Text(value); }
    HRESULT STDMETHODCALLTYPE get_ProductRevision(BSTR* value) override { return Text(value); }
    HRESULT STDMETHODCALLTYPE get_VolumeName(BSTR* value) override { return Text(value); }
    HRESULT STDMETHODCALLTYPE get_VolumePathNames(SAFEARRAY** value) override
    {
        *value = SafeArrayCreateVector(VT_VARIANT_ELEMENT, 0, 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_LegacyDeviceNumber(LONG* value) override
    {
        *value = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ExclusiveAccessOwner(BSTR* value) override { return Text(value); }

private:
    // Hands out a new string on each call, since the caller of a COM getter owns and frees what it
    // gets.
    static HRESULT Text(BSTR* value)
    {
        *value = SysAllocString(u"fake");
        return S_OK;
    }
};

// Both interfaces sit on one object, so the verification level is set on the same writer that
// takes the image.
class FakeWriter final : public tvq::ole::ComObject<IDiscFormat2Data, IBurnVerification>
{
public:
    HRESULT STDMETHODCALLTYPE IsRecorderSupported(IDiscRecorder2*, VARIANT_BOOL* value) override
    {
        *value = script.recorderSupported ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsCurrentMediaSupported(IDiscRecorder2* r, VARIANT_BOOL* value) override
    {
        return IsRecorderSupported(r, value);
    }
    HRESULT STDMETHODCALLTYPE get_MediaPhysicallyBlank(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_MediaHeuristicallyBlank(VARIANT_BOOL*) override { return E_NOTIMPL; }
    // An array with a single element, a VARIANT holding the scripted medium as a 32-bit number.
    HRESULT STDMETHODCALLTYPE get_SupportedMediaTypes(SAFEARRAY** value) override
    {
        *value = SafeArrayCreateVector(VT_VARIANT_ELEMENT, 0, 1);
        auto* items = static_cast<VARIANT*>((*value)->pvData);
        items[0].vt = VT_I4;
        items[0].lVal = script.mediaType;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Recorder(IDiscRecorder2*) override { return script.putRecorder; }
    HRESULT STDMETHODCALLTYPE get_Recorder(IDiscRecorder2**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CurrentMediaStatus(IMAPI_FORMAT2_DATA_MEDIA_STATE* value) override
    {
        // Each read moves one entry on and then stays at the last: with three statuses the reads
        // give 0, 1, 2, 2. The list must hold at least one entry, since size() - 1 would wrap
        // around on an empty one.
        const size_t at = std::min(script.statusRead++, script.statuses.size() - 1);
        *value = script.statuses[at];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ForceMediaToBeClosed(VARIANT_BOOL value) override
    {
        script.closed = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ForceMediaToBeClosed(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CurrentPhysicalMediaType(IMAPI_MEDIA_PHYSICAL_TYPE* value) override
    {
        *value = script.mediaType;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ClientName(BSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ClientName(BSTR*) override { return E_NOTIMPL; }
    // The stream is left unread; the contents of an image are tested with the stdio drives
    // instead.
    HRESULT STDMETHODCALLTYPE Write(IStream*) override
    {
        ++script.writes;
        return script.write;
    }
    HRESULT STDMETHODCALLTYPE CancelWrite() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetWriteSpeed(LONG speed, VARIANT_BOOL) override
    {
        script.speed = speed;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL value) override
    {
        // The level is recorded even when the scripted result is a failure.
        script.level = value;
        return script.verification;
    }
    HRESULT STDMETHODCALLTYPE get_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_LEVEL*) override { return E_NOTIMPL; }
};

// The function registered for a class. Every request gets a new object, which is why the fakes
// keep nothing themselves and use script.
template <class T> HRESULT Create(REFIID riid, void** object)
{
    return (new T)->Hand(riid, object);
}

std::string Narrow(const NString& text)
{
    return Utf16ToUtf8(static_cast<const WCHAR*>(text));
}

// The entry of a file as the browser would supply it. A missing file gets size 0 instead of an
// exception, which the failing image case needs.
FileEntry EntryFor(const fs::path& path)
{
    FileEntry entry;
    const std::u16string wide = Utf8ToUtf16(path.string());
    wide.copy(entry.Path, 259);
    std::error_code error;
    // The form of exists with an error code does not throw, and file_size, which would, is called
    // for a file that is there.
    entry.Size = fs::exists(path, error) ? fs::file_size(path) : 0;
    return entry;
}

// Every question answered with Cancel, counted.
int questions = 0;
// Lets a test check under which title the question was asked.
std::string lastCaption;
int AnswerCancel(HWND, const WCHAR* caption, const WCHAR*)
{
    ++questions;
    lastCaption = Utf16ToUtf8(caption);
    return IDCANCEL;
}

// Sets up COM, a temporary folder and a question hook that answers without a window. The drive is
// left open: a test calls UseStandInDrive for the scripted one, or names a stdio drive in the
// environment.
class DiscBurnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        char pattern[] = "/tmp/tvq-burn-XXXXXX";
        // mkdtemp writes the final name into the array it is given, so pattern has to be a
        // writable copy.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // script and questions are globals and would otherwise carry the counts of the test
        // before.
        script = Script{};
        questions = 0;
        previousQuestion = SetInsertDiscQuestion(AnswerCancel);
    }
    void TearDown() override
    {
        SetInsertDiscQuestion(previousQuestion);
        tvq::imapi::RegisterDiscClasses();
        unsetenv("TVQ_BURN_DRIVES");
        fs::remove_all(folder);
        // Comes last, as the counterpart of CoInitializeEx in SetUp.
        CoUninitialize();
    }
    // Replaces all three classes a burn creates; they share script and are meant to be used
    // together.
    void UseStandInDrive()
    {
        tvq::ole::RegisterLayerClass(CLSID_MsftDiscMaster2, Create<FakeMaster>);
        tvq::ole::RegisterLayerClass(CLSID_MsftDiscRecorder2, Create<FakeRecorder>);
        tvq::ole::RegisterLayerClass(CLSID_MsftDiscFormat2Data, Create<FakeWriter>);
    }
    // The sub folder allows two files of the same name, which the test of clashing names relies
    // on.
    fs::path MakeFile(const std::string& sub, const std::string& name, const std::string& bytes)
    {
        fs::create_directories(folder / sub);
        std::ofstream(folder / sub / name, std::ios::binary) << bytes;
        return folder / sub / name;
    }
    // Runs a whole burn with the volume name Photos and returns its result; error receives the
    // text on failure.
    bool Burn(std::vector<FileEntry> entries, bool finalize, bool verify, NString& error, ULONGLONG capacity = 0,
              int recorder = 0)
    {
        BurnThreadState state;
        const bool ok = RunDiscBurn(state, GetDesktopWindow(), recorder, u"Photos", entries, nullptr, capacity,
                                    capacity, finalize, verify, nullptr, error);
        // Checked for failed burns as well: whichever step ends the burn, the progress thread must
        // have finished and been joined before RunDiscBurn returns.
        EXPECT_TRUE(state.finished);
        EXPECT_FALSE(state.thread.joinable());
        return ok;
    }

    fs::path folder;
    InsertDiscQuestion previousQuestion = nullptr;
};

TEST(DiscBurnTables, CapacityLimitsByMedium)
{
    struct Case
    {
        LONG type;
        // The limits are 700, 4700 and 8500 times 1024 x 1024 bytes. The limit itself is already
        // too much: 734003199 passes for a CD and 734003200 does not.
        ULONGLONG bytes;
        // Expected on refusal too, because the kind is set before the size is judged or regardless
        // of it. The media of kind 18 accept even 1 << 40 bytes.
        int kind;
        bool passes;
        // Just the start of the size text is compared; what follows the colon is left open.
        const char* limit;
    };
    const Case cases[] = {
        {IMAPI_MEDIA_TYPE_CDR, 734003199ull, 2, true, ""},
        {IMAPI_MEDIA_TYPE_CDR, 734003200ull, 2, false, "(700 MB : "},
        {IMAPI_MEDIA_TYPE_CDRW, 734003200ull, 2, false, "(700 MB : "},
        {IMAPI_MEDIA_TYPE_DVDPLUSR, 4928307199ull, 6, true, ""},
        {IMAPI_MEDIA_TYPE_DVDDASHRW, 4928307200ull, 6, false, "(4.7 GB : "},
        {IMAPI_MEDIA_TYPE_DVDPLUSR_DUALLAYER, 8912895999ull, 8, true, ""},
        {IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER, 8912896000ull, 8, false, "(8.5 GB : "},
        {IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER, 9000000000ull, 8, false, "(8.5 GB : "},
        {IMAPI_MEDIA_TYPE_BDR, 1ull << 40, 18, true, ""},
        {IMAPI_MEDIA_TYPE_BDRE, 1ull << 40, 18, true, ""},
        {IMAPI_MEDIA_TYPE_DVDRAM, 1ull << 40, 18, true, ""},
        {IMAPI_MEDIA_TYPE_DISK, 1ull << 40, 18, true, ""},
    };
    for (const Case& c : cases)
    {
        // Set back for each row, so a kind left over from the row before cannot pass as an answer.
        int kind = 0;
        NString error;
        EXPECT_EQ(CheckDiscCapacity(c.type, c.bytes, kind, error), c.passes) << c.type << " " << c.bytes;
        EXPECT_EQ(kind, c.kind) << c.type;
        if (!c.passes)
        {
            EXPECT_NE(Narrow(error).find(c.limit), std::string::npos) << Narrow(error);
        }
    }
}

TEST(DiscBurnTables, WriteSpeedAndEstimate)
{
    // Media without a speed of their own give 0, among them the plain disk type and DVD-RAM.
    const std::pair<LONG, LONG> speeds[] = {
        {IMAPI_MEDIA_TYPE_CDR, 1500}, {IMAPI_MEDIA_TYPE_CDRW, 1500}, {IMAPI_MEDIA_TYPE_DVDPLUSR, 6800},
        {IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER, 6800}, {IMAPI_MEDIA_TYPE_DISK, 0}, {IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER, 6800},
        {IMAPI_MEDIA_TYPE_BDR, 4390}, {IMAPI_MEDIA_TYPE_BDRE, 4390}, {IMAPI_MEDIA_TYPE_DVDRAM, 0},
        {IMAPI_MEDIA_TYPE_BDROM, 0}};
    for (const auto& [type, speed] : speeds)
        EXPECT_EQ(DiscWriteSpeed(type), speed) << type;
    // The estimate is 40 seconds plus the bytes divided by a rate per kind, rounded down. Ten full
    // seconds at 2601 KB give 50, and one byte less gives 9 + 40 = 49. Kinds 6 and 8 share a rate,
    // and no bytes at all still take 40.
    EXPECT_EQ(EstimateBurnSeconds(2, 2601ull * 1024 * 10), 50);
    EXPECT_EQ(EstimateBurnSeconds(2, 2601ull * 1024 * 10 - 1), 49);
    EXPECT_EQ(EstimateBurnSeconds(6, 9695ull * 1024 * 3), 43);
    EXPECT_EQ(EstimateBurnSeconds(8, 9695ull * 1024 * 3), 43);
    EXPECT_EQ(EstimateBurnSeconds(18, 9000ull * 1024 * 5), 45);
    EXPECT_EQ(EstimateBurnSeconds(18, 0), 40);
}

TEST(DiscBurnTables, ClientNameRule)
{
    // Allowed are 1 to 63 characters. Letters, digits, spaces and the punctuation in the fifth row
    // pass; a slash or a tab refuses the name.
    const std::pair<std::u16string, bool> names[] = {
        {u"", false},
        {std::u16string(63, u'a'), true},
        {std::u16string(64, u'a'), false},
        {u"Orvanta Vistrel Quelt", true},
        {u"x,y-z.:;_ 9", true},
        {u"a/b", false},
        {u"tab\there", false},
    };
    for (const auto& [name, ok] : names)
        EXPECT_EQ(NDiscRecorder::CheckClientName(name.c_str()), ok) << Utf16ToUtf8(name);
    // This recorder was never given a drive, so taking exclusive access has to fail cleanly
    // instead of using one.
    NDiscRecorder recorder;
    EXPECT_FALSE(recorder.AcquireExclusiveAccess(true, kDiscClientName));
}

// Runs the progress loop on the test's own thread with a replaced clock, so 43 seconds pass at
// once and each shown value can be checked.
TEST(DiscBurnTables, ProgressRaisesTheMaximumPastTheEstimate)
{
    BurnThreadState state;
    state.stop = false;
    state.finished = false;
    // Kind 18 with 0 bytes gives the bare estimate of 40 as the first maximum.
    state.mediaKind = 18;
    int ticks = 0;
    std::vector<std::array<int, 3>> values;
    BurnProgressClock clock;
    // Stands in for the one-second wait. The stop is set in the 43rd wait, after the value 42 was
    // shown.
    clock.waitOneSecond = [&](BurnThreadState& s) {
        if (++ticks == 43)
            s.stop = true;
    };
    clock.setValue = [&](int base, int total, int current) { values.push_back({base, total, current}); };
    EXPECT_EQ(BurnProgressThread(state, 0, clock), 0u);
    EXPECT_TRUE(state.finished);
    // The counts 0 to 42 make 43 values, and the closing one makes 44.
    ASSERT_EQ(values.size(), 44u);
    EXPECT_EQ(values[0], (std::array<int, 3>{0, 40, 0}));
    EXPECT_EQ(values[39], (std::array<int, 3>{0, 40, 39}));
    // Reaching the estimate does not raise the maximum yet; that happens on the next count.
    EXPECT_EQ(values[40], (std::array<int, 3>{0, 40, 40}));
    // The count passed the estimate: the maximum rose by 10.
    EXPECT_EQ(values[41], (std::array<int, 3>{0, 50, 41}));
    EXPECT_EQ(values[42], (std::array<int, 3>{0, 50, 42}));
    // At the end the bar is set to 1 of 1, so it shows as full however far the estimate was off.
    EXPECT_EQ(values.back(), (std::array<int, 3>{0, 1, 1}));
}

TEST(DiscBurnTables, ProgressThreadStopsAtOnceWhenAsked)
{
    BurnThreadState state;
    state.stop = false;
    state.finished = false;
    int shown = 0;
    // The wait is left at its default here, so the stop has to work against the real one.
    BurnProgressClock clock;
    clock.setValue = [&](int, int, int) { ++shown; };
    // The thread writes shown and the test reads it after the stop has joined the thread, so a
    // plain int is enough.
    state.thread = std::jthread([&] { BurnProgressThread(state, 1ull << 30, clock); });
    StopBurnProgressThread(state);
    EXPECT_FALSE(state.thread.joinable());
    EXPECT_TRUE(state.finished);
    // Even when stopped at once, the first value and the closing full bar are shown.
    EXPECT_GE(shown, 2);
}

TEST_F(DiscBurnTest, RecorderIndexPastTheCountFailsBeforeTheDriveIsTaken)
{
    UseStandInDrive();
    NString error;
    // Two recorders exist, so index 2 is one too many; the code in the text is the E_INVALIDARG
    // from FakeMaster.
    EXPECT_FALSE(Burn({}, true, false, error, 0, 2));
    EXPECT_EQ(Narrow(error), "Failed pDiscRecorder Initialize 0x80070057");
    // The drive was not taken, so there is nothing to give back either.
    EXPECT_EQ(script.acquired, 0);

    // An unsupported environment fails earlier still, even with a valid index.
    script.supported = false;
    EXPECT_FALSE(Burn({}, true, false, error, 0, 0));
    EXPECT_EQ(Narrow(error), "Failed discmaster init");
}

// Breaks one step of the burn per row and checks that exclusive access, taken once, is released
// once. A path that forgot it would leave the drive locked.
TEST_F(DiscBurnTest, EveryFailingStepGivesTheDriveBack)
{
    UseStandInDrive();
    const fs::path missing = folder / "gone.jpg";
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing and reach script as a
        // global.
        void (*arrange)();
        std::vector<FileEntry> entries;
        ULONGLONG capacity;
        // A string object, because the text of the image row contains the path of the missing
        // file.
        std::string error;
    };
    const std::vector<Case> cases = {
        {"recorder not supported", [] { script.recorderSupported = false; }, {}, 0, "Recorder not supported"},
        {"put_Recorder", [] { script.putRecorder = E_FAIL; }, {}, 0,
         "IDiscFormat2Data->put_Recorder Failed - Error:0x80004005"},
        {"not blank, cancelled", [] { script.statuses = {IMAPI_FORMAT2_DATA_MEDIA_STATE_FINALIZED}; }, {}, 0,
         "Aborted by the user."},
        {"capacity", [] {}, {}, 734003200ull, "(700 MB : "},
        {"image", [] {}, {EntryFor(missing)}, 0, "Failed rootItem->AddFile(" + missing.string() + ")!"},
        {"verification", [] { script.verification = E_FAIL; }, {}, 0,
         "put_BurnVerificationLevel Failed! Error:0x80004005"},
        {"write", [] { script.write = E_IMAPI_DF2DATA_WRITE_FAILED; }, {}, 0,
         "IDiscFormat2Data->Write Failed! Error:0xc0aa0409"},
    };
    for (const Case& c : cases)
    {
        // Comes before arrange: otherwise the failure of the last row would still be set and end
        // the burn too early.
        script = Script{};
        c.arrange();
        NString error;
        EXPECT_FALSE(Burn(c.entries, true, true, error, c.capacity)) << c.name;
        // A search and not a comparison, since some rows give just the part of the message that
        // matters.
        EXPECT_NE(Narrow(error).find(c.error), std::string::npos) << c.name << ": " << Narrow(error);
        EXPECT_EQ(script.acquired, 1) << c.name;
        EXPECT_EQ(script.released, 1) << c.name;
    }
}

std::vector<DWORD> waits;
// Takes the place of the real wait and returns at once, so the test sees the length asked for
// without spending it.
void RecordWait(DWORD milliseconds)
{
    waits.push_back(milliseconds);
}
// Shares the questions counter with AnswerCancel but lets the burn go on.
int AnswerOk(HWND, const WCHAR*, const WCHAR*)
{
    ++questions;
    return IDOK;
}

TEST_F(DiscBurnTest, TheEmptyDiscQuestionComesBackEachSecondUntilTheDiscIsBlank)
{
    UseStandInDrive();
    SetInsertDiscQuestion(AnswerOk);
    // The old wait is kept and put back by the test itself, because TearDown restores the question
    // alone.
    const InsertDiscWait before = SetInsertDiscWait(RecordWait);
    waits.clear();
    // The first two are not blank and lead to a question and a wait each; the third lets the burn
    // start. An appendable disc is not good enough either.
    script.statuses = {IMAPI_FORMAT2_DATA_MEDIA_STATE_FINALIZED, IMAPI_FORMAT2_DATA_MEDIA_STATE_APPENDABLE,
                       IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK};
    NString error;
    // EXPECT and not ASSERT, so the wait is restored below even when the burn fails.
    EXPECT_TRUE(Burn({}, true, false, error)) << Narrow(error);
    SetInsertDiscWait(before);
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(waits, (std::vector<DWORD>{1000, 1000}));
    EXPECT_EQ(script.writes, 1);
}

TEST_F(DiscBurnTest, SuccessfulBurnSetsTheWritersOptions)
{
    UseStandInDrive();
    const fs::path a = MakeFile("one", "a.jpg", "picture");
    struct Case
    {
        LONG type;
        bool finalize, verify;
        LONG speed;
    };
    // The rows vary medium, finalizing and verification together, and every speed is the one
    // DiscWriteSpeed gives for the medium.
    for (const Case& c : {Case{IMAPI_MEDIA_TYPE_CDR, true, true, 1500}, Case{IMAPI_MEDIA_TYPE_DVDPLUSR, false, false, 6800},
                          Case{IMAPI_MEDIA_TYPE_BDRE, true, false, 4390}, Case{IMAPI_MEDIA_TYPE_DISK, false, true, 0}})
    {
        script = Script{};
        script.mediaType = c.type;
        NString error;
        // 7 is the size of "picture" in bytes, far below the limit of each medium.
        EXPECT_TRUE(Burn({EntryFor(a)}, c.finalize, c.verify, error, 7)) << Narrow(error);
        EXPECT_EQ(script.closed, c.finalize);
        // Without verification the level must not be set at all, so the -1 of the fresh Script
        // remains.
        EXPECT_EQ(script.level, c.verify ? IMAPI_BURN_VERIFICATION_QUICK : -1);
        EXPECT_EQ(script.speed, c.speed);
        EXPECT_EQ(script.writes, 1);
        EXPECT_EQ(script.released, 1);
    }
}

// Like a plain read of the output, but with standard error merged in, since xorriso writes its
// messages there and a failing test prints them.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r"))
    {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A file that is missing reads as empty, so a failed extraction shows as a difference in content.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Burns with the real disc classes onto a file in the test's folder, which libburn treats as a
// drive.
class StdioBurnTest : public DiscBurnTest
{
protected:
    void SetUp() override
    {
        // Must run first, as it creates the folder in which the disc file is placed.
        DiscBurnTest::SetUp();
        disc = folder / "disc.iso";
        // Not created here, just named; TearDown of the base class removes the variable again.
        setenv("TVQ_BURN_DRIVES", ("stdio:" + disc.string()).c_str(), 1);
    }
    fs::path disc;
};

TEST_F(StdioBurnTest, DiscHoldsTheFilesUnderTheirJolietNames)
{
    // Longer than one disc sector of 2048 bytes, it spreads over 35 of them, while the second file
    // fits into one.
    const std::string first(70000, 'x');
    const std::string second = "second picture's bytes";
    const fs::path a = MakeFile("2024/summer", "Beach at sunset.jpg", first);
    const fs::path b = MakeFile("2024/winter", "snow.png", second);
    NString error;
    ASSERT_TRUE(Burn({EntryFor(a), EntryFor(b)}, true, true, error, 1000)) << Narrow(error);

    // The volume name is the one passed in by Burn.
    const std::string info = Shell("isoinfo -d -i '" + disc.string() + "'");
    EXPECT_NE(info.find("Volume id: Photos"), std::string::npos) << info;
    // -J lists the Joliet names, which keep spaces and small letters. Both files lie directly in
    // the root, so the folders they came from are not copied.
    const std::string names = Shell("isoinfo -J -f -i '" + disc.string() + "'");
    EXPECT_NE(names.find("/Beach at sunset.jpg\n"), std::string::npos) << names;
    EXPECT_NE(names.find("/snow.png\n"), std::string::npos) << names;
    const fs::path out = folder / "out";
    // The files are taken out again and compared byte by byte, as a listing would not show damaged
    // data.
    Shell("xorriso -osirrox on -indev '" + disc.string() + "' -extract / '" + out.string() + "'");
    EXPECT_EQ(ReadAll(out / "Beach at sunset.jpg"), first);
    EXPECT_EQ(ReadAll(out / "snow.png"), second);

    // The drive's file holds an image now: the next burn asks for an empty disc, and Cancel ends it.
    EXPECT_FALSE(Burn({EntryFor(a)}, true, false, error, 1000));
    // The successful burn onto the blank drive asked nothing, so this one question belongs to the
    // second burn.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(lastCaption, "Orvanta Vistrel Quelt 27");
    EXPECT_EQ(Narrow(error), "Aborted by the user.");
}

TEST_F(StdioBurnTest, SameNameFromTwoFoldersFailsAndWritesNothing)
{
    // All files land in the root of the disc, so three equal names from different folders collide
    // there.
    const fs::path a = MakeFile("one", "IMG_0001.JPG", "first");
    const fs::path b = MakeFile("two", "IMG_0001.JPG", "second");
    const fs::path c = MakeFile("three", "IMG_0001.JPG", "third");
    NString error;
    EXPECT_FALSE(Burn({EntryFor(a), EntryFor(b), EntryFor(c)}, true, false, error, 100));
    // The first file is accepted and the second one fails, so the message names b and the third is
    // not reached.
    EXPECT_EQ(Narrow(error), "Failed rootItem->AddFile(" + b.string() +
                                 ")! Hint: Check size of disc versus total file sizes.");
    // The drive may have left an empty file behind; what counts is that nothing was written to it.
    EXPECT_FALSE(fs::exists(disc) && fs::file_size(disc) > 0);
}

TEST_F(StdioBurnTest, UnfinalizedDiscStaysAppendable)
{
    const fs::path a = MakeFile("one", "a.jpg", "picture");
    NString error;
    // Finalizing is off here, and that is what has to keep the disc open for a further session.
    ASSERT_TRUE(Burn({EntryFor(a)}, false, false, error, 7)) << Narrow(error);
    const std::string toc = Shell("xorriso -indev '" + disc.string() + "' -toc");
    EXPECT_NE(toc.find("is appendable"), std::string::npos) << toc;
}

TEST_F(StdioBurnTest, MissingDriveFailsAtTheRecorder)
{
    // Replaces the drive set in SetUp by one in a folder that does not exist, so opening it must
    // fail.
    setenv("TVQ_BURN_DRIVES", ("stdio:" + (folder / "no folder" / "disc.iso").string()).c_str(), 1);
    NString error;
    EXPECT_FALSE(Burn({}, true, false, error));
    // rfind from position 0 tests for a prefix. The error code after it is left out of the
    // comparison.
    EXPECT_EQ(Narrow(error).rfind("Failed pDiscRecorder Initialize", 0), 0u) << Narrow(error);
}
} // namespace
