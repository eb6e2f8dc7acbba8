#pragma once
// The IPTC block of a picture's metadata: one libiptcdata data object, read from and written to
// the Photoshop 3.0 block (APP13) of a JPEG file. Datasets are named by record (1 to 9) and tag.
#include "platform/kernel/WinTypes.h"

#include <string>
#include <vector>

typedef struct _IptcData IptcData;

class NIptcBlock
{
public:
    NIptcBlock() = default;
    NIptcBlock(const NIptcBlock&) = delete;
    NIptcBlock& operator=(const NIptcBlock&) = delete;
    NIptcBlock(NIptcBlock&& other) noexcept;
    NIptcBlock& operator=(NIptcBlock&& other) noexcept;
    ~NIptcBlock();

    // Reads the IPTC record of the JPEG file's Photoshop block (at most 65536 bytes); returns the
    // present flag. A file without an APP13 section is not handed to the library; its read and
    // search errors go to the library log.
    bool ReadFromFile(const WCHAR* path);
    // Releases the data and clears the present flag.
    void Clear();
    // Replaces the data by new, empty, sorted data; returns the present flag.
    bool CreateEmpty();

    // The first dataset of that record and tag as text, cut to length - 1 characters: numbers as
    // "%d\n", other data (at most 1023 bytes) as UTF-8 when it is valid UTF-8, else as Windows-1252.
    // False without data or without such a dataset.
    bool GetText(WCHAR* buffer, int length, int record, int tag) const;
    // The texts of every dataset of that record and tag in record order, each of at most 1024 bytes
    // read as GetText reads text; false without data or without such a dataset.
    bool GetAllTexts(std::vector<std::u16string>& texts, int record, int tag) const;
    // The same text of the dataset at that place of the data (each of several keywords, say);
    // false without data or beyond the datasets.
    bool GetTextAt(unsigned int index, WCHAR* buffer, int length) const;

    // Appends a dataset holding the bytes, unvalidated; datasets with the same record and tag stay.
    // False without data or when no dataset can be made.
    bool AddDataset(const BYTE* bytes, unsigned int length, int record, int tag);
    // The first dataset of that record and tag gets the bytes (unvalidated); without one a dataset
    // is appended as AddDataset does. False without data.
    bool SetDataset(const BYTE* bytes, unsigned int length, int record, int tag);
    // Whether the data holds a dataset of that record and tag.
    bool HasDataset(int record, int tag) const;
    // AddDataset with the text in UTF-8, without a trailing zero.
    bool AddText(const WCHAR* text, int record, int tag);
    // Removes every dataset of that record and tag; the number removed.
    int RemoveDatasets(int record, int tag);

    // Puts this record into the JPEG file's Photoshop block; the block's other resources and every
    // other byte of the file stay. The datasets are brought into the order of their records, and a
    // record that names no character set is marked as UTF-8 (1:90). The file is rewritten whole or
    // not at all, keeping its permissions. False without data, when the record cannot be
    // serialised or does not fit one section, the file is no JPEG or cannot be read, or the new
    // file cannot be written.
    bool WriteToJpeg(const WCHAR* path);

    BYTE present = 0;
    IptcData* data = nullptr;
};
