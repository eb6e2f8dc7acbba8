// The e-mail and share wizard's options and run pages, the target icons and the upload privacy
// notice.
#include "tools/creative/UploadFiles.h"

#include "base/AppSettings.h"
#include "base/DialogTexts.h"
#include "exchange/UploadHandler.h"
#include "fileops/MediaOpening.h"
#include "image/NImage.h"
#include "image/NImageAlpha.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFileType.h"
#include "platform/kernel/Utf.h"
#include "tools/creative/CreativePages.h"
#include "tools/creative/CreativeSupport.h"
#include "tools/wizard/ToolWizard.h"
#include "ui/NSkin.h"

#include <algorithm>
#include <string>

namespace
{
// Drives the share wizard's options and run pages and the privacy notice. The options page loads
// the stored settings, switches off targets the chosen files cannot use, and on OK gathers its
// controls into a copy that is stored once a notice, where due, is accepted. The run page posts
// itself a message, does the whole job while handling it and then presses the wizard's OK button.
// Pages find the shared CUploadFiles through their user data and use a local one when there is
// none.
constexpr int kPdfRadio = 1008, kEachRadio = 1009;
constexpr int kResizeCheck = 1037, kLengthEdit = 1038, kSideList = 1081, kSharpenCheck = 1041;
constexpr int kOptimizeCheck = 1042, kMetadataCheck = 1043, kConvertCheck = 1036, kPosterCheck = 1040;
constexpr int kWebmailList = 1082;
constexpr int kNoticeOption = 1036, kNoticeLink = 1414;

// The target radios, their targets and their icons, in the order of the icon controls.
struct TargetRow
{
    int radio;
    int target;
    int icon;
    // Left edge of the target's icon in the strip, in pixels; the strip's order differs from that
    // of the rows.
    int stripX;
};
constexpr TargetRow kTargets[] = {{1010, kShareByEmail, 1403, 0},
                                  {1011, kShareFacebook, 1404, 174},
                                  {1012, kShareTwitter, 1405, 232},
                                  {1013, kShareOrvantaWeb, 1406, 116},
                                  {1016, kShareWebmail, 1407, 58}};

void Enable(HWND page, int id, bool on)
{
    ::EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE);
}

void FillList(HWND page, int id, const std::vector<NString>& items, int selected)
{
    HWND list = GetDlgItem(page, id);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const NString& item : items)
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<const WCHAR*>(item)));
    const int count = static_cast<int>(items.size());
    // An index outside the list, as a stored setting may hold, selects the first item instead of
    // leaving the list without a selection.
    SendMessageW(list, CB_SETCURSEL, selected >= 0 && selected < count ? selected : 0, 0);
}

// Takes the text up to each bar as one item and the remainder as the last: "Width|Height" gives
// two items, a text without a bar gives one, and an empty text gives one empty item.
std::vector<NString> SplitAtBar(const NString& text)
{
    std::vector<NString> items;
    std::u16string rest(U16View(text));
    for (size_t bar; (bar = rest.find(u'|')) != std::u16string::npos; rest.erase(0, bar + 1))
        items.emplace_back(rest.substr(0, bar).c_str());
    items.emplace_back(rest.c_str());
    return items;
}

int Selection(HWND page, int id)
{
    // Without a selection the list answers CB_ERR, which is negative; that counts as the first
    // item.
    const LRESULT selected = SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0);
    return selected < 0 ? 0 : static_cast<int>(selected);
}

// The tutorial's topic of the tool, through the main window.
void OpenHelp()
{
    if (MediaHost* host = CurrentMediaHost())
        host->OpenHelpTopic(u"TOC_12");
}

bool IsWebTarget(int target)
{
    return target == kShareOrvantaWeb || target == kShareWebmail || target == kShareFacebook;
}
} // namespace

