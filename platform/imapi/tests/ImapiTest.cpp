// The disc objects on libburn's "stdio:" pseudo drives, read back with xorriso and isoinfo.
#include "platform/imapi/Imapi2.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Standard error is merged into the returned text, so a tool's complaint shows up in the failure
// message of the test that prints it. The exit status is dropped; if the pipe can't be opened the
// result is an empty string.
std::string RunTool(const std::string& command)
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

// A file that can't be opened reads as an empty string, so a comparison with non-empty expected
// bytes fails instead of throwing.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the caller opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A BSTR freed with the scope.
struct Bstr
{
    explicit Bstr(const std::string& text) : value(SysAllocString(Utf8ToUtf16(text).c_str())) {}
    ~Bstr() { SysFreeString(value); }
    BSTR value;
};

// Owns one COM reference and releases it with the scope. Taking the address hands out the raw slot
// without releasing what it holds, so use it only on an empty Ref. The implicit copy adds no
// reference and two copies would release twice, which is why Refs are passed by reference.
template <class T> struct Ref
{
    ~Ref()
    {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    T** operator&() { return &p; }
    T* p = nullptr;
};

// Takes over the BSTR and frees it, so the caller must not use the value afterwards or pass one
// that something else owns. Null gives an empty string.
std::string Text(BSTR value)
{
    std::string text = value ? Utf16ToUtf8(std::u16string(value, SysStringLen(value))) : std::string();
    SysFreeString(value);
    return text;
}

// Set by the hook so a test can tell that it ran and for which drive.
std::string corruptedAt;
void Corrupt(const char* address)
{
    corruptedAt = address;
    // Opening for both reading and writing keeps the existing contents; output mode alone would
    // truncate the image.
    std::fstream file(address, std::ios::in | std::ios::out | std::ios::binary);
    // Byte 16 * 2048 + 40 = 32808 lies in sector 16, the ISO 9660 primary volume descriptor, where
    // the volume identifier begins. For the volume "Photos" the 'P' becomes '#', a change of one
    // byte that the comparison has to notice.
    file.seekp(16 * 2048 + 40);
    file.put('#');
}

class DiscObjects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tvq-imapi-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        disc = folder / "disc.iso";
        drives = "stdio:" + disc.string() + ";stdio:" + (folder / "second.iso").string();
        // The drive list is in place before a test creates its first disc object. Neither image
        // file exists yet, so both drives start out blank.
        setenv("TVQ_BURN_DRIVES", drives.c_str(), 1);
    }
    void TearDown() override
    {
        // The hook outlives the fixture, so it is cleared here to keep it from damaging the burns
        // of later tests.
        tvq::imapi::SetReadBackHook(nullptr);
        unsetenv("TVQ_BURN_DRIVES");
        fs::remove_all(folder);
        CoUninitialize();
    }

    // The subfolder lets two source files carry the same bare name, which is what the
    // duplicate-name test needs.
    fs::path MakeFile(const std::string& sub, const std::string& name, const std::string& bytes)
    {
        fs::create_directories(folder / sub);
        const fs::path path = folder / sub / name;
        WriteAll(path, bytes);
        return path;
    }

    // An image of the files (bare names at the root) as a stream; the add that failed, if any.
    HRESULT MakeImage(const std::string& volume, const std::vector<fs::path>& files, IStream** stream)
    {
        Ref<IFileSystemImage> image;
        HRESULT hr = CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&image));
        if (FAILED(hr))
            return hr;
        image->put_FileSystemsToCreate(FsiFileSystemISO9660 | FsiFileSystemJoliet);
        Bstr name(volume);
        image->put_VolumeName(name.value);
        // DISK is the media type the "stdio:" drives report, as the recorder test checks.
        image->ChooseImageDefaultsForMediaType(IMAPI_MEDIA_TYPE_DISK);
        Ref<IFsiDirectoryItem> root;
        if (FAILED(hr = image->get_Root(&root)))
            return hr;
        for (const fs::path& file : files)
        {
            // This reference is released at the end of each turn, before CreateResultImage runs,
            // so the root has to keep hold of whatever it still needs from the stream.
            Ref<IStream> data;
            Bstr path(file.string());
            if (FAILED(hr = SHCreateStreamOnFileEx(path.value, STGM_READ | STGM_SHARE_DENY_NONE, 0, FALSE, nullptr,
                                                   &data)))
                return hr;
            Bstr bare(file.filename().string());
            if (FAILED(hr = root->AddFile(bare.value, data.p)))
                return hr;
        }
        Ref<IFileSystemImageResult> result;
        if (FAILED(hr = image->CreateResultImage(&result)))
            return hr;
        // The image, root and result are released on return and only the stream goes to the
        // caller, so the stream must stay readable without them.
        return result->get_ImageStream(stream);
    }

    // The recorder of the first pseudo drive with exclusive access, and its writer.
    void OpenWriter(Ref<IDiscRecorder2>& recorder, Ref<IDiscFormat2Data>& writer)
    {
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_PPV_ARGS(&recorder))));
        Bstr id("stdio:" + disc.string());
        ASSERT_TRUE(SUCCEEDED(recorder->InitializeDiscRecorder(id.value)));
        Bstr client("Orvanta Vistrel Quelt");
        ASSERT_TRUE(SUCCEEDED(recorder->AcquireExclusiveAccess(VARIANT_TRUE, client.value)));
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_PPV_ARGS(&writer))));
        VARIANT_BOOL supported = VARIANT_FALSE;
        ASSERT_TRUE(SUCCEEDED(writer->IsRecorderSupported(recorder.p, &supported)));
        ASSERT_EQ(supported, VARIANT_TRUE);
        ASSERT_TRUE(SUCCEEDED(writer->put_Recorder(recorder.p)));
        ASSERT_TRUE(SUCCEEDED(writer->put_ClientName(client.value)));
    }

    // Returns the first failing HRESULT, or that of Write, which is kept in hr while the exclusive
    // access is given back.
    HRESULT Burn(const std::vector<fs::path>& files, bool close, bool verify)
    {
        Ref<IDiscRecorder2> recorder;
        Ref<IDiscFormat2Data> writer;
        OpenWriter(recorder, writer);
        Ref<IStream> stream;
        HRESULT hr = MakeImage("Photos", files, &stream);
        if (FAILED(hr))
            return hr;
        writer->put_ForceMediaToBeClosed(close ? VARIANT_TRUE : VARIANT_FALSE);
        if (verify)
        {
            // The verification level belongs to the writer object itself and is reached through a
            // second interface, so it has to be set before Write.
            Ref<IBurnVerification> verification;
            if (FAILED(hr = writer->QueryInterface(IID_PPV_ARGS(&verification))))
                return hr;
            verification->put_BurnVerificationLevel(IMAPI_BURN_VERIFICATION_QUICK);
        }
        hr = writer->Write(stream.p);
        recorder->ReleaseExclusiveAccess();
        return hr;
    }

    fs::path folder, disc;
    std::string drives;
};

