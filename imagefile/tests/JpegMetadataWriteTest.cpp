// The two in-place metadata writers on JPEG files made here with exiftool: only the section they
// write may change, every other byte stays where it was, and every failure leaves the file alone.
#include "imagefile/JpegData.h"
#include "imagefile/KeepFileTimes.h"
#include "imagefile/NExifBlock.h"
#include "imagefile/NIptcBlock.h"

#include "imagefile/tests/JpegTestSupport.h"

#include <gtest/gtest.h>

#include <lcms2.h>
#include <libexif/exif-data.h>
#include <libiptcdata/iptc-data.h>
#include <libiptcdata/iptc-dataset.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using codectest::CommandResult;
using codectest::RunChecked;
using jpegtest::ReadBytes;
using jpegtest::RunCommand;
using jpegtest::WriteBytes;

// The value is the EXIF tag number, passed to SetTagText together with directory index 0.
constexpr int kArtist = 0x013B;

struct Segment
{
    // Only the second marker byte is kept: FF E1 is stored as 0xE1, so comparisons here use the
    // single byte.
    int marker;
    std::string bytes; // marker and length included
};

// The sections of a JPEG up to and with SOS, and the rest (scan data, EOI, trailer) as one piece.
std::vector<Segment> Segments(const std::string& file, std::string& rest)
{
    std::vector<Segment> list;
    // The walk starts behind the two bytes of SOI without checking them, so callers hand in data
    // that begins like a JPEG.
    size_t at = 2;
    while (at + 4 <= file.size() && static_cast<unsigned char>(file[at]) == 0xFF)
    {
        const int marker = static_cast<unsigned char>(file[at + 1]);
        const size_t length = (size_t(static_cast<unsigned char>(file[at + 2])) << 8) |
                              static_cast<unsigned char>(file[at + 3]);
        // The big-endian length counts its own two bytes but not the marker, hence 2 + length. A
        // JFIF header with length 16 takes 18 bytes, so from offset 2 the next section is at 20.
        // If the length runs past the end, substr returns what there is.
        list.push_back({marker, file.substr(at, 2 + length)});
        at += 2 + length;
        // Scan data has no length field to step over, so the walk must stop behind the SOS header;
        // everything after it is compared as one piece.
        if (marker == 0xDA)
            break;
    }
    // A section whose length reaches past the end leaves the offset beyond the file, where substr
    // would throw; the clamp makes the rest empty instead.
    rest = file.substr(std::min(at, file.size()));
    return list;
}

bool IsExif(const Segment& s)
{
    // XMP packets use the same APP1 marker, so the name behind marker and length decides. The
    // explicit length 6 keeps the two zero bytes, at which a plain C string would end.
    return s.marker == 0xE1 && s.bytes.compare(4, 6, std::string("Exif\0\0", 6)) == 0;
}

bool IsPhotoshop(const Segment& s)
{
    // The 14 bytes are thirteen characters and the closing zero, which again needs the explicit
    // length.
    return s.marker == 0xED && s.bytes.compare(4, 14, std::string("Photoshop 3.0\0", 14)) == 0;
}

