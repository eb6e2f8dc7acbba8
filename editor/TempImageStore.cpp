/*
 * Keeps one picture in a temporary file as a 20-byte head, an RGB palette for depths up to 8 bits,
 * and the raw rows. Save replaces what was stored before, and Load rebuilds the picture from the
 * file. The stored flag ties the methods together: Load and Delete do nothing until a Save has
 * succeeded.
 */
#include "editor/TempImageStore.h"

#include "base/NFile.h"
#include "platform/gdi/PictureLimits.h"
#include "platform/kernel/File.h"
#include "platform/kernel/FileSystem.h"

#include <cstring>
#include <vector>

void TempImageStore::Reset()
{
    // The path stays, but with the flag at 0 a later Delete returns early, so the file remains on
    // disk.
    m_stored = 0;
}

void TempImageStore::Delete()
{
    if (!m_stored)
        return;
    if (!m_path.empty() && GetFileAttributesW(m_path.c_str()) != INVALID_FILE_ATTRIBUTES)
        DeleteFileW(m_path.c_str());
    m_path.clear();
    m_stored = 0;
}

void TempImageStore::Save(const NImage& picture)
{
    // The earlier file must go first, because the new name overwrites the path that leads to it.
    Delete();
    WCHAR folder[1024] = {};
    WCHAR name[1100] = {};
    if (!picture.valid || GetTempPathW(1024, folder) == 0 || GetTempFileNameW(folder, u"gor", 0, name) == 0)
        return;
    std::vector<BYTE> bytes;
    auto u32 = [&bytes](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    u32(static_cast<uint32_t>(picture.width));
    u32(static_cast<uint32_t>(picture.height));
    u32(picture.bitCount);
    u32(picture.dpiX);
    u32(picture.dpiY);
    if (picture.bitCount <= 8)
        for (int i = 0; i < (1 << picture.bitCount); ++i)
        {
            bytes.push_back(picture.palette[i].rgbtRed);
            bytes.push_back(picture.palette[i].rgbtGreen);
            bytes.push_back(picture.palette[i].rgbtBlue);
        }
    bytes.insert(bytes.end(), picture.pixels,
                 picture.pixels + size_t(picture.stride) * size_t(picture.height));
    m_path = name;
    if (NFile::SaveFileSafely(m_path.c_str(), bytes.data(), bytes.size()))
        m_stored = 1;
    else
    {
        // GetTempFileNameW with a unique number of 0 has already created the file, so a failed
        // save must remove it.
        DeleteFileW(m_path.c_str());
        m_path.clear();
    }
}

void TempImageStore::Load(NImage& picture) const
{
    if (!m_stored)
        return;
    NFile file;
    if (!file.Open(m_path.c_str(), NFile::kRead | NFile::kShareRead))
        return;
    BYTE head[20];
    if (file.Read(head, 20) != 20)
        return;
    auto le = [&head](int at)
    {
        return static_cast<uint32_t>(head[at]) | (static_cast<uint32_t>(head[at + 1]) << 8) |
               (static_cast<uint32_t>(head[at + 2]) << 16) | (static_cast<uint32_t>(head[at + 3]) << 24);
    };
    const uint32_t width = le(0), height = le(4), bits = le(8);
    if (!FitsPixelLimit(width, height) || !FitsDibBytes(width, height, static_cast<int>(bits)))
        return;
    BYTE palette[768] = {};
    // Three bytes for each of 2^bits colours: 6 bytes at 1 bit, 768 at 8 bits.
    if (bits <= 8 && file.Read(palette, 3u << bits) != (3u << bits))
        return;
    const size_t pixelBytes = static_cast<size_t>(DibStride(width, static_cast<int>(bits)) * height);
    // Checked before Create, so a file that is too short leaves the caller's picture as it was.
    if (file.GetLength() < file.GetPosition() + pixelBytes)
        return;
    if (!picture.Create(static_cast<int>(width), static_cast<int>(height), static_cast<int>(bits), 0,
                        bits <= 8 ? palette : nullptr) ||
        size_t(picture.stride) * size_t(picture.height) != pixelBytes)
        return;
    file.Read(picture.pixels, static_cast<DWORD>(pixelBytes));
    picture.dpiX = le(12);
    picture.dpiY = le(16);
}
