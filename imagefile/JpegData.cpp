#include "imagefile/JpegData.h"

#include "base/NFile.h"

#include <cstring>

namespace
{
bool IsExifSection(const JpegData::Section& s)
{
    return s.marker == 0xE1 && s.bytes.size() >= 10 && std::memcmp(s.bytes.data() + 4, "Exif\0\0", 6) == 0;
}
}  // namespace

bool JpegData::LoadFile(const WCHAR* path)
{
    m_sections.clear();
    NFile file;
    if (!file.Open(path, NFile::kRead | NFile::kShareRead))
        return false;
    const ULONGLONG length = file.GetLength();
    if (length < 2 || length > 0x7FFFFFFF)
        return false;
    std::vector<BYTE> bytes(static_cast<size_t>(length));
    if (file.Read(bytes.data(), static_cast<DWORD>(length)) != length)
        return false;
    ParseBytes(bytes.data(), bytes.size());
    return !m_sections.empty();
}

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
    Section section{0xE1, {0xFF, 0xE1, static_cast<BYTE>((payload.size() + 2) >> 8),
                           static_cast<BYTE>(payload.size() + 2)}};
    section.bytes.insert(section.bytes.end(), payload.begin(), payload.end());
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
    m_sections.insert(m_sections.begin() + 1, std::move(section));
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
