/*
 * Takes a JPEG apart into its marker sections, collects picture facts from them, and puts the
 * sections together again as a file. ReadFile loads the bytes and hands them to ParseStream, which
 * stores sections in m_sections and fills m_info; an EXIF block goes on to ParseExifBlock, which
 * walks its directories recursively under a shared entry budget and a list of directories already
 * seen. The edits of XMP, comment and orientation change the stored sections in memory, and
 * WriteFile makes them permanent. WriteFile needs a read that included the image data, because the
 * scan data must be the last section. m_exifBuffer ties the recorded orientation positions to the
 * section they came from.
 */
#include "imagefile/JpegSections.h"

#include "base/NFile.h"
#include "platform/kernel/CodePage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// A tag's number as an integer field. Hostile blocks hold any value, and a cast of a value out of
// range is undefined: such values saturate, and NaN becomes 0.
int AsInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// The test !(v > 0) catches NaN, zero and negatives at once, since a comparison with NaN is false.
DWORD AsDword(double v)
{
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<DWORD>(v);
}

long long AsInt64(double v)
{
    if (!(v == v))
        return 0;
    // The bound lies a little under 2^63 (about 9.223e18), so the cast at the end stays within
    // range.
    if (v >= 9.2e18)
        return 9200000000000000000LL;
    if (v <= -9.2e18)
        return -9200000000000000000LL;
    return static_cast<long long>(v);
}
const char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/"; // 28 characters and the NUL
constexpr DWORD kXmpNamespaceSize = 29;
// Bytes per component, indexed by the TIFF format code: 3 (short) takes 2, 5 (rational) takes 8.
// Code 0 gives size 0, and an index above 12 must be refused before the lookup.
constexpr DWORD kFormatSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
// The main directory has depth 0 and depths up to 4 are read, so nesting and chained links end
// after five levels.
constexpr int kMaxDepth = 4;
// Far more entries than the directories of any camera hold, and few enough that a block of
// overlapping directories is read at once.
constexpr DWORD kMaxEntriesWalked = 16384;

// The camera tags whose value is their field as it stands, as a float or as an integer.
struct CameraFloatTag
{
    int tag;
    float JpegImageInfo::*field;
};
struct CameraIntTag
{
    int tag;
    int JpegImageInfo::*field;
};
// HandleCameraTag searches these two tables before its switch. A tag listed here overwrites its
// field on each occurrence, so a tag that must give way to another belongs in the switch instead.
constexpr CameraFloatTag kCameraFloatTags[] = {
    {0x829A, &JpegImageInfo::exposureTime}, {0x829D, &JpegImageInfo::fNumber},
    {0x9204, &JpegImageInfo::exposureBias}, {0x9206, &JpegImageInfo::subjectDistance},
    {0x920A, &JpegImageInfo::focalLength},  {0xA404, &JpegImageInfo::digitalZoomRatio},
};
constexpr CameraIntTag kCameraIntTags[] = {
    {0x8822, &JpegImageInfo::exposureProgram}, {0x9207, &JpegImageInfo::meteringMode},
    {0x9208, &JpegImageInfo::lightSource},     {0x9209, &JpegImageInfo::flash},
    {0xA402, &JpegImageInfo::exposureMode},    {0xA403, &JpegImageInfo::whiteBalance},
    {0xA405, &JpegImageInfo::focalLength35mm}, {0xA40C, &JpegImageInfo::subjectDistanceRange},
};

// The text in the ANSI code page (UTF-8), cut on a character boundary to the 1999 bytes that a
// comment section takes.
std::string CommentBytes(const WCHAR* text)
{
    constexpr size_t kMaxCommentBytes = 1999;
    if (text == nullptr || text[0] == 0)
        return {};
    // The length -1 makes the count include the closing NUL: 0 means the conversion failed and 1
    // an empty text, and both give an empty result.
    const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 1)
        return {};
    std::string bytes(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, bytes.data(), needed, nullptr, nullptr);
    bytes.resize(static_cast<size_t>(needed) - 1);
    if (bytes.size() > kMaxCommentBytes)
    {
        // bytes[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte
        // (10xxxxxx) the cut moves back to the lead byte: a three-byte character at 1998 to 2000
        // puts the cut at 1998 and is dropped whole.
        size_t cut = kMaxCommentBytes;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        bytes.resize(cut);
    }
    return bytes;
}

bool IsFrameMarker(int m)
{
    // The start-of-frame markers fill this range except for 0xC4 (Huffman tables), 0xC8 (reserved)
    // and 0xCC (arithmetic conditioning), which carry no picture size.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Copies at most capacity - 1 bytes and closes the text itself, so the source needs no NUL. The
// capacity must be at least 1.
void CopyText(char* target, size_t capacity, const BYTE* source, size_t count)
{
    if (count >= capacity)
        count = capacity - 1;
    std::memcpy(target, source, count);
    target[count] = 0;
}
} // namespace

// Makes the object ready for another file. ReadFile adds to the sections already held, so an
// object in use needs this call before it reads again. m_exifBuffer points into a section's bytes
// and has to go with them.
void JpegSections::Reset()
{
    m_sections.clear();
    m_capacity = 5;
    m_sections.reserve(m_capacity);
    m_allRead = false;
    m_info = JpegImageInfo{};
    m_orientationCount = 0;
    m_exifBuffer = nullptr;
}

void JpegSections::DiscardAll()
{
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<JpegSection>().swap(m_sections);
    m_capacity = 0;
    m_allRead = false;
    m_info = JpegImageInfo{};
    m_orientationCount = 0;
    m_exifBuffer = nullptr;
}

// Grows the reservation by half when it is full: 5, 7, 10, 15. Growing moves the sections, so a
// JpegSection pointer obtained earlier must not be used afterwards.
void JpegSections::MakeRoom()
{
    if (m_capacity == 0)
        m_capacity = 5;
    if (m_sections.size() >= m_capacity)
        m_capacity += m_capacity / 2;
    m_sections.reserve(m_capacity);
}