// Photoshop image resources of an APP13 section: identifier and whole resource bytes.
std::vector<std::pair<int, std::string>> Resources(const Segment& s)
{
    std::vector<std::pair<int, std::string>> list;
    // This needs a section that IsPhotoshop accepted: 4 bytes of marker and length plus 14 of name
    // are cut off unchecked, and substr throws if fewer are there.
    const std::string block = s.bytes.substr(4 + 14);
    size_t at = 0;
    // Twelve bytes are the smallest resource header: 4 for the signature, 2 for the identifier, 2
    // for an empty padded name and 4 for the size.
    while (at + 12 <= block.size() && block.compare(at, 4, "8BIM") == 0)
    {
        const int id = (static_cast<unsigned char>(block[at + 4]) << 8) | static_cast<unsigned char>(block[at + 5]);
        // The name is a length byte plus its characters, padded to an even total. An empty name
        // takes 1 and is padded to 2 bytes; a name of three characters takes 4 and needs no
        // padding.
        size_t nameLength = static_cast<unsigned char>(block[at + 6]) + 1;
        nameLength += nameLength % 2;
        const size_t sizeAt = at + 6 + nameLength;
        // The loop condition only allows for an empty name; a longer one can push the size field
        // out of the block.
        if (sizeAt + 4 > block.size())
            break;
        size_t size = 0;
        for (int i = 0; i < 4; ++i)
            size = (size << 8) | static_cast<unsigned char>(block[sizeAt + i]);
        // Data of odd size is followed by a pad byte that the size does not count. With an empty
        // name and one data byte the resource takes 4 + 2 + 2 + 4 + 1 + 1 = 14 bytes. The clamp
        // accepts a last resource that lacks its pad byte or is cut short.
        const size_t end = std::min(block.size(), sizeAt + 4 + size + size % 2);
        list.push_back({id, block.substr(at, end - at)});
        at = end;
    }
    return list;
}

