#pragma once
// Burning data discs: the recorders, the data-disc writer, the ISO 9660 + Joliet image of a list of
// files and the one burn sequence both burning tools run, with its estimated-progress thread.
#include "platform/winapi.h"

#include "base/NString.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct FileEntry;

// The name the tools give the platform for their exclusive use of a drive.
inline constexpr const WCHAR* kDiscClientName = u"Orvanta Vistrel Quelt";

// Held by the run page of the burning tool, one per wizard run.
struct BurnThreadState
{
    std::atomic<bool> stop{false};
    // True whenever no progress thread runs.
    std::atomic<bool> finished{true};
    std::jthread thread;
    // 2 for CD media, 6 single-layer DVD, 8 dual-layer DVD, 18 every other medium.
    std::atomic<int> mediaKind{2};
    // Wakes the progress thread's one-second wait when the stop flag is set.
    std::mutex wakeLock;
    std::condition_variable_any wake;
};

// Fills the file entries after the capacity check, before the image is built.
using DiscBurnPreparation = std::function<void(std::vector<FileEntry>& entries)>;

// The burn of one disc; false with a one-line error text on any failure.
bool RunDiscBurn(BurnThreadState& state, HWND owner, int recorderIndex, const WCHAR* volumeName,
                 std::vector<FileEntry>& entries, const DiscBurnPreparation& prepare, ULONGLONG capacityBytes,
                 ULONGLONG estimateBytes, bool finalize, bool verify, const WCHAR* folderToRecycle,
                 NString& errorText);

// The list of recorders. Failures go to the library log.
class NDiscMaster
{
public:
    NDiscMaster() = default;
    NDiscMaster(const NDiscMaster&) = delete;
    NDiscMaster& operator=(const NDiscMaster&) = delete;
    ~NDiscMaster() { Release(); }

    // True only when the platform's burning is supported here (a recorder exists).
    bool Initialize();
    int GetRecorderCount();
    // The unique id of the recorder (0-based); empty on failure, also past the count.
    NString GetRecorderId(int index);
    void Release();
    HRESULT GetLastResult() const { return lastResult; }

private:
    IDiscMaster2* master = nullptr;
    HRESULT lastResult = S_OK;
};

// One optical drive. Failures go to the library log.
class NDiscRecorder
{
public:
    NDiscRecorder() = default;
    NDiscRecorder(const NDiscRecorder&) = delete;
    NDiscRecorder& operator=(const NDiscRecorder&) = delete;
    ~NDiscRecorder() { Release(); }

    bool Initialize(const WCHAR* uniqueId);
    bool AcquireExclusiveAccess(bool force, const WCHAR* clientName);
    bool ReleaseExclusiveAccess();
    NString GetVendorId();
    NString GetProductId();
    int GetVolumePathCount() const { return static_cast<int>(volumePaths.size()); }
    NString GetVolumePath(int index) const;
    bool Release();

    bool EjectMedia();
    bool CloseTray();
    bool EnableMcn();
    bool DisableMcn();
    NString GetExclusiveAccessOwner();
    NString GetProductRevision();
    NString GetVolumeName();
    int GetLegacyDeviceNumber();

    IDiscRecorder2* GetInterface() const { return recorder; }
    HRESULT GetLastResult() const { return lastResult; }
    const NString& GetUniqueId() const { return uniqueId; }

    // The client-name rule: 1 to 63 characters, each a letter, a digit or one of " ,-.:;_".
    // A name of a wrong length is refused silently, one with another character with a log line.
    static bool CheckClientName(const WCHAR* clientName);

private:
    NString Text(HRESULT (IDiscRecorder2::*getter)(BSTR*));
    bool Call(HRESULT (IDiscRecorder2::*action)());

    IDiscRecorder2* recorder = nullptr;
    std::vector<NString> volumePaths;
    HRESULT lastResult = S_OK;
    NString uniqueId;
};

// The data-disc writer of one recorder. Failures fill the error text; nothing is logged.
class CDiscFormatData
{
public:
    explicit CDiscFormatData(bool closeMedia = true) : closeMedia(closeMedia) {}
    CDiscFormatData(const CDiscFormatData&) = delete;
    CDiscFormatData& operator=(const CDiscFormatData&) = delete;
    ~CDiscFormatData() { Release(); }