// Returns 1 when the stream could be parsed and 0 otherwise. A file that cannot be opened, or is
// longer than 2^31 - 1 bytes, returns at once and leaves the object as it was; a later failure
// empties it.
int JpegSections::ReadFile(const WCHAR* path, int mode)
{
    std::vector<BYTE> bytes;
    {
        NFile file;
        if (!file.Open(path, NFile::kRead | NFile::kShareRead))
            return 0;
        const ULONGLONG length = file.GetLength();
        if (length > 0x7FFFFFFF)
            return 0;
        if (mode & kReadImage)
        {
            bytes.resize(static_cast<size_t>(length));
            // A short read empties the buffer instead of returning. ParseStream refuses fewer than
            // two bytes, so this failure ends in the same DiscardAll as a malformed stream.
            if (length != 0 && file.Read(bytes.data(), static_cast<DWORD>(length)) != length)
                bytes.resize(0);
        }
        else if (!ReadHead(file, static_cast<size_t>(length), bytes))
        {
            bytes.resize(0);
        }
    }
    if (ParseStream(bytes.data(), bytes.size(), mode) == 0)
    {
        DiscardAll();
        return 0;
    }
    return 1;
}

bool JpegSections::ReadHead(NFile& file, size_t length, std::vector<BYTE>& bytes)
{
    // The metadata lie before the first scan; a camera's picture is mostly scan data, which a
    // folder's dates or comments need not read.
    constexpr size_t kStep = 65536;
    // The loop also ends when the whole file is in memory without a complete head; that counts as
    // success here, and ParseStream decides what the bytes are worth. HeadComplete starts from the
    // beginning on each turn, as it keeps no position.
    while (bytes.size() < length && !HeadComplete(bytes))
    {
        const size_t have = bytes.size();
        const size_t step = std::min(kStep, length - have);
        bytes.resize(have + step);
        if (file.Read(bytes.data() + have, static_cast<DWORD>(step)) != step)
            return false;
    }
    return true;
}

// Tells whether the bytes read so far are enough for ParseStream to finish without the image data.
// Its rules for stray bytes, short lengths and end markers must stay in step with ParseStream, or
// the parse would work on a head that was cut too early.
bool JpegSections::HeadComplete(const std::vector<BYTE>& bytes)
{
    // The walk of ParseStream over the section headers, without reading them.
    const size_t length = bytes.size();
    if (length < 2)
        return false;
    size_t pos = 2;
    for (;;)
    {
        int marker = -1;
        int skipped = 0;
        BYTE previous = 0;
        while (pos < length && skipped <= 11)
        {
            const BYTE c = bytes[pos++];
            ++skipped;
            if (previous == 0xFF && c != 0xFF)
            {
                marker = c;
                break;
            }
            previous = c;
        }
        if (skipped > 11)
            return true; // the stream is lost: the parse ends here too
        // The marker or its length field may continue in the next step, so more bytes are asked
        // for.
        if (marker < 0 || pos + 2 > length)
            return false;
        if (marker == 0xD9)
            return true;
        const size_t sectionLength = (size_t(bytes[pos]) << 8) | bytes[pos + 1];
        if (sectionLength < 2)
        {
            pos += 2;
            continue;
        }
        // Tested before the scan marker is accepted, so that the scan header too is whole in the
        // buffer when ParseStream copies it.
        if (pos + sectionLength > length)
            return false;
        if (marker == 0xDA)
            return true;
        pos += sectionLength;
    }
}

// Makes the COM section the current comment. It overwrites what an EXIF block may have left, while
// the EXIF tags fill an empty comment only, so a COM section with text wins in either order.
void JpegSections::CopyComment(const BYTE* data, DWORD size)
{
    const DWORD limit = size < 2000 ? size : 2000;
    DWORD out = 0;
    // Starts at 2 because the section's bytes begin with its own length field; with the limit of
    // 2000 at most 1998 characters are taken.
    for (DWORD i = 2; i < limit && out < sizeof(m_info.comment) - 1; ++i)
    {
        const BYTE c = data[i];
        // Drops the CR of a CR LF pair. Tab and line feed are kept below, and other control
        // characters, a lone CR among them, become '?'.
        if (c == '\r' && i + 1 < limit && data[i + 1] == '\n')
            continue;
        m_info.comment[out++] = (c < 9 || (c >= 11 && c < 32)) ? '?' : static_cast<char>(c);
    }
    m_info.comment[out] = 0;
    // Zero marks the comment as byte text; tag 0x9C9C sets a count because it stores 16-bit
    // characters.
    m_info.commentWideChars = 0;
}