// exiftool's listing of every tag with its group, without the groups that describe the file
// itself rather than its metadata.
std::vector<std::string> TagListing(const std::string& path)
{
    // With -a, tags that occur more than once are all listed, so a duplicate left by a writer
    // shows up in the comparison; -G1 puts the group in brackets at the start of the line, which
    // the filter below relies on.
    const std::string all = RunCommand("exiftool -a -G1 -s '" + path + "'");
    std::vector<std::string> lines;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);)
    {
        // rfind with position 0 can match only at the start, so this is a prefix test. File size
        // and dates are among the lines dropped, and they change with any write.
        if (line.rfind("[File]", 0) == 0 || line.rfind("[Composite]", 0) == 0 || line.rfind("[System]", 0) == 0 ||
            line.rfind("[ExifTool]", 0) == 0)
            continue;
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Without(std::vector<std::string> lines, const std::vector<std::string>& tags)
{
    // The list is taken by value, so the caller's listing stays whole and can be filtered again.
    // The spaces around the name make it match as a whole word only.
    std::erase_if(lines,
                  [&](const std::string& line)
                  {
                      for (const std::string& tag : tags)
                      {
                          if (line.find("] " + tag + " ") != std::string::npos ||
                              line.find(" " + tag + " ") != std::string::npos)
                              return true;
                      }
                      return false;
                  });
    return lines;
}

// Gives the value of the first line that carries the tag, taken from two characters after the
// first colon: "[IFD0] Artist : Old" gives "Old". An absent tag gives a marker text, so a failed
// expectation shows the cause.
std::string Grep(const std::vector<std::string>& lines, const std::string& tag)
{
    for (const std::string& line : lines)
    {
        if (line.find(" " + tag + " ") != std::string::npos)
            return line.substr(line.find(':') + 2);
    }
    return "<none>";
}

std::string SrgbProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // The first call, with a null buffer, only reports the size; the second one fills the buffer
    // allocated for it.
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The datasets of record 2 as tag=bytes, in file order.
std::vector<std::string> RecordTwo(const std::u16string& path)
{
    NIptcBlock block;
    std::vector<std::string> list;
    // A file whose record cannot be read gives an empty list, the same as one with no datasets in
    // record 2; callers therefore compare against expected contents.
    if (!block.ReadFromFile(path.c_str()))
        return list;
    for (unsigned i = 0; i < block.data->count; ++i)
    {
        const IptcDataSet* d = block.data->datasets[i];
        // The data carries its own size and is not treated as zero-terminated. Other records are
        // left out, so the character set entry that AddText leads to, which is in record 1, does
        // not disturb the comparison.
        if (d->record == 2)
            list.push_back(std::to_string(d->tag) + "=" + std::string(reinterpret_cast<char*>(d->data), d->size));
    }
    return list;
}

// Fixture for all tests here: each works in its own temporary folder from the base class, whose
// SetUp has to run first. Without exiftool every test is skipped, also those that build their JPEG
// without it.
class JpegMetadataWrite : public jpegtest::TempFolder
{
protected:
    void SetUp() override
    {
        jpegtest::TempFolder::SetUp();
        if (RunCommand("command -v exiftool").empty())
            GTEST_SKIP() << "exiftool is not installed (scripts/install-deps.sh)";
    }

    // A photo with EXIF, an XMP packet with a rating and a title, IPTC keywords in a Photoshop
    // block with two further resources, an ICC profile, a comment and bytes after its end.
    std::string MakePhoto(const std::string& name)
    {
        jpegtest::TestJpeg spec;
        spec.width = 24;
        spec.height = 16;
        // The factors keep each channel within a byte for 24 by 16 pixels: 23 * 10 = 230, 15 * 15
        // = 225 and at most 31 * 8 = 248, so no value wraps.
        spec.pixel = [](int x, int y, unsigned char* c)
        {
            c[0] = BYTE(x * 10);
            c[1] = BYTE(y * 15);
            c[2] = BYTE((x ^ y) * 8);
        };
        WriteBytes(Path(name), jpegtest::EncodeTestJpeg(spec));
        WriteBytes(Path("profile.icc"), SrgbProfile());
        WriteBytes(Path("packet.xmp"),
                   "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                   "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                   "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                   "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
                   "xmlns:dc='http://purl.org/dc/elements/1.1/'>\n"
                   "<xmp:Rating>3</xmp:Rating><dc:title><rdf:Alt><rdf:li "
                   "xml:lang='x-default'>Shore</rdf:li></rdf:Alt></dc:title>\n"
                   "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>");
        // The arguments with "<=" load a tag from a file and are quoted because the shell would
        // take the sign as a redirection. The repeated Keywords argument adds two datasets, and
        // -overwrite_original stops exiftool from leaving a backup beside the photo.
        const CommandResult made = RunChecked(
            "exiftool -q -overwrite_original -Artist=Old -Make=Cam -Model=M1 -ExposureTime=1/250 "
            "-IPTC:Keywords=one -IPTC:Keywords=two -IPTC:ObjectName=Obj -Comment='a comment' "
            "-Photoshop:CopyrightFlag=True -Photoshop:URL=http://example.org/ "
            "'-ICC_Profile<=" + Path("profile.icc").string() + "' '-xmp<=" + Path("packet.xmp").string() + "' " +
            Q(name));
        EXPECT_TRUE(made.ok) << made.out;
        // The trailer is appended last, after exiftool is done, and the returned bytes are exactly
        // those on disk, so tests can use them as the state before the write.
        const std::string photo = ReadBytes(Path(name)) + "TRAILER after the end";
        WriteBytes(Path(name), photo);
        return photo;
    }
};

// Everything of the two files but the sections the predicate names is the same, byte for byte and
// in place; the pictures decode to the same pixels.
void ExpectOnlyChanged(const std::string& before, const std::string& after, bool (*changed)(const Segment&))
{
    std::string restBefore, restAfter;
    std::vector<Segment> a = Segments(before, restBefore), b = Segments(after, restAfter);
    EXPECT_EQ(restAfter, restBefore);
    // The named sections are removed from both lists, so they may grow, shrink, appear or vanish.
    // What remains must match pair by pair in the same order.
    std::erase_if(a, changed);
    std::erase_if(b, changed);
    // The loop below indexes both lists with one counter, so unequal counts must end the helper
    // here. An ASSERT returns only from this function; the calling test goes on.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].marker, b[i].marker) << i;
        EXPECT_EQ(a[i].bytes, b[i].bytes) << "section " << i << " marker " << std::hex << a[i].marker;
    }
    const jpegtest::Decoded one = jpegtest::DecodeTestJpeg(before, JCS_RGB);
    const jpegtest::Decoded two = jpegtest::DecodeTestJpeg(after, JCS_RGB);
    EXPECT_EQ(one.pixels, two.pixels);
}