    bool Initialize(NDiscRecorder* recorder, const WCHAR* clientName);
    // Returns when the disc is written. False without text when the writer, owner or stream is missing.
    bool Write(HWND owner, IStream* stream);
    bool SetBurnVerificationLevel(int level);
    bool Release();

    int GetTotalMediaTypes() const { return static_cast<int>(mediaTypes.size()); }
    int GetMediaType(int index) const;
    // The medium's state bits and physical type; false (last result set) when they cannot be read.
    bool GetCurrentMediaStatus(LONG& status);
    bool GetCurrentPhysicalMediaType(LONG& type);
    // Sectors per second, not pure CAV; the result is ignored by its callers.
    bool SetWriteSpeed(LONG sectorsPerSecond);

    void SetCloseMedia(bool close) { closeMedia = close; }
    bool GetCloseMedia() const { return closeMedia; }
    const NString& GetErrorText() const { return errorText; }
    HRESULT GetLastResult() const { return lastResult; }

private:
    bool Fail(const WCHAR* format, HRESULT result);

    IDiscFormat2Data* writer = nullptr;
    std::vector<int> mediaTypes;
    HRESULT lastResult = S_OK;
    NString errorText;
    HWND owner = nullptr;
    bool closeMedia = true;
    IStream* stream = nullptr;
};

// The ISO 9660 + Joliet image of the files, each under its bare name in the root, as a stream the
// caller releases; false with the error text (a failing add names the file's path).
bool CreateDiscImageStream(const WCHAR* volumeName, const std::vector<FileEntry>& entries, LONG mediaType,
                           NString& errorText, IStream** stream);

// The media kind of a physical media type (2 CD, 6 single-layer DVD, 8 dual-layer DVD, 18 other).
int DiscMediaKind(LONG mediaType);
// Sets the media kind; false with the "DiskNotEnoughSpace" text when the bytes reach the limit of
// the medium (CD 700 MiB, DVD 4700 MiB, dual layer 8500 MiB; other media have none).
bool CheckDiscCapacity(LONG mediaType, ULONGLONG capacityBytes, int& mediaKind, NString& errorText);
// The requested write speed in sectors per second, 0 where the drive chooses.
LONG DiscWriteSpeed(LONG mediaType);
// The estimated seconds of the burn: (bytes / 1024) / K + 40, K by media kind.
int EstimateBurnSeconds(int mediaKind, ULONGLONG estimateBytes);

// What the progress thread waits with and shows on: by default a one-second wait that the stop
// flag cuts short, and the main window's overlay.
struct BurnProgressClock
{
    std::function<void(BurnThreadState& state)> waitOneSecond;
    std::function<void(int base, int total, int current)> setValue;
};
// Drives the overlay while the writer works: an estimate that rises by 10 each second past it.
DWORD BurnProgressThread(BurnThreadState& state, ULONGLONG estimateBytes, const BurnProgressClock& clock = {});
// Sets the stop flag, wakes the thread and joins it; the finished flag is true afterwards.
void StopBurnProgressThread(BurnThreadState& state);

// The question the burn asks while the medium is not blank: OK (1) to look again, Cancel (2) to
// give up. A test answers it; null restores the program's message box. Returns the one before.
using InsertDiscQuestion = int (*)(HWND owner, const WCHAR* caption, const WCHAR* text);
InsertDiscQuestion SetInsertDiscQuestion(InsertDiscQuestion question);
// The wait after OK before the medium is looked at again (one second); a test shortens it. Null
// restores the second. Returns the one before.
using InsertDiscWait = void (*)(DWORD milliseconds);
InsertDiscWait SetInsertDiscWait(InsertDiscWait wait);

// One recorder that opens, as the drive lists show it: its recorder index (a recorder that fails
// leaves a gap, and the ones after it keep their own index) and "%d) %s %s [%s]" with the index,
// vendor, product and the volume paths joined by ",".
struct DiscRecorderEntry
{
    int index = 0;
    NString label;
};
std::vector<DiscRecorderEntry> ListDiscRecorders();
