/*
 * Checks where debug output goes: to a test sink, and as UTF-8 to standard error when TVQ_DEBUG
 * asks for it. The fixture installs the sink and restores the variable, while a capture object
 * redirects the real descriptor, so the tests see what would reach the terminal.
 */
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Sends standard error to a file for the life of the object.
class StderrCapture
{
public:
    StderrCapture()
    {
        // Text still buffered belongs to the old target and must be written before the descriptor
        // is switched.
        fflush(stderr);
        file_ = tmpfile();
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        Restore();
        fclose(file_);
    }
    // Ends the capture as well: the descriptor is put back first, which also flushes pending text
    // into the file that is then read from its start.
    std::string Text()
    {
        Restore();
        std::string text;
        rewind(file_);
        for (int c; (c = fgetc(file_)) != EOF;)
            text.push_back(static_cast<char>(c));
        return text;
    }

private:
    // The flush has to happen while the descriptor still points to the file. Setting saved_ to -1
    // makes a second call, from the destructor after Text, do nothing.
    void Restore()
    {
        if (saved_ < 0)
            return;
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    FILE* file_ = nullptr;
    int saved_ = -1;
};

// Sets or clears TVQ_DEBUG for one test and restores it afterwards.
class DebugOutput : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* value = getenv("TVQ_DEBUG"))
            saved_ = value;
        // The sink holds a pointer to this fixture, so TearDown has to remove it before the object
        // dies.
        SetDebugOutputSinkForTesting([this](std::u16string_view text) { received.emplace_back(text); });
    }
    void TearDown() override
    {
        SetDebugOutputSinkForTesting({});
        if (saved_)
            setenv("TVQ_DEBUG", saved_->c_str(), 1);
        else
            unsetenv("TVQ_DEBUG");
    }
    std::vector<std::u16string> received;

private:
    std::optional<std::string> saved_;
};
} // namespace

TEST_F(DebugOutput, GoesToTheSinkAndNotToStderrWithoutTvqDebug)
{
    unsetenv("TVQ_DEBUG");
    StderrCapture capture;
    OutputDebugStringW(u"Main: MessageLoop starting\n");
    OutputDebugStringA("caf\xC3\xA9\n");
    OutputDebugStringW(nullptr);
    EXPECT_EQ(capture.Text(), "");
    // Two texts from three calls: the null pointer adds no entry.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], u"Main: MessageLoop starting\n");
    EXPECT_EQ(received[1], u"caf\u00E9\n");
}

TEST_F(DebugOutput, TvqDebugCopiesTheTextToStderrAsUtf8)
{
    struct Case
    {
        // An empty value and "0" count as off. The sink receives the text once in either case.
        const char* value;
        bool toStderr;
    } cases[] = {{"1", true}, {"yes", true}, {"", false}, {"0", false}};
    for (const auto& c : cases)
    {
        setenv("TVQ_DEBUG", c.value, 1);
        received.clear();
        StderrCapture capture;
        OutputDebugStringW(u"Empty Title: \u00C4nderung\n");
        EXPECT_EQ(capture.Text(), c.toStderr ? "Empty Title: \xC3\x84nderung\n" : "") << c.value;
        EXPECT_EQ(received.size(), 1u) << c.value;
    }
}

TEST(Debugger, IsNotPresentWithoutATracer)
{
    EXPECT_FALSE(IsDebuggerPresent());
}
