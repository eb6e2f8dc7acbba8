/*
 * Runs the geotagging wizard's two pages around one shared GeoTaggingDlg, which lives in the run
 * function and reaches both pages through their user data. The options page fills its edits from a
 * history entry, from a lookup in either direction or from the position of a single chosen file,
 * and enables Next once one of these has given a result. Confirming that page saves the settings
 * and copies the edits into the context as decimal texts with their hemispheres. The run page then
 * hands the context and the host's file list to the writer and turns failed files into one
 * message.
 */
#include "tools/organise/GeoTaggingPages.h"

#include "base/AppSettings.h"
#include "base/TextConversions.h"
#include "browser/BrowserFrame.h"
#include "browser/FileEntry.h"
#include "exchange/GeocodingClient.h"
#include "imagefile/FileGpsPosition.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "tools/wizard/WizardFileList.h"
#include "ui/NWinApp.h"
#include "ui/Overlays.h"

#include <charconv>
#include <memory>

namespace
{
constexpr int kLatitudeEdit = 1053, kLongitudeEdit = 1054, kCountryEdit = 1047, kCityEdit = 1048,
              kStreetEdit = 1049, kNumberEdit = 1050;
constexpr int kResolveByPosition = 1056, kResolveByAddress = 1051, kShowMap = 1055, kSaveAddress = 1052;
constexpr int kHistoryCombo = 1066, kExifCheck = 1042, kIptcCheck = 1041, kResultText = 1377;
constexpr int kHelp = 9;
constexpr int kFieldUnits = 100;
// Stands for an address part that was not given. At two characters it also passes the length tests
// when it is read back from an edit.
constexpr const char16_t kNoField[] = u"--";

// Without an application object the text is empty; ApplyLanguageTexts and RunJob test for that and
// keep the control's own caption or an English message.
NString Text(const WCHAR* section, const WCHAR* key)
{
    NWinApp* app = NGetWinApp();
    return app ? app->GetLanguage().GetText(section, key, true) : NString();
}

NString Decimal(double value, int digits)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    NString decimal;
    Utf8ToNString(std::string(text, result.ptr), decimal);
    return decimal;
}

// Points into the host's own list, without a copy. Null when the host carries none, which both
// callers test.
const std::vector<FileEntry>* WizardFiles()
{
    const WizardFileList* files = GetToolWizardHost().files;
    return files ? &files->entries : nullptr;
}
} // namespace

GeoTaggingPage2Dlg::GeoTaggingPage2Dlg() : NDialog(kGeoTaggingPageResource, nullptr) {}

// Relies on RunGeoTaggingWizard having called SetUserData before the page opens, as the pointer is
// used as it stands.
GeoTaggingDlg& GeoTaggingPage2Dlg::Context()
{
    return *static_cast<GeoTaggingDlg*>(GetUserData());
}

void GeoTaggingPage2Dlg::ApplyLanguageTexts()
{
    const struct
    {
        const char16_t* key;
        int id;
    } texts[] = {{u"ResolveTitle", 1065}, {u"ResolveMsg", 1220},   {u"ResolveReverse", 1056}, {u"ResolveForward", 1051},
                 {u"ShowLocation", 1055}, {u"Latitude", 1379},     {u"Longitude", 1380},      {u"Country", 1373},
                 {u"City", 1374},         {u"Street", 1375},       {u"Streenumber", 1376},    {u"SaveAddress", 1052},
                 {u"StoreTitle", 1067},   {u"Store1", 1042},       {u"Store2", 1041}};
    for (const auto& text : texts)
    {
        const NString value = Text(u"Dlg_GeoTagging", text.key);
        if (!value.IsEmpty())
            SetDlgItemTextW(hwnd, text.id, value);
    }
}

// The Next button belongs to the wizard's frame, the parent of this page, and has the id IDOK
// there.
void GeoTaggingPage2Dlg::EnableNext(bool on)
{
    if (HWND next = GetDlgItem(GetParent(hwnd), IDOK))
        ::EnableWindow(next, on ? TRUE : FALSE);
}

NString GeoTaggingPage2Dlg::ReadField(int id)
{
    WCHAR text[kFieldUnits] = {};
    GetDlgItemTextW(hwnd, id, text, kFieldUnits);
    return NString(text);
}

