#pragma once
// Enhanced and Windows metafiles assembled record by record for the tests.
#include "platform/gdi/GdiMetafile.h"

#include <cstring>
#include <initializer_list>
#include <vector>

struct EmfBuilder
{
    std::vector<BYTE> bytes;
    DWORD records = 0;

    // A header for a reference device of device pixels over millimetres, with the frame in
    // 0.01 mm; nHandles slots in the object table.
    EmfBuilder(RECTL frame, SIZEL device, SIZEL millimetres, WORD handles = 1)
    {
        ENHMETAHEADER h = {};
        h.iType = EMR_HEADER;
        h.nSize = sizeof h;
        h.rclBounds = {0, 0, device.cx - 1, device.cy - 1};
        h.rclFrame = frame;
        h.dSignature = ENHMETA_SIGNATURE;
        h.nVersion = 0x10000;
        h.nHandles = handles;
        h.szlDevice = device;
        h.szlMillimeters = millimetres;
        h.szlMicrometers = {millimetres.cx * 1000, millimetres.cy * 1000};
        Append(&h, sizeof h);
        records = 1;
    }
    void Append(const void* data, size_t size)
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    void Put32(uint32_t v) { Append(&v, 4); }
    // A record of 32-bit parameters.
    EmfBuilder& Rec(DWORD type, std::initializer_list<int32_t> params)
    {
        Put32(type);
        Put32(static_cast<uint32_t>(8 + 4 * params.size()));
        for (int32_t v : params)
            Put32(static_cast<uint32_t>(v));
        ++records;
        return *this;
    }
    // A record with raw parameter bytes (padded to whole words).
    EmfBuilder& Raw(DWORD type, const std::vector<BYTE>& params)
    {
        Put32(type);
        Put32(static_cast<uint32_t>(8 + (params.size() + 3) / 4 * 4));
        Append(params.data(), params.size());
        bytes.resize(bytes.size() + (4 - params.size() % 4) % 4, 0);
        ++records;
        return *this;
    }
    std::vector<BYTE> Finish()
    {
        Rec(EMR_EOF, {0, 16, 20});
        auto* h = reinterpret_cast<ENHMETAHEADER*>(bytes.data());
        h->nBytes = static_cast<DWORD>(bytes.size());
        h->nRecords = records;
        return bytes;
    }
};

// A Windows metafile: 18-byte header then records of 16-bit words.
struct WmfBuilder
{
    std::vector<BYTE> bytes;
    WORD objects = 0;
    explicit WmfBuilder(WORD objectCount = 4) : objects(objectCount)
    {
        const WORD header[9] = {1, 9, 0x300, 0, 0, objectCount, 0, 0, 0};
        bytes.resize(18);
        std::memcpy(bytes.data(), header, 18);
    }
    WmfBuilder& Rec(WORD function, std::initializer_list<int16_t> params)
    {
        const uint32_t words = 3 + static_cast<uint32_t>(params.size());
        bytes.resize(bytes.size() + 4);
        std::memcpy(bytes.data() + bytes.size() - 4, &words, 4);
        Put16(function);
        for (int16_t v : params)
            Put16(static_cast<WORD>(v));
        return *this;
    }
    void Put16(WORD v)
    {
        bytes.push_back(static_cast<BYTE>(v));
        bytes.push_back(static_cast<BYTE>(v >> 8));
    }
    std::vector<BYTE> Finish()
    {
        Rec(0, {});
        const uint32_t words = static_cast<uint32_t>(bytes.size() / 2);
        std::memcpy(bytes.data() + 6, &words, 4);
        return bytes;
    }
    // The 22-byte placeable header before the metafile, with its checksum (or a wrong one).
    static std::vector<BYTE> Placeable(const std::vector<BYTE>& wmf, int16_t right, int16_t bottom, WORD inch,
                                       bool goodChecksum = true)
    {
        WORD h[11] = {0xCDD7, 0x9AC6, 0, 0, 0, static_cast<WORD>(right), static_cast<WORD>(bottom), inch, 0, 0, 0};
        WORD sum = 0;
        for (int i = 0; i < 10; ++i)
            sum ^= h[i];
        h[10] = goodChecksum ? sum : static_cast<WORD>(sum ^ 1);
        std::vector<BYTE> out(22);
        std::memcpy(out.data(), h, 22);
        out.insert(out.end(), wmf.begin(), wmf.end());
        return out;
    }
};
