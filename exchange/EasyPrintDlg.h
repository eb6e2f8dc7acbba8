#pragma once
// The easy print (dialog 446): the chosen pictures in one of nine photo sizes, one picture per
// page or a grid of equal cells, cropped or shrunk into them, with copies, colour optimising and
// a date caption, and a preview of one page at a time.
#include "base/NPrinter.h"
#include "base/NString.h"
#include "image/NImage.h"
#include "ui/NButton.h"
#include "ui/NDialog.h"

#include <string>
#include <vector>

// One photo size: the printed cell in hundredths of centimetres (0 for the whole page), the grid
// on paper and in the preview, the caption sizes and the list's icon.
struct EasyPrintSize
{
    int cellWidth, cellHeight;
    int perPage, columns, rows, captionPoints;
    int previewWidth, previewHeight, previewColumns, previewRows, previewCaptionPoints;
    int icon;
};
extern const EasyPrintSize kEasyPrintSizes[9];

int EasyPrintPageCount(int size, int entries);
// The copies typed: 1 to 100, anything else below 1 or not a number counting as 1.
int EasyPrintCopies(const WCHAR* text);
// The list repeated copies times entry by entry (A A B B).
std::vector<NString> EasyPrintRepeat(const std::vector<NString>& base, int copies);
// Whether a picture of that size turns right a quarter for the print of the size.
bool EasyPrintTurnsOnPaper(int size, int width, int height);
// Whether it turns left a quarter in the preview.
bool EasyPrintTurnsInPreview(int size, int width, int height);
// The cell k of a page of the grid, in pixels of a page of horzRes x vertRes at the DPI given.
RECT EasyPrintCell(int size, int k, int horzRes, int vertRes, int dpiX, int dpiY);
// The label of a size in the list: inches only for the English language.
NString EasyPrintSizeLabel(int size, bool inches);
// The printers offered (none whose name holds "XPS") and the one chosen: the saved printer by its
// whole name, else the default one, else none (-1).
std::vector<std::u16string> EasyPrintPrinterChoices(const WCHAR* saved, int& selected);
// Whether a path's picture takes part: a known picture format, not a folder, sound, video or list.
bool EasyPrintTakesPath(const WCHAR* path);

class EasyPrintDlg : public NDialog
{
public:
    static constexpr int kResource = 446;
    explicit EasyPrintDlg(HWND owner);
    ~EasyPrintDlg() override;

    BOOL OnInitDialog() override;
    BOOL OnOK() override;
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void ApplyLanguageTexts() override;

    void OnSizeSelected(int index);
    void OnCopiesChanged();
    void RenderPreview();
    void DrawDateCaption(HDC dc, int left, int top, int width, int height, const WCHAR* path, int points,
                         bool rotated);
    // Prints the file list on the saved printer; false (with the message) when it could not be opened
    // or the document did not go out.
    bool PrintPages();
    // The pictures to print from the browser's selection or the shown file, the shown picture's
    // changes rendered to temporary files.
    void BuildFileList();
    void DeleteTemporaryFiles();

    // What the caller knows of the program before the dialog opens: the browser's selection when the
    // browser is open, and whether the shown picture has changes not saved.
    bool browserOpen = false;
    std::vector<NString> browserSelection;
    bool shownModified = false;
    // After the modal run: whether a print went out.
    bool printed = false;

    std::vector<NString> fileList;
    std::vector<NString> baseList;
    int sizeIndex = 0;
    int currentPage = 0;
    int pageCount = 1;
    BYTE shrink = 0;
    BYTE optimizeColors = 0;
    BYTE printExifDate = 0;
    NImage preview;
    HIMAGELIST sizeIcons = nullptr;
    // Every temporary rendering of the shown picture made while the dialog was open.
    std::vector<NString> temporaryFiles;
    NPrinter printer;

private:
    void FillPrinters();
    // The size list's nine icons from the program's pictures 447 to 451.
    void MakeSizeIcons(HWND list);
    void ShowPageText();
    NString RenderShownPicture();
    bool PrintOnePage(HDC dc, int page, int horzRes, int vertRes, int dpiX, int dpiY);

    NButton okButton, cancelButton, helpButton, propertiesButton, moreButton, previousButton, nextButton;
    HBITMAP shownBitmap = nullptr;
};