// A degree sign selects the parser for degrees with their marks. Other text is read as a decimal
// number, its comma first turned into a point: "48,137" reads as 48.137.
double GeoTaggingPage2Dlg::ReadCoordinate(int id)
{
    NString text = ReadField(id);
    double value = 0;
    if (text.Find(u'\u00B0') >= 0)
    {
        ParseCoordinates(text, value);
        return value;
    }
    text.Replace(u',', u'.');
    return TextToDouble(static_cast<const WCHAR*>(text));
}

// Emptied first, so that a refill after a save shows no entry twice. The rows must keep the order
// of addressHistory, because ChooseHistoryEntry uses the row number as its index. Selecting row 0
// by message sends no CBN_SELCHANGE, so the edits stay as they are.
void GeoTaggingPage2Dlg::FillHistory()
{
    SendDlgItemMessageW(hwnd, kHistoryCombo, CB_RESETCONTENT, 0, 0);
    for (const NString& entry : Context().addressHistory)
        SendDlgItemMessageW(hwnd, kHistoryCombo, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(static_cast<const WCHAR*>(entry)));
    SendDlgItemMessageW(hwnd, kHistoryCombo, CB_SETCURSEL, 0, 0);
}

BOOL GeoTaggingPage2Dlg::OnInitDialog()
{
    // Until this is true again, OnCommand ignores selection changes that come from filling the
    // combo.
    initialised = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    GeoTaggingDlg& context = Context();
    // The context outlives this page, so its history starts afresh from the settings each time the
    // page opens.
    context.addressHistory.clear();
    context.LoadSettings();
    const GeoTaggingFlags& flags = GetGeoTaggingFlags();
    CheckDlgButton(hwnd, kExifCheck, flags.tagExif ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hwnd, kIptcCheck, flags.tagIptc ? BST_CHECKED : BST_UNCHECKED);
    FillHistory();
    ::EnableWindow(GetDlgItem(hwnd, kSaveAddress), FALSE);

    // A single chosen file that has a position opens with it, its address looked up at once.
    if (const std::vector<FileEntry>* files = WizardFiles(); files && files->size() == 1)
    {
        std::unique_ptr<NImageFile> file;
        OpenImageFile(file, files->front().Path, false, true, nullptr, 0);
        double latitude = 0, longitude = 0;
        if (file && GetFileGpsPosition(file.get(), latitude, longitude))
        {
            SetDlgItemTextW(hwnd, kLatitudeEdit, Decimal(latitude, 8));
            SetDlgItemTextW(hwnd, kLongitudeEdit, Decimal(longitude, 8));
            // Posted rather than sent: the lookup runs after this method has returned, and so
            // after EnableNext(false) below. Sent directly, its result would enable Next only for
            // that line to disable it again.
            PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kResolveByPosition, BN_CLICKED), 0);
        }
    }
    initialised = true;
    EnableNext(false);
    return TRUE;
}

void GeoTaggingPage2Dlg::ChooseHistoryEntry()
{
    const LRESULT index = SendDlgItemMessageW(hwnd, kHistoryCombo, CB_GETCURSEL, 0, 0);
    const std::vector<NString>& history = Context().addressHistory;
    if (index < 0 || static_cast<size_t>(index) >= history.size() || history[index].GetLength() <= 10)
        return;
    std::vector<NString> parts;
    history[index].Split(parts, u'|');
    // The parts are taken by position, so a shorter entry is ignored and the edits stay unchanged.
    // "Germany|Bavaria|Munich|Marienplatz|1|48.137|11.575" puts parts 0, 2, 3 and 4 into the
    // address edits and 5 and 6 into the position; the state has no edit and appears only in the
    // result text.
    if (parts.size() < 7)
        return;
    SetDlgItemTextW(hwnd, kCountryEdit, parts[0]);
    SetDlgItemTextW(hwnd, kCityEdit, parts[2]);
    SetDlgItemTextW(hwnd, kStreetEdit, parts[3]);
    SetDlgItemTextW(hwnd, kNumberEdit, parts[4]);
    SetDlgItemTextW(hwnd, kLatitudeEdit, parts[5]);
    SetDlgItemTextW(hwnd, kLongitudeEdit, parts[6]);
    NString result;
    result.Format(u"%s, %s\r%s, %s, %s, %s %s", static_cast<const WCHAR*>(parts[5]),
                  static_cast<const WCHAR*>(parts[6]), static_cast<const WCHAR*>(parts[0]),
                  static_cast<const WCHAR*>(parts[1]), static_cast<const WCHAR*>(parts[2]),
                  static_cast<const WCHAR*>(parts[3]), static_cast<const WCHAR*>(parts[4]));
    SetDlgItemTextW(hwnd, kResultText, result);
    EnableNext(true);
}

