#pragma once
// The contact sheet: the chosen pictures printed as a grid of thumbnails, columns by rows a page,
// each cell with optional text lines under it, an optional header line and page number.
#include "base/NString.h"
#include "base/ToolContext.h"
#include "platform/winapi.h"

#include <functional>
#include <span>

class NImage;
class NPrinter;

inline constexpr int kContactSheetMaxCells = 100;

struct ContactSheetSettings
{
    int orientation = 0; // 0 portrait, 1 landscape
    int columns = 4;
    int rows = 6;
    int spaceH = 80; // printer pixels between cells and at the left and right edge
    int spaceV = 20; // printer pixels between rows and above the first
    bool writeHeader = false;
    NString header;
    bool writeFilename = true;
    bool writeAttributes = false;
    bool writeDate = true;
    bool writePageNumber = true;
    COLORREF colorHeader = 0;
    COLORREF colorText = 0;
    int fontSizeHeader = 22;
    int fontSizeText = 8;
    bool testPageOnly = false;
    LOGFONTW fontHeader{}; // heights at 96 DPI between uses
    LOGFONTW fontText{};
};

ContactSheetSettings& ContactSheetSettingsRecord();
void LoadContactSheetSettings();
void SaveContactSheetSettings();
// Columns and rows within 1 to 100.
int ClampContactSheetCells(int n);

class CPrintContactSheet : public ToolContext
{
};

// The cells of one page in pixels of the page picture.
struct ContactSheetLayout
{
    int top = 0;    // of the first row
    int height = 0; // of the page left for the cells (without the page-number band)
    int rowGap = 0;
    int cellWidth = 1;
    int cellHeight = 1;
    int spaceH = 0; // as used: limited so that a cell keeps at least one pixel
    int textHeight = 0;
    int headerHeight = 0;
    RECT Cell(int row, int column) const;
};

// The layout for a page of width x height with the header's and the text's line heights (0 when
// they are off).
ContactSheetLayout LayOutContactSheet(const ContactSheetSettings& settings, int width, int height,
                                      int headerHeight, int textHeight);
int ContactSheetPageCount(const ContactSheetSettings& settings, size_t files);

// Draws page p (from 0) of the sheet into the page picture, the files from first on; the number
// of files placed. beforeCell (may be empty) answering false stops the page after that cell's row.
size_t DrawContactSheetPage(const ContactSheetSettings& settings, NImage& page,
                            std::span<const NString> files, size_t first, int pageNumber, int pageCount,
                            int dpiY, const std::function<bool(const WCHAR*)>& beforeCell = {},
                            bool* stopped = nullptr);

// Before each cell (page, pageCount, path); false asks the job to stop after the row.
using ContactSheetProgress = std::function<bool(int page, int pageCount, const WCHAR* path)>;

// Prints the sheet on the printer, whose DC the caller has made; true when the document was
// completed. A stop after a row ends the document with what was printed and reports "Cancelled".
bool PrintContactSheetJob(CPrintContactSheet& context, const ContactSheetSettings& settings,
                          NPrinter& printer, std::span<const NString> files,
                          const ContactSheetProgress& progress, NString& error);
