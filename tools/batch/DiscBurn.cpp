/*
 * Burns a list of files to a blank disc through the IMAPI COM interfaces. NDiscMaster finds the
 * recorders, NDiscRecorder opens one and holds the drive, and CDiscFormatData writes an image
 * stream made by CreateDiscImageStream. RunDiscBurn puts them in order: open the drive, lock it,
 * wait for a blank disc, check the size, build the image, write it. As the write blocks its
 * caller, a second thread moves the progress bar by an estimate of the time; both share a
 * BurnThreadState, and the thread is joined before RunDiscBurn returns.
 */
#include "tools/batch/DiscBurn.h"

#include "base/DisplayHelpers.h"
#include "base/NLogMessage.h"
#include "base/ProgressOverlay.h"
#include "browser/FileEntry.h"
#include "fileops/FileTransfer.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NMessageBox.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <chrono>
#include <cwctype>

namespace
{
// A BSTR for the scope of one call.
class Bstr
{
public:
    // A null text becomes an empty BSTR, so a call gets a real string unless memory runs out.
    explicit Bstr(const WCHAR* text) : value(SysAllocString(text ? text : u"")) {}
    // A copy would free the same string a second time.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(value); }
    BSTR value;
};

// The text of a BSTR the callee gave, which is freed.
NString TakeText(BSTR text)
{
    // The characters are copied before the BSTR is freed. A null pointer is fine for both steps.
    NString result(text ? text : u"");
    SysFreeString(text);
    return result;
}

// Takes the pointer by reference and clears it, so a second release of the same variable does
// nothing.
template <class T> void ReleaseInterface(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

NString LanguageText(const WCHAR* section, const WCHAR* key, const WCHAR* fallback)
{
    NWinApp* app = NGetWinApp();
    NString text = app ? app->GetLanguage().GetText(section, key, true) : NString();
    // The fallback serves both when there is no application object and when the language has no
    // text for the key.
    return text.IsEmpty() ? NString(fallback) : text;
}

// Item n (1-based) of the burn's list of steps.
NString BurnActionText(int item)
{
    static const WCHAR* const fallback[] = {u"Preparing the recorder...", u"Checking the disc...",
                                            u"Building the disc image...", u"Burning...",
                                            u"Burning the disc, please wait..."};
    std::vector<NString> items;
    if (NWinApp* app = NGetWinApp())
        app->GetLanguage().GetTextList(u"Dlg_CreateSlideShow", u"BurningActionsItems", items);
    // A list that is too short, or an empty item in it, falls back to the built-in text for the
    // same number; a number outside 1 to 5 gets the first one.
    if (item >= 1 && item <= static_cast<int>(items.size()) && !items[item - 1].IsEmpty())
        return items[item - 1];
    return NString(fallback[(item >= 1 && item <= 5 ? item : 1) - 1]);
}

// The item picks the text and the step the bar's position out of 4. The two are separate:
// RunDiscBurn shows item 5 at step 3.
void ShowBurnStep(int item, int step)
{
    NProgressOverlay* overlay = WizardProgressOverlay();
    SetProgressOverlayText(overlay, BurnActionText(item));
    SetProgressOverlayValue(overlay, 0, 4, step);
}

int AskWithMessageBox(HWND owner, const WCHAR* caption, const WCHAR* text)
{
    NMessageBox box(1, caption, text, owner, u"DlgBackground");
    return static_cast<int>(box.Show());
}

// Replacements for the question and the pause in WaitForBlankMedium. Null means the built-in ones,
// AskWithMessageBox and Sleep.
InsertDiscQuestion insertDiscQuestion = nullptr;
InsertDiscWait insertDiscWait = nullptr;

bool ClientNameCharacter(WCHAR c)
{
    return std::iswalnum(static_cast<wint_t>(c)) || c == u' ' || c == u',' || c == u'-' || c == u'.' ||
           c == u':' || c == u';' || c == u'_';
}

// The values of a VARIANT vector the callee gave, which is destroyed.
template <class Each> void TakeVector(SAFEARRAY* array, Each each)
{
    if (!array)
        return;
    VARIANT* items = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void**>(&items))))
    {
        // Reads the vector's single dimension. The elements are still owned by the array and go
        // with it, so the callback has to copy what it wants to keep.
        for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i)
            each(items[i]);
        // The array is locked while its data is accessed, and SafeArrayDestroy refuses a locked
        // array.
        SafeArrayUnaccessData(array);
    }
    SafeArrayDestroy(array);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// NDiscMaster