TEST_F(DiscObjects, MasterListsThePseudoDrivesFirst)
{
    Ref<IDiscMaster2> master;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&master))));
    VARIANT_BOOL supported = VARIANT_FALSE;
    ASSERT_TRUE(SUCCEEDED(master->get_IsSupportedEnvironment(&supported)));
    EXPECT_EQ(supported, VARIANT_TRUE);
    LONG count = 0;
    ASSERT_TRUE(SUCCEEDED(master->get_Count(&count)));
    // Drives found by libburn's scan may follow the two pseudo drives, so the count is only
    // bounded from below.
    ASSERT_GE(count, 2);
    BSTR id = nullptr;
    ASSERT_TRUE(SUCCEEDED(master->get_Item(0, &id)));
    EXPECT_EQ(Text(id), "stdio:" + disc.string());
    ASSERT_TRUE(SUCCEEDED(master->get_Item(1, &id)));
    EXPECT_EQ(Text(id), "stdio:" + (folder / "second.iso").string());
    // The index equal to the count is the first one past the end. id still holds the pointer Text
    // has just freed, so the null check below shows that a failing call clears its output.
    EXPECT_TRUE(FAILED(master->get_Item(count, &id)));
    EXPECT_EQ(id, nullptr);
    EXPECT_TRUE(FAILED(master->get_Item(-1, &id)));
}