TEST_F(JpegMetadataWrite, ANewArtistChangesOnlyTheExifSection)
{
    const std::string before = MakePhoto("photo.jpg");
    const std::vector<std::string> tagsBefore = TagListing(Path("photo.jpg").string());
    ASSERT_EQ(Grep(tagsBefore, "Artist"), "Old");
    ASSERT_EQ(Grep(tagsBefore, "Rating"), "3");

    std::string rest;
    std::vector<Segment> segments = Segments(before, rest);
    const auto exif = std::find_if(segments.begin(), segments.end(), IsExif);
    ASSERT_NE(exif, segments.end());
    NExifBlock block;
    // The block is loaded from the section without marker and length, so the data starts at the
    // "Exif" name.
    ASSERT_TRUE(block.LoadFromBytes(reinterpret_cast<const BYTE*>(exif->bytes.data()) + 4,
                                    static_cast<unsigned>(exif->bytes.size() - 4)));
    ASSERT_TRUE(block.SetTagText("Someone Else", 0, kArtist));
    ASSERT_TRUE(block.WriteToJpeg(U16("photo.jpg").c_str()));

    const std::string after = ReadBytes(Path("photo.jpg"));
    ExpectOnlyChanged(before, after, IsExif);
    const std::vector<std::string> tagsAfter = TagListing(Path("photo.jpg").string());
    EXPECT_EQ(Grep(tagsAfter, "Artist"), "Someone Else");
    // The byte comparison exempts the whole EXIF section; this listing shows that the other tags
    // inside it, such as Make and ExposureTime, survived the rewrite.
    EXPECT_EQ(Without(tagsAfter, {"Artist"}), Without(tagsBefore, {"Artist"}));
}

TEST_F(JpegMetadataWrite, AnAddedKeywordChangesOnlyTheIptcRecord)
{
    const std::string before = MakePhoto("photo.jpg");
    const std::vector<std::string> tagsBefore = TagListing(Path("photo.jpg").string());
    ASSERT_EQ(Grep(tagsBefore, "Keywords"), "one, two");

    const std::vector<std::string> recordBefore = RecordTwo(U16("photo.jpg"));
    // MakePhoto sets three of these, two keywords and the object name; the fourth is the record
    // version that exiftool adds by itself.
    ASSERT_EQ(recordBefore.size(), 4u);
    NIptcBlock block;
    ASSERT_TRUE(block.ReadFromFile(U16("photo.jpg").c_str()));
    // The comma is deliberate: the text must stay one dataset. exiftool joins keywords with ", ",
    // so its listing cannot tell "Strand, Meer" from two keywords; the dataset comparison at the
    // end of the test can.
    ASSERT_TRUE(block.AddText(u"Strand, Meer", 2, 25));
    ASSERT_TRUE(block.WriteToJpeg(U16("photo.jpg").c_str()));

    const std::string after = ReadBytes(Path("photo.jpg"));
    ExpectOnlyChanged(before, after, IsPhotoshop);
    const std::vector<std::string> tagsAfter = TagListing(Path("photo.jpg").string());
    EXPECT_EQ(Grep(tagsAfter, "Keywords"), "one, two, Strand, Meer");
    // The record now says that its texts are UTF-8; nothing else differs.
    EXPECT_EQ(Grep(tagsAfter, "CodedCharacterSet"), "UTF8");
    EXPECT_EQ(Without(tagsAfter, {"Keywords", "CodedCharacterSet"}), Without(tagsBefore, {"Keywords"}));

    // One Photoshop section, its other resources byte for byte and in order.
    std::string rest;
    std::vector<Segment> a = Segments(before, rest), b = Segments(after, rest);
    std::erase_if(a, [](const Segment& s) { return !IsPhotoshop(s); });
    std::erase_if(b, [](const Segment& s) { return !IsPhotoshop(s); });
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    auto others = [](std::vector<std::pair<int, std::string>> list)
    {
        // 0x0404 is the resource that holds the IPTC record, the only one allowed to differ.
        std::erase_if(list, [](const auto& r) { return r.first == 0x0404; });
        return list;
    };
    const auto oldResources = Resources(a[0]), newResources = Resources(b[0]);
    EXPECT_EQ(others(newResources), others(oldResources));
    // Makes sure the comparison above was not between two empty lists. The equal totals that
    // follow show that the IPTC resource was replaced and not added a second time.
    EXPECT_EQ(others(oldResources).size(), 2u);
    EXPECT_EQ(newResources.size(), oldResources.size());

    // The datasets that were there keep their bytes and their order; the new one follows them.
    EXPECT_EQ(RecordTwo(U16("photo.jpg")), [&] {
        std::vector<std::string> expected = recordBefore;
        expected.push_back("25=Strand, Meer");
        return expected;
    }());
}

