/*
 * Splits a JPEG into its marker sections, lets two kinds of metadata section be replaced, and
 * joins the sections again. LoadFile reads the file and ParseBytes cuts it up; the setters and
 * PhotoshopBlock then work on the shared section list, and ToBytes and SaveFile write it out in
 * list order. The cut loses nothing: bytes that belong to no section are kept under marker 0, so
 * an unedited list gives back the input. After a successful parse the first entry is the start
 * marker, and the setters insert behind it.
 */
#include "imagefile/JpegData.h"

#include "base/NFile.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace
{
// A section's bytes open with FF, the marker and two length bytes, so the payload starts at offset
// 4. The least size of 10 is those 4 bytes plus the 6 of the signature.
bool IsExifSection(const JpegData::Section& s)
{
    return s.marker == 0xE1 && s.bytes.size() >= 10 && std::memcmp(s.bytes.data() + 4, "Exif\0\0", 6) == 0;
}

// Spelled out as characters so that the closing zero is counted once and sizeof gives exactly the
// 14 bytes to compare.
constexpr BYTE kPhotoshopHeader[14] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};

bool IsPhotoshopSection(const JpegData::Section& s)
{
    return s.marker == 0xED && s.bytes.size() >= 4 + sizeof kPhotoshopHeader &&
           std::memcmp(s.bytes.data() + 4, kPhotoshopHeader, sizeof kPhotoshopHeader) == 0;
}

// Five characters are compared, so the zero after the name must match as well; 4 + 5 gives the
// least size of 9.
bool IsJfifSection(const JpegData::Section& s)
{
    return s.marker == 0xE0 && s.bytes.size() >= 9 &&
           (std::memcmp(s.bytes.data() + 4, "JFIF", 5) == 0 || std::memcmp(s.bytes.data() + 4, "JFXX", 5) == 0);
}

// The length field counts its own two bytes but not the marker. A payload of 300 bytes stores 302,
// high byte first, as 01 2E. The caller must have checked that payload size plus 2 is at most
// 65535, since the casts would drop higher bits.
JpegData::Section MakeSection(int marker, const std::vector<BYTE>& payload)
{
    JpegData::Section section{marker, {0xFF, static_cast<BYTE>(marker), static_cast<BYTE>((payload.size() + 2) >> 8),
                                       static_cast<BYTE>(payload.size() + 2)}};
    section.bytes.insert(section.bytes.end(), payload.begin(), payload.end());
    return section;
}
}  // namespace

bool JpegData::LoadFile(const WCHAR* path)
{
    m_sections.clear();
    NFile file;
    if (!file.Open(path, NFile::kRead | NFile::kShareRead))
        return false;
    const ULONGLONG length = file.GetLength();
    // Two bytes are the least a start marker needs, and the upper limit keeps the length within
    // the DWORD that Read takes.
    if (length < 2 || length > 0x7FFFFFFF)
        return false;
    std::vector<BYTE> bytes(static_cast<size_t>(length));
    if (file.Read(bytes.data(), static_cast<DWORD>(length)) != length)
        return false;
    ParseBytes(bytes.data(), bytes.size());
    return !m_sections.empty();
}

