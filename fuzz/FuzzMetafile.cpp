// Metafiles of hostile bytes: played as an enhanced metafile, converted and played as a Windows
// metafile (plain and after a placeable header), walked record by record, and loaded by the EMF,
// drawing-file and PostScript-preview classes. The seeds are tiny files of ours, one per variant.
#include "formats/MetafileFormats.h"
#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiMetafile.h"
#include "platform/gdi/GdiObjects.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Pictures larger than this are skipped: their drawing proves nothing more and only takes time.
constexpr double kMaxFuzzPixels = 1u << 20;

uint32_t LE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Plays the metafile into a small DIB, whole and record by record, then deletes it; answers
// whether its picture would be small enough to load.
bool PlayAndMeasure(HENHMETAFILE emf, bool byBounds)
{
    if (!emf)
        return false;
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, 64, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT rect = {0, 0, 64, 64};
    PlayEnhMetaFile(dc, emf, &rect);
    EnumEnhMetaFile(
        dc, emf,
        [](HDC target, HANDLETABLE* table, const ENHMETARECORD* record, int objects, LPARAM) {
            PlayEnhMetaFileRecord(target, table, record, static_cast<UINT>(objects));
            return 1;
        },
        nullptr, &rect);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ENHMETAHEADER h = {};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    DeleteEnhMetaFile(emf);
    double w = 0, hgt = 0;
    if (byBounds)
        w = std::fabs(double(h.rclBounds.right)), hgt = std::fabs(double(h.rclBounds.bottom));
    else if (h.szlMillimeters.cx && h.szlMillimeters.cy)
    {
        w = std::fabs(double(h.szlDevice.cx) * h.rclFrame.right / (h.szlMillimeters.cx * 100.0));
        hgt = std::fabs(double(h.szlDevice.cy) * h.rclFrame.bottom / (h.szlMillimeters.cy * 100.0));
        w = w < 1 ? 1300 : w;
        hgt = hgt < 1 ? 1300 : hgt;
    }
    return w * hgt <= kMaxFuzzPixels;
}

HENHMETAFILE Plain(const uint8_t* data, uint64_t size)
{
    return size <= 0x7FFFFFFF ? SetWinMetaFileBits(static_cast<UINT>(size), data, nullptr, nullptr) : nullptr;
}

bool InFile(uint64_t start, uint64_t length, size_t size)
{
    return start <= size && length <= size - start;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The enhanced-metafile class, when its picture stays small.
    bool small = true;
    if (size >= 44 && LE32(data + 40) == ENHMETA_SIGNATURE)
        small = PlayAndMeasure(SetEnhMetaFileBits(static_cast<UINT>(size), data), false);
    else if (size >= 32 && LE32(data) == 0x9AC6CDD7u)
    {
        METAFILEPICT picture = {MM_ANISOTROPIC, 0, 0, nullptr};
        const int inch = data[14] | data[15] << 8;
        const int w = int16_t(data[10] | data[11] << 8) - int16_t(data[6] | data[7] << 8);
        const int h = int16_t(data[12] | data[13] << 8) - int16_t(data[8] | data[9] << 8);
        picture.xExt = inch ? 2 * int(int64_t(w) * 2540 / inch) : -2;
        picture.yExt = inch ? 2 * int(int64_t(h) * 2540 / inch) : -2;
        small = PlayAndMeasure(SetWinMetaFileBits(static_cast<UINT>(size - 22), data + 22, nullptr, &picture), false);
    }
    else
        small = !Plain(data, size) || PlayAndMeasure(Plain(data, size), false);
    if (small)
    {
        NImageFileEMF file;
        file.LoadFromBytes(data, size, nullptr);
    }

    // The drawing file: the first bitmap or metafile entry decides.
    if (size >= 17 && std::memcmp(data, "AC10", 4) == 0)
    {
        const uint32_t preview = LE32(data + 13);
        bool load = true;
        if (InFile(preview, 21, size))
            for (uint32_t i = 0; i < data[preview + 20]; ++i)
            {
                const uint64_t at = uint64_t(preview) + 21 + 9 * uint64_t(i);
                if (!InFile(at, 9, size))
                    break;
                const uint32_t start = LE32(data + at + 1), length = LE32(data + at + 5);
                if ((data[at] != 2 && data[at] != 3) || !InFile(start, length, size))
                    continue;
                if (data[at] == 3)
                    load = !Plain(data + start, length) || PlayAndMeasure(Plain(data + start, length), true);
                break;
            }
        if (load)
        {
            NImageFileDWG file;
            file.LoadFromBytes(data, size, nullptr);
        }
    }

    // The PostScript preview; a TIFF preview goes to the TIFF reader with its own limits.
    if (size >= 32 && LE32(data) == 0xC6D3D0C5u)
    {
        const uint32_t start = LE32(data + 12), length = LE32(data + 16);
        const bool tiff = LE32(data + 20) && LE32(data + 24);
        const bool load = tiff || !InFile(start, length, size) || !Plain(data + start, length) ||
                          PlayAndMeasure(Plain(data + start, length), true);
        if (load)
        {
            NImageFileEPS file;
            file.LoadFromBytes(data, size, nullptr);
        }
    }
    return 0;
}