// Cuts each target's icon from the strip resource, blends it over the page's background and gives
// the result to the picture control. The options page repeats this on its paint messages;
// ShowPictureInControl then frees the bitmap of the round before.
void DrawShareTargetIcons(HWND page)
{
    NImage strip;
    if (LoadImageFromResource(&strip, nullptr, MAKEINTRESOURCEW(kShareTargetIconsResource), u"PNG") !=
            kImageFileNoError ||
        !strip.valid)
        return;
    if (strip.bitCount != 32)
        strip.ConvertBitDepth(32, 0);
    // Blending with AC_SRC_ALPHA expects colours already multiplied by their alpha; done once on
    // the strip, it holds for each icon copied from it.
    strip.PremultiplyAlpha();
    for (const TargetRow& row : kTargets)
    {
        NImage icon(kShareTargetIconSide, kShareTargetIconSide, 32, 0);
        if (!icon.valid)
            continue;
        // The copy also stops at the strip's own edges, so a strip smaller than the table assumes
        // is not read past its end.
        for (int y = 0; y < kShareTargetIconSide && y < strip.height; ++y)
            for (int x = 0; x < kShareTargetIconSide && row.stripX + x < strip.width; ++x)
                std::copy_n(strip.Row(y) + (row.stripX + x) * 4, 4, icon.Row(y) + x * 4);
        // The picture control shows no alpha: the icon is laid over the page's background under it.
        HWND control = GetDlgItem(page, row.icon);
        RECT area{};
        GetClientRect(control, &area);
        NSkin* skin = CurrentSkin();
        // Being at least as large as the icon keeps the centring offsets below from going
        // negative, even for a control with no area.
        NImage shown(std::max<int>(area.right, kShareTargetIconSide), std::max<int>(area.bottom, kShareTargetIconSide),
                     24, skin ? skin->GetSkinColor(u"AppWindowBackColor") : GetSysColor(COLOR_BTNFACE));
        if (!shown.valid)
            continue;
        DrawBackgroundUnderChild(control, shown.dc);
        AlphaBlendImage(shown.dc, (shown.width - kShareTargetIconSide) / 2, (shown.height - kShareTargetIconSide) / 2,
                        icon, 255, AC_SRC_ALPHA);
        ShowPictureInControl(page, row.icon, &shown);
    }
}

CUploadFiles::EmailFilesPage2Dlg::EmailFilesPage2Dlg() : NDialog(kEmailFilesPageResource, nullptr) {}

void CUploadFiles::EmailFilesPage2Dlg::ApplyLanguageTexts()
{
    ApplyEmailFilesDlgTexts(hwnd);
}

// Rewrites the radios from the table, which clears an earlier choice; a target that is not in the
// table leaves them all off. The webmail list can be used only with its own target.
void CUploadFiles::EmailFilesPage2Dlg::CheckTarget(int target)
{
    for (const TargetRow& row : kTargets)
        SetChecked(hwnd, row.radio, row.target == target);
    Enable(hwnd, kWebmailList, target == kShareWebmail);
}