// Leaves the list empty when the data does not open with FF D8; LoadFile takes that as failure.
// Any later damage ends the parse early but keeps the rest of the data as one marker 0 section.
void JpegData::ParseBytes(const BYTE* data, size_t size)
{
    m_sections.clear();
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return;
    m_sections.push_back(Section{0xD8, {0xFF, 0xD8}});
    size_t pos = 2;
    while (pos < size)
    {
        // Bytes that are no marker, fill bytes included, are kept as they are rather than ending the file.
        size_t at = pos;
        // Stops at an FF followed by neither FF nor 00. For 00 FF FF E1 it passes the 00 and the
        // first FF and stops at the second, so two bytes become a marker 0 section before the E1
        // section.
        while (at + 1 < size && !(data[at] == 0xFF && data[at + 1] != 0xFF && data[at + 1] != 0x00))
            ++at;
        if (at + 1 >= size)
        {
            m_sections.push_back(Section{0, std::vector<BYTE>(data + pos, data + size)});
            return;
        }
        if (at > pos)
            m_sections.push_back(Section{0, std::vector<BYTE>(data + pos, data + at)});
        const int marker = data[at + 1];
        // These markers stand alone with no length field; reading one would take the following
        // bytes for a size.
        if (marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
        {
            m_sections.push_back(Section{marker, {0xFF, static_cast<BYTE>(marker)}});
            pos = at + 2;
            if (marker == 0xD9)
            {
                if (pos < size)
                    m_sections.push_back(Section{0, std::vector<BYTE>(data + pos, data + size)});
                return;
            }
            continue;
        }
        if (at + 4 > size)
        {
            m_sections.push_back(Section{0, std::vector<BYTE>(data + at, data + size)});
            return;
        }
        // The length includes its own two bytes: 00 10 is 16, so the section ends 18 bytes after
        // its FF. A value below 2 cannot be right and is handled like a section that runs past the
        // data.
        const size_t length = (size_t(data[at + 2]) << 8) | data[at + 3];
        const size_t end = at + 2 + length;
        if (length < 2 || end > size)
        {
            m_sections.push_back(Section{0, std::vector<BYTE>(data + at, data + size)});
            return;
        }
        m_sections.push_back(Section{marker, std::vector<BYTE>(data + at, data + end)});
        pos = end;
        if (marker == 0xDA)
        {
            // The scan and everything after it stay one block of bytes.
            if (pos < size)
                m_sections.push_back(Section{0, std::vector<BYTE>(data + pos, data + size)});
            return;
        }
    }
}

bool JpegData::SetExifData(const std::vector<BYTE>& payload)
{
    if (payload.size() + 2 > 65535 || payload.size() < 6)
        return false;
    Section section = MakeSection(0xE1, payload);
    for (Section& s : m_sections)
    {
        if (IsExifSection(s))
        {
            s = std::move(section);
            return true;
        }
    }
    if (m_sections.empty())
        return false;
    // Entry 0 is the start marker, which must stay first.
    size_t at = 1;
    while (at < m_sections.size() && IsJfifSection(m_sections[at]))
        ++at;
    m_sections.insert(m_sections.begin() + static_cast<std::ptrdiff_t>(at), std::move(section));
    return true;
}

bool JpegData::HasScan() const
{
    for (const Section& s : m_sections)
    {
        if (s.marker == 0xDA)
            return true;
    }
    return false;
}

std::vector<BYTE> JpegData::PhotoshopBlock() const
{
    std::vector<BYTE> block;
    for (const Section& s : m_sections)
    {
        // Sections behind the scan header are not searched, here or in SetPhotoshopBlock.
        if (s.marker == 0xDA)
            break;
        if (!IsPhotoshopSection(s))
            continue;
        // Later parts of a split block repeat the header before their share of the resources.
        const size_t from = block.empty() ? 4 : 4 + sizeof kPhotoshopHeader;
        block.insert(block.end(), s.bytes.begin() + static_cast<std::ptrdiff_t>(from), s.bytes.end());
    }
    return block;
}

bool JpegData::SetPhotoshopBlock(const std::vector<BYTE>& block)
{
    if (m_sections.empty() || block.size() + 2 > 65535 || block.size() < sizeof kPhotoshopHeader ||
        std::memcmp(block.data(), kPhotoshopHeader, sizeof kPhotoshopHeader) != 0)
        return false;
    Section section = MakeSection(0xED, block);
    // The list size stands for "no Photoshop section found" until the loop finds one.
    size_t first = m_sections.size();
    // For start marker, APP0, APP1 and a quantisation table, this ends at 3, just before the
    // table. Comments and marker 0 bytes neither move the place nor end the run of application
    // sections.
    size_t insertAt = 1;
    bool tables = false;
    for (size_t i = 1; i < m_sections.size(); ++i)
    {
        const int marker = m_sections[i].marker;
        if (marker == 0xDA)
            break;
        if (IsPhotoshopSection(m_sections[i]))
        {
            first = i;
            break;
        }
        // A new section goes after the application sections that open the file, before the tables.
        if (!tables && marker >= 0xE0 && marker <= 0xEF)
            insertAt = i + 1;
        else if (marker != 0 && marker != 0xFE)
            tables = true;
    }
    if (first == m_sections.size())
    {
        m_sections.insert(m_sections.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(section));
        return true;
    }
    m_sections[first] = std::move(section);
    // The index stays put after an erase, because the next section has moved into its place.
    for (size_t i = first + 1; i < m_sections.size() && m_sections[i].marker != 0xDA;)
    {
        if (IsPhotoshopSection(m_sections[i]))
            m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    return true;
}

bool JpegData::ToBytes(std::vector<BYTE>& out) const
{
    out.clear();
    for (const Section& s : m_sections)
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    return !out.empty();
}

bool JpegData::SaveFile(const WCHAR* path) const
{
    std::vector<BYTE> out;
    return ToBytes(out) && NFile::SaveFileSafely(path, out.data(), out.size());
}
