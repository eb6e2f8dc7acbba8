// The backup menu and the lost-backup search: the menu's commands for three backups and for none,
// a restore of the second state, deletions that ask first, and moved photos found again by their
// content, never edited ones, media, hidden files or a second copy.
#include "fileops/PhotoBackUpHandler.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "ui/NWinApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Drives PhotoBackUpHandler on real files in a temporary folder, with HOME and XDG_CONFIG_HOME
// pointing inside it. Photos are written as plain text, since the handler is tested here on bytes
// and names, not on pictures. The menu tests build a menu, then hand its command and the list of
// backup numbers back to ApplyBackupChoice. The search tests run ScanFolderForImages before
// AttachLostBackups, or let SearchLostBackups do the whole search.
class BackupMenu : public ::testing::Test
{
protected:
    BackupMenu() : home("HOME", folder.Native("home")), config("XDG_CONFIG_HOME", folder.Native("home/.config"))
    {
        fs::create_directories(folder.Native("home/.config"));
        fs::create_directories(folder.Native("photos"));
        // The setting is global and outlives a test, so it is emptied here and again in the
        // destructor.
        AppSettings.PhotoBackupBaseFolder[0] = 0;
    }
    ~BackupMenu() override { AppSettings.PhotoBackupBaseFolder[0] = 0; }

    std::string Photo(const std::string& name, const std::string& content) const
    {
        const std::string path = folder.Native("photos/" + name);
        fs::create_directories(fs::path(path).parent_path());
        tvqtest::WriteBytes(path, content);
        return path;
    }
    static std::u16string W(const std::string& path) { return Utf8ToUtf16(path); }

    // Members are built in this order: folder must come first because home and config take their
    // paths from it, and the handler comes last, when both variables are set.
    tvqtest::TestFolder folder;
    tvqtest::ScopedEnv home;
    tvqtest::ScopedEnv config;
    PhotoBackUpHandler handler;
};