// A file that starts with an Adobe marker (CMYK) gets no JFIF header from either writer.
TEST_F(JpegMetadataWrite, AFileWithoutJfifGetsNone)
{
    jpegtest::TestJpeg spec;
    spec.components = 4;
    spec.input = JCS_CMYK;
    const std::string before = jpegtest::EncodeTestJpeg(spec);
    // Checks the premise: the first marker after SOI is Adobe's APP14, not the JFIF header.
    ASSERT_EQ(jpegtest::MarkerSequence(before)[1], 0xEE);
    WriteBytes(Path("cmyk.jpg"), before);

    NExifBlock exif;
    ASSERT_TRUE(exif.CreateEmpty());
    ASSERT_TRUE(exif.SetTagText("Me", 0, kArtist));
    ASSERT_TRUE(exif.WriteToJpeg(U16("cmyk.jpg").c_str()));
    NIptcBlock iptc;
    ASSERT_TRUE(iptc.CreateEmpty());
    ASSERT_TRUE(iptc.AddText(u"cmyk", 2, 25));
    // The IPTC writer works on the file the EXIF writer has just changed, so the checks below
    // cover both in sequence.
    ASSERT_TRUE(iptc.WriteToJpeg(U16("cmyk.jpg").c_str()));

    const std::string after = ReadBytes(Path("cmyk.jpg"));
    std::vector<int> markers = jpegtest::MarkerSequence(after);
    EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xE0), 0);
    std::string restBefore, restAfter;
    std::vector<Segment> a = Segments(before, restBefore), b = Segments(after, restAfter);
    // Only the new file is filtered, since the encoder wrote neither kind of section into the
    // original.
    std::erase_if(b, [](const Segment& s) { return IsExif(s) || IsPhotoshop(s); });
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].bytes, b[i].bytes) << i;
    EXPECT_EQ(restAfter, restBefore);
}

// A new EXIF section goes after the JFIF header, which stays first.
TEST_F(JpegMetadataWrite, ANewExifSectionFollowsTheJfifHeader)
{
    const std::string before = jpegtest::EncodeTestJpeg(jpegtest::TestJpeg{});
    WriteBytes(Path("a.jpg"), before);
    NExifBlock exif;
    ASSERT_TRUE(exif.CreateEmpty());
    ASSERT_TRUE(exif.SetTagText("Me", 0, kArtist));
    ASSERT_TRUE(exif.WriteToJpeg(U16("a.jpg").c_str()));
    const std::vector<int> markers = jpegtest::MarkerSequence(ReadBytes(Path("a.jpg")));
    ASSERT_GE(markers.size(), 3u);
    EXPECT_EQ(markers[1], 0xE0);
    EXPECT_EQ(markers[2], 0xE1);
}