bool NDiscMaster::Initialize()
{
    // The object is created once and kept for later calls, while the environment is asked again on
    // each call.
    if (!master)
    {
        lastResult = CoCreateInstance(CLSID_MsftDiscMaster2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&master));
        if (FAILED(lastResult))
        {
            master = nullptr;
            WriteNLogMessage(u"Unable to Initialize IDiscMaster2 - Error:0x%08x", static_cast<unsigned>(lastResult));
            return false;
        }
    }
    VARIANT_BOOL supported = VARIANT_FALSE;
    lastResult = master->get_IsSupportedEnvironment(&supported);
    if (FAILED(lastResult))
    {
        WriteNLogMessage(u"IDiscMaster2->get_IsSupportedEnvironment failed! - Error:0x%08x",
                         static_cast<unsigned>(lastResult));
        return false;
    }
    if (supported == VARIANT_FALSE)
    {
        WriteNLogMessage(u"NDiscMaster: no recorders detected!");
        return false;
    }
    return true;
}

int NDiscMaster::GetRecorderCount()
{
    // Zero stands both for no recorders and for a failed query; lastResult tells the two apart
    // once the master exists.
    if (!master)
        return 0;
    LONG count = 0;
    lastResult = master->get_Count(&count);
    if (FAILED(lastResult))
    {
        WriteNLogMessage(u"IDiscMaster2->get_Count failed! - Error:0x%08x", static_cast<unsigned>(lastResult));
        return 0;
    }
    return static_cast<int>(count);
}

NString NDiscMaster::GetRecorderId(int index)
{
    BSTR id = nullptr;
    // The index counts from 0. A missing master is reported as E_POINTER, so it takes the same
    // error path as a failed call and gives an empty id.
    lastResult = master ? master->get_Item(index, &id) : E_POINTER;
    if (FAILED(lastResult))
    {
        WriteNLogMessage(u"IDiscMaster2->get_Item(%d) failed! - Error:0x%08x", index, static_cast<unsigned>(lastResult));
        SysFreeString(id);
        return NString();
    }
    return TakeText(id);
}

void NDiscMaster::Release()
{
    ReleaseInterface(master);
    lastResult = S_OK;
}

// ---------------------------------------------------------------------------------------------
// NDiscRecorder

bool NDiscRecorder::Initialize(const WCHAR* id)
{
    // Can be called again with another id: the COM object is reused, while the id and the volume
    // paths are replaced.
    uniqueId = id ? id : u"";
    if (!recorder)
    {
        lastResult = CoCreateInstance(CLSID_MsftDiscRecorder2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&recorder));
        if (FAILED(lastResult))
        {
            recorder = nullptr;
            return false;
        }
    }
    Bstr name(uniqueId);
    lastResult = recorder->InitializeDiscRecorder(name.value);
    if (FAILED(lastResult))
    {
        WriteNLogMessage(u"Failed pDiscRecorder Initialize %#x", static_cast<unsigned>(lastResult));
        return false;
    }
    volumePaths.clear();
    SAFEARRAY* paths = nullptr;
    // A recorder whose paths cannot be read is still usable, so the function returns true with an
    // empty path list; only lastResult shows the failure.
    lastResult = recorder->get_VolumePathNames(&paths);
    TakeVector(paths, [this](const VARIANT& item) {
        if (item.vt == VT_BSTR)
            volumePaths.emplace_back(item.bstrVal ? item.bstrVal : u"");
    });
    return true;
}

bool NDiscRecorder::CheckClientName(const WCHAR* clientName)
{
    const size_t length = clientName ? std::char_traits<WCHAR>::length(clientName) : 0;
    // A client name has 1 to 63 characters. The length is checked before the characters are, and a
    // name that fails never reaches the drive.
    if (length == 0 || length >= 64)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (!ClientNameCharacter(clientName[i]))
        {
            WriteNLogMessage(u"Unsupported characters found in device name: %s", clientName);
            return false;
        }
    return true;
}

