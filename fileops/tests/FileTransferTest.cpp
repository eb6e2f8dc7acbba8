// The copy and move engine on temporary folders: conflicts under every action and answer, names
// taken, folders merged, moves across file systems, failures half way, literal names, the trash.
#include "fileops/FileTransfer.h"

#include "formats/BuiltInFormats.h"
#include "platform/kernel/FileSystem.h"
#include "platform/kernel/Utf.h"
#include "platform/kernel/tests/FileTestSupport.h"
#include "platform/shell/Trash.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <sys/resource.h>

namespace fs = std::filesystem;
using tvqtest::ReadBytes;
using tvqtest::WriteBytes;

namespace
{
// Yields a temporary string, so the c_str() pointers the tests take from it last only until the
// end of the statement that makes the call.
std::u16string W(const std::string& text)
{
    return Utf8ToUtf16(text);
}

// Lists one level only, files and subfolders alike, sorted because a directory iterator gives no
// fixed order. Sorting goes by byte, so "b (1).jpg" comes before "b.jpg" (space sorts below the
// dot), and expected lists must be written in that order. A missing folder and an empty one both
// give an empty list; a test that cares about the difference has to call fs::exists itself.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A scripted replace question: the answers in turn, and what it was asked.
struct Question
{
    // Used up from the front, one for each question.
    std::deque<int> answers;
    // One entry per question: the target path in UTF-8 and the flag telling whether several items
    // are under way. Its size is the number of questions asked.
    std::vector<std::pair<std::string, bool>> asked;
    // The returned callback holds a pointer to this object, so the Question must stay in place and
    // outlive the transfer that uses it. The tests declare it before the FileTransfer, which is
    // therefore destroyed first.
    ReplaceQuestion Ask()
    {
        return [this](const WCHAR*, const WCHAR* target, bool multiple)
        {
            asked.emplace_back(Utf16ToUtf8(target), multiple);
            // A question beyond the script is answered with skip, so it changes no file but still
            // shows in the count of asked. The cast gives both return statements the type int,
            // which the lambda's deduced return type requires.
            if (answers.empty())
                return static_cast<int>(kReplaceSkip);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
};

// Writes beyond the size stop with an error (not a signal) while it lives.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit drops, because SIGXFSZ by default ends the process;
    // ignored, it lets the write fail with an error instead. The limit holds for the whole
    // process, so a test must write its own large files before creating this object.
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        // Only the soft limit is lowered. The hard limit stays, which lets the destructor raise
        // the soft one again without privileges.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Undone in reverse: the limit goes back up first, so there is no moment with the low limit
    // and the default, fatal signal action together.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

// A folder on /dev/shm, another file system than the temporary folder's.
class MemoryFolder
{
public:
    MemoryFolder()
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/dev/shm/tvq-transfer-XXXXXX";
        if (::mkdtemp(name))
            path = name;
    }
    ~MemoryFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path.empty())
            fs::remove_all(path, ignored);
    }
    // Stays empty when the folder could not be made; tests assert on that before they build paths
    // from it.
    std::string path;
};

class Transfer : public ::testing::Test
{
protected:
    // Runs before every test, so the formats are registered repeatedly within one process, and
    // both folders exist when a test body starts.
    void SetUp() override
    {
        RegisterBuiltInFormats();
        fs::create_directories(Src());
        fs::create_directories(Dst());
    }
    // Without a name this is the folder itself, with no trailing slash. The name may hold slashes,
    // as in "F/sub/z.jpg", but parent folders below src are not created here.
    std::string Src(const std::string& name = "") const
    {
        return folder.Native("src") + (name.empty() ? "" : "/" + name);
    }
    std::string Dst(const std::string& name = "") const
    {
        return folder.Native("dst") + (name.empty() ? "" : "/" + name);
    }
    tvqtest::TestFolder folder;
};