// Takes the address from the context, so a lookup must have filled it first. The position comes as
// arguments, because the context receives it only in SaveAddress and OnOK.
void GeoTaggingPage2Dlg::ShowResult(double latitude, double longitude)
{
    const GeoTaggingDlg& c = Context();
    const NString lat = Decimal(latitude, 6), lon = Decimal(longitude, 6);
    NString result;
    result.Format(u"%s, %s\r%s, %s, %s, %s %s", static_cast<const WCHAR*>(lat), static_cast<const WCHAR*>(lon),
                  static_cast<const WCHAR*>(c.country), static_cast<const WCHAR*>(c.state),
                  static_cast<const WCHAR*>(c.city), static_cast<const WCHAR*>(c.street),
                  static_cast<const WCHAR*>(c.houseNumber));
    SetDlgItemTextW(hwnd, kResultText, result);
    ::EnableWindow(GetDlgItem(hwnd, kSaveAddress), TRUE);
    if (latitude != 0 && longitude != 0)
        EnableNext(true);
}

void GeoTaggingPage2Dlg::ResolveByAddress()
{
    GeoTaggingDlg& c = Context();
    // Each part starts as the placeholder, so an empty edit does not send text left from an
    // earlier lookup. The state has no edit and goes out as the placeholder each time.
    for (NString* field : {&c.country, &c.state, &c.city, &c.street, &c.houseNumber})
        *field = kNoField;
    // The client encodes every typed part whole, so that no text adds to the query.
    const NString country = ReadField(kCountryEdit), city = ReadField(kCityEdit), street = ReadField(kStreetEdit),
                  number = ReadField(kNumberEdit);
    if (country.GetLength() > 1)
        c.country = country;
    if (city.GetLength() > 1)
        c.city = city;
    if (street.GetLength() > 1)
        c.street = street;
    // A house number may be a single character such as "7"; the other parts need at least two.
    if (number.GetLength() >= 1)
        c.houseNumber = number;
    double latitude = 0, longitude = 0;
    GeocodingClient client;
    // On failure the edits keep what was typed, and Next stays as it was.
    if (!client.ForwardGeocode(c.country, c.state, c.city, c.street, c.houseNumber, latitude, longitude,
                               kGeocodingOpenCage))
        return;
    SetDlgItemTextW(hwnd, kCountryEdit, c.country);
    SetDlgItemTextW(hwnd, kCityEdit, c.city);
    SetDlgItemTextW(hwnd, kStreetEdit, c.street);
    SetDlgItemTextW(hwnd, kNumberEdit, c.houseNumber);
    SetDlgItemTextW(hwnd, kLatitudeEdit, Decimal(latitude, 8));
    SetDlgItemTextW(hwnd, kLongitudeEdit, Decimal(longitude, 8));
    ShowResult(latitude, longitude);
}

void GeoTaggingPage2Dlg::ResolveByPosition()
{
    const double latitude = ReadCoordinate(kLatitudeEdit), longitude = ReadCoordinate(kLongitudeEdit);
    // The position is written back in plain decimal form before the lookup, so "48,5" becomes
    // "48.500000" even when the lookup then fails. The request itself uses the values before this
    // rounding.
    SetDlgItemTextW(hwnd, kLatitudeEdit, Decimal(latitude, 6));
    SetDlgItemTextW(hwnd, kLongitudeEdit, Decimal(longitude, 6));
    GeoTaggingDlg& c = Context();
    GeocodingClient client;
    unsigned badAnswers = 0;
    if (!client.ReverseGeocode(latitude, longitude, c.country, c.state, c.city, c.street, c.houseNumber,
                               kGeocodingOpenCage, badAnswers))
        return;
    SetDlgItemTextW(hwnd, kCountryEdit, c.country);
    SetDlgItemTextW(hwnd, kCityEdit, c.city);
    SetDlgItemTextW(hwnd, kStreetEdit, c.street);
    SetDlgItemTextW(hwnd, kNumberEdit, c.houseNumber);
    ShowResult(latitude, longitude);
}

// The history entry is built from the context's texts, so the typed position must be copied there
// first. FillHistory then shows the new entry, which stands at the front, as the selected row.
void GeoTaggingPage2Dlg::SaveAddress()
{
    GeoTaggingDlg& c = Context();
    c.latitude = ReadField(kLatitudeEdit);
    c.longitude = ReadField(kLongitudeEdit);
    c.SaveAddress();
    FillHistory();
}

