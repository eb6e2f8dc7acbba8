// The program's "Send by E-Mail" command over two chosen pictures, gone through with Enter: the mail
// composer of a private XDG configuration (a recording script, never the user's mail program)
// receives one PDF of two pages, which stays readable after the wizard has closed.
#include "app/AppState.h"
#include "app/MyApplication.h"
#include "app/MyMainWindow.h"
#include "app/tests/IdleWatch.h"
#include "app/tests/ProgramTestSupport.h"
#include "formats/BuiltInFormats.h"
#include "imagefile/ImageFileFactory.h"
#include "platform/user/tests/InputTestSupport.h"
#include "tools/creative/UploadFiles.h"
#include "tools/wizard/WizardFileList.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace
{
using apptest::Program;
using apptest::WriteSetting;

std::function<void(HWND)> g_emailIdle;


std::string Output(const std::string& command)
{
    return codectest::RunCommand(command);
}

class EmailWizardProgram : public ::testing::Test
{
protected:
    std::optional<apptest::IdleWatch> idleWatch;
    void SetUp() override
    {
        ConstructSettingsRecord();
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
        WriteSetting(u"IntroWindowWelcomeShow", 0);
        WriteSetting(u"ViewerMaximizeWindow", 0);
        WriteSetting(u"EmailFilesSendType", 0);
        WriteSetting(u"EmailFilesUploadPortalType", 0);
        RegisterBuiltInFormats();
        for (const char* name : {"first.png", "second.png"})
        {
            NImage picture(64, 40, 24, RGB(30, 30, 200));
            ASSERT_EQ(SaveImageFile(&picture, Utf8ToUtf16(home.Folder().Native(name)).c_str(), 0, nullptr), 0);
        }
        // The recording composer: the mailto address and a copy of the attachment as it reads it.
        const std::string root = home.Folder().Native("");
        const std::string config = home.Home() + "/.config", data = home.Home() + "/.local/share";
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(data + "/applications");
        std::filesystem::create_directories(root + "/copies");
        std::ofstream(config + "/mimeapps.list") << "[Default Applications]\nx-scheme-handler/mailto=recorder.desktop\n";
        std::ofstream(root + "/record.py")
            << "#!/usr/bin/python3\nimport sys, shutil, os, urllib.parse\nroot = '" << root << "'\n"
            << "open(root + '/record.txt', 'a').write(sys.argv[1] + '\\n')\n"
            << "for k, v in urllib.parse.parse_qsl(urllib.parse.urlsplit(sys.argv[1]).query):\n"
            << "    if k == 'attach':\n        shutil.copy(v, root + '/copies/' + os.path.basename(v))\n"
            << "        open(root + '/attached.txt', 'a').write(v + '\\n')\n";
        std::filesystem::permissions(root + "/record.py", std::filesystem::perms::owner_all);
        std::ofstream(data + "/applications/recorder.desktop")
            << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << root
            << "/record.py %u\nMimeType=x-scheme-handler/mailto;\n";
        for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
                 {"XDG_DATA_DIRS", data}, {"BROWSER", "false"}, {"DISPLAY", ":97"}, {"TMPDIR", root}})
            env.push_back(std::make_unique<tvqtest::ScopedEnv>(name, value));
        idleWatch.emplace(g_emailIdle);
    }
    void TearDown() override
    {
        g_emailIdle = nullptr;
        idleWatch.reset();
    }

    apptest::PrivateHome home;
    Program program{home};
    std::vector<std::unique_ptr<tvqtest::ScopedEnv>> env;
};
} // namespace

TEST_F(EmailWizardProgram, TwoPicturesGoToTheMailProgramAsOnePdf)
{
    int step = 0;
    std::string prepared;
    bool stillThere = false;
    g_emailIdle = [&](HWND dialog)
    {
        if (!GetDlgItem(dialog, 1338))
            return; // not the wizard
        if (step == 0)
        {
            FileEntry second;
            const std::u16string path = Utf8ToUtf16(home.Folder().Native("second.png"));
            std::copy(path.begin(), path.end(), second.Path);
            TheApplication->GetMainWindow()->wizardFiles.Add(second);
            ++step;
            tvqtest::SendKey(VK_RETURN); // to the options
        }
        else if (step == 1)
        {
            ++step;
            tvqtest::SendKey(VK_RETURN); // to the run page, which mails and closes the wizard
        }
    };
    program.WhenIdle([] { PostMessageW(MainHwnd, WM_COMMAND, 40832, 0); });
    program.WhenIdle([&] {
        // The wizard is gone; what it attached is still there for the mail program.
        prepared = Output("cat '" + home.Folder().Native("attached.txt") + "' 2>/dev/null");
        if (!prepared.empty() && prepared.back() == '\n')
            prepared.pop_back();
        stillThere = !prepared.empty() && std::filesystem::exists(prepared);
        PostMessageW(MainHwnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(program.Run({Utf8ToUtf16(home.Folder().Native("first.png"))}), 0);
    EXPECT_EQ(step, 2);
    ASSERT_FALSE(prepared.empty());
    EXPECT_TRUE(stillThere);
    // Named by the language, in a folder of its own.
    EXPECT_EQ(std::filesystem::path(prepared).filename(), "Pictures.pdf") << prepared;
    const std::string copy = home.Folder().Native("copies/") + std::filesystem::path(prepared).filename().string();
    EXPECT_EQ(Output("pdfinfo '" + copy + "' 2>/dev/null | sed -n 's/^Pages: *//p'"), "2\n");
    // The program's end takes the prepared files with it.
    EXPECT_FALSE(std::filesystem::exists(prepared));
}