TEST_F(Transfer, ConflictsUnderEachActionAndAnswer)
{
    // Three files are sent and only b.jpg already exists in the destination, so a row differs from
    // the others just in what happens to b.jpg and to the sources. The dst and src lists are in
    // the order Names returns.
    struct Case
    {
        const char* what;
        FileTransfer::Kind kind;
        int action;
        // Stays empty for the actions that must not ask; a question asked anyway would be skipped
        // and counted against the expected 0.
        std::deque<int> answers;
        std::vector<std::string> dst;
        std::string bBytes; // what dst/b.jpg holds afterwards
        std::vector<std::string> src;
        size_t questions;
    } cases[] = {
        {"skip copies only the missing files",
         FileTransfer::Kind::Copy,
         kFileExistSkip,
         {},
         {"a.jpg", "b.jpg", "c.jpg"},
         "old b",
         {"a.jpg", "b.jpg", "c.jpg"},
         0},
        {"overwrite",
         FileTransfer::Kind::Copy,
         kFileExistOverwrite,
         {},
         {"a.jpg", "b.jpg", "c.jpg"},
         "new b",
         {"a.jpg", "b.jpg", "c.jpg"},
         0},
        {"rename",
         FileTransfer::Kind::Copy,
         kFileExistRename,
         {},
         {"a.jpg", "b (1).jpg", "b.jpg", "c.jpg"},
         "old b",
         {"a.jpg", "b.jpg", "c.jpg"},
         0},
        {"asked: rename",
         FileTransfer::Kind::Copy,
         kFileExistAskUser,
         {kReplaceRename},
         {"a.jpg", "b (1).jpg", "b.jpg", "c.jpg"},
         "old b",
         {"a.jpg", "b.jpg", "c.jpg"},
         1},
        {"asked: escape skips",
         FileTransfer::Kind::Copy,
         kFileExistAskUser,
         {kReplaceSkip},
         {"a.jpg", "b.jpg", "c.jpg"},
         "old b",
         {"a.jpg", "b.jpg", "c.jpg"},
         1},
        {"asked: a question that could not be shown skips",
         FileTransfer::Kind::Copy,
         kFileExistAskUser,
         {-1},
         {"a.jpg", "b.jpg", "c.jpg"},
         "old b",
         {"a.jpg", "b.jpg", "c.jpg"},
         1},
        {"move with skip leaves the conflicting source",
         FileTransfer::Kind::Move,
         kFileExistSkip,
         {},
         {"a.jpg", "b.jpg", "c.jpg"},
         "old b",
         {"b.jpg"},
         0},
        {"move with overwrite",
         FileTransfer::Kind::Move,
         kFileExistOverwrite,
         {},
         {"a.jpg", "b.jpg", "c.jpg"},
         "new b",
         {},
         0},
    };
    // Both folders are rebuilt for each row, since a move takes sources away and a rename leaves
    // an extra file behind.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(Src());
        fs::remove_all(Dst());
        fs::create_directories(Src());
        fs::create_directories(Dst());
        // The bytes carry the file's first letter: b.jpg holds "new b", against "old b" in the
        // destination, so the content shows which one survived.
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            WriteBytes(Src(name), std::string("new ") + name[0]);
        WriteBytes(Dst("b.jpg"), "old b");
        Question question;
        question.answers = c.answers;
        FileTransfer transfer(c.kind, c.action, true, question.Ask());
        // One transfer object takes all three files. Its return values are left alone here because
        // they differ by row: a skipped file gives false.
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            transfer.Transfer(W(Src(name)).c_str(), W(Dst()).c_str());
        EXPECT_EQ(Names(Dst()), c.dst);
        EXPECT_EQ(ReadBytes(Dst("b.jpg")), c.bBytes);
        EXPECT_EQ(Names(Src()), c.src);
        EXPECT_EQ(question.asked.size(), c.questions);
        // A skip, whether set by the action or given as an answer, is not a refusal, so no row may
        // report one.
        EXPECT_TRUE(transfer.Refusals().empty())
            << Utf16ToUtf8(static_cast<const WCHAR*>(transfer.RefusalText()));
    }
}