TEST_F(BackupMenu, ThreeBackupsGiveTheirItemsResetAndDeletionsAndTheSecondRestoresItsState)
{
    const std::string photo = Photo("a.jpg", "first");
    for (const char* content : {"first", "second", "third"})
    {
        tvqtest::WriteBytes(photo, content);
        ASSERT_TRUE(handler.BackupFile(W(photo).c_str()));
    }
    // The photo now differs from each of the three stored states, so a restore is sure to show.
    tvqtest::WriteBytes(photo, "fourth");
    HMENU menu = CreatePopupMenu();
    const std::vector<uint32_t> numbers = handler.BuildBackupMenu(menu, W(photo).c_str());
    ASSERT_EQ(numbers.size(), 3u);
    // Three backups take 777 to 779, and the last command is the count plus 780, here 783.
    const UINT expected[] = {777, 778, 779, 0, 781, 0, 782, 783};
    ASSERT_EQ(GetMenuItemCount(menu), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(GetMenuItemID(menu, i), expected[i]) << i; // separators have no command
    WCHAR text[64] = {};
    GetMenuStringW(menu, 1, text, 64, MF_BYPOSITION);
    EXPECT_EQ(std::u16string(text).rfind(u"2: ", 0), 0u);
    DestroyMenu(menu);

    // 778 is the second item, so it selects the second entry of the numbers the menu was built
    // from.
    EXPECT_TRUE(handler.ApplyBackupChoice(W(photo).c_str(), 778, numbers));
    EXPECT_EQ(tvqtest::ReadBytes(photo), "second");

    int asked = 0;
    // The first question is answered No (1 > 1 is false) and the second Yes (2 > 1).
    handler.confirmDelete = [&] { return ++asked > 1; };
    std::vector<uint32_t> now;
    // The list is read again and the command computed from its size, so the test doesn't depend on
    // whether the restore added a backup.
    handler.ListBackupNumbers(W(photo).c_str(), now);
    const UINT n = static_cast<UINT>(now.size());
    EXPECT_FALSE(handler.ApplyBackupChoice(W(photo).c_str(), n + 780, now)) << "No keeps every backup";
    EXPECT_TRUE(handler.HasBackups(W(photo).c_str()));
    EXPECT_TRUE(handler.ApplyBackupChoice(W(photo).c_str(), n + 780, now));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(handler.HasBackups(W(photo).c_str()));
    EXPECT_EQ(tvqtest::ReadBytes(photo), "second") << "the photo itself stays";
}

TEST_F(BackupMenu, APhotoWithoutBackupsShowsOnlyNoneAvailableAndNothingHappens)
{
    const std::string photo = Photo("b.jpg", "plain");
    HMENU menu = CreatePopupMenu();
    const std::vector<uint32_t> numbers = handler.BuildBackupMenu(menu, W(photo).c_str());
    EXPECT_TRUE(numbers.empty());
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    EXPECT_EQ(GetMenuItemID(menu, 0), 777u);
    DestroyMenu(menu);
    // 777 is also the first backup's command, so with an empty list it must be refused and not
    // used as an index.
    EXPECT_FALSE(handler.ApplyBackupChoice(W(photo).c_str(), 777, numbers));
    EXPECT_EQ(tvqtest::ReadBytes(photo), "plain");
}

TEST_F(BackupMenu, TheLostSearchFindsAMovedPhotoByItsContentButNoEditedOneMediaHiddenFileOrSecondCopy)
{
    const std::string moved = Photo("m.jpg", "moved content");
    const std::string edited = Photo("e.jpg", "edited content");
    ASSERT_TRUE(handler.BackupFile(W(moved).c_str()));
    ASSERT_TRUE(handler.BackupFile(W(edited).c_str()));
    // Only when the originals are gone do their backups count as lost.
    fs::remove(moved);
    fs::remove(edited);
    const std::string found = Photo("elsewhere/deep/m.jpg", "moved content");
    Photo("elsewhere/deep/m-copy.jpg", "moved content");
    Photo("elsewhere/e.jpg", "edited content, then changed");
    Photo("elsewhere/.hidden.jpg", "moved content");
    Photo("elsewhere/song.mp3", "moved content");
    Photo("elsewhere/clip.mp4", "moved content");
    handler.ScanFolderForImages(W(folder.Native("photos/elsewhere")).c_str(), true);
    EXPECT_EQ(handler.FoundFiles().size(), 3u) << "two copies and the edited photo";
    int steps = 0;
    // The callback keeps the last step; count is multiplied by 0 merely to be used.
    EXPECT_EQ(handler.AttachLostBackups([&](int j, int count) { steps = j + 0 * count; }), 1);
    EXPECT_EQ(steps, 3);
    // Both copies match equally well, so either may receive the backups.
    EXPECT_TRUE(handler.HasBackups(W(found).c_str()) ||
                handler.HasBackups(W(folder.Native("photos/elsewhere/deep/m-copy.jpg")).c_str()));
    EXPECT_FALSE(handler.HasBackups(W(folder.Native("photos/elsewhere/e.jpg")).c_str()));
    // No check follows: a missing folder only has to let the call return.
    handler.ScanFolderForImages(W(folder.Native("photos/missing")).c_str(), true);
}

TEST_F(BackupMenu, TheSearchDialogWaitsForItsThreadAndTheListIsEmptiedAfterwards)
{
    auto app = std::make_unique<NWinApp>(nullptr, 192, NString(u"Software\\Orvanta\\Test"));
    Photo("elsewhere/x.jpg", "nothing backed up");
    // True says that the search ran, even though it attached nothing.
    EXPECT_TRUE(handler.SearchLostBackups(W(folder.Native("photos/elsewhere")).c_str(), nullptr));
    EXPECT_EQ(handler.LastAttachedCount(), 0);
    EXPECT_TRUE(handler.FoundFiles().empty());
    EXPECT_FALSE(handler.SearchLostBackups(W(folder.Native("photos/none")).c_str(), nullptr)) << "no such folder";
}
} // namespace