bool NDiscRecorder::AcquireExclusiveAccess(bool force, const WCHAR* clientName)
{
    if (!CheckClientName(clientName) || !recorder)
        return false;
    Bstr name(clientName);
    // The result tells whether the drive is now held. Each success needs a ReleaseExclusiveAccess,
    // which RunDiscBurn leaves to a small guard object.
    lastResult = recorder->AcquireExclusiveAccess(force ? VARIANT_TRUE : VARIANT_FALSE, name.value);
    return SUCCEEDED(lastResult);
}

bool NDiscRecorder::ReleaseExclusiveAccess()
{
    return Call(&IDiscRecorder2::ReleaseExclusiveAccess);
}

// Shared body of the text getters: the caller names the IDiscRecorder2 method by a member pointer.
// A recorder that was not created and a failed call both give an empty text.
NString NDiscRecorder::Text(HRESULT (IDiscRecorder2::*getter)(BSTR*))
{
    if (!recorder)
        return NString();
    BSTR text = nullptr;
    lastResult = (recorder->*getter)(&text);
    if (FAILED(lastResult))
    {
        SysFreeString(text);
        return NString();
    }
    return TakeText(text);
}

// The same idea for methods without arguments. Without a recorder it returns false and leaves
// lastResult as it was.
bool NDiscRecorder::Call(HRESULT (IDiscRecorder2::*action)())
{
    if (!recorder)
        return false;
    lastResult = (recorder->*action)();
    return SUCCEEDED(lastResult);
}

NString NDiscRecorder::GetVendorId() { return Text(&IDiscRecorder2::get_VendorId); }
NString NDiscRecorder::GetProductId() { return Text(&IDiscRecorder2::get_ProductId); }
NString NDiscRecorder::GetExclusiveAccessOwner() { return Text(&IDiscRecorder2::get_ExclusiveAccessOwner); }
NString NDiscRecorder::GetProductRevision() { return Text(&IDiscRecorder2::get_ProductRevision); }
NString NDiscRecorder::GetVolumeName() { return Text(&IDiscRecorder2::get_VolumeName); }
bool NDiscRecorder::EjectMedia() { return Call(&IDiscRecorder2::EjectMedia); }
bool NDiscRecorder::CloseTray() { return Call(&IDiscRecorder2::CloseTray); }
bool NDiscRecorder::EnableMcn() { return Call(&IDiscRecorder2::EnableMcn); }
bool NDiscRecorder::DisableMcn() { return Call(&IDiscRecorder2::DisableMcn); }

int NDiscRecorder::GetLegacyDeviceNumber()
{
    if (!recorder)
        return 0;
    LONG number = 0;
    lastResult = recorder->get_LegacyDeviceNumber(&number);
    // Zero is also the answer on failure, so it does not prove that the device has number 0.
    return SUCCEEDED(lastResult) ? static_cast<int>(number) : 0;
}

NString NDiscRecorder::GetVolumePath(int index) const
{
    return index >= 0 && index < GetVolumePathCount() ? volumePaths[index] : NString();
}

bool NDiscRecorder::Release()
{
    ReleaseInterface(recorder);
    volumePaths.clear();
    lastResult = S_OK;
    uniqueId = u"";
    return true;
}

// ---------------------------------------------------------------------------------------------
// CDiscFormatData

bool CDiscFormatData::Fail(const WCHAR* format, HRESULT result)
{
    // The format needs exactly one placeholder, for the result code. The constant false lets
    // callers report and leave in a single return statement.
    errorText.Format(format, static_cast<unsigned>(result));
    return false;
}