BOOL CUploadFiles::EmailFilesPage2Dlg::OnInitDialog()
{
    // Filling the controls can send messages to this page; while the flag is down, OnCommand and
    // the paint branch of DialogProc do not act on them.
    initialised = false;
    LoadBackgroundImage(u"WizardBack", true, false);
    LoadEmailSettings();
    EmailSettings& s = EmailSettingsRecord();
    SetChecked(hwnd, kPdfRadio, s.sendType == 0);
    SetChecked(hwnd, kEachRadio, s.sendType != 0);

    bool pictures = false, videos = false;
    for (const NString& file : WizardChosenFiles())
    {
        pictures = pictures || IsSharePicture(file);
        videos = videos || FileNameToFileType(file) == kFileTypeVID;
    }
    // One suitable file among the chosen ones is enough: Facebook and Twitter need a picture, the
    // other two web targets a picture or a video. The mail radio is not switched off here, which
    // is why it serves as the fallback.
    Enable(hwnd, 1011, pictures);
    Enable(hwnd, 1012, pictures);
    Enable(hwnd, 1013, pictures || videos);
    Enable(hwnd, 1016, pictures || videos);
    // With only videos chosen, a stored Facebook target becomes mail while a webmail target stays.
    // The change is made in the shared record, and the registry is not written until OK.
    if (!pictures && (s.target == kShareTwitter || s.target == kShareFacebook))
        s.target = kShareByEmail;
    // A stored target whose radio is off for these files falls back to the mail program too.
    if (!pictures && !videos && s.target != kShareByEmail)
        s.target = kShareByEmail;
    CheckTarget(s.target);

    SetChecked(hwnd, kResizeCheck, s.resize != 0);
    // The cast would turn a negative stored width into a huge number, so it is raised to 0 first.
    SetDlgItemInt(hwnd, kLengthEdit, static_cast<UINT>(std::max(0, s.resizeWidth)), FALSE);
    SetChecked(hwnd, kSharpenCheck, s.resizeSharpen != 0);
    SetChecked(hwnd, kOptimizeCheck, s.optimizeColors != 0);
    SetChecked(hwnd, kMetadataCheck, s.removeMetadata != 0);
    SetChecked(hwnd, kConvertCheck, s.convertToJpg != 0);
    SetChecked(hwnd, kPosterCheck, s.posterFrame != 0);
    for (int id : {kLengthEdit, kSharpenCheck, kSideList})
        Enable(hwnd, id, s.resize != 0);
    NString sides = CreativeText(u"Dlg_BatchProcess", u"AspectRatioCBX");
    // The items' positions carry the meaning: OnOK reads index 1 back as resizing by height, so a
    // translated text must keep width first and height second.
    FillList(hwnd, kSideList, SplitAtBar(sides.IsEmpty() ? NString(u"Width|Height") : sides), s.resizeByHeight);
    FillList(hwnd, kWebmailList, {u"Google Mail", u"Yahoo Mail", u"Mail.Ru"}, s.webmailProvider);
    Enable(hwnd, kWebmailList, s.target == kShareWebmail);
    DrawShareTargetIcons(hwnd);
    initialised = true;
    return TRUE;
}

INT_PTR CUploadFiles::EmailFilesPage2Dlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // This branch does not return, so the base class still handles the paint itself.
    if (message == WM_PAINT && initialised && window == hwnd)
        DrawShareTargetIcons(hwnd);
    return NDialog::DialogProc(window, message, wParam, lParam);
}

LRESULT CUploadFiles::EmailFilesPage2Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (initialised && IsButtonPress(wParam, lParam))
    {
        if (id == kResizeCheck)
        {
            for (int item : {kLengthEdit, kSharpenCheck, kSideList})
                Enable(hwnd, item, IsChecked(hwnd, kResizeCheck));
            return 0;
        }
        if (id == kPdfRadio || id == kEachRadio)
        {
            // Unlike the other options, the send type enters the shared record on the click, so it
            // stays changed there even when OnOK ends without storing.
            EmailSettingsRecord().sendType = id == kEachRadio ? 1 : 0;
            SetChecked(hwnd, kPdfRadio, id == kPdfRadio);
            SetChecked(hwnd, kEachRadio, id == kEachRadio);
            return 0;
        }
        for (const TargetRow& row : kTargets)
            if (id == row.radio)
            {
                CheckTarget(row.target);
                return 0;
            }
        if (id == 9)
        {
            OpenHelp();
            return 0;
        }
    }
    return NDialog::OnCommand(wParam, lParam);
}

