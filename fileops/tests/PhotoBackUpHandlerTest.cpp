// Photo backups: numbering by content, one backup per content, restoring in one step, removal of
// shared folders, the list file and its reader on hostile bytes.
#include "fileops/PhotoBackUpHandler.h"

#include "base/AppSettings.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;
using tvqtest::Exists;
using tvqtest::ReadBytes;
using tvqtest::WriteBytes;

namespace
{
// Runs the backup handler on real files below a temporary home folder. Backing up a photo adds an
// entry to the handler's list and writes the scrambled content to a folder named after the entry's
// id, which is the number of the first content; a later, different content becomes a further
// numbered file there. Most tests write a photo, back it up, change it, and then compare the
// entries with the files on disk. The list tests without the fixture work on serialized bytes
// alone. The constant is the number that the content "abc" receives.
constexpr uint32_t kAbcNumber = 3395655888u;

// The order of the members matters: the folder comes first because both environment variables are
// built from it, and the handler comes last, when the variables already point into the folder.
// Destruction runs the other way round.
class PhotoBackUps : public ::testing::Test
{
protected:
    PhotoBackUps()
        : home("HOME", folder.Native("home")), config("XDG_CONFIG_HOME", folder.Native("home/.config"))
    {
        fs::create_directories(folder.Native("home/.config"));
        fs::create_directories(folder.Native("photos"));
        // With an empty base folder the store lies below the configuration folder, where Store()
        // looks. The setting is global and some tests change it, so the destructor empties it
        // again.
        AppSettings.PhotoBackupBaseFolder[0] = 0;
    }
    ~PhotoBackUps() override { AppSettings.PhotoBackupBaseFolder[0] = 0; }

    std::string Store() const { return folder.Native("home/.config/Orvanta/Orvanta Vistrel Quelt 27/PhotoBackUp"); }
    // Writes the file and returns its native path. A test that edits the photo later writes to the
    // same path, so the handler sees the same photo with new content.
    std::string Photo(const std::string& name, const std::string& content) const
    {
        const std::string path = folder.Native("photos/" + name);
        WriteBytes(path, content);
        return path;
    }
    static std::u16string W(const std::string& path) { return Utf8ToUtf16(path); }
    std::string BackupPath(uint32_t id, uint32_t number) const
    {
        return Store() + "/" + std::to_string(id) + "/" + std::to_string(number) + ".tvqbackup";
    }
    // Turns stored bytes back into the photo's content by scrambling them a second time, which
    // works because the scramble undoes itself.
    static std::string Unscrambled(const std::string& bytes)
    {
        std::string out = bytes;
        for (char& c : out)
            c = static_cast<char>(PhotoBackUpHandler::Scramble(static_cast<BYTE>(c)));
        return out;
    }