bool CDiscFormatData::Initialize(NDiscRecorder* recorder, const WCHAR* clientName)
{
    if (!recorder)
    {
        errorText = u"Error - CDiscFormatData::Initialize - pDiscRecorder is NULL";
        return false;
    }
    // A writer from an earlier call is let go first; CoCreateInstance would otherwise overwrite
    // the pointer and leak the object.
    ReleaseInterface(writer);
    lastResult = CoCreateInstance(CLSID_MsftDiscFormat2Data, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&writer));
    if (FAILED(lastResult))
    {
        writer = nullptr;
        return Fail(u"Unable to Initialize IDiscFormat2Data - Error:0x%08x", lastResult);
    }
    VARIANT_BOOL supported = VARIANT_FALSE;
    // Asked before put_Recorder, so an unsuitable drive is reported by a plain text rather than by
    // an error code.
    lastResult = writer->IsRecorderSupported(recorder->GetInterface(), &supported);
    if (FAILED(lastResult) || supported == VARIANT_FALSE)
    {
        errorText = u"Recorder not supported";
        return false;
    }
    lastResult = writer->put_Recorder(recorder->GetInterface());
    if (FAILED(lastResult))
        return Fail(u"IDiscFormat2Data->put_Recorder Failed - Error:0x%08x", lastResult);
    Bstr name(clientName);
    lastResult = writer->put_ClientName(name.value);
    if (FAILED(lastResult))
        return Fail(u"IDiscFormat2Data->put_ClientName Failed - Error:0x%08x", lastResult);
    SAFEARRAY* types = nullptr;
    lastResult = writer->get_SupportedMediaTypes(&types);
    if (FAILED(lastResult))
        return Fail(u"IDiscFormat2Data->get_SupportedMediaTypes Failed - Error:0x%08x", lastResult);
    mediaTypes.clear();
    // Elements of another type than VT_I4 are skipped, so GetTotalMediaTypes may be smaller than
    // the vector was.
    TakeVector(types, [this](const VARIANT& item) {
        if (item.vt == VT_I4)
            mediaTypes.push_back(static_cast<int>(item.lVal));
    });
    return true;
}

bool CDiscFormatData::Write(HWND ownerWindow, IStream* data)
{
    // This way out sets no error text; RunDiscBurn notices the empty text and supplies one.
    if (!writer || !ownerWindow || !data)
        return false;
    owner = ownerWindow;
    stream = data;
    writer->put_ForceMediaToBeClosed(closeMedia ? VARIANT_TRUE : VARIANT_FALSE);
    // Returns only when the disc is written or the write has failed. The stream is borrowed, and
    // the caller releases it afterwards.
    lastResult = writer->Write(data);
    if (FAILED(lastResult))
        return Fail(u"IDiscFormat2Data->Write Failed! Error:0x%08x", lastResult);
    return true;
}

bool CDiscFormatData::SetBurnVerificationLevel(int level)
{
    IBurnVerification* verification = nullptr;
    // Verification sits behind a separate interface of the writer. It is needed for one call only
    // and released before the result of that call is looked at.
    lastResult = writer ? writer->QueryInterface(IID_PPV_ARGS(&verification)) : E_POINTER;
    if (FAILED(lastResult))
        return Fail(u"IBurnVerification Failed! Error:0x%08x", lastResult);
    lastResult = verification->put_BurnVerificationLevel(static_cast<IMAPI_BURN_VERIFICATION_LEVEL>(level));
    verification->Release();
    if (FAILED(lastResult))
        return Fail(u"put_BurnVerificationLevel Failed! Error:0x%08x", lastResult);
    return true;
}

bool CDiscFormatData::GetCurrentMediaStatus(LONG& status)
{
    // Cleared first, so after a failed query the status has no blank bit and WaitForBlankMedium
    // treats the disc as not ready.
    status = 0;
    lastResult = writer ? writer->get_CurrentMediaStatus(&status) : E_POINTER;
    return SUCCEEDED(lastResult);
}

bool CDiscFormatData::GetCurrentPhysicalMediaType(LONG& type)
{
    type = IMAPI_MEDIA_TYPE_UNKNOWN;
    lastResult = writer ? writer->get_CurrentPhysicalMediaType(&type) : E_POINTER;
    return SUCCEEDED(lastResult);
}

bool CDiscFormatData::SetWriteSpeed(LONG sectorsPerSecond)
{
    lastResult = writer ? writer->SetWriteSpeed(sectorsPerSecond, VARIANT_FALSE) : E_POINTER;
    return SUCCEEDED(lastResult);
}

