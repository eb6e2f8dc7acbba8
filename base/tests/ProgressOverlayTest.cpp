#include "base/ProgressOverlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
TEST(ProgressOverlay, TextIsACopyAndNullEmptiesIt)
{
    ProgressOverlay overlay;
    std::u16string source = u"a.png:\r\nFrame 1 of 3";
    SetProgressOverlayText(&overlay, source.c_str());
    source[0] = u'X';
    EXPECT_EQ(std::u16string(overlay.GetText()), u"a.png:\r\nFrame 1 of 3");
    SetProgressOverlayText(&overlay, nullptr);
    EXPECT_TRUE(overlay.GetText().IsEmpty());
    SetProgressOverlayText(nullptr, u"nothing happens");
}

// The drawing thread reads while the job thread writes: every read is one whole text.
TEST(ProgressOverlay, ReadsDuringWritesSeeWholeTexts)
{
    ProgressOverlay overlay;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop)
        {
            const NString copy = overlay.GetText();
            const std::u16string seen = copy.IsEmpty() ? u"" : std::u16string(copy);
            if (!seen.empty() && seen != u"short" && seen != u"a considerably longer text")
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i)
        SetProgressOverlayText(&overlay, i % 2 ? u"short" : u"a considerably longer text");
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

// The window framework's display extends SetText to redraw.
TEST(ProgressOverlay, DerivedDisplaysSeeEverySet)
{
    struct Display : ProgressOverlay
    {
        int redraws = 0;
        void SetText(const WCHAR* t) override
        {
            ProgressOverlay::SetText(t);
            ++redraws;
        }
    } display;
    SetProgressOverlayText(&display, u"one");
    SetProgressOverlayText(&display, u"two");
    EXPECT_EQ(display.redraws, 2);
    EXPECT_EQ(std::u16string(display.GetText()), u"two");
}
} // namespace
