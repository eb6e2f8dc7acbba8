/*
 * Checks the argument list built for the mail composer, the refusals, and the lookup of the call
 * by name. The MAPISendMail calls here all use messages that are refused before a process starts,
 * so running the tests opens no mail window. Real files in a temporary folder stand behind the
 * attachment checks.
 */
#include "platform/kernel/Library.h"
#include "platform/mapi/Mapi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// The kind is a MAPI_ recipient class and goes into the record unchanged.
struct Recipient
{
    ULONG kind;
    std::string address;
};

// A message record over the texts given; the records live as long as the object.
struct Message
{
    // The records hold raw pointers into this object's own strings, so they are filled after the
    // texts have been moved in. Changing the strings or vectors later, or copying the object,
    // would leave pointers to the wrong storage.
    Message(std::string subjectText, std::string noteText, std::vector<Recipient> recipientList,
            std::vector<std::string> fileList)
        : subject(std::move(subjectText)), note(std::move(noteText)), recipients(std::move(recipientList)),
          files(std::move(fileList))
    {
        for (Recipient& r : recipients)
            recipientRecords.push_back({0, r.kind, r.address.data(), r.address.data(), 0, nullptr});
        for (std::string& f : files)
            fileRecords.push_back({0, 0, static_cast<ULONG>(-1), f.data(), f.data(), nullptr});
        record.lpszSubject = subject.data();
        record.lpszNoteText = note.data();
        record.nRecipCount = static_cast<ULONG>(recipientRecords.size());
        record.lpRecips = recipientRecords.data();
        record.nFileCount = static_cast<ULONG>(fileRecords.size());
        record.lpFiles = fileRecords.data();
    }
    std::string subject, note;
    std::vector<Recipient> recipients;
    std::vector<std::string> files;
    std::vector<MapiRecipDesc> recipientRecords;
    std::vector<MapiFileDesc> fileRecords;
    MapiMessage record{};
};

TEST(SimpleMapi, ComposerArgumentsFollowTheMessage)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("tvq-mapi-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // Quotes, $(), a backtick, a semicolon and & would each mean something to a shell; the name
    // has to arrive as one unchanged argument.
    const std::string odd = (folder / "it's \"$(rm -rf ~)\"; `x` & y.jpg").string();
    std::ofstream(odd) << "x";

    Message message("Hello", "Two lines\nof text", {{MAPI_TO, "to@example.org"}, {MAPI_CC, "cc@example.org"},
                                                    {MAPI_BCC, "bcc@example.org"}}, {odd});
    std::vector<std::string> arguments;
    // A start value other than SUCCESS_SUCCESS shows that the builder sets the error itself on
    // success.
    ULONG error = 99;
    ASSERT_TRUE(BuildMailComposerArguments(message.record, arguments, error));
    EXPECT_EQ(error, static_cast<ULONG>(SUCCESS_SUCCESS));
    // The To address is first among the recipients given but last in the list, after the options
    // and the attachment.
    EXPECT_EQ(arguments, (std::vector<std::string>{"xdg-email", "--utf8", "--subject", "Hello", "--body",
                                                   "Two lines\nof text", "--cc", "cc@example.org", "--bcc",
                                                   "bcc@example.org", "--attach", odd, "to@example.org"}));

    // The folder exists but the file was never made, so the stat fails. The builder and
    // MAPISendMail must report the same code.
    Message missing("S", "", {{MAPI_TO, "to@example.org"}}, {(folder / "gone.jpg").string()});
    EXPECT_FALSE(BuildMailComposerArguments(missing.record, arguments, error));
    EXPECT_EQ(error, static_cast<ULONG>(MAPI_E_ATTACHMENT_NOT_FOUND));
    EXPECT_EQ(MAPISendMail(0, 0, &missing.record, MAPI_LOGON_UI | MAPI_DIALOG, 0),
              static_cast<ULONG>(MAPI_E_ATTACHMENT_NOT_FOUND));

    // A folder is no attachment; an address that would read as an option or a whole mailto is refused.
    Message folderFile("S", "", {}, {folder.string()});
    EXPECT_FALSE(BuildMailComposerArguments(folderFile.record, arguments, error));
    for (const char* address : {"--attach=/etc/passwd", "mailto:x@y.org?attach=/etc/passwd"})
    {
        // The message has no files, so the refusal can come from the address alone.
        Message option("S", "", {{MAPI_TO, address}}, {});
        EXPECT_FALSE(BuildMailComposerArguments(option.record, arguments, error)) << address;
        EXPECT_EQ(error, static_cast<ULONG>(MAPI_E_INVALID_MESSAGE));
    }
    EXPECT_EQ(MAPISendMail(0, 0, nullptr, 0, 0), static_cast<ULONG>(MAPI_E_FAILURE));
    fs::remove_all(folder);
}

TEST(SimpleMapi, BoundByNameFromMapi32)
{
    HMODULE library = LoadLibraryW(u"MAPI32.DLL");
    ASSERT_NE(library, nullptr);
    // Equal addresses show that the name leads to the very function linked into this program; a
    // name that was not registered gives null.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, "MAPISendMail")), reinterpret_cast<void*>(&MAPISendMail));
    EXPECT_EQ(GetProcAddress(library, "MAPISendDocuments"), nullptr);
    FreeLibrary(library);
}
} // namespace