int CDiscFormatData::GetMediaType(int index) const
{
    return index >= 0 && index < GetTotalMediaTypes() ? mediaTypes[index] : 0;
}

bool CDiscFormatData::Release()
{
    ReleaseInterface(writer);
    lastResult = S_OK;
    // Only the borrowed pointer is forgotten; the stream itself belongs to the caller of Write.
    stream = nullptr;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The image

bool CreateDiscImageStream(const WCHAR* volumeName, const std::vector<FileEntry>& entries, LONG mediaType,
                           NString& errorText, IStream** result)
{
    *result = nullptr;
    // The steps after this one share a single flag and a single clean-up at the end: once ok is
    // false the later steps are skipped, and whatever was created is still released. On success
    // the caller owns the stream in result and has to release it.
    IFileSystemImage* image = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MsftFileSystemImage, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&image))))
    {
        errorText = u"Failed to create IFileSystemImage Interface";
        return false;
    }
    image->put_FileSystemsToCreate(FsiFileSystemISO9660 | FsiFileSystemJoliet);
    {
        Bstr name(volumeName);
        image->put_VolumeName(name.value);
    }
    // The disc type found in the drive decides the image's defaults, so this comes before any file
    // is added.
    image->ChooseImageDefaultsForMediaType(mediaType);

    IFsiDirectoryItem* root = nullptr;
    IFileSystemImageResult* made = nullptr;
    bool ok = SUCCEEDED(image->get_Root(&root));
    if (!ok)
        errorText = u"Failed IFileSystemImage->getRoot";
    for (size_t i = 0; ok && i < entries.size(); ++i)
    {
        const WCHAR* path = entries[i].Path;
        IStream* file = nullptr;
        HRESULT added = SHCreateStreamOnFileEx(path, STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE,
                                               nullptr, &file);
        if (SUCCEEDED(added))
        {
            // Only the last part of the path is used, so every file lands in the root of the disc
            // whatever folder it came from.
            Bstr bare(PathFindFileNameW(path));
            added = root->AddFile(bare.value, file);
        }
        // The local reference goes after each file, added or not; the image holds its own to the
        // streams it took.
        ReleaseInterface(file);
        if (FAILED(added))
        {
            errorText.Format(u"Failed rootItem->AddFile(%s)! Hint: Check size of disc versus total file sizes.", path);
            ok = false;
        }
    }
    if (ok && FAILED(image->CreateResultImage(&made)))
    {
        errorText = u"Failed IFileSystemImage->CreateResultImage!";
        ok = false;
    }
    if (ok && FAILED(made->get_ImageStream(result)))
    {
        *result = nullptr;
        errorText = u"Failed IFileSystemImageResult->get_ImageStream!";
        ok = false;
    }
    ReleaseInterface(image);
    ReleaseInterface(made);
    ReleaseInterface(root);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Tables

int DiscMediaKind(LONG mediaType)
{
    // Groups the disc types into the numbers that CheckDiscCapacity and EstimateBurnSeconds work
    // with: 2 for CDs, 6 for single-layer DVDs, 8 for dual-layer ones and 18 for the rest.
    switch (mediaType)
    {
    case IMAPI_MEDIA_TYPE_CDR:
    case IMAPI_MEDIA_TYPE_CDRW: return 2;
    case IMAPI_MEDIA_TYPE_DVDPLUSR:
    case IMAPI_MEDIA_TYPE_DVDPLUSRW:
    case IMAPI_MEDIA_TYPE_DVDDASHR:
    case IMAPI_MEDIA_TYPE_DVDDASHRW: return 6;
    case IMAPI_MEDIA_TYPE_DVDPLUSR_DUALLAYER:
    case IMAPI_MEDIA_TYPE_DVDDASHR_DUALLAYER:
    case IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER: return 8;
    default: return 18;
    }
}