    tvqtest::TestFolder folder;
    tvqtest::ScopedEnv home;
    tvqtest::ScopedEnv config;
    PhotoBackUpHandler handler;
};

TEST_F(PhotoBackUps, AbcIsFiledUnderItsNumber)
{
    const std::string photo = Photo("abc.jpg", "abc");
    ASSERT_TRUE(handler.BackupFile(W(photo).c_str()));
    ASSERT_EQ(handler.Count(), 1);
    EXPECT_EQ(handler.Entries()[0].id, kAbcNumber);
    // For a first backup the folder and the file bear the same number, because the id is the first
    // content's number.
    ASSERT_TRUE(Exists(BackupPath(kAbcNumber, kAbcNumber)));
    EXPECT_EQ(Unscrambled(ReadBytes(BackupPath(kAbcNumber, kAbcNumber))), "abc");
    // The backup is scrambled on disk.
    EXPECT_NE(ReadBytes(BackupPath(kAbcNumber, kAbcNumber)), "abc");
}

TEST_F(PhotoBackUps, OneContentIsKeptOnce)
{
    const std::string photo = Photo("a.jpg", "first");
    EXPECT_TRUE(handler.BackupFile(W(photo).c_str()));
    // Backing up unchanged content reports success although nothing is added; the list below still
    // has one number.
    EXPECT_TRUE(handler.BackupFile(W(photo).c_str()));
    std::vector<uint32_t> numbers;
    ASSERT_TRUE(handler.ListBackupNumbers(W(photo).c_str(), numbers));
    EXPECT_EQ(numbers.size(), 1u);
    WriteBytes(photo, "second");
    EXPECT_TRUE(handler.BackupFile(W(photo).c_str()));
    // Emptied first, so the count below cannot include numbers from the earlier listing.
    numbers.clear();
    ASSERT_TRUE(handler.ListBackupNumbers(W(photo).c_str(), numbers));
    EXPECT_EQ(numbers.size(), 2u);
    std::vector<NString> times;
    EXPECT_TRUE(handler.ListBackupTimes(W(photo).c_str(), times));
    EXPECT_EQ(times.size(), 2u);
    EXPECT_TRUE(handler.HasBackups(W(photo).c_str()));
}

TEST_F(PhotoBackUps, ResetAfterThreeSavedEditsGivesTheFirstContent)
{
    const std::string photo = Photo("p.jpg", "original");
    ASSERT_TRUE(handler.BackupFile(W(photo).c_str()));
    for (const char* edit : {"edit one", "edit two", "edit three"})
    {
        WriteBytes(photo, edit);
        ASSERT_TRUE(handler.BackupFile(W(photo).c_str()));
    }
    // The third edit's content is backed up already: the reset adds no fifth.
    ASSERT_TRUE(handler.ResetToOriginal(W(photo).c_str()));
    EXPECT_EQ(ReadBytes(photo), "original");
    // The original and three edits make four numbers, and the reset leaves the later ones in
    // place.
    EXPECT_EQ(handler.Entries()[0].numbers.size(), 4u);
}

TEST_F(PhotoBackUps, RemoveAllButOriginalKeepsTheFirst)
{
    const std::string photo = Photo("p.jpg", "original");
    ASSERT_TRUE(handler.BackupFile(W(photo).c_str()));
    WriteBytes(photo, "changed");
    ASSERT_TRUE(handler.BackupFile(W(photo).c_str()));
    // Read before the removal, since the entry no longer holds this number afterwards and the
    // file's path could not be formed.
    const uint32_t second = handler.Entries()[0].numbers[1];
    ASSERT_TRUE(handler.RemoveAllButOriginal(W(photo).c_str()));
    ASSERT_EQ(handler.Entries()[0].numbers.size(), 1u);
    EXPECT_EQ(handler.Entries()[0].numbers[0], handler.Entries()[0].id);
    EXPECT_FALSE(Exists(BackupPath(handler.Entries()[0].id, second)));
}

TEST_F(PhotoBackUps, TheScrambleIsItsOwnInverse)
{
    std::set<int> images;
    // Counts bytes that the scramble leaves as they are. With none, each stored byte differs from
    // the photo's byte at that place.
    int fixed = 0;
    for (int v = 0; v < 256; ++v)
    {
        const BYTE once = PhotoBackUpHandler::Scramble(static_cast<BYTE>(v));
        EXPECT_EQ(PhotoBackUpHandler::Scramble(once), v);
        images.insert(once);
        fixed += once == v;
    }
    EXPECT_EQ(images.size(), 256u);
    EXPECT_EQ(fixed, 0);
}

TEST_F(PhotoBackUps, AnEmptyListIsTwoBytes)
{
    EXPECT_TRUE(handler.Save());
    // The list starts with a 16-bit entry count, so an empty list is that count alone, as two zero
    // bytes.
    EXPECT_EQ(ReadBytes(Store() + "/_PhotoBackUp.tvqlist"), std::string(2, '\0'));
}

TEST_F(PhotoBackUps, TheListComesBackAsWritten)
{
    const std::string a = Photo("a.jpg", "abc"), b = Photo("b.jpg", "other");
    ASSERT_TRUE(handler.BackupFile(W(a).c_str()));
    ASSERT_TRUE(handler.BackupFile(W(b).c_str()));
    WriteBytes(b, "other, changed");
    ASSERT_TRUE(handler.BackupFile(W(b).c_str()));
    // This is a copy, and a second handler does the loading, so the comparison rests on what went
    // through the file and not on shared memory.
    const auto written = handler.Entries();
    ASSERT_TRUE(handler.Save());
    PhotoBackUpHandler again;
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.Count(), 2);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(again.Entries()[i].path.Compare(written[i].path), 0);
        EXPECT_EQ(again.Entries()[i].id, written[i].id);
        EXPECT_EQ(again.Entries()[i].numbers, written[i].numbers);
        EXPECT_EQ(again.Entries()[i].times, written[i].times);
    }
}

