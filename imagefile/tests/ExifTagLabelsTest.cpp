/*
 * Checks two helpers for showing EXIF data: the lookup of a tag's label in a loaded language text,
 * and the parsing of date texts into a struct tm. The language comes from a string in memory, so
 * no language file is needed.
 */
#include "imagefile/ExifTagLabels.h"

#include "base/NLanguage.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::u16string Text(const NString& s)
{
    const WCHAR* t = s;
    return t ? std::u16string(t) : std::u16string();
}

TEST(ExifTagLabels, LooksUpTheKeyInTheExifSection)
{
    NLanguage language;
    // The plain key is empty here, so the expected label can come from the __D line alone.
    const std::u16string file = u"[EXIF]\r\nDateTimeOriginal=\r\nDateTimeOriginal__D=Aufnahmedatum\r\n";
    language.LoadFromUnits(file.data(), file.size());
    NString label;
    EXPECT_TRUE(GetExifTagLabel(label, 0x9003, &language));
    EXPECT_EQ(Text(label), u"Aufnahmedatum");
    // A tag that is not listed answers false yet still writes "Unknown"; without a language the
    // label stays untouched.
    EXPECT_FALSE(GetExifTagLabel(label, 0x8769, &language));
    EXPECT_EQ(Text(label), u"Unknown");
    // A listed tag the language lacks: found, with an empty label.
    EXPECT_TRUE(GetExifTagLabel(label, 2, &language));
    EXPECT_EQ(Text(label), u"");
    NString untouched(u"keep");
    EXPECT_FALSE(GetExifTagLabel(untouched, 0x9003, nullptr));
    EXPECT_EQ(Text(untouched), u"keep");
}

TEST(ExifTagLabels, DateTimeTexts)
{
    struct Case
    {
        const char* text;
        bool ok;
        int year, month, day, hour, minute, second;
    };
    // struct tm counts years from 1900 and months from 0, so 2020:05 becomes 120 and 4. The dotted
    // form puts the day first and, without seconds, gives 0.
    const Case cases[] = {
        {"2020:05:06 07:08:09", true, 120, 4, 6, 7, 8, 9},
        {"05.06.2021 10:11", true, 121, 4, 6, 10, 11, 0},
        {"2020:05", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        struct tm t = {};
        ASSERT_EQ(ParseExifDateTime(t, c.text), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(t.tm_year, c.year);
        EXPECT_EQ(t.tm_mon, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(t.tm_hour, c.hour);
        EXPECT_EQ(t.tm_min, c.minute);
        EXPECT_EQ(t.tm_sec, c.second);
        EXPECT_EQ(t.tm_isdst, -1);
    }
}
}  // namespace