bool CheckDiscCapacity(LONG mediaType, ULONGLONG capacityBytes, int& mediaKind, NString& errorText)
{
    mediaKind = DiscMediaKind(mediaType);
    ULONGLONG limit = 0;
    const WCHAR* format = nullptr;
    switch (mediaKind)
    {
    // The limits count in units of 1,048,576 bytes: 700 of them make 734,003,200, 4,700 make
    // 4,928,307,200 and 8,500 make 8,912,896,000. Other kinds of disc have no limit here and pass.
    case 2: limit = 734003200ull, format = u"%s (700 MB : %s)"; break;
    case 6: limit = 4928307200ull, format = u"%s (4.7 GB : %s)"; break;
    case 8: limit = 8912896000ull, format = u"%s (8.5 GB : %s)"; break;
    default: return true;
    }
    // The size must be below the limit; a size exactly equal to it is refused.
    if (capacityBytes < limit)
        return true;
    WCHAR size[32] = {};
    FormatFileSize(size, 32, static_cast<double>(capacityBytes));
    const NString text = LanguageText(u"Dlg_CreateSlideShow", u"DiskNotEnoughSpace", u"Not enough space on the disc");
    errorText.Format(format, static_cast<const WCHAR*>(text), size);
    return false;
}

LONG DiscWriteSpeed(LONG mediaType)
{
    if (mediaType == IMAPI_MEDIA_TYPE_CDR || mediaType == IMAPI_MEDIA_TYPE_CDRW)
        return 1500;
    // The comparison relies on the order of the IMAPI constants. IMAPI_MEDIA_TYPE_DISK lies inside
    // the range without being a DVD and is taken out by hand.
    if (mediaType >= IMAPI_MEDIA_TYPE_DVDPLUSR && mediaType <= IMAPI_MEDIA_TYPE_DVDPLUSRW_DUALLAYER &&
        mediaType != IMAPI_MEDIA_TYPE_DISK)
        return 6800;
    if (mediaType == IMAPI_MEDIA_TYPE_BDR || mediaType == IMAPI_MEDIA_TYPE_BDRE)
        return 4390;
    // Zero means no speed of our own, and RunDiscBurn then leaves the drive's setting alone.
    return 0;
}

int EstimateBurnSeconds(int mediaKind, ULONGLONG estimateBytes)
{
    // The divisor is in KiB per second, and 40 seconds are added whatever the size. 600 MiB on a
    // CD are 614,400 KiB, which gives 236 + 40 = 276 seconds; 4 GiB on a DVD give 432 + 40 = 472.
    const ULONGLONG k = (mediaKind == 6 || mediaKind == 8) ? 9695 : mediaKind == 18 ? 9000 : 2601;
    return static_cast<int>((estimateBytes / 1024) / k + 40);
}

// ---------------------------------------------------------------------------------------------
// The progress thread

DWORD BurnProgressThread(BurnThreadState& state, ULONGLONG estimateBytes, const BurnProgressClock& clock)
{
    // COM is set up per thread, so this one needs its own call, paired with CoUninitialize at the
    // end.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The clock can replace both the bar and the one-second wait; whichever function it leaves
    // empty falls back to the built-in way.
    auto setValue = [&](int base, int total, int current) {
        if (clock.setValue)
            clock.setValue(base, total, current);
        else
            SetProgressOverlayValue(WizardProgressOverlay(), base, total, current);
    };
    int maximum = EstimateBurnSeconds(state.mediaKind, estimateBytes);
    int elapsed = 0;
    bool stopSeen = false;
    while (!stopSeen)
    {
        if (clock.waitOneSecond)
            clock.waitOneSecond(state);
        else
        {
            std::unique_lock lock(state.wakeLock);
            // Waits for a second or until the stop flag is set. The predicate also keeps a chance
            // wake-up from counting as a full second.
            state.wake.wait_for(lock, std::chrono::seconds(1), [&] { return state.stop.load(); });
        }
        // Read once per pass, after the wait, so the bar is updated one more time after the stop
        // before the loop ends.
        stopSeen = state.stop;
        setValue(0, maximum, elapsed);
        ++elapsed;
        // A burn slower than the estimate keeps the bar moving: with 276 seconds, 276 of 276 is
        // followed by 277 of 286.
        if (elapsed > maximum)
            maximum += 10;
    }
    // One of one fills the bar, however far the estimate had come.
    setValue(0, 1, 1);
    CoUninitialize();
    state.finished = true;
    return 0;
}