TEST_F(DiscObjects, RecorderAnswersItsDriveAndAMissingOneFails)
{
    Ref<IDiscRecorder2> recorder;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&recorder))));
    BSTR text = nullptr;
    EXPECT_TRUE(FAILED(recorder->get_VendorId(&text)));
    // The parent folder is missing here. A missing image file alone is no error: the drive opened
    // below has none yet.
    Bstr missing("stdio:" + (folder / "no such folder" / "disc.iso").string());
    EXPECT_TRUE(FAILED(recorder->InitializeDiscRecorder(missing.value)));
    Bstr empty("");
    EXPECT_TRUE(FAILED(recorder->InitializeDiscRecorder(empty.value)));

    Bstr id("stdio:" + disc.string());
    ASSERT_TRUE(SUCCEEDED(recorder->InitializeDiscRecorder(id.value)));
    SAFEARRAY* paths = nullptr;
    ASSERT_TRUE(SUCCEEDED(recorder->get_VolumePathNames(&paths)));
    ASSERT_EQ(paths->rgsabound[0].cElements, 1u);
    // Text frees its argument, but this string belongs to the array and goes with
    // SafeArrayDestroy, so a copy is passed.
    EXPECT_EQ(Text(SysAllocString(static_cast<VARIANT*>(paths->pvData)[0].bstrVal)), disc.string());
    SafeArrayDestroy(paths);
    ASSERT_TRUE(SUCCEEDED(recorder->get_VendorId(&text)));
    // Called only to free the string; the vendor's text is not checked.
    Text(text);

    Ref<IDiscFormat2Data> writer;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&writer))));
    ASSERT_TRUE(SUCCEEDED(writer->put_Recorder(recorder.p)));
    IMAPI_MEDIA_PHYSICAL_TYPE type = 0;
    ASSERT_TRUE(SUCCEEDED(writer->get_CurrentPhysicalMediaType(&type)));
    EXPECT_EQ(type, IMAPI_MEDIA_TYPE_DISK);
    SAFEARRAY* types = nullptr;
    ASSERT_TRUE(SUCCEEDED(writer->get_SupportedMediaTypes(&types)));
    ASSERT_GE(types->rgsabound[0].cElements, 1u);
    EXPECT_EQ(static_cast<VARIANT*>(types->pvData)[0].lVal, IMAPI_MEDIA_TYPE_DISK);
    SafeArrayDestroy(types);
    IMAPI_FORMAT2_DATA_MEDIA_STATE state = 0;
    ASSERT_TRUE(SUCCEEDED(writer->get_CurrentMediaStatus(&state)));
    EXPECT_TRUE(state & IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK);
}

TEST_F(DiscObjects, BurntImageReadsBackWithXorrisoAndIsoinfo)
{
    const std::string first(300000, 'a');
    std::string second;
    // Varied content makes a swapped or repeated block visible, which the uniform first file would
    // not show.
    for (int i = 0; i < 5000; ++i)
        second += std::to_string(i * 7919) + ",";
    // At 34 characters the name is too long for plain ISO 9660, so it survives only through Joliet
    // or Rock Ridge.
    const fs::path a = MakeFile("one", "Holiday photo with a long name.jpg", first);
    const fs::path b = MakeFile("two", "b.png", second);
    ASSERT_EQ(Burn({a, b}, true, true), S_OK);

    const std::string info = RunTool("isoinfo -d -i '" + disc.string() + "'");
    EXPECT_NE(info.find("Volume id: Photos"), std::string::npos) << info;
    const std::string joliet = RunTool("isoinfo -J -f -i '" + disc.string() + "'");
    EXPECT_NE(joliet.find("/Holiday photo with a long name.jpg\n"), std::string::npos) << joliet;
    EXPECT_NE(joliet.find("/b.png\n"), std::string::npos) << joliet;

    const fs::path out = folder / "out";
    // xorriso refuses to extract to the hard disk unless osirrox is switched on.
    RunTool("xorriso -osirrox on -indev '" + disc.string() + "' -extract / '" + out.string() + "'");
    EXPECT_EQ(ReadAll(out / "Holiday photo with a long name.jpg"), first);
    EXPECT_EQ(ReadAll(out / "b.png"), second);

    // The disc is written now: a further burn is refused.
    Ref<IDiscRecorder2> recorder;
    Ref<IDiscFormat2Data> writer;
    OpenWriter(recorder, writer);
    IMAPI_FORMAT2_DATA_MEDIA_STATE state = 0;
    ASSERT_TRUE(SUCCEEDED(writer->get_CurrentMediaStatus(&state)));
    EXPECT_FALSE(state & IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK);
    Ref<IStream> stream;
    ASSERT_EQ(MakeImage("Again", {a}, &stream), S_OK);
    EXPECT_EQ(writer->Write(stream.p), E_IMAPI_DF2DATA_MEDIA_NOT_BLANK);
}

