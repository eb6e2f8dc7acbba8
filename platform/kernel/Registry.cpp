/*
 * Serves the Windows registry calls from two key trees held in memory, a writable one for the user
 * and a read-only one for the machine, each backed by a file. A call that reads or changes keys
 * turns its handle into a hive and a key path, locks the hive's mutex, lets Sync reload the tree
 * if the file has changed, and then works on the tree. A change is applied to the tree at once and
 * also appended to a journal. The journal is replayed onto the newest file contents by a
 * background thread about a second later, by RegFlushKey or by the exit handler, so that changes
 * of several processes merge instead of overwriting one another.
 */
#include "platform/kernel/Registry.h"

#include "platform/kernel/Debug.h"
#include "platform/kernel/FileInternal.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/SafeSave.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/WinError.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tvq::registry;
using tvq::file::FromNative;
using tvq::file::NativePath;
using tvq::file::ReadWholeFile;

namespace
{
// How long changes may wait before they are written: long enough that the few hundred values
// the program saves at exit go out in one write, short enough that little is lost in a crash.
constexpr auto kFlushDelay = std::chrono::seconds(1);

// Atomic because the hook may be set on one thread while another is reporting; null sends the text
// to the debug output.
std::atomic<RegistryReportProc> g_report{nullptr};

// Called while a hive's mutex is held, and that mutex is not recursive, so a hook must not call
// registry functions that use the same hive.
void Report(const std::u16string& text)
{
    if (RegistryReportProc report = g_report.load())
        report(text.c_str());
    else
        OutputDebugStringW((text + u"\n").c_str());
}

// The current UTC time as a count of 100 ns steps, the form in which Apply takes the write time of
// a key.
ULONGLONG Now()
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return FileTimeToU64(ft);
}

// Identifies one state of a hive file, so that Sync can tell cheaply whether it must be read
// again. Device and inode are compared as well as size and time because a save replaces the file,
// and the new one could have the same size and a very close time.
struct FileStamp
{
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeSec = 0;
    long mtimeNsec = 0;
    bool operator==(const FileStamp&) const = default;
};

// An empty path or a failed stat gives the default stamp. Two such stamps are equal, so a hive
// whose file does not exist is not reloaded on each call.
FileStamp StampOf(const std::string& path)
{
    FileStamp stamp;
    struct stat st;
    if (!path.empty() && ::stat(path.c_str(), &st) == 0)
    {
        stamp.exists = true;
        stamp.dev = st.st_dev;
        stamp.ino = st.st_ino;
        stamp.size = st.st_size;
        stamp.mtimeSec = st.st_mtim.tv_sec;
        stamp.mtimeNsec = st.st_mtim.tv_nsec;
    }
    return stamp;
}

// One tree with the state that ties it to its file. Apart from the constant writable, the members
// are read and changed only with the mutex held. The root is the file's contents as last read with
// the journal replayed on top, so a reload may replace the whole tree at any Sync; no pointer into
// it may outlive the lock.
class Hive
{
public:
    explicit Hive(bool writable) : writable(writable) {}
    std::mutex mutex;
    const bool writable;
    std::string path; // the file the contents belong to
    Key root;
    std::vector<Change> journal; // changes not yet in the file
    FileStamp stamp;
    bool loaded = false;
    bool unreadable = false; // present but not readable: never overwritten
    // Set by the first failed save so that repeated attempts do not report again; a successful
    // save or a change of path clears it.
    bool reportedWriteFailure = false;
};

Hive& UserHive()
{
    static Hive* hive = new Hive(true); // never destroyed: written during exit
    return *hive;
}

// Read-only: FlushLocked returns at once for it, and the calls that change keys refuse it before
// anything reaches its journal.
Hive& MachineHive()
{
    static Hive* hive = new Hive(false);
    return *hive;
}

// A lock apart from the hive's own, because the test hook sets the path without holding the hive
// mutex.
std::mutex& MachinePathMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}

std::string& MachinePathOverride()
{
    static std::string* path = new std::string;
    return *path;
}

// Worked out afresh at each Sync, which is how a changed configuration folder is noticed.
std::string UserHivePath()
{
    return tvq::file::XdgBaseFolder("XDG_CONFIG_HOME", ".config") + "/Orvanta/registry/hkcu.reg";
}

// The path for tests goes first, then the installation's data folder. An empty result means there
// is no file, which ReadHiveFile treats as missing, so the machine hive is simply empty.
std::string MachineHivePath()
{
    {
        std::lock_guard guard(MachinePathMutex());
        if (!MachinePathOverride().empty())
            return MachinePathOverride();
    }
    std::u16string folder = GetInstallationDataFolder();
    return folder.empty() ? std::string() : NativePath(folder.c_str()) + "/registry/hklm.reg";
}