BOOL CUploadFiles::EmailFilesPage2Dlg::OnOK()
{
    // Working on a copy keeps the shared record unchanged when the notice is refused. The old
    // target comes along with it and stands if no radio is checked.
    EmailSettings chosen = EmailSettingsRecord();
    chosen.sendType = IsChecked(hwnd, kEachRadio) ? 1 : 0;
    for (const TargetRow& row : kTargets)
        if (IsChecked(hwnd, row.radio))
            chosen.target = row.target;
    chosen.webmailProvider = Selection(hwnd, kWebmailList);
    chosen.convertToJpg = IsChecked(hwnd, kConvertCheck);
    chosen.resize = IsChecked(hwnd, kResizeCheck);
    // A field that holds no valid number reads as 0, and larger entries are capped: 70000 becomes
    // 65535.
    chosen.resizeWidth = static_cast<int>(std::min<UINT>(GetDlgItemInt(hwnd, kLengthEdit, nullptr, FALSE), 65535));
    chosen.resizeSharpen = IsChecked(hwnd, kSharpenCheck);
    chosen.posterFrame = IsChecked(hwnd, kPosterCheck);
    chosen.resizeByHeight = Selection(hwnd, kSideList) == 1 ? 1 : 0;
    chosen.optimizeColors = IsChecked(hwnd, kOptimizeCheck);
    chosen.removeMetadata = IsChecked(hwnd, kMetadataCheck);
    if (IsWebTarget(chosen.target))
    {
        auto* context = static_cast<CUploadFiles*>(GetUserData());
        CUploadFiles none;
        if (!ShowUploadPrivacyNotice(context ? *context : none, hwnd))
        {
            // A refused notice stays due for the next attempt, and returning here drops the
            // choices gathered in the copy.
            AppSettings.UploadShowLegalInfo = 1;
            return 0;
        }
    }
    EmailSettingsRecord() = chosen;
    SaveEmailSettings();
    // The upload settings hold the provider a second time; this keeps the two equal.
    GetUploadSettings().webmailProvider = chosen.webmailProvider;
    return 1;
}

CUploadFiles::EmailFilesPage3Dlg::EmailFilesPage3Dlg() : NDialog(kWizardRunPageResource, nullptr) {}

BOOL CUploadFiles::EmailFilesPage3Dlg::OnInitDialog()
{
    LoadBackgroundImage(u"WizardBack", true, false);
    WCHAR directory[MAX_PATH] = {};
    // Kept so that DialogProc can put the directory back after the job.
    if (GetCurrentDirectoryW(MAX_PATH, directory))
        savedDirectory = directory;
    started = false;
    // Posted instead of called, so that the page finishes its initialisation before the job
    // occupies the thread.
    PostMessageW(hwnd, WM_APP_STARTWIZARDJOB, 0, 0);
    return TRUE;
}

BOOL CUploadFiles::EmailFilesPage3Dlg::OnCancel()
{
    // Cancelling is only a request: the flag is raised while the context is not idle, and it is up
    // to the running job to notice it.
    if (auto* context = static_cast<CUploadFiles*>(GetUserData()); context && !context->Idle)
        context->CancelRequested = true;
    return 1;
}

LRESULT CUploadFiles::EmailFilesPage3Dlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == 9 && IsButtonPress(wParam, lParam))
    {
        OpenHelp();
        return 0;
    }
    return NDialog::OnCommand(wParam, lParam);
}

