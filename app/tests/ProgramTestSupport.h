#pragma once
// The whole program started in process, as main() starts it, on the headless display in a home of
// the test's own: its folder holds the program's skins and languages, its command line is the
// test's, and the test's steps run whenever the program's queue is empty.
#include "app/MessageLoop.h"
#include "app/Program.h"
#include "app/ProgramSteps.h"
#include "app/tests/AppTestSupport.h"
#include "base/AppSettingsStore.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Utf.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace apptest
{
class Program
{
public:
    explicit Program(const PrivateHome& home) : folder(home.Folder().Native("program"))
    {
        std::filesystem::create_directories(folder);
        for (const char* shared : {"Skins", "lang"})
            std::filesystem::create_directory_symlink(std::string(TVQ_BIN_DIR) + "/" + shared, folder + "/" + shared);
        SetModuleFileNameForTesting(Path());
        // The overlays would lay a fading copy of the old screen over what a test reads; the tests
        // of the overlays turn them on again.
        WriteSetting(u"ViewerUseTranstionEffect", 0);
        // The welcome wizard of a first start would wait for the user before the test's steps;
        // the tests of the wizard ask for it.
        WriteSetting(u"GeneralShowWelcomeWizard", 0);
    }
    ~Program()
    {
        SetModuleFileNameForTesting(u"");
        SetCommandLineForTesting(u"");
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The folder the program seems to lie in, and its path.
    const std::string& Folder() const { return folder; }
    std::u16string Path() const { return Utf8ToUtf16(folder + "/tvq"); }

    // Runs when the program's queue is next empty, after the steps given before.
    void WhenIdle(std::function<void()> step) { steps.push_back(std::move(step)); }

    // Starts the program with the arguments after its own quoted path; its exit code.
    int Run(const std::vector<std::u16string>& arguments = {})
    {
        std::vector<std::u16string> line{Path()};
        line.insert(line.end(), arguments.begin(), arguments.end());
        return RunLine(JoinCommandLine(line));
    }

    // Starts the program with the whole command line given.
    int RunLine(const std::u16string& commandLine)
    {
        SetCommandLineForTesting(commandLine);
        SetProgramStepObserverForTesting([this](ProgramStep step) { reached.push_back(step); });
        SetDebugOutputSinkForTesting([this](std::u16string_view text) { debugOutput += text; });
        SetMessageLoopIdleHandlerForTesting([this] { RunNextStep(); });
        // A file on the command line makes its folder the current one; the test's folder goes away
        // after the test, so the test process's own is put back.
        const std::filesystem::path directory = std::filesystem::current_path();
        const int result = RunProgram();
        std::filesystem::current_path(directory);
        SetMessageLoopIdleHandlerForTesting(nullptr);
        SetDebugOutputSinkForTesting(nullptr);
        SetProgramStepObserverForTesting(nullptr);
        EXPECT_TRUE(steps.empty()) << steps.size() << " steps did not run";
        return result;
    }

    // The debugger output of the run, line by line.
    std::vector<std::u16string> DebugLines() const
    {
        std::vector<std::u16string> lines;
        size_t start = 0;
        for (size_t end; (end = debugOutput.find(u'\n', start)) != std::u16string::npos; start = end + 1)
            lines.push_back(debugOutput.substr(start, end - start));
        return lines;
    }

    std::vector<ProgramStep> reached;
    std::u16string debugOutput;

private:
    void RunNextStep()
    {
        if (steps.empty())
        {
            // A program left waiting would hang the test: it is ended instead.
            ADD_FAILURE() << "the program waits and the test has no step left";
            PostQuitMessage(99);
            return;
        }
        std::function<void()> step = std::move(steps.front());
        steps.pop_front();
        step();
    }

    std::string folder;
    std::deque<std::function<void()>> steps;
};

// The screen's pixel (headless display).
inline COLORREF ScreenPixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

// The pixel at the centre of a window's client area.
inline COLORREF ClientCentrePixel(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    POINT centre{client.right / 2, client.bottom / 2};
    ClientToScreen(window, &centre);
    return ScreenPixel(centre.x, centre.y);
}

// A pixel of the client area on the screen; negative coordinates count from the right and the bottom.
inline COLORREF ClientPixel(HWND window, int x, int y)
{
    RECT client{};
    GetClientRect(window, &client);
    POINT at{x < 0 ? client.right + x : x, y < 0 ? client.bottom + y : y};
    ClientToScreen(window, &at);
    return ScreenPixel(at.x, at.y);
}
} // namespace apptest