// For example "/a/b/hkcu.reg" gives "/a/b". The path must hold a slash: without one the whole text
// comes back, and the substr in RemoveStaleTemporaries would start past its end and throw.
std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('/'));
}

// The inter-process lock of a hive, held while its file is read for a merge and replaced.
class HiveLock
{
public:
    // May fail to get the lock, for instance when the folder cannot be made; ask Held()
    // afterwards. flock belongs to the open file, so a second HiveLock on the same hive in this
    // process would wait for the first one forever. This is why LoadBase is told whether its
    // caller already holds it.
    explicit HiveLock(const std::string& hivePath)
    {
        if (tvq::file::MakeFolders(FolderOf(hivePath), 0700) != 0)
            return;
        // The lock is on a file of its own because the hive file is replaced at each save: a lock
        // on that would stay with the old file while another process locked the new one. O_CLOEXEC
        // keeps a started program from inheriting the descriptor and holding the lock on.
        m_fd = ::open((hivePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        // A signal can interrupt the wait, which is then simply repeated; another error gives up
        // and leaves the object without the lock.
        while (::flock(m_fd, LOCK_EX) != 0)
        {
            if (errno != EINTR)
            {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~HiveLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Temporaries of a writer that died before its rename; only the holder of the hive lock writes
// one, so under the lock every other is stale.
void RemoveStaleTemporaries(const std::string& hivePath)
{
    // For ".../hkcu.reg" the prefix is ".hkcu.reg.tvq-", which matches neither the hive nor its
    // ".lock" file. This has to run before the save makes its own temporary, or it would delete
    // that one too.
    std::string folder = FolderOf(hivePath);
    std::string prefix = "." + hivePath.substr(folder.size() + 1) + ".tvq-";
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (dirent* entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
                ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::closedir(dir);
    }
}

// Renames a damaged hive file out of the way, keeping it for the user, and reports it.
void SetAside(Hive& hive, const std::string& reason)
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, ".damaged-%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    std::string aside = hive.path + stamp;
    // rename replaces an existing target, so a free name is looked for first, or a file kept
    // earlier in the same second would be lost: after the plain name come "-2", "-3" and so on up
    // to "-999".
    for (int n = 2; n < 1000 && ::access(aside.c_str(), F_OK) == 0; ++n)
        aside = hive.path + stamp + "-" + std::to_string(n);
    std::u16string text =
        u"The settings file " + FromNative(hive.path) + u" was damaged (" + FromNative(reason) + u")";
    if (::rename(hive.path.c_str(), aside.c_str()) == 0)
        text += u"; it was kept as " + FromNative(aside) + u" and the settings start empty.";
    else
        text += u" and could not be moved aside; it is left unchanged and not written.";
    Report(text);
}

// Missing and unreadable are kept apart because a missing file is a normal empty start that may be
// written, while an unreadable one may hold settings that a save would destroy.
enum class LoadResult
{
    kLoaded,
    kMissing,
    kDamaged,
    kUnreadable,
};

// Fills root only for kLoaded; for the other results it is left empty. The reason is set for a
// file that is too large or cannot be read, and is passed to ParseHive for one that does not
// parse.
LoadResult ReadHiveFile(const std::string& path, Key& root, std::string& reason)
{
    root = Key{};
    if (path.empty())
        return LoadResult::kMissing;
    std::string bytes;
    if (!ReadWholeFile(path, bytes, kMaxHiveFileSize))
    {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return LoadResult::kMissing;
        if (error == ERROR_FILE_INVALID)
        {
            reason = "too large";
            return LoadResult::kDamaged;
        }
        reason = "cannot be read, error " + std::to_string(error);
        return LoadResult::kUnreadable;
    }
    if (!ParseHive(bytes, root, &reason))
    {
        // A failed parse may have filled part of the tree, and half of the settings must not pass
        // for all of them.
        root = Key{};
        return LoadResult::kDamaged;
    }
    return LoadResult::kLoaded;
}

// Reads the hive's file into base; a damaged file is set aside (a damaged file of a read-only
// hive is only reported). The user hive's set-aside happens under the hive lock, which the
// caller may already hold.
void LoadBase(Hive& hive, Key& base, bool lockHeld)
{
    std::string reason;
    LoadResult result = ReadHiveFile(hive.path, base, reason);
    // Set anew at each load, so a file that becomes readable again can be saved to again.
    hive.unreadable = result == LoadResult::kUnreadable;
    if (result == LoadResult::kUnreadable)
    {
        Report(u"The settings file " + FromNative(hive.path) + u" " + FromNative(reason) +
               u"; it is left unchanged and not written.");
        return;
    }
    if (result != LoadResult::kDamaged)
        return;
    if (!hive.writable)
    {
        Report(u"The settings file " + FromNative(hive.path) + u" is damaged (" + FromNative(reason) +
               u") and is not used.");
        return;
    }
    if (!lockHeld)
    {
        // Another process may have replaced the file meanwhile: look again under the lock.
        HiveLock lock(hive.path);
        // This second read fills base afresh: if another process has put a good file in place, its
        // contents are used and nothing is moved.
        result = ReadHiveFile(hive.path, base, reason);
        if (result == LoadResult::kDamaged)
            SetAside(hive, reason);
        hive.unreadable = result == LoadResult::kUnreadable;
        return;
    }
    SetAside(hive, reason);
}

// Applies the changes in the order they were made, so the last of several changes to one value
// wins. The whole journal gets one time, that of the replay.
void Replay(Key& base, const std::vector<Change>& journal)
{
    ULONGLONG now = Now();
    for (const auto& change : journal)
        Apply(base, change, now);
}

// Replaces the tree by the file's contents plus the changes not yet saved. If another process has
// written A=1 and the journal here sets B=2, the new tree has both; where both set the same value,
// the journal wins.
void Reload(Hive& hive)
{
    Key base;
    LoadBase(hive, base, false);
    Replay(base, hive.journal);
    hive.root = std::move(base);
    hive.stamp = StampOf(hive.path);
    hive.loaded = true;
}

// Writes this process's changes into the hive's file: under the hive lock, read the file's
// newest contents, replay the changes onto them and replace the file.
DWORD FlushLocked(Hive& hive)
{
    // The caller holds the hive's mutex, so no change can be added between the replay and the
    // clearing of the journal. With nothing to write, the file is not touched at all.
    if (!hive.writable || hive.journal.empty())
        return ERROR_SUCCESS;
    if (hive.path.empty())
        return ERROR_PATH_NOT_FOUND;
    HiveLock lock(hive.path);
    DWORD error = ERROR_SUCCESS;
    Key base;
    if (!lock.Held())
        error = ERROR_ACCESS_DENIED;
    else
    {
        RemoveStaleTemporaries(hive.path);
        LoadBase(hive, base, true);
        // Replacing a file that could not be read would drop whatever it holds, so the save fails
        // and the journal is kept.
        if (hive.unreadable)
            error = ERROR_ACCESS_DENIED;
    }
    if (error == ERROR_SUCCESS)
    {
        Replay(base, hive.journal);
        std::string text = SerializeHive(base);
        std::u16string path = FromNative(hive.path);
        // Asked only after LoadBase, which may just have moved a damaged file aside; the file is
        // then new and needs its permissions set.
        bool existed = ::access(hive.path.c_str(), F_OK) == 0;
        SafeSaveFile save;
        DWORD written = 0;
        bool ok = save.Begin(path.c_str());
        if (ok && !existed)
            save.SetPermissions(0600); // settings are private to the user
        // The steps stop at the first failure. A short write counts as one, so Commit never puts a
        // cut-off file in place of the good one.
        ok = ok &&
             WriteFile(save.Handle(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
             written == text.size() && save.Commit();
        // A short write need not set an error code, so a zero code is turned into a write fault;
        // otherwise the failure would pass for success below.
        if (!ok)
            error = GetLastError() != ERROR_SUCCESS ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT);
    }
    if (error != ERROR_SUCCESS)
    {
        if (!hive.reportedWriteFailure)
            Report(u"The settings could not be saved to " + FromNative(hive.path) + u" (error " +
                   FromNative(std::to_string(error)) + u"); the changes are kept for the next attempt.");
        hive.reportedWriteFailure = true;
        return error;
    }
    // Reached only on success, so after a failure both the tree and the journal are as they were.
    // The new tree also takes in what other processes saved, and the new stamp keeps the next Sync
    // from reloading this process's own write.
    hive.root = std::move(base);
    hive.journal.clear();
    hive.stamp = StampOf(hive.path);
    hive.reportedWriteFailure = false;
    return ERROR_SUCCESS;
}

// Brings the hive in line with its file: another file after a change of the configuration
// folder, or newer contents written by another process.
void Sync(Hive& hive)
{
    // Must run with the hive's mutex held, and before the tree is looked at. On first use
    // hive.path is still empty and so is the journal, so the flush below does nothing and the
    // first load follows.
    std::string want = hive.writable ? UserHivePath() : MachineHivePath();
    if (want != hive.path)
    {
        // Changes the old file did not take stay in the journal and go to the new one.
        if (FlushLocked(hive) == ERROR_SUCCESS)
            hive.journal.clear();
        else
            Report(u"The settings that could not be saved to " + FromNative(hive.path) +
                   u" are kept and go to " + FromNative(want) + u".");
        hive.path = want;
        hive.root = Key{};
        // Forces a reload even when the stamps of the old and new file are equal, as they are when
        // neither exists.
        hive.loaded = false;
        hive.reportedWriteFailure = false;
    }
    if (!hive.loaded || StampOf(hive.path) != hive.stamp)
        Reload(hive);
}

// --- the deferred writer -------------------------------------------------------------------

struct Flusher
{
    // Guards the flags below. It may be taken while a hive's mutex is held, as Record does through
    // ScheduleFlush, but never the other way round.
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;
    bool stopping = false;
    // Set before the thread starts and cleared as it leaves its loop, so the exit handler knows
    // whether there is a thread to wait for.
    bool running = false;
    pid_t owner = 0; // the process whose thread this is
};

// Never destroyed, since the detached thread may still use it while the process is ending.
Flusher& TheFlusher()
{
    static Flusher* flusher = new Flusher;
    return *flusher;
}

void FlushAll()
{
    Hive& hive = UserHive();
    std::lock_guard guard(hive.mutex);
    FlushLocked(hive);
}

// Sleeps until a change is pending, waits out the delay and then saves. Changes that arrive during
// the delay do not extend it: with a first change at 0 s and others at 0.3 s and 0.9 s, one save
// at about 1 s takes all three.
void FlusherLoop()
{
    Flusher& f = TheFlusher();
    std::unique_lock lock(f.mutex);
    while (!f.stopping)
    {
        f.wake.wait(lock, [&] { return f.pending || f.stopping; });
        if (f.stopping)
            break;
        f.wake.wait_for(lock, kFlushDelay, [&] { return f.stopping; });
        if (f.stopping)
            break; // the exit handler writes what is left
        // Cleared before the save, not after it, so that a change recorded while the save runs
        // sets it again and gets a round of its own.
        f.pending = false;
        // FlushAll takes the hive's mutex. Holding this lock meanwhile would reverse the order
        // used by Record, and the two threads could wait for each other forever.
        lock.unlock();
        FlushAll();
        lock.lock();
    }
    f.running = false;
    f.wake.notify_all();
}

// Stops the writer thread first and then saves what is left on the exiting thread. In a forked
// child that has started no writer of its own there is nothing to stop, and only the save is done.
void FlushAtExit()
{
    Flusher& f = TheFlusher();
    {
        std::unique_lock lock(f.mutex);
        if (f.owner == ::getpid() && f.running)
        {
            f.stopping = true;
            f.wake.notify_all();
            // Waiting gives up the mutex, which the thread needs in order to see the stop flag and
            // to report that it has left its loop.
            f.wake.wait_for(lock, std::chrono::seconds(10), [&] { return !f.running; });
        }
    }
    FlushAll();
}

// A forked child has no writer thread and must not inherit locks held by the parent's threads.
// The locks are always taken in the order user hive, machine hive, writer.
void BeforeFork()
{
    // Holding all three across the fork means that no thread is halfway through changing a tree,
    // the journal or the flags when the child's copy is made.
    UserHive().mutex.lock();
    MachineHive().mutex.lock();
    TheFlusher().mutex.lock();
}

void AfterForkParent()
{
    TheFlusher().mutex.unlock();
    MachineHive().mutex.unlock();
    UserHive().mutex.unlock();
}

// Only the forking thread exists in the child, so the copied flags describe a writer that is not
// there. With owner at 0, the next ScheduleFlush sees a foreign process number and starts a new
// thread.
void AfterForkChild()
{
    Flusher& f = TheFlusher();
    f.running = false;
    f.stopping = false;
    f.owner = 0;
    f.mutex.unlock();
    MachineHive().mutex.unlock();
    UserHive().mutex.unlock();
}

// Called from ResolveHandle, so the hooks are in place before a first change can be recorded. The
// three objects are made here so that the fork handlers never have to construct them.
void InstallProcessHooks()
{
    static std::once_flag installed;
    std::call_once(installed,
                   []
                   {
                       UserHive();
                       MachineHive();
                       TheFlusher();
                       std::atexit(FlushAtExit);
                       ::pthread_atfork(BeforeFork, AfterForkParent, AfterForkChild);
                   });
}

// Called with the hive's mutex held. The first change in a process starts the thread; later ones
// only set the flag and wake it. Once the exit handler has set stopping no thread is started,
// since that handler does the last save itself.
void ScheduleFlush()
{
    Flusher& f = TheFlusher();
    std::lock_guard lock(f.mutex);
    f.pending = true;
    if (f.owner != ::getpid() && !f.stopping)
    {
        f.owner = ::getpid();
        f.running = true;
        std::thread(FlusherLoop).detach();
    }
    f.wake.notify_all();
}

// --- keys and handles ----------------------------------------------------------------------

class KeyHandle : public KernelObject
{
public:
    // The handle keeps a path and not a pointer to the key, because a reload or a save replaces
    // the whole tree. The path is looked up again at each use, so a key deleted meanwhile is
    // noticed, and one created again under the same path is found again.
    Hive* hive = nullptr;
    KeyPath path;
    REGSAM access = 0;
};

// A handle resolved for one call, in the same form for predefined keys and opened ones. The hive
// it points to is never destroyed, so it can be used after the handle lookup ends.
struct Target
{
    Hive* hive = nullptr;
    KeyPath path;
    REGSAM access = 0;
    bool predefined = false;
};

// Gives the predefined keys fixed rights: all for the user's, read for the machine's.
// HKEY_CLASSES_ROOT is a branch of the user hive, so ".txt" under it is "Software\Classes\.txt"
// there. No hive lock is taken here; the callers lock target.hive afterwards.
LSTATUS ResolveHandle(HKEY key, Target& target)
{
    InstallProcessHooks();
    if (key == HKEY_CURRENT_USER)
        target = Target{&UserHive(), {}, KEY_ALL_ACCESS, true};
    else if (key == HKEY_CLASSES_ROOT)
        target = Target{&UserHive(), {u"Software", u"Classes"}, KEY_ALL_ACCESS, true};
    else if (key == HKEY_LOCAL_MACHINE)
        target = Target{&MachineHive(), {}, KEY_READ, true};
    else
    {
        auto handle = LookupKernelObjectAs<KeyHandle>(key);
        if (!handle)
            return ERROR_INVALID_HANDLE;
        target = Target{handle->hive, handle->path, handle->access, false};
    }
    return ERROR_SUCCESS;
}

// Splits at backslashes: "Software\Orvanta\" gives two parts, since one trailing backslash is
// allowed. A leading one, or two in a row, is a bad path. An empty text adds no part and so means
// the key itself.
LSTATUS ParseSubKey(LPCWSTR subKey, KeyPath& path)
{
    std::u16string_view text = U16View(subKey);
    if (text.empty())
        return ERROR_SUCCESS;
    if (text.front() == u'\\')
        return ERROR_BAD_PATHNAME;
    if (text.back() == u'\\')
        text.remove_suffix(1);
    size_t start = 0;
    // The end position is included on purpose: with "a\\" one backslash is removed above, and the
    // empty part after the other is reached only because start may equal the size. After the last
    // part start is size + 1, which ends the loop.
    while (start <= text.size())
    {
        size_t slash = text.find(u'\\', start);
        if (slash == std::u16string_view::npos)
            slash = text.size();
        std::u16string_view part = text.substr(start, slash - start);
        if (part.empty())
            return ERROR_BAD_PATHNAME;
        if (part.size() > kMaxKeyNameLength || path.size() >= kMaxDepth)
            return ERROR_INVALID_PARAMETER;
        path.emplace_back(part);
        start = slash + 1;
    }
    return ERROR_SUCCESS;
}

KeyPath Join(const KeyPath& base, const KeyPath& more)
{
    KeyPath path = base;
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

// The key a target stands for; a predefined root whose branch does not exist yet (the classes
// of a new user) reads as an empty key.
const Key* Locate(Hive& hive, const Target& target, LSTATUS& status)
{
    // The result points into the hive's tree or at a shared constant empty key. It is valid only
    // while the hive's mutex is held.
    static const Key* empty = new Key;
    status = ERROR_SUCCESS;
    if (const Key* key = Resolve(hive.root, target.path))
        return key;
    if (target.predefined)
        return empty;
    status = ERROR_KEY_DELETED;
    return nullptr;
}

// The one way a change enters a hive: into the tree so that the next read sees it, into the
// journal so that it survives a reload, and then to the writer. The caller holds the hive's mutex
// and has called Sync.
void Record(Hive& hive, Change change)
{
    Apply(hive.root, change, Now());
    hive.journal.push_back(std::move(change));
    ScheduleFlush();
}

// With a null data pointer this is a size query: it succeeds and gives the size in bytes. A buffer
// that is too small gets no data but the size needed: 10 bytes of data and room for 4 give
// ERROR_MORE_DATA and 10. The type is set in both cases.
LSTATUS CopyData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = value.type;
    DWORD needed = static_cast<DWORD>(value.data.size());
    if (dataSize)
    {
        if (data && *dataSize < needed)
        {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (data && needed)
            std::memcpy(data, value.data.data(), needed);
        *dataSize = needed;
    }
    return ERROR_SUCCESS;
}

// The length counts the terminating zero on the way in but not on the way out: "Run" needs room
// for at least 4 and comes back as 3. When the room is too small the length stays as it was, so
// the caller does not learn the size needed.
LSTATUS CopyName(std::u16string_view name, LPWSTR buffer, LPDWORD length)
{
    if (!buffer || !length)
        return ERROR_INVALID_PARAMETER;
    if (name.size() + 1 > *length)
        return ERROR_MORE_DATA;
    name.copy(buffer, name.size());
    buffer[name.size()] = 0;
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Runs `read` on the key the handle names, with the access it needs, under the hive's lock and with
// the hive brought up to date.
template <typename Read> LSTATUS ReadKey(HKEY key, REGSAM need, Read&& read)
{
    Target target;
    if (LSTATUS status = ResolveHandle(key, target); status != ERROR_SUCCESS)
        return status;
    // One shared bit is enough to pass, so need should name a single right, as the callers here
    // do.
    if (!(target.access & need))
        return ERROR_ACCESS_DENIED;
    Hive& hive = *target.hive;
    std::lock_guard guard(hive.mutex);
    Sync(hive);
    LSTATUS status;
    const Key* node = Locate(hive, target, status);
    if (!node)
        return status;
    // The callback runs under the lock and must copy out what it wants; the key may be gone as
    // soon as the lock is released.
    return read(node);
}

// Shared by open and create, which differ only when the key is missing: open reports that, create
// records a new key. The result is nulled first, so a later failure leaves no stale handle with
// the caller.
LSTATUS OpenOrCreate(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result, LPDWORD disposition, bool create)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Target target;
    if (LSTATUS status = ResolveHandle(key, target); status != ERROR_SUCCESS)
        return status;
    KeyPath sub;
    if (LSTATUS status = ParseSubKey(subKey, sub); status != ERROR_SUCCESS)
        return status;
    const REGSAM writeAccess =
        KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000u /* DELETE */;
    Hive& hive = *target.hive;
    // A read-only hive refuses at the time of opening, even when the key to be created already
    // exists, and not only at the first write.
    if (!hive.writable && (create || (access & writeAccess)))
        return ERROR_ACCESS_DENIED;
    std::lock_guard guard(hive.mutex);
    Sync(hive);
    LSTATUS status;
    // The starting key itself must still exist; otherwise a handle to a deleted key could be used
    // to bring its path back.
    if (!Locate(hive, target, status))
        return status;
    KeyPath full = Join(target.path, sub);
    bool exists = Resolve(hive.root, full) != nullptr;
    if (!exists)
    {
        if (!create)
            return ERROR_FILE_NOT_FOUND;
        // The right to create is asked of the starting handle only when a key really has to be
        // made; opening an existing key through create does not need it.
        if (!(target.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        Record(hive, Change{Change::kCreateKey, full, {}});
    }
    if (disposition)
        *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    auto handle = std::make_shared<KeyHandle>();
    handle->hive = &hive;
    handle->path = std::move(full);
    // The two WOW64 flags choose a registry view, and there is one tree here, so they are dropped
    // and not kept as rights.
    handle->access = access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if (!hive.writable)
        handle->access &= ~writeAccess;
    *result = static_cast<HKEY>(RegisterKernelObject(std::move(handle)));
    return ERROR_SUCCESS;
}
} // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    return OpenOrCreate(key, subKey, access, result, nullptr, false);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition)
{
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    return OpenOrCreate(key, subKey, access, result, disposition, true);
}

// Predefined keys are not kernel objects and closing them does nothing. The lookup by type keeps a
// handle of another kind, such as a file, from being closed by this call.
LSTATUS RegCloseKey(HKEY key)
{
    if (key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    if (!LookupKernelObjectAs<KeyHandle>(key))
        return ERROR_INVALID_HANDLE;
    // These functions answer through their return value, so a caller's last error is put back
    // after CloseHandle.
    DWORD saved = GetLastError();
    CloseHandle(key);
    SetLastError(saved);
    return ERROR_SUCCESS;
}

// Saves at once on the calling thread, without waiting for the writer, and returns the error if
// that fails. For the machine hive it succeeds with nothing to write.
LSTATUS RegFlushKey(HKEY key)
{
    Target target;
    if (LSTATUS status = ResolveHandle(key, target); status != ERROR_SUCCESS)
        return status;
    std::lock_guard guard(target.hive->mutex);
    Sync(*target.hive);
    return static_cast<LSTATUS>(FlushLocked(*target.hive));
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize)
{
    return ReadKey(key, KEY_QUERY_VALUE,
                   [&](const Key* node) -> LSTATUS
                   {
                       const Value* value = node->FindValue(U16View(valueName));
                       if (!value)
                           return ERROR_FILE_NOT_FOUND;
                       return CopyData(*value, type, data, dataSize);
                   });
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize)
{
    Target target;
    if (LSTATUS status = ResolveHandle(key, target); status != ERROR_SUCCESS)
        return status;
    Hive& hive = *target.hive;
    if (!hive.writable || !(target.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::u16string_view name = U16View(valueName);
    if (name.size() > kMaxValueNameLength || dataSize > kMaxValueSize)
        return ERROR_INVALID_PARAMETER;
    // A null pointer is accepted with size 0, which stores an empty value.
    if (dataSize && !data)
        return ERROR_NOACCESS;
    std::lock_guard guard(hive.mutex);
    Sync(hive);
    LSTATUS status;
    if (!Locate(hive, target, status))
        return status;
    // The name and the bytes are copied into the change, so the caller may reuse its buffers as
    // soon as the call returns, long before the file is written.
    Change change{Change::kSetValue, target.path, {}};
    change.value.name = name;
    change.value.type = type;
    change.value.data.assign(data, data + dataSize);
    Record(hive, std::move(change));
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    Target target;
    if (LSTATUS status = ResolveHandle(key, target); status != ERROR_SUCCESS)
        return status;
    Hive& hive = *target.hive;
    if (!hive.writable || !(target.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    std::lock_guard guard(hive.mutex);
    Sync(hive);
    LSTATUS status;
    const Key* node = Locate(hive, target, status);
    if (!node)
        return status;
    // Checked before recording, so a value that does not exist leaves no entry in the journal and
    // causes no save.
    if (!node->FindValue(U16View(valueName)))
        return ERROR_FILE_NOT_FOUND;
    Change change{Change::kDeleteValue, target.path, {}};
    change.value.name = U16View(valueName);
    Record(hive, std::move(change));
    return ERROR_SUCCESS;
}

namespace
{
// Deletes a single key or a whole tree. A tree delete with a null subKey only empties the key and
// keeps it, and succeeds even when a predefined branch does not exist yet; an empty text instead
// names the key itself and removes it.
LSTATUS DeleteKey(HKEY key, LPCWSTR subKey, bool tree)
{
    Target target;
    if (LSTATUS status = ResolveHandle(key, target); status != ERROR_SUCCESS)
        return status;
    KeyPath sub;
    if (LSTATUS status = ParseSubKey(subKey, sub); status != ERROR_SUCCESS)
        return status;
    Hive& hive = *target.hive;
    if (!hive.writable)
        return ERROR_ACCESS_DENIED;
    std::lock_guard guard(hive.mutex);
    Sync(hive);
    LSTATUS status;
    if (!Locate(hive, target, status))
        return status;
    KeyPath full = Join(target.path, sub);
    Key* node = Resolve(hive.root, full);
    if (tree && !subKey)
    {
        if (node)
            Record(hive, Change{Change::kClearKey, full, {}});
        return ERROR_SUCCESS;
    }
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    // Three refusals: the root of a hive, a predefined key itself (this also covers
    // HKEY_CLASSES_ROOT, whose path is not empty), and a key with subkeys when no tree delete was
    // asked for.
    if (full.empty() || (sub.empty() && target.predefined) || (!tree && !node->subkeys.empty()))
        return ERROR_ACCESS_DENIED;
    Record(hive, Change{tree ? Change::kDeleteTree : Change::kDeleteKey, full, {}});
    return ERROR_SUCCESS;
}
} // namespace

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    // Null is refused here because further on it would stand for the key of the handle itself.
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    return DeleteKey(key, subKey, false);
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    return DeleteKey(key, subKey, true);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPWSTR keyClass, LPDWORD classLength, LPFILETIME lastWriteTime)
{
    return ReadKey(key, KEY_ENUMERATE_SUB_KEYS,
                   [&](const Key* node) -> LSTATUS
                   {
                       // The index is a position in the list as it is now: with three subkeys 0 to
                       // 2 answer and 3 ends the enumeration. Each call looks afresh, so keys
                       // added or deleted between calls can shift the positions.
                       if (index >= node->subkeys.size())
                           return ERROR_NO_MORE_ITEMS;
                       const Key& child = *node->subkeys[index].second;
                       if (LSTATUS copied = CopyName(child.name, name, nameLength); copied != ERROR_SUCCESS)
                           return copied;
                       // Key classes are not stored, so the class is given as an empty text of
                       // length 0.
                       if (keyClass && classLength && *classLength > 0)
                           keyClass[0] = 0;
                       if (classLength)
                           *classLength = 0;
                       if (lastWriteTime)
                           *lastWriteTime = U64ToFileTime(child.lastWrite);
                       return ERROR_SUCCESS;
                   });
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD reserved,
                      LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    return ReadKey(key, KEY_QUERY_VALUE,
                   [&](const Key* node) -> LSTATUS
                   {
                       if (index >= node->values.size())
                           return ERROR_NO_MORE_ITEMS;
                       const Value& value = node->values[index];
                       // The name is copied before the data, so when the data buffer is too small
                       // the name length has already been changed. A caller that tries again must
                       // set it back: for "Path" it is now 4, while the copy needs 5.
                       if (LSTATUS copied = CopyName(value.name, valueName, valueNameLength);
                           copied != ERROR_SUCCESS)
                           return copied;
                       return CopyData(value, type, data, dataSize);
                   });
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                         LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptor,
                         LPFILETIME lastWriteTime)
{
    return ReadKey(key, KEY_QUERY_VALUE,
                   [&](const Key* node) -> LSTATUS
                   {
                       // The longest names are counted in UTF-16 units without the terminating
                       // zero, the largest value in bytes. Subkeys with names of 3 and 8 units
                       // give 8, so a buffer for RegEnumKeyExW needs 9.
                       DWORD longestKey = 0, longestName = 0, largest = 0;
                       for (const auto& [folded, child] : node->subkeys)
                           longestKey = std::max<DWORD>(longestKey, static_cast<DWORD>(child->name.size()));
                       for (const auto& value : node->values)
                       {
                           longestName = std::max<DWORD>(longestName, static_cast<DWORD>(value.name.size()));
                           largest = std::max<DWORD>(largest, static_cast<DWORD>(value.data.size()));
                       }
                       if (keyClass && classLength && *classLength > 0)
                           keyClass[0] = 0;
                       if (classLength)
                           *classLength = 0;
                       if (subKeys)
                           *subKeys = static_cast<DWORD>(node->subkeys.size());
                       if (maxSubKeyLength)
                           *maxSubKeyLength = longestKey;
                       if (maxClassLength)
                           *maxClassLength = 0;
                       if (values)
                           *values = static_cast<DWORD>(node->values.size());
                       if (maxValueNameLength)
                           *maxValueNameLength = longestName;
                       if (maxValueLength)
                           *maxValueLength = largest;
                       if (securityDescriptor)
                           *securityDescriptor = 0;
                       if (lastWriteTime)
                           *lastWriteTime = U64ToFileTime(node->lastWrite);
                       return ERROR_SUCCESS;
                   });
}

// Only the local computer can be reached, named by null or an empty text. The result is the
// predefined key itself and no new object, so closing it with RegCloseKey does nothing.
LSTATUS RegConnectRegistryW(LPCWSTR machineName, HKEY key, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    if (machineName && *machineName)
        return ERROR_BAD_NETPATH;
    // HKEY_USERS has no hive here: refused like by every other call.
    if (key != HKEY_CURRENT_USER && key != HKEY_LOCAL_MACHINE && key != HKEY_CLASSES_ROOT)
        return ERROR_INVALID_HANDLE;
    *result = key;
    return ERROR_SUCCESS;
}

// Null brings back the debug output. A report already under way on another thread may still call
// the earlier hook after this returns.
void SetRegistryReportHook(RegistryReportProc report)
{
    g_report.store(report);
}

// Takes effect at the next use of the machine hive, when Sync sees that the path differs and loads
// the other file; null goes back to the installation's file.
void SetMachineHivePathForTesting(LPCWSTR path)
{
    std::lock_guard guard(MachinePathMutex());
    MachinePathOverride() = path ? NativePath(path) : std::string();
}