// Returns 0 when the start marker is missing or an end marker comes before a scan. Other endings
// give 1, even for a truncated stream, so what was collected up to that point remains usable.
int JpegSections::ParseStream(const BYTE* bytes, size_t length, int mode)
{
    if (length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return 0;
    // Defaults for a file without a JFIF header; WriteFile puts them in the header it makes when
    // the EXIF data names no resolution unit.
    m_info.jfifUnits = 1;
    m_info.jfifXDensity = 300;
    m_info.jfifYDensity = 300;
    size_t pos = 2;
    bool commentSeen = false;
    const bool metadata = (mode & kReadMetadata) != 0;
    while (pos < length)
    {
        MakeRoom();
        // Padding and stray bytes before a marker: a few are tolerated, more mean the stream is lost.
        int marker = -1;
        int skipped = 0;
        BYTE previous = 0;
        while (pos < length)
        {
            const BYTE c = bytes[pos++];
            ++skipped;
            // A marker is the first byte other than 0xFF after an 0xFF, so fill bytes pass: FF FF
            // E1 gives 0xE1.
            if (previous == 0xFF && c != 0xFF)
            {
                marker = c;
                break;
            }
            previous = c;
        }
        // A marker without padding uses two bytes, so up to nine extra bytes are accepted before
        // the parse stops with what it has.
        if (marker < 0 || skipped > 11)
            return 1;
        if (marker == 0xD9)
            return 0;
        if (pos + 2 > length)
            return 1;
        // The length is big-endian and counts its own two bytes. A value below 2 cannot be a
        // section, so those two bytes are passed over and the search for a marker goes on.
        const DWORD sectionLength = (DWORD(bytes[pos]) << 8) | bytes[pos + 1];
        if (sectionLength < 2)
        {
            pos += 2;
            continue;
        }
        JpegSection section;
        // A section cut off by the end of the file is zero-filled, never left undefined.
        section.data.assign(sectionLength, 0);
        const size_t available = length - pos < sectionLength ? length - pos : sectionLength;
        std::memcpy(section.data.data(), bytes + pos, available);
        pos += available;
        section.type = marker;
        section.size = sectionLength;
        BYTE* data = section.data.data();

        bool keep = true;
        if (IsFrameMarker(marker))
        {
            if (sectionLength >= 8)
            {
                // The bytes are length (0, 1), sample precision (2), height (3, 4), width (5, 6)
                // and component count (7). A height stored as 0B 40 is 2880. Three components
                // count as colour; one or four do not.
                m_info.height = (DWORD(data[3]) << 8) | data[4];
                m_info.width = (DWORD(data[5]) << 8) | data[6];
                m_info.isColor = data[7] == 3;
            }
            m_info.process = marker;
        }
        else if (marker == 0xD9)
        {
            return 0;
        }
        else if (marker == 0xDA)
        {
            // The scan header is the last section that has a length. What follows, later scans and
            // the end marker included, is kept as one block without interpretation.
            m_sections.push_back(std::move(section));
            if (mode & kReadImage)
            {
                MakeRoom();
                JpegSection image;
                image.data.assign(bytes + pos, bytes + length);
                image.type = kTypeImageData;
                image.size = static_cast<DWORD>(image.data.size());
                m_sections.push_back(std::move(image));
                // Set here alone: from now on the last section is image data, which the searches
                // below skip and WriteFile requires.
                m_allRead = true;
            }
            return 1;
        }
        else if (marker == 0xE0)
        {
            if (sectionLength >= 16)
            {
                m_info.jfifPresent = 1;
                m_info.jfifUnits = data[9];
                m_info.jfifXDensity = static_cast<WORD>((data[10] << 8) | data[11]);
                m_info.jfifYDensity = static_cast<WORD>((data[12] << 8) | data[13]);
            }
            // The JFIF section is not stored, since WriteFile builds a new header from these
            // fields.
            keep = false;
        }
        else if (marker == 0xE1)
        {
            // An APP1 section is dropped unless it is recognised as EXIF or XMP. Without the
            // kReadMetadata bit both are dropped, as are APP2, APP3, APP13 and comments, and a
            // later WriteFile would leave them out of the file.
            keep = false;
            if (metadata && sectionLength >= 6 && std::memcmp(data + 2, "Exif", 4) == 0)
            {
                keep = true;
            }
            else if (metadata && sectionLength >= 7 && std::memcmp(data + 2, "http:", 5) == 0)
            {
                // Only the main packet is the XMP section; extended XMP stays an ordinary APP1.
                keep = true;
                if (sectionLength >= 2 + kXmpNamespaceSize &&
                    std::memcmp(data + 2, kXmpNamespace, kXmpNamespaceSize) == 0)
                    section.type = kTypeXmp;
            }
        }
        else if (marker == 0xE2 || marker == 0xE3 || marker == 0xED)
        {
            keep = metadata;
        }
        else if (marker == kTypeCom)
        {
            // The first COM section stands for the file's comment; further ones are dropped.
            keep = metadata && !commentSeen;
            if (keep)
            {
                commentSeen = true;
                CopyComment(data, sectionLength);
            }
        }
        if (keep)
        {
            m_sections.push_back(std::move(section));
            // Parsed after it has been stored, because ParseExifBlock keeps the address of these
            // bytes in m_exifBuffer and may change them in place.
            if (marker == 0xE1 && m_sections.back().type == 0xE1 &&
                std::memcmp(m_sections.back().data.data() + 2, "Exif", 4) == 0)
                ParseExifBlock(m_sections.back().data.data(), m_sections.back().size);
        }
    }
    return 1;
}

// Needs a read with the image data. It writes the start marker, a JFIF header where one is wanted,
// the sections in order, and the scan data as it stands. Returns 1 once saved and 0 otherwise.
int JpegSections::WriteFile(const WCHAR* path)
{
    if (!m_allRead || m_sections.size() < 2)
        return 0;
    std::vector<BYTE> out;
    out.push_back(0xFF);
    out.push_back(0xD8);
    // A file that opens with an ICC profile or an Adobe marker gets no JFIF header before it: a
    // JFIF header would change how readers take the colours of a CMYK or YCCK picture.
    const int first = m_sections[0].type;
    if (first != 0xE0 && first != 0xE1 && first != 0xE2 && first != 0xEE)
    {
        int units = m_info.jfifUnits;
        DWORD xd = m_info.jfifXDensity;
        DWORD yd = m_info.jfifYDensity;
        // The EXIF resolution takes precedence over the JFIF one. EXIF counts 2 for inches and 3
        // for centimetres where JFIF has 1 and 2, hence the subtraction. The field has 16 bits: 72
        // dpi is written as 00 48.
        if (m_info.resolutionUnit == 2 || m_info.resolutionUnit == 3)
        {
            units = m_info.resolutionUnit - 1;
            xd = static_cast<DWORD>(AsInt64(m_info.xResolution)) & 0xFFFF;
            yd = static_cast<DWORD>(AsInt64(m_info.yResolution)) & 0xFFFF;
        }
        const BYTE header[18] = {0xFF,
                                 0xE0,
                                 0x00,
                                 0x10,
                                 'J',
                                 'F',
                                 'I',
                                 'F',
                                 0x00,
                                 0x01,
                                 0x01,
                                 static_cast<BYTE>(units),
                                 static_cast<BYTE>(xd >> 8),
                                 static_cast<BYTE>(xd),
                                 static_cast<BYTE>(yd >> 8),
                                 static_cast<BYTE>(yd),
                                 0x00,
                                 0x00};
        out.insert(out.end(), header, header + 18);
    }
    for (size_t i = 0; i + 1 < m_sections.size(); ++i)
    {
        out.push_back(0xFF);
        // The low byte of the type is written as the marker, so a type code made up for internal
        // use must carry its real marker there. The length is not written separately, as it forms
        // the first two bytes of the data.
        out.push_back(static_cast<BYTE>(m_sections[i].type & 0xFF));
        out.insert(out.end(), m_sections[i].data.begin(), m_sections[i].data.end());
    }
    const JpegSection& last = m_sections.back();
    // The image data has neither marker nor length and follows the scan header directly.
    out.insert(out.end(), last.data.begin(), last.data.end());
    // A failed write leaves the original in place and is reported.
    return NFile::SaveFileSafely(path, out.data(), out.size()) ? 1 : 0;
}

// Gives the first section of that type, or null. Once the image data has been read the last
// section is left out. Writing i + 1 < size keeps the test correct for an empty list. The pointer
// holds until sections are inserted or removed.
JpegSection* JpegSections::FindSectionOfType(int type)
{
    for (size_t i = 0; i + 1 < m_sections.size() || (i < m_sections.size() && !m_allRead); ++i)
        if (m_sections[i].type == type)
            return &m_sections[i];
    return nullptr;
}

bool JpegSections::GetXmp(std::string& xmp) const
{
    for (size_t i = 0; i + 1 < m_sections.size() || (i < m_sections.size() && !m_allRead); ++i)
    {
        const JpegSection& s = m_sections[i];
        if (s.type != kTypeXmp)
            continue;
        if (s.size <= 50 || s.data.size() < s.size)
            return false;
        const char* packet = reinterpret_cast<const char*>(s.data.data() + 2 + kXmpNamespaceSize);
        // The packet starts after the 2 length bytes and the 29 of the namespace. For 100
        // characters stored by SetXmp the section size is 132, which leaves 101 bytes, and strnlen
        // stops at the closing NUL.
        const size_t count = s.size - 31;
        xmp.assign(packet, strnlen(packet, count));
        return true;
    }
    return false;
}

// Replaces the XMP packet, or adds one when there is none. The change stays in memory until
// WriteFile. A null text changes nothing and returns false.
bool JpegSections::SetXmp(const char* text)
{
    if (text == nullptr)
        return false;
    JpegSection* section = FindSectionOfType(kTypeXmp);
    // A placeholder holding just a length field of 2; its contents are replaced below. Nothing is
    // inserted in between, so the pointer stays valid.
    if (section == nullptr)
        section = InsertSection(kTypeXmp, std::vector<BYTE>{0x00, 0x02});
    size_t textLength = std::strlen(text);
    // The largest text that fits: 29 for the namespace, 65503 for the text, 1 for the NUL and 2
    // for the length give 65535, the most a 16-bit length can state.
    if (textLength > 65503)
        textLength = 65503;
    const DWORD payload = kXmpNamespaceSize + static_cast<DWORD>(textLength) + 1;
    std::vector<BYTE> data(payload + 2, 0);
    data[0] = static_cast<BYTE>((payload + 2) >> 8);
    data[1] = static_cast<BYTE>(payload + 2);
    std::memcpy(data.data() + 2, kXmpNamespace, kXmpNamespaceSize);
    std::memcpy(data.data() + 2 + kXmpNamespaceSize, text, textLength);
    section->data = std::move(data);
    section->size = payload + 2;
    return true;
}

// The data must begin with its two length bytes, as WriteFile copies it unchanged. The returned
// pointer holds until the list changes again.
JpegSection* JpegSections::InsertSection(int type, std::vector<BYTE>&& data)
{
    MakeRoom();
    // An 0xE1 section goes to the front, where WriteFile takes it as the file's opening and adds
    // no JFIF header. Other types go behind the first two sections, or to the end of a shorter
    // list.
    size_t at = type == 0xE1 ? 0 : (m_sections.size() < 2 ? m_sections.size() : 2);
    JpegSection section;
    // Taken before the move, which leaves data empty.
    section.size = static_cast<DWORD>(data.size());
    section.data = std::move(data);
    section.type = type;
    return &*m_sections.insert(m_sections.begin() + static_cast<std::ptrdiff_t>(at), std::move(section));
}

// Removes the first section of that type and returns 1, or 0 when there is none; several of a type
// take several calls.
int JpegSections::DeleteSectionOfType(int type)
{
    for (size_t i = 0; i + 1 < m_sections.size() || (i < m_sections.size() && !m_allRead); ++i)
    {
        if (m_sections[i].type == type)
        {
            // The recorded orientation positions refer to the bytes about to be freed, so they are
            // forgotten and ResetOrientation then returns null.
            if (m_sections[i].data.data() == m_exifBuffer)
            {
                m_exifBuffer = nullptr;
                m_orientationCount = 0;
            }
            m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(i));
            return 1;
        }
    }
    return 0;
}