void StopBurnProgressThread(BurnThreadState& state)
{
    // With no thread running there is nothing to do, so RunDiscBurn can call this before the first
    // burn as well as after each one.
    if (!state.thread.joinable())
        return;
    {
        // The flag changes under the lock the thread waits with. Otherwise it could be set between
        // the thread's test and its sleep, and the wake-up would be missed.
        std::lock_guard lock(state.wakeLock);
        state.stop = true;
    }
    state.wake.notify_all();
    // The wait is cut short by the stop flag, so the thread ends within its pass; it is joined,
    // never left running on the state it was given.
    state.thread.join();
    state.finished = true;
}

// The former function is handed back so that the caller can restore it later; null brings the
// message box back.
InsertDiscQuestion SetInsertDiscQuestion(InsertDiscQuestion question)
{
    const InsertDiscQuestion before = insertDiscQuestion;
    insertDiscQuestion = question;
    return before;
}

InsertDiscWait SetInsertDiscWait(InsertDiscWait wait)
{
    const InsertDiscWait before = insertDiscWait;
    insertDiscWait = wait;
    return before;
}

// ---------------------------------------------------------------------------------------------
// The burn

namespace
{
bool WaitForBlankMedium(CDiscFormatData& writer, HWND owner, NString& errorText)
{
    LONG status = 0;
    writer.GetCurrentMediaStatus(status);
    WriteNLogMessage(u"mediaState %#x", static_cast<unsigned>(status));
    // The test is for the blank bit alone, whatever other bits are set. A drive without a disc or
    // with a written one therefore leads to the question.
    while (!(status & IMAPI_FORMAT2_DATA_MEDIA_STATE_BLANK))
    {
        const NString text = LanguageText(u"Dlg_CreateSlideShow", u"InsertEmptyDisk", u"Please insert an empty disc.");
        const InsertDiscQuestion ask = insertDiscQuestion ? insertDiscQuestion : AskWithMessageBox;
        // Only OK looks again: Cancel, and a box that could not be shown, give up rather than
        // wait for an answer that cannot come.
        if (ask(owner, u"Orvanta Vistrel Quelt 27", text) != IDOK)
        {
            errorText = LanguageText(u"Messages", u"UserAborted", u"Aborted by the user.");
            return false;
        }
        (insertDiscWait ? insertDiscWait : Sleep)(1000);
        // The status is read again one second after OK, which gives the drive some time to notice
        // the new disc.
        writer.GetCurrentMediaStatus(status);
        WriteNLogMessage(u"mediaState %#x", static_cast<unsigned>(status));
    }
    return true;
}
} // namespace

