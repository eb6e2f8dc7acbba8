#pragma once
// Silicon Graphics images: 8-bit samples in separate channel planes, stored verbatim or
// run-length coded. One, three or four channels are read (grey, red-green-blue, with alpha); three
// channels, four for 32-bit pictures, are written with the storage type of the save options:
// 0 verbatim, 1 run-length coded, 2 run-length coded with equal rows stored once.
#include "imagefile/NImageFile.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class ByteReader;
class ByteWriter;

class NImageFileSGI : public NImageFile
{
public:
    // The flags change nothing; the image name becomes the metadata comment. Result 0, 103, 200
    // (not the SGI magic), 206 (a picture beyond the decoding limit), 402 (two bytes a sample, or
    // a channel count other than 1, 3 or 4) or 403. Rows that the data does not hold stay black.
    NImageFileResult Load(const WCHAR* path, bool thumbnail, bool firstFrameOnly, NImage* target) override;
    NImageFileResult LoadFrom(ByteReader& in, NImage* target);
    // The metadata is not written. Result 0, 104 (the file cannot be created or written), 205 (a
    // storage type outside 0-2 or a side beyond 65535; nothing is written), 300 or 400.
    NImageFileResult Save(const WCHAR* path, NImage* picture, NImageMetadata* meta) override;
    NImageFileResult SaveFrom(const WCHAR* path, NImageFile* source) override;
    NImageFileType GetFileType() const override;

    // The writer in steps, on a stream positioned at the start of the file. WriteHeader answers
    // 205 for an empty size, a side beyond 65535 or a storage type outside 0-2, else 0, and
    // prepares the tables. Verbatim planes must then arrive in file order: each channel's rows
    // from the bottom up. WriteRow answers -1 for a missing buffer, a row or channel out of range
    // or a row already written, else 0 (verbatim, or a run-length row that shares one already
    // stored) or the bytes it encoded. WriteTables gives the start and length tables, for the
    // caller to write at offset 512 of a run-length file, and frees the writer state.
    int WriteHeader(ByteWriter& out, int storage, int width, int height, int channels);
    int WriteRow(ByteWriter& out, const BYTE* values, int row, int channel);
    std::vector<BYTE> WriteTables();

private:
    struct StoredRow
    {
        uint32_t start;
        uint32_t length;
    };
    int m_storage = 0;
    uint16_t m_width = 0;
    uint16_t m_height = 0;
    uint16_t m_channels = 0;
    uint64_t m_position = 0; // where the next run-length row goes
    std::vector<uint32_t> m_starts;
    std::vector<uint32_t> m_lengths;
    // Storage 2: every row stored so far, by its values.
    std::unordered_map<std::string, StoredRow> m_stored;
};
