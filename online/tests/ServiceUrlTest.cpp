// The service's addresses, the handler's command and the start of the service.
#include "online/tests/ServiceTestSupport.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace servicetest
{
namespace
{
namespace url = app::local_service_url;

// The second field is the edition. Left empty, it leaves EditionId out of the expected addresses;
// with "Pro" it stands first in the query.
const app::product_ref kPlain{"123", ""};
const app::product_ref kPro{"123", "Pro"};

TEST(LocalServiceUrl, BuildersGiveTheServicesAddresses)
{
    struct Case
    {
        std::string got;
        const char* expected;
    } cases[] = {
        {url::ticket_dialog(kPlain), "/api/products/123/ticket-dialog"},
        {url::ticket_dialog(kPro), "/api/products/123/ticket-dialog?EditionId=Pro"},
        {url::update_info(kPlain, "27.0.3", true), "/api/products/123/update?force=true&version=27.0.3"},
        {url::update_info(kPlain, "27.0.3", false), "/api/products/123/update?version=27.0.3"},
        {url::update_info(kPro, "27.0.3", true), "/api/products/123/update?EditionId=Pro&force=true&version=27.0.3"},
        {url::update(kPlain), "/api/products/123/update"},
        {url::update(kPro), "/api/products/123/update?EditionId=Pro"},
        {url::update_snooze(kPlain), "/api/products/123/update/snooze"},
        {url::settings_page(), "com.orvanta://settings"},
        {url::ticket_page(52100, kPlain, app::service_mode::standalone, "en-us", "AB12"),
         "http://127.0.0.1:52100/products/123/ticket/AB12?lang=en-us&mode=standalone&product=123"},
        {url::ticket_page(52100, kPro, app::service_mode::standalone, "en-us", "AB12"),
         "http://127.0.0.1:52100/products/123/ticket/AB12?EditionId=Pro&lang=en-us&mode=standalone&product=123"},
        {url::api_path({"a b/c", ""}, "/x"), "/api/products/a%20b%2Fc/x"},
        {url::ticket_page(1, {"a b/c", ""}, app::service_mode::standalone, "de", "t/1"),
         "http://127.0.0.1:1/products/a%20b%2Fc/ticket/t%2F1?lang=de&mode=standalone&product=a%20b%2Fc"},
        {url::service_url(-5, "/p?", {{"k", "v&w"}}), "http://127.0.0.1:-5/p??k=v%26w"},
        {url::service_url(80, "/p", url::service_query({"", ""}, app::service_mode::standalone, "en")),
         "http://127.0.0.1:80/p?lang=en&mode=standalone"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(LocalServiceUrl, MissingIdsAndUnknownModesThrow)
{
    // Turns the expected exception into its text. A builder that returns normally gives "no
    // error", which matches no expected text; an exception of another type passes through and
    // fails the test.
    auto message = [](auto&& build) -> std::string {
        try
        {
            build();
        }
        catch (const std::invalid_argument& error)
        {
            return error.what();
        }
        return "no error";
    };
    // An edition without a product id, so that the edition alone cannot satisfy the check.
    const app::product_ref none{"", "Pro"};
    const std::string product = "local_service_url: product id is required";
    EXPECT_EQ(message([&] { url::api_path(none, "/x"); }), product);
    EXPECT_EQ(message([&] { url::ticket_dialog(none); }), product);
    EXPECT_EQ(message([&] { url::update_info(none, "1", false); }), product);
    EXPECT_EQ(message([&] { url::update(none); }), product);
    EXPECT_EQ(message([&] { url::update_snooze(none); }), product);
    // Both ids are missing here and the product is the one reported. With the product given, the
    // next call gets as far as the ticket check.
    EXPECT_EQ(message([&] { url::ticket_page(1, none, app::service_mode::standalone, "en", ""); }), product);
    EXPECT_EQ(message([&] { url::ticket_page(1, kPlain, app::service_mode::standalone, "en", ""); }),
              "local_service_url: ticket id is required");
    // The cast makes a mode value that service_query has to refuse instead of writing some default
    // into the address.
    EXPECT_EQ(message([&] { url::service_query(kPlain, static_cast<app::service_mode>(1), "en"); }),
              "local_service_url: unknown service mode");
}

// A folder with the desktop's registration of the service's handler in it.
class ServiceStartTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
        {
            // The value is copied at once, because the setenv calls below may invalidate the
            // pointer. The optional keeps an unset variable apart from an empty one.
            const char* old = std::getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        // The system-wide folders point at a path not created here, so handlers registered on the
        // machine running the test cannot be found.
        setenv("XDG_CONFIG_DIRS", (folder / "none").c_str(), 1);
        setenv("XDG_DATA_DIRS", (folder / "none").c_str(), 1);
        std::filesystem::create_directories(folder / "config");
        std::filesystem::create_directories(folder / "data/applications");
        // A program folder whose name a shell would take apart.
        programFolder = folder / "Orvanta App $(touch pwned); `x` 'q'";
        std::filesystem::create_directories(programFolder);
        program = programFolder / "service";
        // A named pipe: the script's redirection blocks until a reader opens the other end, so the
        // started program waits for Ran.
        report = folder / "ran";
        ASSERT_EQ(mkfifo(report.c_str(), 0600), 0);
        // The script adds its line to count before it opens the pipe, so whoever has read its
        // report can rely on the count. printf repeats its format for each argument, giving one
        // line each for name, arguments and folder. The temporary stream closes at the end of the
        // statement; a file still open for writing could not be executed.
        std::ofstream(program) << "#!/bin/sh\necho x >> '" << (folder / "count").string() << "'\nprintf '%s\\n' \"$0\" \"$@\" \"$PWD\" > '"
                               << report.string() << "'\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    void TearDown() override
    {
        // Puts each variable back as it was: set again when it had a value, removed when it had
        // none.
        for (auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        ServiceTest::TearDown();
    }
    // Lays traps for the lookup. The added association must not win over the default, the first
    // default has no desktop file and must be passed over, and the Exec of the action group must
    // not be taken for the entry's own. The command is written unchanged, so callers supply the
    // quotes.
    void Register(const std::string& exec)
    {
        std::ofstream(folder / "config/mimeapps.list")
            << "[Added Associations]\nx-scheme-handler/com.orvanta=other.desktop;\n"
            << "[Default Applications]\nx-scheme-handler/com.orvanta=missing.desktop;orvanta-service.desktop;\n";
        std::ofstream(folder / "data/applications/orvanta-service.desktop")
            << "[Desktop Action x]\nExec=/bin/false\n[Desktop Entry]\nType=Application\nName=Service\nExec=" << exec
            << "\n";
    }
    // What the started program wrote: its name, arguments and working folder; empty when nothing
    // ran within the wait.
    std::vector<std::string> Ran()
    {
        // Without O_NONBLOCK this open would hang for good when no program was started to write.
        int fd = open(report.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::string text;
        char buffer[512];
        for (;;)
        {
            pollfd entry{fd, POLLIN, 0};
            // The limit applies to each wait, not to the whole report; a timeout ends the loop
            // with what has arrived so far.
            if (poll(&entry, 1, fakeservice::kWaitLimit) <= 0)
                break;
            ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n > 0)
                text.append(buffer, static_cast<size_t>(n));
            else if (n == 0 && !text.empty())
                break;
        }
        close(fd);
        std::vector<std::string> lines;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::filesystem::path programFolder, program, report;
};

TEST_F(ServiceStartTest, ExecutablePathFromCommand)
{
    // This path contains spaces, quotes and shell characters, so it survives only when taken whole
    // from between double quotes.
    const std::string p = program.string();
    std::filesystem::create_directories(folder / "dir");
    std::filesystem::create_symlink(program, folder / "link");
    // A quoted path runs to the closing quote, or to the end when there is none, and leading
    // blanks are skipped. A folder, a missing file, a symbolic link and a bare name all give an
    // empty result.
    struct Case
    {
        std::string command;
        std::string expected;
    } cases[] = {
        {"\"" + p + "\" \"%1\"", p},
        {" \t\"" + p + "\" --x", p},
        {"\"" + p, p},
        {(folder / "dir").string() + " %u", ""},
        {(folder / "missing").string() + " %u", ""},
        {"\"" + (folder / "link").string() + "\" %u", ""},
        {"service %u", ""},
        {"", ""},
        {"   ", ""},
        // Unquoted, only the first word counts: a file planted at a shorter prefix is never run,
        // and a path with spaces must be quoted.
        {p + " --flag", ""},
        {(folder / "link").string() + " x", ""},
    };
    // A copy at a path meant to have no spaces: the counterpart to the refused rows, showing that
    // an unquoted command is accepted when its first word is the program.
    std::filesystem::copy_file(program, folder / "plain");
    for (const Case& c : cases)
        EXPECT_EQ(app::ExecutablePathFromCommand(c.command), c.expected) << c.command;
    EXPECT_EQ(app::ExecutablePathFromCommand((folder / "plain").string() + " --a b"), (folder / "plain").string());
}

TEST_F(ServiceStartTest, TheHandlerRunsWithPlainArgumentsInItsFolder)
{
    // The placeholder is not handed on: the program is expected to get --hidden as its one
    // argument.
    Register("\"" + program.string() + "\" \"%u\"");
    EXPECT_EQ(app::SchemeHandlerCommand(), "\"" + program.string() + "\" \"%u\"");
    ASSERT_TRUE(app::StartAppService());
    EXPECT_EQ(Ran(), (std::vector<std::string>{program.string(), "--hidden", programFolder.string()}));
    // A shell given this command would have run the touch in the folder's name. Ran has already
    // waited for the program, so a stray file would exist by now.
    EXPECT_FALSE(std::filesystem::exists(programFolder.parent_path() / "pwned"));
    EXPECT_FALSE(std::filesystem::exists(programFolder / "pwned"));
}

TEST_F(ServiceStartTest, NoRegistrationOrNoProgramStartsNothing)
{
    EXPECT_EQ(app::SchemeHandlerCommand(), "");
    EXPECT_FALSE(app::StartAppService());
    // This test does not create "dir", so the handler is registered but its command leads to no
    // program.
    Register((folder / "dir").string() + " %u");
    EXPECT_FALSE(app::StartAppService());
    EXPECT_FALSE(app::EnsureAppServiceRunning());
    EXPECT_FALSE(app::EnsureAppServiceRunning()); // a failed start leaves no time stamp
}

TEST_F(ServiceStartTest, AStartCountsForThirtySeconds)
{
    // The clock counts milliseconds. The start at 1000 still covers the call at 11000, but not the
    // one at 32000, 31 seconds later, which starts the program again. Hence two lines in count; a
    // start by the middle call would add a third.
    Register("\"" + program.string() + "\" %u");
    clock.now = 1000;
    EXPECT_TRUE(app::EnsureAppServiceRunning());
    EXPECT_EQ(Ran().size(), 3u);
    clock.now += 10000; // still under way: no new start though the socket is still missing
    EXPECT_TRUE(app::EnsureAppServiceRunning());
    clock.now += 21000;
    EXPECT_TRUE(app::EnsureAppServiceRunning());
    EXPECT_EQ(Ran().size(), 3u);
    std::ifstream count(folder / "count");
    std::string all((std::istreambuf_iterator<char>(count)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "x\nx\n");
    // A running service is never started.
    ASSERT_TRUE(service.Start(socketPath));
    // At 92000 the start made at 32000 is sixty seconds old, so it cannot account for the true
    // answer.
    clock.now += 60000;
    EXPECT_TRUE(app::EnsureAppServiceRunning());
}
TEST_F(ServiceStartTest, TheClientWaitsForTheSocketOnlyWhileAStartIsUnderWay)
{
    // Nothing installed and nothing started: there is nothing to wait for.
    EXPECT_THROW(app::GetHttpClient(), std::runtime_error);
    EXPECT_TRUE(clock.sleeps.empty());
    Register("\"" + program.string() + "\" %u");
    clock.now = 1000;
    ASSERT_TRUE(app::EnsureAppServiceRunning());
    EXPECT_EQ(Ran().size(), 3u);
    // Just started: the channel gives the service its five seconds to open the socket.
    EXPECT_THROW(app::GetHttpClient(), std::runtime_error);
    // The script opens no socket, so the client gives up after its wait. The test's clock went
    // from 1000 to at least 6000 through that wait, as nothing else here moves it.
    EXPECT_GE(clock.now, 6000u);
}

} // namespace
} // namespace servicetest