// Stores the text as the COM section. An empty or null text leaves a section with an empty comment
// and does not remove it. m_info.comment keeps what was read from the file.
void JpegSections::SetCommentSection(const WCHAR* text)
{
    const std::string comment = CommentBytes(text);
    const char* ansi = comment.data();
    const int bytes = static_cast<int>(comment.size());
    JpegSection* section = FindSectionOfType(kTypeCom);
    // An identical comment leaves the section untouched.
    if (section != nullptr && section->size == static_cast<DWORD>(bytes) + 2 &&
        std::memcmp(section->data.data() + 2, ansi, static_cast<size_t>(bytes)) == 0)
        return;
    if (section == nullptr)
        section = InsertSection(kTypeCom, std::vector<BYTE>{0x00, 0x02});
    std::vector<BYTE> data(static_cast<size_t>(bytes) + 2);
    // CommentBytes allows 1999 bytes, so the length is at most 2001, stored as 07 D1.
    data[0] = static_cast<BYTE>((bytes + 2) >> 8);
    data[1] = static_cast<BYTE>(bytes + 2);
    std::memcpy(data.data() + 2, ansi, static_cast<size_t>(bytes));
    section->data = std::move(data);
    section->size = static_cast<DWORD>(bytes) + 2;
}

// Indexed by the EXIF orientation value; null for a value outside 0 to 8.
const char* JpegSections::OrientationName(int value)
{
    static const char* const kNames[9] = {"Undefined",  "Normal",        "flip horizontal",
                                          "rotate 180", "flip vertical", "transpose",
                                          "rotate 90",  "transverse",    "rotate 270"};
    return value >= 0 && value <= 8 ? kNames[value] : nullptr;
}