// Entries of a list as it is stored.
std::vector<PhotoBackUpHandler::Entry> TwoEntries()
{
    // Names, numbers and times run in parallel, one of each per backup, and the first number
    // equals the id. Both paths have 10 characters, which the offsets in the tests below depend
    // on.
    PhotoBackUpHandler::Entry first, second;
    first.path = u"/p/one.jpg";
    first.id = 7;
    first.names = {NString(u"7.tvqbackup"), NString(u"9.tvqbackup")};
    first.numbers = {7, 9};
    first.times = {100, 200};
    second.path = u"/p/two.jpg";
    second.id = 11;
    second.names = {NString(u"11.tvqbackup")};
    second.numbers = {11};
    second.times = {300};
    return {first, second};
}

TEST(PhotoBackUpList, AListCutShortKeepsTheEntriesBeforeTheCut)
{
    const std::vector<BYTE> whole = PhotoBackUpHandler::SerializeList(TwoEntries());
    // The first entry ends at byte 102: 2 for the entry count, 22 for the path (a 2-byte length
    // and 10 characters of 2 bytes), 4 for the id, 2 for the backup count, and twice 36 for a
    // backup, made of a 2-byte length, 11 characters and 12 bytes for number and time. Changing
    // TwoEntries means changing this sum.
    const size_t firstEnd = 2 + (2 + 2 * 10) + 4 + 2 + 2 * (2 + 2 * 11 + 12);
    struct Case
    {
        size_t length;
        size_t entries;
    } cases[] = {{0, 0}, {1, 0}, {2, 0}, {10, 0}, {firstEnd - 1, 0}, {firstEnd, 1}, {whole.size() - 1, 1},
                 {whole.size(), 2}};
    // An entry counts only when its last byte is there: 101 bytes give none, 102 give one, and of
    // the 170 bytes in all, 169 still give one.
    for (const Case& c : cases)
        EXPECT_EQ(PhotoBackUpHandler::ParseList(whole.data(), c.length).size(), c.entries) << c.length;
}