// What the folder holds, by name.
std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to be comparable with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(JpegMetadataWrite, EveryFailureLeavesTheFileAsItWas)
{
    const std::string photo = jpegtest::EncodeTestJpeg(jpegtest::TestJpeg{});
    const std::string cutInExif = photo.substr(0, 2) + std::string("\xFF\xE1\x10\x00Exif\0\0MM", 12);
    // The first 20 bytes are SOI and the JFIF header. The section then claims 0x2000 = 8192 bytes,
    // but the file ends after 16 of them, the length field and the name.
    const std::string cutInApp13 = photo.substr(0, 20) + std::string("\xFF\xED\x20\x00Photoshop 3.0\0", 18);
    const std::string noScan = photo.substr(0, photo.find("\xFF\xDA"));
    const std::string png = "\x89PNG\r\n\x1A\n and more bytes of a picture that is no JPEG";
    struct Case
    {
        const char* name;
        std::string bytes;
        bool bigRecord = false;
        bool readOnly = false;
    };
    // The last two cases use an intact photo, so that the oversized record or the file mode is the
    // only ground for refusal.
    const Case cases[] = {
        {"not a JPEG", png},
        {"cut in its EXIF section", cutInExif},
        {"cut in its Photoshop section", cutInApp13},
        {"without a scan", noScan},
        {"empty", ""},
        {"a record too large for a section", photo, true},
        {"read-only", photo, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteBytes(Path("p.jpg"), c.bytes);
        // A writer that replaces a file through a copy needs write permission on the folder only,
        // so a read-only file is a case of its own. Unlike the locked folder below it also runs
        // for root, whom mode bits do not stop.
        if (c.readOnly)
            ::chmod(Path("p.jpg").c_str(), 0444);
        NExifBlock exif;
        ASSERT_TRUE(exif.CreateEmpty());
        NIptcBlock iptc;
        ASSERT_TRUE(iptc.CreateEmpty());
        if (c.bigRecord)
        {
            // A section's length field has 16 bits, so 65535 is the most it can state and 66000
            // bytes cannot fit. The block still accepts the tag; the refusal is expected from the
            // write.
            const std::vector<BYTE> big(66000, 'b');
            ASSERT_TRUE(exif.SetTagBytes(big.data(), static_cast<unsigned>(big.size()), EXIF_FORMAT_UNDEFINED, 2,
                                         0x9286));
            // 65500 bytes alone would fit. Length field, Photoshop name and resource header add 2
            // + 14 + 12 = 28, which leaves 7, while the extended header of a dataset above 32767
            // bytes takes 9 with its four-byte size.
            ASSERT_TRUE(iptc.AddDataset(big.data(), 65500, 2, 202));
        }
        else
        {
            ASSERT_TRUE(exif.SetTagText("Me", 0, kArtist));
            ASSERT_TRUE(iptc.AddText(u"x", 2, 25));
        }
        EXPECT_FALSE(exif.WriteToJpeg(U16("p.jpg").c_str()));
        EXPECT_FALSE(iptc.WriteToJpeg(U16("p.jpg").c_str()));
        EXPECT_EQ(ReadBytes(Path("p.jpg")), c.bytes);
        // The photo must be the only entry: a failed write may not leave its temporary copy
        // behind.
        EXPECT_EQ(Names(dir), std::vector<std::string>{"p.jpg"});
        ::chmod(Path("p.jpg").c_str(), 0644);
    }

    // Fresh blocks with small valid contents, so that the missing file and later the locked folder
    // are the only reasons to fail.
    NExifBlock exif;
    ASSERT_TRUE(exif.CreateEmpty());
    ASSERT_TRUE(exif.SetTagText("Me", 0, kArtist));
    NIptcBlock iptc;
    ASSERT_TRUE(iptc.CreateEmpty());
    ASSERT_TRUE(iptc.AddText(u"x", 2, 25));
    EXPECT_FALSE(exif.WriteToJpeg(U16("missing.jpg").c_str()));
    EXPECT_FALSE(iptc.WriteToJpeg(U16("missing.jpg").c_str()));
    EXPECT_FALSE(fs::exists(Path("missing.jpg")));
    // A block neither loaded nor created has nothing to write. p.jpg is an intact, writable photo
    // again at this point, so the refusal can only come from the block.
    NExifBlock empty;
    EXPECT_FALSE(empty.WriteToJpeg(U16("p.jpg").c_str()));

    // A folder that takes no new file: the writers cannot make their copy (root may write anywhere).
    if (::geteuid() != 0)
    {
        // The photo is put in before the folder loses its write permission, and the permission is
        // given back afterwards so that the folder can be emptied.
        fs::create_directory(Path("locked"));
        WriteBytes(Path("locked/p.jpg"), photo);
        ::chmod(Path("locked").c_str(), 0555);
        EXPECT_FALSE(exif.WriteToJpeg(U16("locked/p.jpg").c_str()));
        EXPECT_FALSE(iptc.WriteToJpeg(U16("locked/p.jpg").c_str()));
        ::chmod(Path("locked").c_str(), 0755);
        EXPECT_EQ(ReadBytes(Path("locked/p.jpg")), photo);
    }
}

TEST_F(JpegMetadataWrite, TheFileKeepsItsModeOwnerAndTimes)
{
    const std::string photo = jpegtest::EncodeTestJpeg(jpegtest::TestJpeg{});
    WriteBytes(Path("p.jpg"), photo);
    ::chmod(Path("p.jpg").c_str(), 0640);
    const bool root = ::geteuid() == 0;
    if (root)
    {
        // Only root may give a file away, so ownership is tested only then. The id differs from
        // root's own, which a newly created copy would otherwise get.
        ASSERT_EQ(::chown(Path("p.jpg").c_str(), 65534, 65534), 0);
    }
    // 2001-09-09 01:46:40 UTC for the last access, a day later for the last write.
    const struct timespec times[2] = {{1000000000, 0}, {1000086400, 500000000}};
    // The times are set last because writing the file would change them; the array order, access
    // before modification, is what utimensat expects.
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("p.jpg").c_str(), times, 0), 0);

    for (int writer = 0; writer < 2; ++writer)
    {
        SCOPED_TRACE(writer == 0 ? "EXIF" : "IPTC");
        // The times must be taken before the write. In the second round they are those that the
        // first round restored, so both writers start from the same state.
        KeepFileTimes kept(U16("p.jpg").c_str());
        ASSERT_TRUE(kept.Taken());
        if (writer == 0)
        {
            NExifBlock exif;
            ASSERT_TRUE(exif.CreateEmpty());
            ASSERT_TRUE(exif.SetTagText("Me", 0, kArtist));
            ASSERT_TRUE(exif.WriteToJpeg(U16("p.jpg").c_str()));
        }
        else
        {
            NIptcBlock iptc;
            ASSERT_TRUE(iptc.CreateEmpty());
            ASSERT_TRUE(iptc.AddText(u"kept", 2, 25));
            ASSERT_TRUE(iptc.WriteToJpeg(U16("p.jpg").c_str()));
        }
        struct stat st;
        ASSERT_EQ(::stat(Path("p.jpg").c_str(), &st), 0);
        // The write itself must have moved the modification time; otherwise the checks after
        // Restore would pass without Restore doing anything.
        EXPECT_NE(st.st_mtim.tv_sec, times[1].tv_sec);
        ASSERT_TRUE(kept.Restore());
        ASSERT_EQ(::stat(Path("p.jpg").c_str(), &st), 0);
        // The mask keeps the permission bits and drops the file type that st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (root)
        {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
        }
        // Both times are compared in whole seconds; the half second set on the modification time
        // is not checked.
        EXPECT_EQ(st.st_atim.tv_sec, times[0].tv_sec);
        EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{"p.jpg"});
    EXPECT_FALSE(KeepFileTimes(U16("missing.jpg").c_str()).Restore());
}