TEST_F(DiscObjects, SecondFileOfOneNameIsRefused)
{
    const fs::path a = MakeFile("one", "same.jpg", "first");
    const fs::path b = MakeFile("two", "same.jpg", "second");
    Ref<IStream> stream;
    EXPECT_EQ(MakeImage("Photos", {a, b}, &stream), IMAPI_E_ITEM_EXISTS);
}

TEST_F(DiscObjects, ImageLargerThanTheFreeBlocksIsRefused)
{
    Ref<IFileSystemImage> image;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&image))));
    // Two blocks of 2048 bytes: the 4096-byte file fills them exactly. The 2049-byte one would
    // also need two, so it is refused only because it comes second; the order of the pairs below
    // matters.
    image->put_FreeMediaBlocks(2);
    Ref<IFsiDirectoryItem> root;
    ASSERT_TRUE(SUCCEEDED(image->get_Root(&root)));
    const fs::path small = MakeFile("x", "small", std::string(4096, 's'));
    const fs::path big = MakeFile("x", "big", std::string(2049, 'b'));
    for (const auto& [path, expected] : {std::pair{small, S_OK}, std::pair{big, IMAPI_E_IMAGE_TOO_BIG}})
    {
        Ref<IStream> data;
        Bstr name(path.string());
        ASSERT_TRUE(SUCCEEDED(SHCreateStreamOnFileEx(name.value, STGM_READ, 0, FALSE, nullptr, &data)));
        Bstr bare(path.filename().string());
        EXPECT_EQ(root->AddFile(bare.value, data.p), expected) << path;
    }
}

TEST_F(DiscObjects, CorruptedReadBackFailsTheVerification)
{
    const fs::path a = MakeFile("one", "a.jpg", std::string(100000, 'z'));
    tvq::imapi::SetReadBackHook(Corrupt);
    EXPECT_EQ(Burn({a}, true, true), E_IMAPI_DF2DATA_VERIFICATION_FAILED);
    // The hook receives the plain file path, without the "stdio:" prefix.
    EXPECT_EQ(corruptedAt, disc.string());
    // Without verification the same damage goes unseen.
    fs::remove(disc);
    // The image was removed so that the drive counts as blank again; otherwise Write would refuse
    // it. The hook is still set but runs only for verified burns.
    EXPECT_EQ(Burn({a}, true, false), S_OK);
}

TEST_F(DiscObjects, UnclosedDiscStaysAppendable)
{
    const fs::path a = MakeFile("one", "a.jpg", "picture");
    // With close false the medium is left open for a further session, which xorriso reports as
    // appendable.
    ASSERT_EQ(Burn({a}, false, false), S_OK);
    const std::string toc = RunTool("xorriso -indev '" + disc.string() + "' -toc");
    EXPECT_NE(toc.find("is appendable"), std::string::npos) << toc;
}

TEST_F(DiscObjects, ImageStreamLetGoEarlyStopsItsMaking)
{
    const fs::path a = MakeFile("one", "a.jpg", std::string(1 << 20, 'q'));
    Ref<IStream> stream;
    // Only 4096 bytes of an image of more than 1 MiB are read. The stream is then released at the
    // end of the test, which must return without waiting for the rest to be consumed.
    ASSERT_EQ(MakeImage("Photos", {a}, &stream), S_OK);
    char buffer[4096];
    ULONG read = 0;
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(read, sizeof buffer);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    // The size is known before the image has been read through, and exceeds the file's 1048576
    // bytes because the file-system structures come on top.
    EXPECT_GT(stat.cbSize.QuadPart, 1u << 20);
}
} // namespace