TEST(PhotoBackUpList, CountsAndLengthsBeyondTheBytesAreNotBelieved)
{
    std::vector<BYTE> bytes = PhotoBackUpHandler::SerializeList(TwoEntries());
    struct Case
    {
        const char* what;
        size_t at;
        std::vector<BYTE> value;
        // Values are stored low byte first, so F0 00 is a path of 240 characters, 480 bytes in a
        // list of 170, and 04 01 is 260. The backup count sits at byte 28, after entry count, path
        // and id. Too high an entry count still yields both entries, because reading stops where
        // the bytes end. A bad field inside the first entry yields none, as the start of the
        // second is then unknown.
        size_t entries;
    } cases[] = {
        {"entry count 65535", 0, {0xFF, 0xFF}, 2},
        {"path length beyond the file", 2, {0xF0, 0x00}, 0},
        {"path length above 259", 2, {0x04, 0x01}, 0},
        {"backup count beyond the file", 2 + 22 + 4, {0xFF, 0xFF}, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<BYTE> hostile = bytes;
        std::copy(c.value.begin(), c.value.end(), hostile.begin() + static_cast<long>(c.at));
        EXPECT_EQ(PhotoBackUpHandler::ParseList(hostile.data(), hostile.size()).size(), c.entries) << c.what;
    }
}

TEST_F(PhotoBackUps, AHostileListFileLoadsAsFarAsItIsSound)
{
    fs::create_directories(Store());
    std::vector<BYTE> bytes = PhotoBackUpHandler::SerializeList(TwoEntries());
    // Cuts into the last backup of the second entry. Loading still succeeds and keeps the first
    // entry.
    bytes.resize(bytes.size() - 3);
    WriteBytes(Store() + "/_PhotoBackUp.tvqlist", std::string(bytes.begin(), bytes.end()));
    EXPECT_TRUE(handler.Load());
    EXPECT_EQ(handler.Count(), 1);
}

TEST_F(PhotoBackUps, AnUnwritableFolderListsNothing)
{
    const std::string photo = Photo("abc.jpg", "abc");
    // A file where the entry's folder would go: the folder cannot be made.
    fs::create_directories(Store());
    // A plain file with the folder's name makes creating the folder fail, which works even for a
    // user whom permissions do not stop.
    WriteBytes(Store() + "/" + std::to_string(kAbcNumber), "in the way");
    EXPECT_FALSE(handler.BackupFile(W(photo).c_str()));
    // An entry is listed only once its backup is written; otherwise the list would promise content
    // that is not there.
    EXPECT_EQ(handler.Count(), 0);
    EXPECT_EQ(ReadBytes(photo), "abc");
    // Once the way is free the same content is backed up.
    fs::remove(Store() + "/" + std::to_string(kAbcNumber));
    EXPECT_TRUE(handler.BackupFile(W(photo).c_str()));
    EXPECT_TRUE(Exists(BackupPath(kAbcNumber, kAbcNumber)));
}

TEST_F(PhotoBackUps, AMissingOrUnreadablePhotoIsNotBackedUp)
{
    EXPECT_FALSE(handler.BackupFile(nullptr));
    EXPECT_FALSE(handler.BackupFile(W(folder.Native("photos/none.jpg")).c_str()));
    // A folder exists at this path but has no content to read, so existence alone is not enough.
    EXPECT_FALSE(handler.BackupFile(W(folder.Native("photos")).c_str()));
    EXPECT_EQ(handler.Count(), 0);
}

TEST_F(PhotoBackUps, ARestoreWhoseBackupIsGoneLeavesThePhoto)
{
    const std::string photo = Photo("p.jpg", "original");
    ASSERT_TRUE(handler.BackupFile(W(photo).c_str()));
    const uint32_t first = handler.Entries()[0].id;
    WriteBytes(photo, "now");
    // The list still names the backup while its file is gone, so the restore has to notice this
    // before it touches the photo.
    fs::remove(BackupPath(first, first));
    EXPECT_FALSE(handler.RestoreBackup(W(photo).c_str(), first));
    EXPECT_EQ(ReadBytes(photo), "now");
    // This number is not in the photo's entry, a different failure from a listed backup without a
    // file.
    EXPECT_FALSE(handler.RestoreBackup(W(photo).c_str(), 12345));
    EXPECT_EQ(ReadBytes(photo), "now");
}

TEST_F(PhotoBackUps, ARestoreKeepsThePhotosMode)
{
    const std::string photo = Photo("p.jpg", "original");
    // Mode 0640 is chosen to differ from what a newly created file commonly gets, such as 0644 or
    // 0600, so a restore that replaced the file without carrying over the mode would show.
    fs::permissions(photo, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(handler.BackupFile(W(photo).c_str()));
    WriteBytes(photo, "changed");
    ASSERT_TRUE(handler.ResetToOriginal(W(photo).c_str()));
    EXPECT_EQ(fs::status(photo).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PhotoBackUps, PhotosWithOneFirstContentKeepEachOthersBackups)
{
    const std::string a = Photo("a.jpg", "same"), b = Photo("b.jpg", "same");
    ASSERT_TRUE(handler.BackupFile(W(a).c_str()));
    ASSERT_TRUE(handler.BackupFile(W(b).c_str()));
    const uint32_t id = handler.Entries()[0].id;
    // Equal first contents give equal ids, so two entries share one folder and the first backup
    // file in it.
    ASSERT_EQ(handler.Entries()[1].id, id);
    WriteBytes(a, "a changed");
    ASSERT_TRUE(handler.BackupFile(W(a).c_str()));
    const uint32_t changed = handler.Entries()[0].numbers[1];
    ASSERT_TRUE(handler.RemoveBackupsOf(W(a).c_str()));
    // Only the first photo's entry lists this number, so its file can go. The shared file and the
    // folder must stay until the second photo's backups are removed too.
    EXPECT_FALSE(Exists(BackupPath(id, changed)));
    EXPECT_TRUE(Exists(BackupPath(id, id)));
    EXPECT_TRUE(handler.HasBackups(W(b).c_str()));
    ASSERT_TRUE(handler.RemoveBackupsOf(W(b).c_str()));
    EXPECT_FALSE(Exists(Store() + "/" + std::to_string(id)));
}

TEST_F(PhotoBackUps, ARenamedPhotoKeepsItsBackups)
{
    const std::string a = Photo("a.jpg", "abc");
    ASSERT_TRUE(handler.BackupFile(W(a).c_str()));
    const std::string moved = folder.Native("photos/moved.jpg");
    fs::rename(a, moved);
    // The file is moved on disk first and the handler is told afterwards. The entry then answers
    // to the new path, and the old one is no longer found.
    ASSERT_TRUE(handler.RenameOriginal(W(a).c_str(), W(moved).c_str()));
    EXPECT_TRUE(handler.HasBackups(W(moved).c_str()));
    EXPECT_EQ(handler.FindOriginal(W(a).c_str()), -1);
}

TEST_F(PhotoBackUps, AFullListRefusesAnotherEntryAndAFullEntryAnotherBackup)
{
    const std::string photo = Photo("p.jpg", "content");
    // A list of 65535 entries of empty paths, and one whose single entry holds 65535 backups.
    std::vector<PhotoBackUpHandler::Entry> many(PhotoBackUpHandler::kMaxCount);
    fs::create_directories(Store());
    auto bytes = PhotoBackUpHandler::SerializeList(many);
    // The full list is written straight to the file and loaded, which spares 65535 real backups.
    // One more entry would not fit the 16-bit count, so the backup must be refused.
    WriteBytes(Store() + "/_PhotoBackUp.tvqlist", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(handler.Load());
    ASSERT_EQ(handler.Count(), 65535);
    EXPECT_FALSE(handler.BackupFile(W(photo).c_str()));
    EXPECT_EQ(handler.Count(), 65535);

    PhotoBackUpHandler::Entry full;
    // The path is the photo's own, so the backup would have to join this full entry. Loading
    // replaces the list from the first half, which makes this entry number 0.
    full.path = W(photo).c_str();
    full.id = 1;
    full.names.assign(PhotoBackUpHandler::kMaxCount, NString(u"1.tvqbackup"));
    full.numbers.assign(PhotoBackUpHandler::kMaxCount, 1);
    full.times.assign(PhotoBackUpHandler::kMaxCount, 0);
    bytes = PhotoBackUpHandler::SerializeList({full});
    WriteBytes(Store() + "/_PhotoBackUp.tvqlist", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(handler.Load());
    EXPECT_FALSE(handler.BackupFile(W(photo).c_str()));
    EXPECT_EQ(handler.Entries()[0].numbers.size(), PhotoBackUpHandler::kMaxCount);
}

TEST_F(PhotoBackUps, AMissingBaseFolderFallsBackToTheRoamingFolder)
{
    // The folder is named in the setting but never created. The handler then answers with the same
    // store as for an empty setting.
    const std::u16string missing = W(folder.Native("nowhere"));
    std::copy(missing.begin(), missing.end() + 1, AppSettings.PhotoBackupBaseFolder);
    WCHAR out[MAX_PATH];
    ASSERT_TRUE(handler.GetBackupFolder(out, MAX_PATH));
    EXPECT_EQ(Utf16ToUtf8(std::u16string(out)), Store());
}

TEST_F(PhotoBackUps, MovingAndMergingCarryTheBackups)
{
    const std::string photo = Photo("abc.jpg", "abc");
    ASSERT_TRUE(handler.BackupFile(W(photo).c_str()));
    fs::create_directories(folder.Native("elsewhere"));
    const std::u16string base = W(folder.Native("elsewhere"));
    // Carries the files and the list to a fixed subfolder below the new base. The backups stay
    // scrambled there under the same numbers.
    ASSERT_TRUE(handler.MoveBackupFolder(base.c_str()));
    const std::string moved = folder.Native("elsewhere/Orvanta/Orvanta Vistrel Quelt 27/PhotoBackUp");
    EXPECT_EQ(Unscrambled(ReadBytes(moved + "/" + std::to_string(kAbcNumber) + "/" + std::to_string(kAbcNumber) +
                                    ".tvqbackup")),
              "abc");
    EXPECT_TRUE(Exists(moved + "/_PhotoBackUp.tvqlist"));

    // Another store merged into the first: its entry and files come over.
    AppSettings.PhotoBackupBaseFolder[0] = 0;
    PhotoBackUpHandler fresh;
    // With the base folder emptied again, this handler works on the first store, and the moved
    // store is the source. The source is given as the store's own folder, unlike the base folder
    // passed to MoveBackupFolder.
    ASSERT_TRUE(fresh.MergeBackupsFrom(W(moved).c_str(), false));
    ASSERT_EQ(fresh.Count(), 1);
    EXPECT_EQ(Unscrambled(ReadBytes(BackupPath(kAbcNumber, kAbcNumber))), "abc");
    EXPECT_FALSE(fresh.MergeBackupsFrom(W(folder.Native("none")).c_str(), false));
}

TEST_F(PhotoBackUps, AFailedCopyKeepsTheOldBaseFolder)
{
    const std::string photo = Photo("abc.jpg", "abc");
    ASSERT_TRUE(handler.BackupFile(W(photo).c_str()));
    fs::create_directories(folder.Native("elsewhere/Orvanta/Orvanta Vistrel Quelt 27/PhotoBackUp"));
    // The entry's folder cannot be made at the new place.
    WriteBytes(folder.Native("elsewhere/Orvanta/Orvanta Vistrel Quelt 27/PhotoBackUp/") + std::to_string(kAbcNumber),
               "x");
    const std::u16string base = W(folder.Native("elsewhere"));
    // The setting changes only when the copy succeeds. Had it switched here, the handler would
    // look for its backups in a place that lacks them.
    EXPECT_FALSE(handler.MoveBackupFolder(base.c_str()));
    EXPECT_EQ(AppSettings.PhotoBackupBaseFolder[0], 0);
}

TEST_F(PhotoBackUps, DeletingAllEmptiesTheStore)
{
    const std::string photo = Photo("abc.jpg", "abc");
    ASSERT_TRUE(handler.BackupFile(W(photo).c_str()));
    int entries = 0, backups = 0;
    uint64_t bytes = 0;
    handler.GetStatistics(entries, backups, bytes);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(backups, 1);
    // The three bytes of "abc": scrambling replaces byte by byte and leaves the length alone.
    EXPECT_EQ(bytes, 3u);
    ASSERT_TRUE(handler.DeleteAllBackups());
    EXPECT_EQ(handler.Count(), 0);
    EXPECT_FALSE(Exists(Store() + "/" + std::to_string(kAbcNumber)));
    // Deleting concerns the store only; the photo itself keeps its content.
    EXPECT_EQ(ReadBytes(photo), "abc");
}
} // namespace