bool RunDiscBurn(BurnThreadState& state, HWND owner, int recorderIndex, const WCHAR* volumeName,
                 std::vector<FileEntry>& entries, const DiscBurnPreparation& prepare, ULONGLONG capacityBytes,
                 ULONGLONG estimateBytes, bool finalize, bool verify, const WCHAR* folderToRecycle,
                 NString& errorText)
{
    ShowBurnStep(1, 0);
    NString id;
    {
        // The master is needed only to turn the index into the recorder's id, and that string is
        // all that leaves this block.
        NDiscMaster master;
        if (!master.Initialize())
        {
            errorText = u"Failed discmaster init";
            return false;
        }
        id = master.GetRecorderId(recorderIndex);
    }
    NDiscRecorder recorder;
    if (!recorder.Initialize(id))
    {
        errorText.Format(u"Failed pDiscRecorder Initialize %#x", static_cast<unsigned>(recorder.GetLastResult()));
        return false;
    }
    if (!recorder.AcquireExclusiveAccess(true, kDiscClientName))
    {
        errorText = u"Failed exclusive access";
        return false;
    }
    // From here on every way out gives the drive back.
    struct AccessRelease
    {
        // Locals are destroyed in reverse order: the writer declared below goes first, then this
        // guard gives up the access, and the recorder it refers to goes last.
        NDiscRecorder& recorder;
        ~AccessRelease() { recorder.ReleaseExclusiveAccess(); }
    } release{recorder};

    CDiscFormatData writer(true);
    if (!writer.Initialize(&recorder, kDiscClientName))
    {
        errorText = writer.GetErrorText();
        return false;
    }
    ShowBurnStep(2, 1);
    if (!WaitForBlankMedium(writer, owner, errorText))
        return false;
    LONG mediaType = IMAPI_MEDIA_TYPE_UNKNOWN;
    writer.GetCurrentPhysicalMediaType(mediaType);
    int mediaKind = 18;
    // Also sets mediaKind, which the progress thread needs for its estimate. The check comes
    // before the preparation and the image, so an oversized job ends early.
    if (!CheckDiscCapacity(mediaType, capacityBytes, mediaKind, errorText))
        return false;
    // The preparation may change the list, so it has to run before the image is built from it. The
    // capacity was checked with the caller's number, not with the changed list.
    if (prepare)
        prepare(entries);
    ShowBurnStep(3, 2);
    IStream* image = nullptr;
    if (!CreateDiscImageStream(volumeName, entries, mediaType, errorText, &image))
        return false;
    writer.SetCloseMedia(finalize);
    if (verify && !writer.SetBurnVerificationLevel(IMAPI_BURN_VERIFICATION_QUICK))
    {
        // From here on the image belongs to this function, so each way out has to release it.
        image->Release();
        errorText = writer.GetErrorText();
        return false;
    }
    ShowBurnStep(5, 3);
    // The results of setting the speed are not looked at: a drive that refuses it burns at its own
    // pace.
    if (const LONG speed = DiscWriteSpeed(mediaType))
        writer.SetWriteSpeed(speed);

    // An old thread must be gone before the flags are reset; it would see stop as false again and
    // run on.
    StopBurnProgressThread(state);
    state.stop = false;
    state.finished = false;
    state.mediaKind = mediaKind;
    // The thread refers to the caller's state, which therefore has to outlive it; the join further
    // down makes sure of that. The estimate is captured by value.
    state.thread = std::jthread([&state, estimateBytes] { BurnProgressThread(state, estimateBytes); });

    const bool written = writer.Write(owner, image);
    image->Release();
    // The folder goes whether the burn succeeded or not. The image is released before that, since
    // its streams can hold files in the folder open.
    if (folderToRecycle && *folderToRecycle)
        RecyclePath(folderToRecycle, owner);
    StopBurnProgressThread(state);
    if (!written)
    {
        errorText = writer.GetErrorText();
        // Write leaves no text when it turns down a null argument, so the message is made here
        // with E_POINTER.
        if (errorText.IsEmpty())
            errorText.Format(u"IDiscFormat2Data->Write Failed! Error:0x%08x", static_cast<unsigned>(E_POINTER));
        return false;
    }
    return true;
}

namespace
{
// "%d) %s %s [%s]": the index, vendor, product and the volume paths joined by ",".
NString DriveEntryText(int index, NDiscRecorder& recorder)
{
    std::u16string paths;
    for (int i = 0; i < recorder.GetVolumePathCount(); ++i)
    {
        if (i)
            paths += u",";
        paths += static_cast<const WCHAR*>(recorder.GetVolumePath(i));
    }
    NString text;
    // For index 0, vendor A, product B and the paths D: and E: the entry reads "0) A B [D:,E:]". A
    // recorder without paths ends in empty brackets.
    text.Format(u"%d) %s %s [%s]", index, static_cast<const WCHAR*>(recorder.GetVendorId()),
                static_cast<const WCHAR*>(recorder.GetProductId()), paths.c_str());
    return text;
}
} // namespace

std::vector<DiscRecorderEntry> ListDiscRecorders()
{
    std::vector<DiscRecorderEntry> entries;
    NDiscMaster master;
    // If the master cannot start, or finds no recorders, the list is simply empty, and the drive
    // box on page 2 is disabled.
    if (master.Initialize())
    {
        const int count = master.GetRecorderCount();
        for (int i = 0; i < count; ++i)
        {
            const NString id = master.GetRecorderId(i);
            NDiscRecorder recorder;
            // Entries keep the index i under which the master knows the recorder, because
            // RunDiscBurn later passes that number to GetRecorderId.
            if (recorder.Initialize(id))
                entries.push_back({i, DriveEntryText(i, recorder)});
        }
    }
    master.Release();
    return entries;
}