LRESULT GeoTaggingPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == kHistoryCombo && HIWORD(wParam) == CBN_SELCHANGE && initialised)
    {
        ChooseHistoryEntry();
        return 0;
    }
    // The second test accepts the command that OnInitDialog posts, which carries no control handle
    // in lParam.
    if (IsButtonPress(wParam, lParam) || (lParam == 0 && HIWORD(wParam) == BN_CLICKED))
    {
        switch (id)
        {
        case kResolveByAddress: ResolveByAddress(); return 0;
        case kResolveByPosition: ResolveByPosition(); return 0;
        case kSaveAddress: SaveAddress(); return 0;
        case kShowMap:
            ShowGeoMap(hwnd, AppSettings.GeoLocationOpenURL, ReadField(kLatitudeEdit), ReadField(kLongitudeEdit));
            return 0;
        case kHelp: return 0;
        default: break;
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL GeoTaggingPage2Dlg::OnOK()
{
    GeoTaggingFlags& flags = GetGeoTaggingFlags();
    // The flags must be set before SaveSettings below, which stores them.
    flags.tagExif = IsDlgButtonChecked(hwnd, kExifCheck) == BST_CHECKED;
    flags.tagIptc = IsDlgButtonChecked(hwnd, kIptcCheck) == BST_CHECKED;
    GeoTaggingDlg& c = Context();
    c.SaveSettings();
    const NString country = ReadField(kCountryEdit), city = ReadField(kCityEdit), street = ReadField(kStreetEdit),
                  number = ReadField(kNumberEdit);
    // Only an edit with enough text replaces a part of the context; otherwise the part from the
    // last lookup stays.
    if (country.GetLength() > 1)
        c.country = country;
    if (city.GetLength() > 1)
        c.city = city;
    if (street.GetLength() > 1)
        c.street = street;
    if (number.GetLength() >= 1)
        c.houseNumber = number;
    // The writers take decimal texts: a typed position in degrees and minutes is converted first.
    const double latitude = ReadCoordinate(kLatitudeEdit), longitude = ReadCoordinate(kLongitudeEdit);
    // Takes the formatted coordinate, which is not used further: the two calls are made for the
    // hemispheres they put into the context.
    NString text;
    FormatCoordinates(latitude, true, c.latitudeHemisphere, text);
    FormatCoordinates(longitude, false, c.longitudeHemisphere, text);
    c.latitude = Decimal(latitude, 8);
    c.longitude = Decimal(longitude, 8);
    return 1;
}

BOOL GeoTaggingPage2Dlg::OnCancel()
{
    return 1;
}

bool GeoTaggingPage3Dlg::RunJob(HWND, NString& error)
{
    auto* context = static_cast<GeoTaggingDlg*>(GetUserData());
    const std::vector<FileEntry>* files = WizardFiles();
    if (!context || !files)
        return false;
    std::vector<NString> failed;
    const bool whole = WriteGeoTags(*context, WizardProgressOverlay(), *files, &failed);
    // The loader restarts on success and on failure alike, since files may have been rewritten
    // before or after one that failed.
    if (BrowserFrame* browser = GetToolWizardHost().browser)
        browser->RestartLoaderThread();
    if (whole)
        return true;
    NString pattern = Text(u"Dlg_GeoTagging", u"WriteFailed");
    // A translated pattern must keep the number before the text, because the arguments below are
    // passed in that order.
    if (pattern.IsEmpty())
        pattern = u"%d files could not be written, the first: %s";
    error.Format(pattern, static_cast<int>(failed.size()),
                 failed.empty() ? u"" : static_cast<const WCHAR*>(failed.front()));
    return false;
}

bool RunGeoTaggingWizard()
{
    // Declared before the pages, so it is destroyed after them; they hold plain pointers to it and
    // to its two flags. WriteGeoTags watches the same cancel flag that the run page receives here.
    GeoTaggingDlg context;
    GeoTaggingPage2Dlg page2;
    GeoTaggingPage3Dlg page3;
    page2.SetUserData(&context);
    page3.SetUserData(&context);
    page3.SetFlags(&context.cancel, &context.idle);
    return RunToolWizard(Text(u"Dlg_GeoTagging", u"Title"), false, false, false, false, false, true, &page2,
                         kGeoTaggingPageResource, &page3, kWizardRunPageResource);
}
