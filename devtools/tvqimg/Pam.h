// Pictures written as PAM files, the verbs' one output format: top-down RGB, or RGB_ALPHA for
// 32-bit pictures and for indexed ones with a transparent index.
#pragma once

#include "base/NFile.h"
#include "imagefile/NImageFileJPG.h"

#include <string>
#include <vector>

// One picture of a file: its rows from the given memory on (bottom-up, as NImage keeps them).
struct Picture
{
    const NImage* image = nullptr;
    const BYTE* firstRow = nullptr; // the lowest row
};

Picture WholeImage(const NImage& image);
// Frame i of an animation stacked in one image: the rows from i × frame height on.
Picture StackedFrame(const NImage& image, uint32_t frame);

bool WritePam(const Picture& picture, const std::u16string& path);

// The PAM file of a JPEG picture written as its rows are decoded: colour rows are swapped to RGB,
// grey rows widened to RGB, in blocks of about a megabyte as WritePam writes them.
class PamRowWriter : public NImageFileJPG::RowSink
{
public:
    explicit PamRowWriter(const std::u16string& path) : path(path) {}

    bool Start(int width, int height, int bitCount) override;
    bool Row(const BYTE* row) override;

    // Whether the decoder handed its rows here (else the picture is in the image).
    bool Started() const { return started; }
    // Whether the file could not be written: the decoder was stopped for it.
    bool WriteFailed() const { return writeFailed; }

    bool Finish() { return Flush() && file.Commit(); }

private:
    bool Failed()
    {
        writeFailed = true;
        return false;
    }

    bool Flush();

    std::u16string path;
    NFile file;
    NImage shape; // the size, depth and grey palette the row conversion reads; no pixels
    bool started = false;
    bool writeFailed = false;
    size_t rowBytes = 0;
    size_t rowsPerBlock = 0;
    size_t filled = 0;
    std::vector<BYTE> block;
};
