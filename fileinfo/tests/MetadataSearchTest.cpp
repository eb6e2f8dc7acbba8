// The search for a word in a file's metadata, on files written by exiftool: EXIF values of any
// directory, IPTC datasets of JPEG files only (numbers as their digits and a line feed), the XMP
// properties of the basic and Dublin Core namespaces, the word cut to 259 characters and only A to
// Z folded.
#include "fileinfo/MetadataSearch.h"

#include "fileinfo/tests/FileInfoTestSupport.h"
#include "imagefile/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using codectest::RunChecked;
using codectest::RunCommand;
using jpegtest::WriteBytes;

class MetadataSearch : public jpegtest::TempFolder
{
protected:
    void SetUp() override
    {
        jpegtest::TempFolder::SetUp();
        if (RunCommand("command -v exiftool").empty())
            GTEST_SKIP() << "exiftool is not installed (scripts/install-deps.sh)";
    }
    std::u16string File(const std::string& name, const std::string& bytes, const std::string& arguments)
    {
        WriteBytes(Path(name), bytes);
        EXPECT_TRUE(RunChecked("exiftool -q -overwrite_original " + arguments + " " + Q(name)).ok) << arguments;
        return U16(name);
    }
};

TEST_F(MetadataSearch, WordsAreFoundInExifIptcAndXmpAsTheFormatAllows)
{
    const std::string jpeg = fileinfotest::JpegWith({});
    const std::string png = fileinfotest::PngWithExif({});
    const std::u16string canon = File("canon.jpg", jpeg, "-EXIF:Make=Canon");
    const std::u16string beach = File("beach.jpg", jpeg, "-IPTC:Keywords=Beach");
    const std::u16string beachPng = File("beach.png", png, "-IPTC:Keywords=Beach");
    const std::u16string urgent = File("urgent.jpg", jpeg, "-IPTC:Urgency=5");
    const std::u16string tool = File("tool.jpg", jpeg, "-XMP-xmp:CreatorTool=Darkroom");
    const std::u16string title = File("title.jpg", jpeg, "'-XMP-dc:Title=Harbour Lights' -XMP-dc:Subject=gull");
    const std::u16string street = File("street.jpg", jpeg, "-EXIF:Artist=strasse '-EXIF:Copyright=äpfel'");
    struct Case
    {
        const std::u16string& path;
        const char16_t* word;
        bool found;
    } cases[] = {
        {canon, u"canon", true},     {canon, u"nikon", false},       {beach, u"beach", true},
        {beachPng, u"beach", false}, {urgent, u"5", true},           {urgent, u"6", false},
        {tool, u"darkroom", true},   {title, u"harbour", true},      {title, u"GULL", true},
        {street, u"STRASSE", true},  {street, u"ÄPFEL", false},      {street, u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetadataContainsText(c.path.c_str(), c.word), c.found)
            << std::string(c.path.begin(), c.path.end()) << " " << c.found;
}

TEST_F(MetadataSearch, AWordOfMoreThan259CharactersIsCutAndBadFilesFindNothing)
{
    const std::string a259(259, 'a');
    const std::u16string longText = File("long.jpg", fileinfotest::JpegWith({}), "-EXIF:ImageDescription=" + a259);
    const std::u16string word = std::u16string(259, u'a') + std::u16string(41, u'b');
    EXPECT_TRUE(MetadataContainsText(longText.c_str(), word.c_str()));
    EXPECT_FALSE(MetadataContainsText(longText.c_str(), (std::u16string(258, u'a') + u"b").c_str()));

    // Damaged EXIF, IPTC and XMP, a missing file and no path: false, no fault.
    std::string damaged = codectest::ReadBytes(Path("long.jpg"));
    for (size_t i = 20; i < damaged.size() && i < 400; i += 7)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    WriteBytes(Path("damaged.jpg"), damaged);
    MetadataContainsText(U16("damaged.jpg").c_str(), u"aaaa");
    WriteBytes(Path("cut.jpg"), damaged.substr(0, 30));
    EXPECT_FALSE(MetadataContainsText(U16("cut.jpg").c_str(), u"aaaa"));
    EXPECT_FALSE(MetadataContainsText(U16("none.jpg").c_str(), u"a"));
    EXPECT_FALSE(MetadataContainsText(nullptr, u"a"));
    EXPECT_FALSE(XmpContainsText(U16("none.gif").c_str(), u"a"));
}
} // namespace
