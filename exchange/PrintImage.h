#pragma once
// The classic print of the shown picture: its saved options, the placement styles, header and
// footer, all pages of a multi-page file, and a picture spread over several pages.
#include "base/NPrinter.h"
#include "base/NString.h"
#include "platform/winapi.h"

class AnimationBar;
class CEditObjectsHandler;
class NImage;
class NImageFile;

// The saved options, read from and written to the program's registry key.
struct PrintSettingsRecord
{
    WCHAR PrinterName[260] = {};
    int Style = 0; // 0 fit, 1 stretch, 2 scaled, 3 specified size, 4 pages vertically, 5 pages horizontally
    int Orientation = 0; // 0 portrait, 1 landscape
    int CenterImageH = 1;
    int CenterImageV = 1;
    int ScaleX = 100; // read and written back unchanged
    int ScaleY = 100;
    int MultiPagePrintAllPages = 0;
    int SpecifiedWidth = 1000; // hundredths of the unit
    int SpecifiedHeight = 1000;
    int SpecifiedUnit = 0; // 0 centimetres, 1 inches
    int MaintainAspectRatio = 1;
    int WriteHeader = 0;
    WCHAR Header[1024] = {};
    int WriteFooter = 1;
    int WriteFilename = 1;
    int WriteFileImageAttributes = 0;
    int WriteFiledate = 0;
    COLORREF FontColorHeader = 0;
    COLORREF FontColorFooter = 0;
    int FontSizeHeader = 24; // points
    int FontSizeFooter = 12;
    LOGFONTW FontHeader = {};
    LOGFONTW FontFooter = {};
};
extern PrintSettingsRecord PrintSettings;

// Where a placement style puts the picture on the page, in printer pixels.
struct PrintPlacement
{
    bool draw = false; // style 3 without a specified size prints no picture
    int x = 0, y = 0, width = 0, height = 0;
};
struct PrintPlacementInput
{
    int style = 0;
    bool landscape = false;
    bool centerH = true, centerV = true;
    int horzRes = 0, vertRes = 0, dpiX = 0, dpiY = 0;
    int headerHeight = 0, footerHeight = 0;   // portrait: the bands at the top and the bottom
    int rightMargin = 0, leftMargin = 0;      // landscape: the header and footer turned to the sides
    int pictureWidth = 0, pictureHeight = 0;  // as it is drawn (turned in landscape)
    int resolutionX = 96, resolutionY = 96;
    int scaleX = 100, scaleY = 100;
    int specifiedWidth = 0, specifiedHeight = 0, unit = 0;
};
PrintPlacement PlacePicture(const PrintPlacementInput& in);

// The pages of a picture spread over several pages (styles 4 vertically, 5 horizontally): the
// printed length of the picture in printer pixels, the number of pages, and the length of the
// picture's strip each page shows. A picture of an exact number of pages takes no blank page more.
struct PrintStrips
{
    double printedLength = 0;
    int pages = 0;
    int stripLength = 0; // picture pixels
};
PrintStrips PlanStrips(int style, bool landscape, int horzRes, int vertRes, int dpiX, int dpiY, int pictureWidth,
                       int pictureHeight, int resolutionX, int resolutionY);

class CPrintImage : public NPrinter
{
public:
    CPrintImage();
    ~CPrintImage() override;

    static void LoadPrintSettings();
    static void SavePrintSettings();

    // Prints the shown picture on the DC already created; 1 when the document was started. The bar
    // of multi-frame pictures steps through the pages of a multi-page file when all pages are asked.
    int PrintCurrentImage(HWND parent, bool silent, AnimationBar* frames = nullptr);
    // One page of styles 0 to 3 on the DC: header, footer and the shown picture at its place.
    void DrawPage(HDC dc, int page, int pageCount);
    void DrawHeader(HDC dc, int pageWidth);
    void DrawFooter(HDC dc, int pageWidth, int pageBottom, int page, int pageCount);
    // The footer's text for the page: name, size and depth, date and page as the settings ask.
    NString FooterText(int page, int pageCount) const;

    // The options dialog (resource 366); IDOK when the print should go ahead.
    INT_PTR RunPrintDialog(HWND owner);
    class PrintDlgW;
    // The dialog's parts that act on the print object.
    void ShowStyleValues(HWND dialog);
    void ReadStyleValues(HWND dialog);
    void ShowFontLabels(HWND dialog);
    void RenderPreview(HWND dialog);

    // A batch print's picture, printed and previewed in place of the shown one (whose drawing objects
    // then stay off it); null prints the shown picture.
    NImageFile* jobPicture = nullptr;
    NImageFile* Picture() const;
    CEditObjectsHandler* PictureObjects() const;
    // One document for the pages of several pictures: every PrintCurrentImage until EndJob adds its
    // pages to it. False when the document cannot be started.
    bool BeginJob(const WCHAR* name);
    bool EndJob();

    int headerHeight = 0, footerHeight = 0;
    int scaleX = 100, scaleY = 100;
    int specifiedWidth = 1000, specifiedHeight = 1000;
    HFONT headerFont = nullptr;
    LOGFONTW headerLogFont = {};
    HFONT footerFont = nullptr;
    LOGFONTW footerLogFont = {};

private:
    HFONT MakeFont(HDC dc, LOGFONTW& font, int points);
    bool jobOpen = false;
};

// Set while a batch print runs: the options dialog then offers no printer whose name holds "XPS".
extern bool BatchPrinting;

// The drawing objects of the shown picture, which print with it; null when it has none.
CEditObjectsHandler* ShownPictureObjects();
// The tutorial of the print dialogs.
void OpenPrintHelp();

// The classic print of the main window: the dialog, the printer and the print; false when
// nothing was printed.
bool RunClassicPrint(HWND owner, AnimationBar* frames);