// Runs the whole job inside the handling of the message posted by OnInitDialog. The finish button
// is off meanwhile, so that it cannot be clicked before the files are handled; other messages, and
// a repeated start message, go to the base class.
INT_PTR CUploadFiles::EmailFilesPage3Dlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_APP_STARTWIZARDJOB || window != hwnd || started)
        return NDialog::DialogProc(window, message, wParam, lParam);
    // Set before the job, so that a second start message handled while it runs cannot begin
    // another one.
    started = true;
    HWND wizard = GetParent(hwnd);
    // Paints the wizard at once, because ordinary paint messages could wait until the job gives
    // the thread back.
    RedrawWindow(wizard, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HWND finish = GetDlgItem(wizard, IDOK);
    if (finish)
        ::EnableWindow(finish, FALSE);
    // Used when the page has no context; it has to live until the job returns.
    CUploadFiles own;
    auto* context = static_cast<CUploadFiles*>(GetUserData());
    RunEmailFilesJob(context ? *context : own, hwnd, WizardChosenFiles());
    if (!savedDirectory.IsEmpty())
        SetCurrentDirectoryW(savedDirectory);
    if (finish)
        ::EnableWindow(finish, TRUE);
    // The wizard ends by itself once the files are handed over.
    PostMessageW(wizard, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return TRUE;
}

// True at once when the notice is switched off; otherwise it is shown modally, and any ending but
// OK counts as refusal.
bool ShowUploadPrivacyNotice(CUploadFiles& context, HWND parent)
{
    if (!AppSettings.UploadShowLegalInfo)
        return true;
    CUploadFiles::UploadCapturesLegalAdviceDlg notice(parent);
    notice.SetUserData(&context);
    return notice.DoModal() == IDOK;
}

CUploadFiles::UploadCapturesLegalAdviceDlg::UploadCapturesLegalAdviceDlg(HWND parent)
    : NDialog(kUploadLegalAdviceResource, parent)
{
}

CUploadFiles::UploadCapturesLegalAdviceDlg::~UploadCapturesLegalAdviceDlg()
{
    // OnDestroy clears the handle after deleting the font, so this acts only when a font is still
    // left.
    if (font)
        DeleteObject(font);
}

BOOL CUploadFiles::UploadCapturesLegalAdviceDlg::OnInitDialog()
{
    LoadBackgroundImage(u"DlgBackground", true, false);
    okButton.AttachDlgButton(IDOK, this, 0);
    cancelButton.AttachDlgButton(IDCANCEL, this, 0);
    link.AttachDlgItem(kNoticeLink, this);
    const NString address = GetUploadSettings().productAddress;
    // The link leads to the privacy page in the program's language, while the control shows only
    // the bare address.
    link.SetUrl(address + u"/linktarget/?target=privacypolicy&lang=" + NString(AppSettings.GeneralLanguageFile));
    SetDlgItemTextW(hwnd, kNoticeLink, address);
    NONCLIENTMETRICSW metrics{};
    // Windows tells the structure's version by its size and refuses the call when this is not set.
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW face = metrics.lfMenuFont;
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    // At 96 dpi, 12 points make (1152 + 36) / 72 = 16 pixels, so the height is -16. A missing
    // screen DC or a resolution of 0 counts as 96 dpi.
    face.lfHeight = -PointsToPixels(12, dpi > 0 ? dpi : 96);
    face.lfQuality = CLEARTYPE_QUALITY;
    face.lfWeight = FW_NORMAL;
    face.lfItalic = 0;
    face.lfUnderline = 0;
    // Another initialisation of the same object would otherwise leak the earlier font.
    if (font)
        DeleteObject(font);
    font = CreateFontIndirectW(&face);
    // WM_SETFONT does not pass on ownership: the controls go on using this handle, so the font
    // stays a member until the dialog is destroyed.
    for (int id : {1411, 1412, 1413})
        SendDlgItemMessageW(hwnd, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The box is the setting reversed: checked means the notice is no longer shown, and OnOK turns
    // it back the same way.
    SetChecked(hwnd, kNoticeOption, AppSettings.UploadShowLegalInfo == 0);
    return FALSE;
}

void CUploadFiles::UploadCapturesLegalAdviceDlg::ApplyLanguageTexts()
{
    constexpr WCHAR kSection[] = u"Dlg_UploadLegalAdvice";
    auto set = [this](int id, const NString& text)
    {
        // An empty language text leaves the control with the wording it already has.
        if (!text.IsEmpty())
            SetDlgItemTextW(hwnd, id, text);
    };
    if (NString title = CreativeText(kSection, u"Title"); !title.IsEmpty())
        SetWindowTextW(hwnd, title);
    set(1411, CreativeText(kSection, u"Text1"));
    set(1412, CreativeText(kSection, u"Text2"));
    set(1413, CreativeText(kSection, u"Text3"));
    set(kNoticeOption, CreativeText(kSection, u"Opt1"));
    set(IDOK, CreativeText(kSection, u"OK"));
    set(IDCANCEL, CreativeText(u"Messages", u"Cancel"));
}

BOOL CUploadFiles::UploadCapturesLegalAdviceDlg::OnOK()
{
    // Stored only on OK, so ticking the box and then cancelling does not switch the notice off.
    AppSettings.UploadShowLegalInfo = IsChecked(hwnd, kNoticeOption) ? 0 : 1;
    EndDialog(IDOK);
    return TRUE;
}

void CUploadFiles::UploadCapturesLegalAdviceDlg::OnDestroy()
{
    if (font)
        DeleteObject(font);
    // Without this the destructor would delete the same handle again.
    font = nullptr;
    NDialog::OnDestroy();
}