TEST_F(Transfer, AnAnswerForAllActsOnEveryLaterConflictUnasked)
{
    // Skip-all and overwrite-all end with the same names; only the bytes of b.jpg, checked at the
    // end of the loop, tell them apart.
    struct Case
    {
        int answer;
        std::vector<std::string> dst;
    } cases[] = {{kReplaceRenameAll, {"a (1).jpg", "a.jpg", "b (1).jpg", "b.jpg"}},
                 {kReplaceOverwriteAll, {"a.jpg", "b.jpg"}},
                 {kReplaceSkipAll, {"a.jpg", "b.jpg"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        // Only the destination is cleared, to drop the numbered files of the rename row. The
        // sources survive a copy and are simply written again.
        fs::remove_all(Dst());
        fs::create_directories(Dst());
        for (const char* name : {"a.jpg", "b.jpg"})
        {
            WriteBytes(Src(name), "new");
            WriteBytes(Dst(name), "old");
        }
        Question question;
        // A single answer is scripted for two conflicts. The transfer must remember it between
        // calls; a second question would raise the count to 2.
        question.answers = {c.answer};
        FileTransfer transfer(FileTransfer::Kind::Copy, kFileExistAskUser, true, question.Ask());
        transfer.Transfer(W(Src("a.jpg")).c_str(), W(Dst()).c_str());
        transfer.Transfer(W(Src("b.jpg")).c_str(), W(Dst()).c_str());
        EXPECT_EQ(Names(Dst()), c.dst);
        ASSERT_EQ(question.asked.size(), 1u) << "the second conflict is not asked";
        EXPECT_TRUE(question.asked[0].second) << "several items are under way";
        EXPECT_EQ(ReadBytes(Dst("b.jpg")), c.answer == kReplaceOverwriteAll ? "new" : "old");
    }
}

TEST_F(Transfer, TheQuestionOfASingleItemSaysSo)
{
    WriteBytes(Src("a.jpg"), "new");
    WriteBytes(Dst("a.jpg"), "old");
    Question question;
    FileTransfer transfer(FileTransfer::Kind::Copy, kFileExistAskUser, false, question.Ask());
    // No answer is scripted, so the question falls back to skip, and a skipped item makes Transfer
    // return false.
    EXPECT_FALSE(transfer.Transfer(W(Src("a.jpg")).c_str(), W(Dst()).c_str()));
    ASSERT_EQ(question.asked.size(), 1u);
    EXPECT_FALSE(question.asked[0].second);
    EXPECT_EQ(question.asked[0].first, Dst("a.jpg"));
    EXPECT_EQ(ReadBytes(Dst("a.jpg")), "old");
}

TEST_F(Transfer, TwoSourcesOfOneNameEndAsTwoFiles)
{
    fs::create_directories(Src("one"));
    fs::create_directories(Src("two"));
    WriteBytes(Src("one/x.jpg"), "first");
    WriteBytes(Src("two/x.jpg"), "second");
    // Copy has to come before move: the sources are written once, and the move takes them away.
    for (FileTransfer::Kind kind : {FileTransfer::Kind::Copy, FileTransfer::Kind::Move})
    {
        // The destination is not made again, so the transfer itself has to create the missing
        // folder.
        fs::remove_all(Dst());
        // Overwrite applies to files that were there beforehand, not to those this same transfer
        // has placed. The second x.jpg therefore gets the name "x (1).jpg" instead of destroying
        // the first.
        FileTransfer transfer(kind, kFileExistOverwrite, true, nullptr);
        transfer.Transfer(W(Src("one/x.jpg")).c_str(), W(Dst()).c_str());
        transfer.Transfer(W(Src("two/x.jpg")).c_str(), W(Dst()).c_str());
        EXPECT_EQ(Names(Dst()), (std::vector<std::string>{"x (1).jpg", "x.jpg"}));
        EXPECT_EQ(ReadBytes(Dst("x.jpg")), "first");
        EXPECT_EQ(ReadBytes(Dst("x (1).jpg")), "second");
    }
}

TEST_F(Transfer, ACopyOrMoveIntoItsOwnFolder)
{
    // Source and target are the same file here. Only a copy with rename makes a second one; a move
    // with rename must not number the file, and overwrite must not empty it by writing it onto
    // itself.
    struct Case
    {
        FileTransfer::Kind kind;
        int action;
        std::vector<std::string> names;
    } cases[] = {{FileTransfer::Kind::Copy, kFileExistRename, {"a (1).jpg", "a.jpg"}},
                 {FileTransfer::Kind::Copy, kFileExistOverwrite, {"a.jpg"}},
                 {FileTransfer::Kind::Copy, kFileExistSkip, {"a.jpg"}},
                 {FileTransfer::Kind::Move, kFileExistRename, {"a.jpg"}},
                 {FileTransfer::Kind::Move, kFileExistOverwrite, {"a.jpg"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        fs::remove_all(Src());
        fs::create_directories(Src());
        WriteBytes(Src("a.jpg"), "content");
        FileTransfer transfer(c.kind, c.action, false, nullptr);
        transfer.Transfer(W(Src("a.jpg")).c_str(), W(Src()).c_str());
        EXPECT_EQ(Names(Src()), c.names);
        EXPECT_EQ(ReadBytes(Src("a.jpg")), "content");
        EXPECT_TRUE(transfer.Refusals().empty());
    }
}

TEST_F(Transfer, RenameWithEveryNumberedNameTakenSkipsAndTells)
{
    WriteBytes(Src("a.jpg"), "new");
    WriteBytes(Dst("a.jpg"), "old");
    // Numbers 1 to 999 are the whole range tried for a free name, so with all of them present the
    // rename has nowhere to go.
    for (int i = 1; i <= 999; ++i)
        WriteBytes(Dst("a (" + std::to_string(i) + ").jpg"), "taken");
    // Both kinds can run on the same files because neither may change anything: the source stays
    // and no taken name is overwritten.
    for (FileTransfer::Kind kind : {FileTransfer::Kind::Copy, FileTransfer::Kind::Move})
    {
        FileTransfer transfer(kind, kFileExistRename, false, nullptr);
        EXPECT_FALSE(transfer.Transfer(W(Src("a.jpg")).c_str(), W(Dst()).c_str()));
        // Asserted rather than expected, since the next line reads element 0.
        ASSERT_EQ(transfer.Refusals().size(), 1u);
        EXPECT_EQ(transfer.Refusals()[0].error, kErrorNoFreeName);
        const std::string text = Utf16ToUtf8(static_cast<const WCHAR*>(transfer.RefusalText()));
        EXPECT_NE(text.find(Src("a.jpg")), std::string::npos) << text;
        EXPECT_EQ(ReadBytes(Dst("a.jpg")), "old");
        EXPECT_EQ(ReadBytes(Dst("a (999).jpg")), "taken");
        EXPECT_EQ(ReadBytes(Src("a.jpg")), "new");
    }
    // The plain a.jpg plus 999 numbered files: nothing was added or removed by either attempt.
    EXPECT_EQ(Names(Dst()).size(), 1000u);
}

TEST_F(Transfer, AFolderMeetingAFolderOfItsNameIsMergedUnderTheSameAction)
{
    // The action applies to the files inside, not to the folder F, which is neither numbered nor
    // replaced. Only x.jpg exists on both sides; y.jpg and sub/z.jpg must arrive in each row.
    struct Case
    {
        FileTransfer::Kind kind;
        int action;
        std::string x;                 // dst/F/x.jpg afterwards
        // After a move with skip only x.jpg is left: sub has been emptied and is gone too, while F
        // stays because it still holds a file.
        std::vector<std::string> left; // what stays in src/F
    } cases[] = {{FileTransfer::Kind::Copy, kFileExistSkip, "old x", {"sub", "x.jpg", "y.jpg"}},
                 {FileTransfer::Kind::Copy, kFileExistOverwrite, "new x", {"sub", "x.jpg", "y.jpg"}},
                 {FileTransfer::Kind::Move, kFileExistSkip, "old x", {"x.jpg"}},
                 {FileTransfer::Kind::Move, kFileExistOverwrite, "new x", {}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.action);
        fs::remove_all(Src());
        fs::remove_all(Dst());
        fs::create_directories(Src("F/sub"));
        fs::create_directories(Dst("F"));
        WriteBytes(Src("F/x.jpg"), "new x");
        WriteBytes(Src("F/y.jpg"), "new y");
        WriteBytes(Src("F/sub/z.jpg"), "new z");
        WriteBytes(Dst("F/x.jpg"), "old x");
        FileTransfer transfer(c.kind, c.action, false, nullptr);
        transfer.Transfer(W(Src("F")).c_str(), W(Dst()).c_str());
        EXPECT_EQ(ReadBytes(Dst("F/x.jpg")), c.x);
        EXPECT_EQ(ReadBytes(Dst("F/y.jpg")), "new y");
        EXPECT_EQ(ReadBytes(Dst("F/sub/z.jpg")), "new z");
        // Existence is checked directly, as Names would give the same empty list for an F left
        // behind empty.
        if (c.left.empty())
            EXPECT_FALSE(fs::exists(Src("F"))) << "a folder moved whole goes away";
        else
            EXPECT_EQ(Names(Src("F")), c.left);
        EXPECT_TRUE(transfer.Refusals().empty());
    }
}

TEST_F(Transfer, AFolderMovedWholeNotesEveryFileBelowIt)
{
    fs::create_directories(Src("F/one/two/three"));
    WriteBytes(Src("F/a.jpg"), "a");
    WriteBytes(Src("F/one/two/three/deep.jpg"), "deep");
    FileTransfer transfer(FileTransfer::Kind::Move, kFileExistAskUser, false, nullptr);
    ASSERT_TRUE(transfer.Transfer(W(Src("F")).c_str(), W(Dst()).c_str()));
    // Files only: the folders one, two and three get no entry of their own. The pairs are sorted
    // so that the test does not depend on the order in which they were noted.
    std::vector<std::pair<std::string, std::string>> placed;
    for (const FileTransfer::Placed& file : transfer.PlacedFiles())
        placed.emplace_back(Utf16ToUtf8(file.source), Utf16ToUtf8(file.target));
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<std::pair<std::string, std::string>>{
                          {Src("F/a.jpg"), Dst("F/a.jpg")},
                          {Src("F/one/two/three/deep.jpg"), Dst("F/one/two/three/deep.jpg")}}));
    EXPECT_EQ(ReadBytes(Dst("F/one/two/three/deep.jpg")), "deep");
}

TEST_F(Transfer, AFolderCannotGoIntoItself)
{
    fs::create_directories(Src("F/inner"));
    WriteBytes(Src("F/a.jpg"), "a");
    FileTransfer transfer(FileTransfer::Kind::Move, kFileExistOverwrite, false, nullptr);
    // The destination lies inside the source. Even with overwrite set this must be refused before
    // anything is moved, so a.jpg is still in its place.
    EXPECT_FALSE(transfer.Transfer(W(Src("F")).c_str(), W(Src("F/inner")).c_str()));
    ASSERT_EQ(transfer.Refusals().size(), 1u);
    EXPECT_EQ(transfer.Refusals()[0].error, kErrorIntoItself);
    EXPECT_EQ(ReadBytes(Src("F/a.jpg")), "a");
}

TEST_F(Transfer, ACopyFailingHalfWayLeavesTheOldTargetWholeAndNoPartialFile)
{
    // 256 KiB against a limit of 64 KiB: the write breaks off after part of the data. a.jpg has an
    // old target that must survive, b.jpg has none and must leave nothing.
    const std::string big(256 * 1024, 'n');
    WriteBytes(Src("a.jpg"), big);
    WriteBytes(Dst("a.jpg"), "the old content");
    WriteBytes(Src("b.jpg"), big);
    {
        // Created after the big sources are written, and before the transfer so that it outlives
        // it. The block's end lifts the limit again.
        FileSizeLimit limit(64 * 1024);
        FileTransfer transfer(FileTransfer::Kind::Copy, kFileExistOverwrite, true, nullptr);
        EXPECT_FALSE(transfer.Transfer(W(Src("a.jpg")).c_str(), W(Dst()).c_str()));
        EXPECT_FALSE(transfer.Transfer(W(Src("b.jpg")).c_str(), W(Dst()).c_str()));
        EXPECT_EQ(transfer.Refusals().size(), 2u);
        EXPECT_TRUE(transfer.PlacedFiles().empty());
    }
    EXPECT_EQ(ReadBytes(Dst("a.jpg")), "the old content");
    // Lists the whole folder, so a leftover under any temporary name would show as well.
    EXPECT_EQ(Names(Dst()), (std::vector<std::string>{"a.jpg"})) << "no partial file";
    EXPECT_EQ(ReadBytes(Src("a.jpg")), big);
}

TEST_F(Transfer, AMoveAcrossFileSystemsFailingHalfWayKeepsTheSourceWhole)
{
    // A rename cannot cross file systems, so this move has to copy the bytes and then remove the
    // source. Within one file system a rename would write no file data and the size limit would
    // never take effect.
    MemoryFolder memory;
    ASSERT_FALSE(memory.path.empty());
    const std::string big(256 * 1024, 'm');
    WriteBytes(memory.path + "/a.jpg", big);
    WriteBytes(Dst("a.jpg"), "the old content");
    WriteBytes(memory.path + "/b.jpg", big);
    {
        FileSizeLimit limit(64 * 1024);
        FileTransfer transfer(FileTransfer::Kind::Move, kFileExistOverwrite, true, nullptr);
        EXPECT_FALSE(transfer.Transfer(W(memory.path + "/a.jpg").c_str(), W(Dst()).c_str()));
        EXPECT_FALSE(transfer.Transfer(W(memory.path + "/b.jpg").c_str(), W(Dst()).c_str()));
        EXPECT_EQ(transfer.Refusals().size(), 2u);
    }
    // The source may go only once its copy is complete, so both failed moves must leave theirs
    // with every byte.
    EXPECT_EQ(ReadBytes(memory.path + "/a.jpg"), big);
    EXPECT_EQ(ReadBytes(memory.path + "/b.jpg"), big);
    EXPECT_EQ(ReadBytes(Dst("a.jpg")), "the old content");
    EXPECT_EQ(Names(Dst()), (std::vector<std::string>{"a.jpg"}));
    // Without the limit the same move goes through and the source goes away.
    FileTransfer transfer(FileTransfer::Kind::Move, kFileExistAskUser, false, nullptr);
    // b.jpg is used because no target of that name exists: nothing has to be asked, and the
    // transfer was given no question.
    EXPECT_TRUE(transfer.Transfer(W(memory.path + "/b.jpg").c_str(), W(Dst()).c_str()));
    EXPECT_EQ(ReadBytes(Dst("b.jpg")), big);
    EXPECT_FALSE(fs::exists(memory.path + "/b.jpg"));
}

TEST_F(Transfer, AFolderMoveAcrossFileSystemsThatFailsKeepsTheUnmovedFiles)
{
    MemoryFolder memory;
    ASSERT_FALSE(memory.path.empty());
    fs::create_directories(memory.path + "/F/sub");
    WriteBytes(memory.path + "/F/small.jpg", "small");
    // Only this file exceeds the 64 KiB limit; small.jpg, with 5 bytes, passes. The folder move
    // thus ends partly done.
    WriteBytes(memory.path + "/F/sub/big.jpg", std::string(256 * 1024, 'b'));
    {
        FileSizeLimit limit(64 * 1024);
        FileTransfer transfer(FileTransfer::Kind::Move, kFileExistAskUser, false, nullptr);
        EXPECT_FALSE(transfer.Transfer(W(memory.path + "/F").c_str(), W(Dst()).c_str()));
        ASSERT_EQ(transfer.Refusals().size(), 1u);
        // The refusal names the file that failed, not the folder F that was handed to Transfer.
        EXPECT_EQ(Utf16ToUtf8(transfer.Refusals()[0].source), memory.path + "/F/sub/big.jpg");
        ASSERT_EQ(transfer.PlacedFiles().size(), 1u);
    }
    EXPECT_EQ(ReadBytes(Dst("F/small.jpg")), "small");
    EXPECT_EQ(ReadBytes(memory.path + "/F/sub/big.jpg"), std::string(256 * 1024, 'b'));
    // Passes whether or not the sub folder was created in the destination, since Names treats
    // missing and empty alike.
    EXPECT_EQ(Names(Dst("F/sub")), std::vector<std::string>{}) << "no partial file";
}

TEST_F(Transfer, BadInputIsRefusedAndNothingIsLost)
{
    WriteBytes(Src("a.jpg"), "a");
    // Each part has 100 characters, within the usual limit for a single name, so it is the length
    // of the whole path that gets refused.
    const std::string deep =
        Dst(std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f'));
    // The third row is exact: the folder is Dst(), a slash and 253 - Dst().size() letters, so 254
    // units, and "/a.jpg" adds 6 to make 260. The folder alone would fit; the target does not. The
    // sum needs a temporary path shorter than 253 units.
    struct Case
    {
        const char* what;
        std::u16string source;
        std::u16string folder;
        DWORD error;
    } cases[] = {
        {"a vanished source", W(Src("gone.jpg")), W(Dst()), ERROR_FILE_NOT_FOUND},
        {"a destination of 300 units", W(Src("a.jpg")), W(deep), ERROR_FILENAME_EXCED_RANGE},
        {"a target of 260 units", W(Src("a.jpg")), W(Dst(std::string(253 - Dst().size(), 'e'))),
         ERROR_FILENAME_EXCED_RANGE},
        {"no source", u"", W(Dst()), ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new transfer for each row, so that exactly one refusal is expected every time.
        FileTransfer transfer(FileTransfer::Kind::Move, kFileExistOverwrite, false, nullptr);
        EXPECT_FALSE(transfer.Transfer(c.source.c_str(), c.folder.c_str()));
        ASSERT_EQ(transfer.Refusals().size(), 1u);
        EXPECT_EQ(transfer.Refusals()[0].error, c.error);
        EXPECT_FALSE(transfer.RefusalText().IsEmpty());
        EXPECT_EQ(ReadBytes(Src("a.jpg")), "a");
    }
    // A missing destination is normally created, but a refused transfer must not leave such
    // folders behind, not even the first part of the deep path.
    EXPECT_FALSE(fs::exists(Dst(std::string(100, 'd'))));
    EXPECT_FALSE(fs::exists(Dst(std::string(253 - Dst().size(), 'e'))));
}

TEST_F(Transfer, SourcesAreLiteralNames)
{
    // Read as a pattern, "a*.jpg" would match all three files. Linux allows both characters in
    // names, so the move must take just the file spelled that way.
    WriteBytes(Src("a*.jpg"), "star");
    WriteBytes(Src("ab.jpg"), "ab");
    WriteBytes(Src("a?.jpg"), "question");
    FileTransfer transfer(FileTransfer::Kind::Move, kFileExistAskUser, false, nullptr);
    EXPECT_TRUE(transfer.Transfer(W(Src("a*.jpg")).c_str(), W(Dst()).c_str()));
    EXPECT_EQ(Names(Dst()), (std::vector<std::string>{"a*.jpg"}));
    EXPECT_EQ(Names(Src()), (std::vector<std::string>{"a?.jpg", "ab.jpg"}));
}

TEST_F(Transfer, ACopiedOrMovedFileKeepsItsModeAndTime)
{
    for (FileTransfer::Kind kind : {FileTransfer::Kind::Copy, FileTransfer::Kind::Move})
    {
        fs::remove_all(Dst());
        WriteBytes(Src("ro.jpg"), "read only");
        // Set after the bytes are written, because without owner write permission an ordinary user
        // could not open the file for writing again.
        fs::permissions(Src("ro.jpg"), fs::perms::owner_read | fs::perms::group_read);
        // Thirty hours back, so a target stamped with the time of the copy cannot match by chance.
        const auto time = fs::last_write_time(Src("ro.jpg")) - std::chrono::hours(30);
        fs::last_write_time(Src("ro.jpg"), time);
        FileTransfer transfer(kind, kFileExistAskUser, false, nullptr);
        ASSERT_TRUE(transfer.Transfer(W(Src("ro.jpg")).c_str(), W(Dst()).c_str()));
        EXPECT_EQ(fs::status(Dst("ro.jpg")).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read)
            << "no write permission is added";
        EXPECT_EQ(fs::last_write_time(Dst("ro.jpg")), time);
        // After a move the source is already gone, hence the ignored errors. After a copy the
        // read-only source remains and would stand in the way of writing ro.jpg in the next round.
        std::error_code ignored;
        fs::permissions(Src("ro.jpg"), fs::perms::owner_all, ignored);
        fs::remove(Src("ro.jpg"), ignored);
    }
}

TEST_F(Transfer, TheListerCollectsKnownMediaBelowAFolder)
{
    // Two files qualify: a.jpg and one/two/c.png. The others fail by an unknown extension, by
    // having none, or by a leading dot on the file or on its folder.
    fs::create_directories(Src("one/two"));
    fs::create_directories(Src(".hidden"));
    WriteBytes(Src("a.jpg"), "a");
    WriteBytes(Src(".b.jpg"), "b");
    WriteBytes(Src("notes.unknownext"), "c");
    WriteBytes(Src("noextension"), "d");
    WriteBytes(Src("one/two/c.png"), "ccc");
    WriteBytes(Src(".hidden/d.jpg"), "d");
    FolderFileLister lister;
    EXPECT_FALSE(lister.Collect(nullptr, true));
    ASSERT_TRUE(lister.Collect(W(Src()).c_str(), true));
    std::vector<std::string> paths;
    for (const FileEntry& entry : lister.files)
        paths.push_back(Utf16ToUtf8(entry.Path));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{Src("a.jpg"), Src("one/two/c.png")}));
    // Only c.png is checked for size, 3 bytes for "ccc"; that it is in the list was settled by the
    // comparison above.
    for (const FileEntry& entry : lister.files)
    {
        if (Utf16ToUtf8(entry.Path) == Src("one/two/c.png"))
        {
            EXPECT_EQ(entry.Size, 3u);
        }
    }
    // Without recursion only a.jpg counts. The result of 1 also shows that a new Collect replaces
    // the earlier list; appending would give 3.
    ASSERT_TRUE(lister.Collect(W(Src()).c_str(), false));
    EXPECT_EQ(lister.files.size(), 1u);
}

TEST_F(Transfer, TheTrashTakesTheFileWithItsInformationAndBytes)
{
    // Points the data folder into the test's own temporary folder, so the file does not end up in
    // the trash of whoever runs the tests. It must be set before RecyclePath is called.
    tvqtest::ScopedEnv data("XDG_DATA_HOME", folder.Native("data"));
    fs::create_directories(folder.Native("data"));
    WriteBytes(Src("photo.jpg"), "the photo's bytes");
    ASSERT_TRUE(RecyclePath(W(Src("photo.jpg")).c_str(), nullptr));
    EXPECT_FALSE(fs::exists(Src("photo.jpg")));
    // Asked for the src folder, which still exists, as the photo itself has gone by now.
    const std::string trash = Utf16ToUtf8(GetTrashFolderFor(W(Src()).c_str()));
    EXPECT_EQ(ReadBytes(trash + "/files/photo.jpg"), "the photo's bytes");
    const std::string info = ReadBytes(trash + "/info/photo.jpg.trashinfo");
    // Searched for pieces instead of comparing the whole text, since the deletion date changes
    // from run to run.
    EXPECT_NE(info.find("Path=" + Src("photo.jpg")), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;
}
} // namespace