// A user's file named like a temporary of the old kind is never touched.
TEST_F(JpegMetadataWrite, AFileBesideNamedLikeATemporaryStays)
{
    const std::string photo = jpegtest::EncodeTestJpeg(jpegtest::TestJpeg{});
    WriteBytes(Path("p.jpg"), photo);
    WriteBytes(Path("p.jpg.tmp"), "the user's own file");
    NIptcBlock iptc;
    ASSERT_TRUE(iptc.CreateEmpty());
    ASSERT_TRUE(iptc.AddText(u"x", 2, 25));
    ASSERT_TRUE(iptc.WriteToJpeg(U16("p.jpg").c_str()));
    EXPECT_EQ(ReadBytes(Path("p.jpg.tmp")), "the user's own file");
    // The exact list also shows that no temporary file is left. The extra parentheses are needed
    // because the macro would split the braces at the comma.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"p.jpg", "p.jpg.tmp"}));
}

// A Photoshop block split over two sections is joined, its resources kept, into one section.
TEST_F(JpegMetadataWrite, ASplitPhotoshopBlockBecomesOneSection)
{
    auto resource = [](int id, const std::string& value)
    {
        // Identifier, empty padded name and a four-byte size whose upper half is zero, so values
        // may have up to 65535 bytes. The size is taken before padding: a value of one byte gives
        // 13 bytes, padded to 14, and still states 1.
        std::string r = "8BIM" + std::string{char(id >> 8), char(id), 0, 0} +
                        std::string{0, 0, char(value.size() >> 8), char(value.size())} + value;
        if (r.size() % 2)
            r.push_back('\0');
        return r;
    };
    auto app13 = [](const std::string& resources)
    {
        const std::string payload = std::string("Photoshop 3.0\0", 14) + resources;
        // The length counts itself but not the marker. For the first resource the payload is 14 +
        // 14 = 28 bytes, the length 30 and the whole section 32.
        return std::string("\xFF\xED", 2) + char((payload.size() + 2) >> 8) + char(payload.size() + 2) + payload;
    };
    const std::string first = resource(0x040A, std::string(1, '\1'));
    const std::string second = resource(0x040B, "http://example.org/");
    const std::string photo = jpegtest::EncodeTestJpeg(jpegtest::TestJpeg{});
    const size_t after = 2 + 18; // SOI and the JFIF header
    // The split falls between two resources, so each section can be parsed by itself.
    WriteBytes(Path("p.jpg"), photo.substr(0, after) + app13(first) + app13(second) + photo.substr(after));

    NIptcBlock iptc;
    ASSERT_TRUE(iptc.CreateEmpty());
    ASSERT_TRUE(iptc.AddText(u"joined", 2, 25));
    ASSERT_TRUE(iptc.WriteToJpeg(U16("p.jpg").c_str()));
    const std::string written = ReadBytes(Path("p.jpg"));
    std::string rest;
    std::vector<Segment> segments = Segments(written, rest);
    std::erase_if(segments, [](const Segment& s) { return !IsPhotoshop(s); });
    ASSERT_EQ(segments.size(), 1u);
    const auto resources = Resources(segments[0]);
    // The two original resources and the new IPTC one; a resource lost in joining would show here.
    ASSERT_EQ(resources.size(), 3u);
    std::vector<std::string> kept;
    for (const auto& [id, bytes] : resources)
    {
        if (id != 0x0404)
            kept.push_back(bytes);
    }
    // Whole resources are compared, headers and pad bytes included, and in the order of the two
    // sections they came from.
    EXPECT_EQ(kept, (std::vector<std::string>{first, second}));
    // Holds only if the joined section starts where the first of the two stood, right after the
    // JFIF header, and the rest of the photo follows it unchanged.
    EXPECT_EQ(written.substr(after + segments[0].bytes.size()), photo.substr(after));
}
} // namespace
