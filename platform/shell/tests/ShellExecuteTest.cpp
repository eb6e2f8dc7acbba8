#include "platform/shell/ShellExecute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
INT_PTR Value(HINSTANCE result)
{
    return reinterpret_cast<INT_PTR>(result);
}

TEST(ShellExecute, OnlyTheOpenVerbWithoutParameters)
{
    std::vector<std::u16string> opened;
    SetShellExecuteHandler([&](std::u16string_view verb, std::u16string_view file, int show) -> INT_PTR {
        opened.emplace_back(file);
        EXPECT_EQ(show, 1);
        return 33;
    });
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"open", u"https://example.org/?a=1;b", nullptr, nullptr, 1)), 33);
    EXPECT_EQ(Value(ShellExecuteW(nullptr, nullptr, u"/tmp/x y.png", u"", nullptr, 1)), 33);
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"print", u"/tmp/x.png", nullptr, nullptr, 1)), SE_ERR_NOASSOC);
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"open", u"/bin/sh", u"-c id", nullptr, 1)), SE_ERR_NOASSOC);
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"open", u"", nullptr, nullptr, 1)), 2);
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"open", nullptr, nullptr, nullptr, 1)), 2);
    SetShellExecuteHandler({});
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], u"https://example.org/?a=1;b");
    EXPECT_EQ(opened[1], u"/tmp/x y.png");
    // An item that xdg-open would read as an option is refused before anything starts.
    EXPECT_EQ(Value(ShellExecuteW(nullptr, u"open", u"--help", nullptr, nullptr, 1)), 2);
}
} // namespace