// Sets the recorded orientation entries to 1 (upright) inside the stored EXIF section and returns
// the name of the orientation that was read. m_info.orientation keeps the old value. Null means
// there was no usable entry; WriteFile has to follow for the file to change.
const char* JpegSections::ResetOrientation()
{
    if (m_orientationCount == 0 || m_exifBuffer == nullptr)
        return nullptr;
    JpegSection* exif = nullptr;
    // The section is found by the address of its bytes, because its index shifts when sections are
    // inserted or deleted.
    for (JpegSection& s : m_sections)
        if (s.data.data() == m_exifBuffer)
            exif = &s;
    if (exif == nullptr)
        return nullptr;
    for (int i = 0; i < m_orientationCount; ++i)
    {
        const OrientationValue& v = m_orientations[i];
        // Four bytes cover the widest form written below, since Put16 and Put32 do not check
        // bounds themselves.
        if (v.offset + 4 > exif->data.size())
            return nullptr;
        BYTE* at = exif->data.data() + v.offset;
        switch (v.format)
        {
        case 1:
        case 6:
            at[0] = 1;
            break;
        case 3:
            Put16(at, 1);
            break;
        case 4:
        case 9:
            Put32(at, 1);
            break;
        default:
            return nullptr;
        }
    }
    return OrientationName(m_info.orientation);
}

// ---------------------------------------------------------------------------------------------
// The EXIF walk. Offsets are counted from the TIFF header; every read is checked against the block.

DWORD JpegSections::Get16(const Block& block, DWORD offset) const
{
    // The sum is made in 64 bits so that an offset near 4294967295 cannot wrap and pass the test.
    // A read outside the block gives 0, which callers then see as an ordinary value.
    if (static_cast<unsigned long long>(offset) + 2 > block.length)
        return 0;
    const BYTE* p = block.tiff + offset;
    // The bytes 01 12 give 0x0112 in Motorola order and 0x1201 in Intel order.
    return m_motorola ? (DWORD(p[0]) << 8) | p[1] : (DWORD(p[1]) << 8) | p[0];
}

DWORD JpegSections::Get32(const Block& block, DWORD offset) const
{
    if (static_cast<unsigned long long>(offset) + 4 > block.length)
        return 0;
    const BYTE* p = block.tiff + offset;
    return m_motorola ? (DWORD(p[0]) << 24) | (DWORD(p[1]) << 16) | (DWORD(p[2]) << 8) | p[3]
                      : (DWORD(p[3]) << 24) | (DWORD(p[2]) << 16) | (DWORD(p[1]) << 8) | p[0];
}

// Writes in the byte order of the block parsed last: the value 1 becomes 00 01 for Motorola and 01
// 00 for Intel.
void JpegSections::Put16(BYTE* at, DWORD value) const
{
    at[m_motorola ? 0 : 1] = static_cast<BYTE>(value >> 8);
    at[m_motorola ? 1 : 0] = static_cast<BYTE>(value);
}

void JpegSections::Put32(BYTE* at, DWORD value) const
{
    for (int i = 0; i < 4; ++i)
        at[m_motorola ? 3 - i : i] = static_cast<BYTE>(value >> (8 * i));
}

// Gives the first component as a number. Text, undefined data, an unknown format or a position
// outside the block gives 0.
double JpegSections::ExifValueAsDouble(const Block& block, DWORD offset, int format) const
{
    if (format < 1 || format > 12 ||
        static_cast<unsigned long long>(offset) + kFormatSizes[format] > block.length)
        return 0;
    const BYTE* p = block.tiff + offset;
    switch (format)
    {
    case 1:
    case 7:
        return format == 1 ? p[0] : 0;
    case 6:
        return static_cast<signed char>(p[0]);
    case 3:
        return Get16(block, offset);
    case 8:
        return static_cast<short>(Get16(block, offset));
    case 4:
        return Get32(block, offset);
    case 9:
        return static_cast<int>(Get32(block, offset));
    case 5:
    case 10:
    {
        const int num = static_cast<int>(Get32(block, offset));
        const int den = static_cast<int>(Get32(block, offset + 4));
        // A zero denominator gives 0 instead of a division by zero; 1/125 gives 0.008.
        return den == 0 ? 0 : static_cast<double>(num) / den;
    }
    case 11:
    {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case 12:
    {
        double d;
        std::memcpy(&d, p, 8);
        return d;
    }
    default:
        return 0;
    }
}

// The data starts with the section's two length bytes and the six of the EXIF signature, so the
// TIFF header lies at 8. exifPresent is set once the signature matches, even if the header is then
// refused.
void JpegSections::ParseExifBlock(BYTE* data, DWORD size)
{
    if (size < 16 || std::memcmp(data + 2, "Exif\0\0", 6) != 0)
        return;
    m_info.exifPresent = 1;
    if (data[8] == 'I' && data[9] == 'I')
        m_motorola = false;
    else if (data[8] == 'M' && data[9] == 'M')
        m_motorola = true;
    else
        return;
    const Block block{data + 8, size - 8};
    // The fixed number 42 of a TIFF header; reading it correctly also confirms the byte order
    // chosen above.
    if (Get16(block, 2) != 0x2A)
        return;
    const DWORD first = Get32(block, 4);
    // The TIFF header takes 8 bytes, so no directory can start before that. The directory's own
    // extent is tested in WalkExifDirectory.
    if (first < 8 || (first > 16 && static_cast<unsigned long long>(first) + 16 > block.length))
        return;
    // Working values of this block. They are cleared before the walk because its handlers fill
    // them; m_exifBuffer too must be set first, since the orientation entries record it.
    m_focalPlaneXResolution = 0;
    m_focalPlaneUnits = 0;
    m_exifImageWidth = 0;
    m_orientationCount = 0;
    m_walkedDirectories.clear();
    m_entriesLeft = kMaxEntriesWalked;
    m_exifBuffer = data;
    m_haveThumbnailDirectory = false;
    WalkExifDirectory(block, first, 0);
    // Can be settled only after the walk, when the largest data offset is known.
    m_info.thumbnailAtEnd = m_info.thumbnailOffset >= m_info.largestExifOffset;
    if (m_focalPlaneXResolution != 0)
    {
        // Sensor width in millimetres: pixels times millimetres per unit, divided by pixels per
        // unit. With 3000 pixels, 10 mm per unit and 1250 pixels per unit it is 24 mm.
        m_info.ccdWidth = static_cast<float>(m_exifImageWidth * m_focalPlaneUnits / m_focalPlaneXResolution);
        // Derived when the file states no 35 mm equivalent: a focal length of 50 on a sensor of 24
        // mm gives 50 / 24 * 36 = 75.
        if (m_info.focalLength != 0 && m_info.focalLength35mm == 0 && m_info.ccdWidth != 0)
            m_info.focalLength35mm = AsInt(m_info.focalLength / m_info.ccdWidth * 36 + 0.5);
    }
}

// A directory is a 2-byte count, 12 bytes per entry and a 4-byte link to the next one. Linked and
// nested directories are both read one level deeper, so depth 0 means the main directory alone.
void JpegSections::WalkExifDirectory(const Block& block, DWORD start, int depth)
{
    if (depth > kMaxDepth || static_cast<unsigned long long>(start) + 2 > block.length)
        return;
    const DWORD count = Get16(block, start);
    const unsigned long long end = start + 2ull + 12ull * count;
    // The link may be missing at the end of a block: exactly 0 or 2 bytes after the last entry are
    // accepted, while 1, 3 or an overrun reject the directory.
    if (end + 4 > block.length && end != block.length && end + 2 != block.length)
        return;
    if (end > block.length)
        return;
    // Offsets in a block may point back to an earlier directory; without this test the walk would
    // repeat it.
    if (AlreadyWalked(start))
        return;
    const DWORD walked = TakeEntries(count);
    ThumbnailPointers thumbnail;
    for (DWORD i = 0; i < walked; ++i)
    {
        ExifEntry entry;
        if (ReadExifEntry(block, start + 2 + 12 * i, entry))
            HandleExifTag(block, entry, start, depth, thumbnail);
    }
    // When the entry budget ran out inside this directory, its link is not followed.
    if (walked == count)
        WalkNextDirectory(block, end, depth);
    // Done after nested and linked directories, so the outermost directory with a thumbnail writes
    // its position last.
    if (thumbnail.found)
        RecordThumbnail(block, thumbnail);
}

// Tests and records in one step, so a second call with the same offset gives true. The EXIF, GPS
// and Canon walks share the set.
bool JpegSections::AlreadyWalked(DWORD start)
{
    return !m_walkedDirectories.insert(start).second;
}

// Draws on the budget of the whole block: after 16000 entries 384 remain, and a directory of 500
// gets just those.
DWORD JpegSections::TakeEntries(DWORD count)
{
    const DWORD taken = count < m_entriesLeft ? count : m_entriesLeft;
    m_entriesLeft -= taken;
    return taken;
}

bool JpegSections::ReadExifEntry(const Block& block, DWORD at, ExifEntry& entry)
{
    entry.tag = static_cast<int>(Get16(block, at));
    entry.format = static_cast<int>(Get16(block, at + 2));
    const DWORD components = Get32(block, at + 4);
    // With at most 65536 components of 8 bytes the product below is at most 524288, so it cannot
    // overflow.
    if (entry.format > 12 || components > 65536)
        return false;
    entry.byteCount = components * kFormatSizes[entry.format];
    entry.value = at + 8;
    // Up to 4 bytes stand in the entry itself; a larger value is replaced by its offset, which
    // must lie in the block with its whole length.
    if (entry.byteCount > 4)
    {
        const DWORD offset = Get32(block, at + 8);
        if (static_cast<unsigned long long>(offset) + entry.byteCount > block.length)
            return false;
        if (offset > m_info.largestExifOffset)
            m_info.largestExifOffset = offset;
        entry.value = offset;
    }
    entry.number = ExifValueAsDouble(block, entry.value, entry.format);
    // The bytes from the value to the end of the block, the hard limit for handlers that copy.
    entry.left = block.length - entry.value;
    return true;
}

// The tags of the main fields; every other tag may be a camera value.
void JpegSections::HandleExifTag(const Block& block, const ExifEntry& e, DWORD directory, int depth,
                                 ThumbnailPointers& thumbnail)
{
    const BYTE* bytes = block.tiff + e.value;
    const DWORD fitting = e.byteCount < e.left ? e.byteCount : e.left;
    switch (e.tag)
    {
    case 0x010F:
        CopyText(m_info.cameraMake, 32, bytes, fitting);
        break;
    case 0x0110:
        CopyText(m_info.cameraModel, 40, bytes, fitting);
        break;
    case 0x0112:
        // Two entries are remembered, such as those of the main and the thumbnail directory, so
        // that ResetOrientation can change both. The first one found sets m_info.orientation, with
        // values outside 0 to 8 taken as 0.
        if (m_orientationCount < 2)
        {
            if (m_orientationCount == 0)
            {
                const int o = AsInt(e.number);
                m_info.orientation = o >= 0 && o <= 8 ? o : 0;
            }
            // The value's offset counts from the TIFF header, which lies 8 bytes into the section;
            // ResetOrientation needs it from the section's start.
            m_orientations[m_orientationCount++] =
                OrientationValue{m_exifBuffer, static_cast<DWORD>(e.value + 8), e.format};
        }
        break;
    case 0x011A:
        if (depth == 0)
        {
            m_info.xResolution = static_cast<float>(e.number);
            // A single resolution serves both axes until the other tag turns up and replaces it.
            if (m_info.yResolution == 0)
                m_info.yResolution = m_info.xResolution;
        }
        break;
    case 0x011B:
        if (depth == 0)
        {
            m_info.yResolution = static_cast<float>(e.number);
            if (m_info.xResolution == 0)
                m_info.xResolution = m_info.yResolution;
        }
        break;
    case 0x0128:
        if (depth == 0)
            m_info.resolutionUnit = AsInt(e.number);
        break;
    case 0x0201:
        m_haveThumbnailDirectory = true;
        m_thumbnailDirectory = directory;
        thumbnail.found = true;
        thumbnail.offset = AsDword(e.number);
        break;
    case 0x0202:
        thumbnail.size = AsDword(e.number);
        m_info.thumbnailSizeOffset = static_cast<int>(e.value);
        break;
    case 0x8769:
    case 0xA005:
    {
        const DWORD sub = Get32(block, e.value);
        if (sub < block.length)
            WalkExifDirectory(block, sub, depth + 1);
        break;
    }
    case 0x8825:
    {
        const DWORD sub = Get32(block, e.value);
        if (sub < block.length)
            ParseGpsDirectory(block, sub);
        break;
    }
    case 0x9003:
    case 0x0132:
    case 0x9004:
        // The original date (0x9003) replaces any other. The remaining two are taken while no full
        // date is held, meaning 19 characters that start with a digit, as in 2009:05:17 10:20:30.
        if (e.tag == 0x9003 || !(m_info.dateTime[0] >= '0' && m_info.dateTime[0] <= '9' &&
                                 std::strlen(m_info.dateTime) == 19))
        {
            CopyText(m_info.dateTime, 20, bytes, e.left < 19 ? e.left : 19);
            m_info.dateTimeOffset = static_cast<int>(e.value);
        }
        break;
    case 0x9286:
        if (m_info.comment[0] == 0)
            ReadUserComment(block.tiff + e.value, fitting);
        break;
    case 0x9C9C:
        if (m_info.comment[0] == 0 && e.byteCount >= 2)
        {
            DWORD length = e.byteCount < 2000 ? e.byteCount : 2000;
            if (length > e.left)
                length = e.left;
            // The 16-bit characters are copied as raw bytes, and commentWideChars tells the reader
            // to take the buffer as wide text of that many characters.
            std::memcpy(m_info.comment, bytes, length);
            m_info.commentWideChars = static_cast<int>(length / 2);
        }
        break;
    case 0x927C:
        if (std::strstr(m_info.cameraMake, "Canon") != nullptr)
        {
            // The Canon note is read in Intel order whatever the block uses. The block's own order
            // must come back afterwards, or the remaining entries would be misread.
            const bool saved = m_motorola;
            m_motorola = false;
            ParseCanonMakerNote(block, e.value);
            m_motorola = saved;
        }
        break;
    default:
        HandleCameraTag(e.tag, e.number);
        break;
    }
}

// The trailing blanks become NUL bytes in place; an "ASCII" prefix and its padding are passed over.
void JpegSections::ReadUserComment(BYTE* bytes, DWORD length)
{
    for (DWORD k = length; k > 0 && bytes[k - 1] == ' '; --k)
        bytes[k - 1] = 0;
    // The blanks above are cleared in the section's own bytes, so a later WriteFile carries them
    // as NUL.
    if (length > 1999)
        length = 1999;
    if (length >= 6 && std::memcmp(bytes, "ASCII", 5) == 0)
    {
        // Looks for the text from byte 5 to 9: in ASCII, three NULs and then Sunset, it starts at
        // 8. If these five are all padding, the comment stays empty.
        for (DWORD k = 5; k < 10 && k < length; ++k)
            if (bytes[k] != 0 && bytes[k] != ' ')
            {
                CopyText(m_info.comment, sizeof(m_info.comment), bytes + k, length - k);
                break;
            }
    }
    else
        CopyText(m_info.comment, sizeof(m_info.comment), bytes, length);
}

void JpegSections::HandleCameraTag(int tag, double number)
{
    for (const CameraFloatTag& row : kCameraFloatTags)
        if (row.tag == tag)
        {
            m_info.*row.field = static_cast<float>(number);
            return;
        }
    for (const CameraIntTag& row : kCameraIntTags)
        if (row.tag == tag)
        {
            m_info.*row.field = AsInt(number);
            return;
        }
    // The tags that derive their field or fill it only when another tag has not.
    switch (tag)
    {
    case 0x8827:
        m_info.iso = AsInt(number);
        // Small numbers are taken as a coded speed and scaled: 2 becomes 400.
        if (m_info.iso < 50)
            m_info.iso = AsInt(m_info.iso * 200.0);
        break;
    case 0x9201:
        // The tag holds the shutter speed as a power of two: 7 gives 1/128 second. It fills in for
        // a missing exposure time, and tag 0x829A overwrites it if that comes later.
        if (m_info.exposureTime == 0)
            m_info.exposureTime = static_cast<float>(1 / std::exp(number * std::log(2.0)));
        break;
    case 0x9202:
    case 0x9205:
        // The aperture value is twice the base-2 logarithm of the f-number: 4 gives f/4. A given
        // f-number has precedence.
        if (m_info.fNumber == 0)
            m_info.fNumber = static_cast<float>(std::exp(number * std::log(2.0) * 0.5));
        break;
    case 0xA002:
    case 0xA003:
        // Keeps the larger of width and height, so a portrait picture is also measured along its
        // long side.
        if (AsInt(number) > m_exifImageWidth)
            m_exifImageWidth = AsInt(number);
        break;
    case 0xA20E:
        m_focalPlaneXResolution = number;
        break;
    case 0xA210:
    {
        const int unit = AsInt(number);
        // Millimetres per resolution unit: inch, centimetre, millimetre and micrometre. An unknown
        // unit gives 0, which makes the sensor width 0 and prevents the 35 mm calculation.
        m_focalPlaneUnits = unit == 1 || unit == 2 ? 25.4
                            : unit == 3            ? 10
                            : unit == 4            ? 1
                            : unit == 5            ? 0.001
                                                   : 0;
        break;
    }
    case 0xA215:
        if (m_info.iso == 0)
            m_info.iso = AsInt(number);
        break;
    default:
        break;
    }
}

// end is the position of the link behind the entries. With fewer than 4 bytes left, or a link of
// 0, the chain ends here.
void JpegSections::WalkNextDirectory(const Block& block, unsigned long long end, int depth)
{
    if (end + 4 > block.length)
        return;
    const DWORD next = Get32(block, static_cast<DWORD>(end));
    if (next == 0)
        return;
    if (next > m_info.largestExifOffset)
        m_info.largestExifOffset = next;
    if (next < block.length)
        WalkExifDirectory(block, next, depth + 1);
}

void JpegSections::RecordThumbnail(const Block& block, const ThumbnailPointers& thumbnail)
{
    m_info.thumbnailAtEnd = 0;
    if (thumbnail.offset <= block.length)
    {
        m_info.thumbnailOffset = thumbnail.offset;
        // The size is clipped to the block: offset 9000 and size 5000 in a block of 10000 give
        // 1000. An offset past the block leaves the earlier values in place.
        m_info.thumbnailSize =
            thumbnail.size < block.length - thumbnail.offset ? thumbnail.size : block.length - thumbnail.offset;
    }
}

void JpegSections::ParseGpsDirectory(const Block& block, DWORD start)
{
    m_info.gpsPresent = 1;
    // The first character is the hemisphere, the second a blank, and the value follows. The
    // placeholders are set before the bounds test, so an unreadable directory still shows as
    // present but unknown.
    std::strcpy(m_info.gpsLatitude, "? ?");
    std::strcpy(m_info.gpsLongitude, "? ?");
    m_info.gpsAltitude[0] = 0;
    if (static_cast<unsigned long long>(start) + 2 > block.length || AlreadyWalked(start))
        return;
    const DWORD count = TakeEntries(Get16(block, start));
    for (DWORD i = 0; i < count; ++i)
    {
        // This directory is not refused for a count that is too large; its entries are read up to
        // the end of the block.
        const unsigned long long entry = start + 2ull + 12ull * i;
        if (entry + 12 > block.length)
            break;
        const DWORD e = static_cast<DWORD>(entry);
        const DWORD tag = Get16(block, e);
        const DWORD format = Get16(block, e + 2);
        const DWORD components = Get32(block, e + 4);
        if (format < 1 || format > 12 || components > 65536)
            continue;
        const DWORD byteCount = components * kFormatSizes[format];
        DWORD value = e + 8;
        if (byteCount > 4)
        {
            value = Get32(block, e + 8);
            if (static_cast<unsigned long long>(value) + byteCount > block.length)
                continue;
        }
        const BYTE first = block.tiff[value];
        if (tag == 1)
            m_info.gpsLatitude[0] = static_cast<char>(first);
        else if (tag == 3)
            m_info.gpsLongitude[0] = static_cast<char>(first);
        else if (tag == 5)
        {
            // A reference other than 0 means below sea level. The sign has a place of its own
            // before the number, so tags 5 and 6 may come in either order.
            m_info.gpsAltitude[0] = first != 0 ? '-' : ' ';
        }
        else if (tag == 6)
        {
            if (m_info.gpsAltitude[0] == 0)
                m_info.gpsAltitude[0] = ' ';
            std::snprintf(m_info.gpsAltitude + 1, 19, "%.2fm",
                          ExifValueAsDouble(block, value, static_cast<int>(format)));
        }
        else if ((tag == 2 || tag == 4) && components >= 3 && (format == 5 || format == 10))
        {
            char text[50] = {};
            size_t used = 0;
            const char units[3] = {'d', 'm', 's'};
            for (int k = 0; k < 3; ++k)
            {
                const DWORD at = value + 8 * static_cast<DWORD>(k);
                int den = static_cast<int>(Get32(block, at + 4));
                int precision = 0;
                // The decimals follow from the denominator: 1 gives none and 100 gives two, with a
                // limit of six. With 48/1, 7/1 and 3012/100 the text ends in 30.12s.
                while (den > 1 && precision < 6)
                {
                    den /= 10;
                    ++precision;
                }
                const int width = 2 + precision + (precision != 0 ? 1 : 0);
                const int n = std::snprintf(text + used, sizeof(text) - used, "%s%*.*f%c", k ? " " : "",
                                            width, precision,
                                            ExifValueAsDouble(block, at, static_cast<int>(format)), units[k]);
                if (n < 0)
                    break;
                // snprintf returns the length it wanted, which may exceed the space, so the
                // position is held at the last byte of the buffer.
                used += static_cast<size_t>(n);
                if (used >= sizeof(text) - 1)
                {
                    used = sizeof(text) - 1;
                    break;
                }
            }
            char* target = tag == 2 ? m_info.gpsLatitude : m_info.gpsLongitude;
            // At most 28 characters follow the hemisphere and the blank; with the NUL the target
            // takes up to 31 bytes.
            const size_t n = strnlen(text, 28);
            target[1] = ' ';
            std::memcpy(target + 2, text, n);
            target[2 + n] = 0;
        }
    }
}

// Reads the note as a directory of its own, with offsets still counted from the TIFF header. The
// caller has already switched to Intel order. The declared entries must fit the block as a whole,
// or none is read.
void JpegSections::ParseCanonMakerNote(const Block& block, DWORD start)
{
    if (static_cast<unsigned long long>(start) + 2 > block.length)
        return;
    const DWORD declared = Get16(block, start);
    if (start + 2ull + 12ull * declared > block.length || AlreadyWalked(start))
        return;
    const DWORD count = TakeEntries(declared);
    for (DWORD i = 0; i < count; ++i)
    {
        const DWORD e = start + 2 + 12 * i;
        const DWORD tag = Get16(block, e);
        const DWORD format = Get16(block, e + 2);
        const DWORD components = Get32(block, e + 4);
        if (format > 12 || components > 65536)
            continue;
        const DWORD byteCount = components * kFormatSizes[format];
        DWORD value = e + 8;
        if (byteCount > 4)
        {
            value = Get32(block, e + 8);
            if (static_cast<unsigned long long>(value) + byteCount > block.length)
                continue;
        }
        if (tag == 1 && components > 16 && format == 3)
        {
            // The 17th short of the array, at byte 32, holds the speed as a step: 16 gives 50, 17
            // gives 100 and 19 gives 400. Steps outside 0 to 8 leave the speed as it is.
            const int shift = static_cast<int>(Get16(block, value + 32)) - 16;
            if (shift >= 0 && shift <= 8)
                m_info.iso = 50 << shift;
        }
        else if (tag == 4 && format == 3 && components >= 8)
        {
            // The 8th short, at byte 14. Canon's white balance codes are turned into EXIF light
            // source codes; other codes leave the field alone.
            const DWORD light = Get16(block, value + 14);
            if (light == 1 || light == 2)
                m_info.lightSource = 1;
            else if (light == 3)
                m_info.lightSource = 3;
            else if (light == 4)
                m_info.lightSource = 2;
            else if (light == 5)
                m_info.lightSource = 4;
            if (components >= 20 && m_info.subjectDistance <= 0)
            {
                // The 20th short, at byte 38, is in hundredths: 250 gives 2.5. The value 0xFFFF is
                // stored as -1. It is used when no positive distance has been read so far.
                const DWORD d = Get16(block, value + 38);
                m_info.subjectDistance = d == 0xFFFF ? -1.0f : static_cast<float>(d) / 100;
            }
        }
    }
}
