// The frame centre: opening and closing its column, listing the templates, the thumbnail loader
// and what a template does to a thumbnail, the shape preview, Create and Cancel.
#include "effects/CFrameCenter.h"

#include "base/AppServices.h"
#include "base/AppSettings.h"
#include "base/NLanguage.h"
#include "editor/EditObject.h"
#include "editor/NUndoHistory.h"
#include "effects/FrameCenterHost.h"
#include "imagefile/ImageFileFactory.h"
#include "imagefile/NImageFile.h"
#include "platform/kernel/Find.h"
#include "platform/user/Input.h"
#include "ui/DpiHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>

namespace
{
FrameCenterHost* g_coreHost = nullptr;

constexpr COLORREF kCoreNotMadeColour = RGB(255, 0, 0);
constexpr COLORREF kCoreWaitingColour = 0xFFE6FF;
constexpr COLORREF kCoreWindowKey = RGB(255, 0, 255);
constexpr int kCoreColumnWidth = 370, kCoreOptionsHeight = 190;
constexpr int kCoreWorkingSide = 1000;

std::u16string CoreChars(const NString& text)
{
    const WCHAR* chars = text;
    return chars ? std::u16string(chars) : std::u16string();
}

BYTE* CoreRowFromTop(const NImage& image, int y) { return image.Row(image.height - 1 - y); }

NString CoreProgramFolder()
{
    NAppServices* app = NGetApp();
    return app ? app->GetProgramFolder() : ProgramFolderFromModulePath();
}

// Joins with one "/" between the parts.
std::u16string CoreJoin(std::u16string folder, const std::u16string& name)
{
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\')
        folder += u'/';
    return folder + name;
}

// The names in a folder by the pattern: sub-folders or files, never those beginning with ".".
std::vector<std::u16string> CoreListFolder(const std::u16string& folder, const WCHAR* pattern, bool folders)
{
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(CoreJoin(folder, pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
    {
        const std::u16string name(data.cFileName);
        const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (name.empty() || name[0] == u'.' || directory != folders)
            continue;
        if (!folders && name.find(u'.') == std::u16string::npos)
            continue;
        names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

// The 24-bit copy of a picture of any depth.
bool CoreCopy24(NImage& target, const NImage& source)
{
    if (!target.CopyFrom(source))
        return false;
    return target.bitCount == 24 || target.ConvertBitDepth(24, 1);
}

// Blends a 32-bit picture with straight alpha over a 24-bit canvas of its size.
void CoreBlendOver(NImage& canvas, const NImage& over)
{
    const int w = std::min(canvas.width, over.width), h = std::min(canvas.height, over.height);
    for (int y = 0; y < h; ++y)
    {
        BYTE* c = CoreRowFromTop(canvas, y);
        const BYTE* o = CoreRowFromTop(over, y);
        for (int x = 0; x < w; ++x, c += 3, o += 4)
        {
            const int a = o[3];
            for (int k = 0; k < 3; ++k)
                c[k] = static_cast<BYTE>((o[k] * a + c[k] * (255 - a) + 127) / 255);
        }
    }
}

// A frame as 32 bits with straight alpha: its own alpha, or, without one, the magenta pixels
// transparent, so that the window shows the photo under it.
bool CoreFrameWithAlpha(NImage& target, const NImage& frame)
{
    if (frame.bitCount == 32)
        return target.CopyFrom(frame);
    NImage solid;
    if (!CoreCopy24(solid, frame) || !target.Create(frame.width, frame.height, 32, 0))
        return false;
    for (int y = 0; y < frame.height; ++y)
    {
        const BYTE* s = CoreRowFromTop(solid, y);
        BYTE* t = CoreRowFromTop(target, y);
        for (int x = 0; x < frame.width; ++x, s += 3, t += 4)
        {
            t[0] = s[0], t[1] = s[1], t[2] = s[2];
            t[3] = RGB(s[2], s[1], s[0]) == kCoreWindowKey ? 0 : 255;
        }
    }
    return true;
}

void CoreCopyArea(const NImage& from, int fromX, int fromY, NImage& to, int toX, int toY, int width, int height)
{
    const int bytes = from.bitCount / 8;
    for (int y = 0; y < height; ++y)
    {
        const int sy = fromY + y, ty = toY + y;
        if (sy < 0 || sy >= from.height || ty < 0 || ty >= to.height)
            continue;
        for (int x = 0; x < width; ++x)
        {
            const int sx = fromX + x, tx = toX + x;
            if (sx < 0 || sx >= from.width || tx < 0 || tx >= to.width)
                continue;
            std::memcpy(CoreRowFromTop(to, ty) + tx * 3, CoreRowFromTop(from, sy) + sx * bytes, 3);
        }
    }
}

// Reduced to fit the box, the aspect kept, never enlarged, at least 1 x 1.
void CoreFitInto(NImage& target, NImage& source, int side)
{
    if (!source.valid)
        return;
    const double f = std::min({1.0, double(side) / source.width, double(side) / source.height});
    const int w = std::max(1, int(source.width * f)), h = std::max(1, int(source.height * f));
    if (w == source.width && h == source.height)
        target.CopyFrom(source);
    else
        source.ResizeInto(target, w, h, 9, false);
}
} // namespace

void SetFrameCenterHost(FrameCenterHost* host) { g_coreHost = host; }
FrameCenterHost* CurrentFrameCenterHost() { return g_coreHost; }

const WCHAR* CFrameCenter::CategoryFolder(int c)
{
    static const WCHAR* const folders[kCategoryCount] = {u"Picture", u"Card", u"Shape", u"Collage", u"3DTransform"};
    return c >= 0 && c < kCategoryCount ? folders[c] : u"";
}

const WCHAR* CFrameCenter::CategoryPattern(int c)
{
    switch (c)
    {
    case kCategoryFrame: return u"*.webp";
    case kCategoryShape: return u"*.jpg";
    case kCategoryCard:
    case kCategoryCollage:
    case kCategoryTransform3D: return u"*.tvqdoc";
    default: return u"";
    }
}

CFrameCenter::CFrameCenter() = default;

CFrameCenter::GroupDisplay& CFrameCenter::Display()
{
    if (!display)
    {
        display = std::make_unique<GroupDisplay>();
        display->SetOwner(this);
    }
    return *display;
}

CFrameCenter::OptionsDlg& CFrameCenter::Options()
{
    if (!options)
    {
        options = std::make_unique<OptionsDlg>();
        options->SetOwner(this);
    }
    return *options;
}

CFrameCenter::~CFrameCenter()
{
    StopLoaderThread();
    if (open)
        Close();
}

void CFrameCenter::SetCategory(int value)
{
    if (value >= 0 && value < kCategoryCount)
        category = value;
}

bool CFrameCenter::Open(HWND owner, HINSTANCE module)
{
    if (open)
        return Layout(), true;
    parent = owner;
    instance = module;
    cellWidth = cellHeight = ScaleByDpi(112);
    FrameCenterHost* host = g_coreHost;
    if (host && host->ShownFile())
        kept.CopyFrom(host->ShownFile()->image);
    GroupDisplay& groups = Display();
    if (parent)
    {
        RECT r{0, 0, ScaleByDpi(kCoreColumnWidth), 100};
        groups.CreateEx(0, u"FrameCenterGroupDisplay", u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, r, parent,
                         nullptr, nullptr);
    }
    groups.SetGrouping(2);
    if (parent)
        Options().DoModeless(OptionsDlg::kResource, parent);
    LoadTemplates();
    groups.BuildGroups();
    open = true;
    Layout();
    if (host)
    {
        host->Margins().right += ScaleByDpi(kCoreColumnWidth);
        host->SelectMainTab(2);
    }
    return true;
}

bool CFrameCenter::Close()
{
    if (!open)
        return false;
    // The loader reads the template list and the working copy: it ends before they go.
    StopLoaderThread();
    if (display && display->GetHwnd())
        display->Destroy();
    if (options && options->GetHwnd())
        DestroyWindow(options->GetHwnd());
    ClearLists();
    kept.Destroy();
    keptZoomed.Destroy();
    working.Destroy();
    if (FrameCenterHost* host = g_coreHost)
        host->Margins().right = std::max<LONG>(0, host->Margins().right - ScaleByDpi(kCoreColumnWidth));
    open = false;
    return true;
}

bool CFrameCenter::Layout()
{
    if (!open || !parent)
        return false;
    RECT c{};
    GetClientRect(parent, &c);
    const RECT m = g_coreHost ? g_coreHost->Margins() : RECT{};
    const int w = ScaleByDpi(kCoreColumnWidth), h = ScaleByDpi(kCoreOptionsHeight);
    const int x = c.right - w, y = c.top + m.top;
    const int displayHeight = std::max<int>(0, c.bottom - m.bottom - m.top - c.top - h);
    if (HWND d = Display().GetHwnd())
        MoveWindow(d, x, y, w, displayHeight, TRUE);
    if (HWND o = Options().GetHwnd())
    {
        MoveWindow(o, x, y + displayHeight, w, h, TRUE);
        if (!IsWindowVisible(o))
            ShowWindow(o, SW_SHOW);
    }
    return true;
}

void CFrameCenter::ClearLists()
{
    std::lock_guard<std::mutex> guard(lock);
    templates.clear();
    thumbnails.clear();
    groupNames.clear();
    requests.clear();
}

NString CFrameCenter::CategoryFolderPath() const
{
    const std::u16string frames = CoreJoin(CoreJoin(CoreChars(CoreProgramFolder()), u"Frames"), CategoryFolder(category));
    return NString(frames.c_str());
}

bool CFrameCenter::LoadTemplates()
{
    StopLoaderThread();
    ClearLists();
    const std::u16string folder = CoreChars(CategoryFolderPath());
    std::vector<FileEntry> found;
    std::vector<NString> names;
    for (const std::u16string& group : CoreListFolder(folder, u"*.*", true))
    {
        names.emplace_back(group.c_str());
        const std::u16string groupFolder = CoreJoin(folder, group);
        for (const std::u16string& name : CoreListFolder(groupFolder, CategoryPattern(category), false))
        {
            const std::u16string path = CoreJoin(groupFolder, name);
            // A path the record cannot hold whole would name another file: it is left out.
            if (path.size() >= std::size(FileEntry{}.Path))
                continue;
            WIN32_FIND_DATAW data{};
            HANDLE find = FindFirstFileW(path.c_str(), &data);
            if (find == INVALID_HANDLE_VALUE)
                continue;
            FindClose(find);
            FileEntry entry;
            std::copy(path.begin(), path.end(), entry.Path);
            entry.Size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            entry.LastWriteTime = data.ftLastWriteTime;
            found.push_back(entry);
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        templates = std::move(found);
        groupNames = std::move(names);
        for (size_t i = 0; i < templates.size(); ++i)
            thumbnails.push_back(std::make_unique<NImage>(1, 1, 24, kCoreNotMadeColour));
    }
    // The loader works from this copy only, made here while no loader runs: the kept picture may
    // go (Cancel) while the loader is still busy.
    working.Destroy();
    CoreFitInto(working, kept, kCoreWorkingSide);
    StartLoaderThread();
    if (display && display->GetHwnd())
        InvalidateRect(display->GetHwnd(), nullptr, TRUE);
    return true;
}

void CFrameCenter::StartLoaderThread()
{
    StopLoaderThread();
    stopLoader = false;
    const HWND window = display ? display->GetHwnd() : nullptr;
    loader = std::thread([this, window] { LoaderLoop(window); });
}

void CFrameCenter::StopLoaderThread()
{
    stopLoader = true;
    {
        std::lock_guard<std::mutex> guard(wakeLock);
    }
    wake.notify_all();
    // Joined, never abandoned: the lists it reads are emptied right after.
    if (loader.joinable())
        loader.join();
}

void CFrameCenter::LoaderLoop(HWND window)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        requests.clear();
    }
    const auto pause = [this](int ms)
    {
        std::unique_lock<std::mutex> guard(wakeLock);
        wake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopLoader.load(); });
    };
    while (!stopLoader)
    {
        // Thumbnails wait while the user holds the button down (a drag or a click on a template).
        if (GetAsyncKeyState(VK_LBUTTON) & 0x8000)
        {
            pause(100);
            continue;
        }
        int index = -1;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!requests.empty())
            {
                index = requests.front();
                requests.erase(requests.begin());
            }
        }
        if (index < 0)
        {
            pause(40);
            continue;
        }
        if (loaderObserver)
            loaderObserver(index);
        NImage thumbnail;
        GetThumbnail(thumbnail, index, true);
        if (window)
            PostMessageW(window, GroupDisplay::kThumbnailReady, 0, 0);
    }
}

std::vector<int> CFrameCenter::QueuedRequests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

bool CFrameCenter::GetThumbnail(NImage& out, int index, bool make)
{
    if (!make)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (index < 0 || static_cast<size_t>(index) >= thumbnails.size())
            return out.Create(100, 100, 24, kCoreWaitingColour), false;
        const NImage& ready = *thumbnails[static_cast<size_t>(index)];
        if (ready.valid && ready.width >= 2)
            return out.CopyFrom(ready);
        requests.erase(std::remove(requests.begin(), requests.end(), index), requests.end());
        requests.insert(requests.begin(), index);
        out.Create(100, 100, 24, kCoreWaitingColour);
        return false;
    }
    if (index < 0 || static_cast<size_t>(index) >= templates.size())
        return false;
    NImage source;
    if (LoadImageFile(&source, templates[static_cast<size_t>(index)].Path, true, true, nullptr, 0) != 0 ||
        !source.valid)
        source.Create(100, 100, 24, kCoreNotMadeColour);
    NImage picture;
    if (working.valid)
        CoreCopy24(picture, working);
    else
        picture.Create(100, 100, 24, RGB(128, 128, 128));
    ApplyTemplateToImage(picture, source, category);
    const int cw = cellWidth - 6, ch = cellHeight - 6;
    const double f = std::max(double(cw) / picture.width, double(ch) / picture.height);
    const int w = std::max(1, int(picture.width * f)), h = std::max(1, int(picture.height * f));
    NImage scaled;
    if (!picture.ResizeInto(scaled, w, h, 9, false) || !CoreCopy24(out, scaled))
        return false;
    out.ApplyKernelFilter(4);
    out.ResizeCanvas(cellWidth, cellHeight, 4, 0);
    std::lock_guard<std::mutex> guard(lock);
    if (static_cast<size_t>(index) < thumbnails.size())
        thumbnails[static_cast<size_t>(index)]->CopyFrom(out);
    return true;
}

RECT CFrameCenter::FrameWindow(const NImage& frame)
{
    constexpr LONG kNone = std::numeric_limits<LONG>::max();
    RECT box{kNone, kNone, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min()};
    NImage solid;
    const bool alpha = frame.bitCount == 32;
    if (!alpha && !CoreCopy24(solid, frame))
        return RECT{};
    const NImage& source = alpha ? frame : solid;
    for (int y = 0; y < source.height; ++y)
    {
        const BYTE* p = CoreRowFromTop(source, y);
        for (int x = 0; x < source.width; ++x)
        {
            const BYTE* px = p + x * (alpha ? 4 : 3);
            const bool inWindow = alpha ? px[3] == 0 : RGB(px[2], px[1], px[0]) == kCoreWindowKey;
            if (!inWindow)
                continue;
            box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    return box.left == kNone ? RECT{} : box;
}

RECT CFrameCenter::PlacePhoto(const RECT& r, int pictureWidth, int pictureHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return RECT{};
    int width = int(r.right - r.left + 1);
    int height = int(int64_t(pictureHeight) * width / pictureWidth);
    if (height < r.bottom - r.top)
    {
        height = int(r.bottom - r.top + 1);
        width = int(int64_t(pictureWidth) * height / pictureHeight);
    }
    return RECT{r.left, r.top, r.left + width, r.top + height};
}

bool CFrameCenter::ApplyTemplateToImage(NImage& picture, const NImage& templ, int category)
{
    if (!picture.valid || !templ.valid)
        return false;
    switch (category)
    {
    case kCategoryShape:
    {
        if (templ.bitCount != 8)
            return false;
        NImage source, mask, photo;
        if (!source.CopyFrom(templ) || !source.ResizeInto(mask, picture.width, picture.height, 9, false) || !mask.ConvertToGray8() ||
            !CoreCopy24(photo, picture))
            return false;
        NImage canvas(picture.width, picture.height, 24, RGB(255, 255, 255));
        canvas.BlendImageWithMask(photo, mask, 0, 0);
        return picture.CopyFrom(canvas);
    }
    case kCategoryCard:
    case kCategoryCollage:
    case kCategoryTransform3D: return picture.CopyFrom(templ);
    case kCategoryFrame:
    {
        NImage frame;
        if (!CoreFrameWithAlpha(frame, templ))
            return false;
        NImage canvas(templ.width, templ.height, 24, RGB(255, 255, 255));
        const RECT w = FrameWindow(templ);
        const int ww = w.right - w.left, wh = w.bottom - w.top;
        if (ww > 0 && wh > 0)
        {
            // The thumbnail centres the photo in the window, covering it.
            const double f = std::max(double(ww) / picture.width, double(wh) / picture.height);
            const int sw = std::max(1, int(picture.width * f)), sh = std::max(1, int(picture.height * f));
            NImage scaled;
            if (picture.ResizeImageReturnNew(scaled, sw, sh) ? true : scaled.CopyFrom(picture))
                CoreCopyArea(scaled, (scaled.width - ww) / 2, (scaled.height - wh) / 2, canvas, w.left, w.top, ww, wh);
        }
        CoreBlendOver(canvas, frame);
        return picture.CopyFrom(canvas);
    }
    default: return false;
    }
}

void CFrameCenter::MaskTarget(NImage& target, COLORREF background)
{
    std::vector<NString> paths;
    if (display)
        display->GetSelectedPaths(paths);
    if (paths.empty() || !target.valid)
        return;
    NImage mask;
    if (LoadImageFile(&mask, paths.front(), false, true, nullptr, 0) != 0 || !mask.valid)
        return;
    NImage resized, photo;
    if (!mask.ResizeInto(resized, target.width, target.height, 9, false) || !resized.ConvertToGray8() ||
        !CoreCopy24(photo, target))
        return;
    NImage canvas(target.width, target.height, 24, background);
    canvas.BlendImageWithMask(photo, resized, 0, 0);
    canvas.dpiX = target.dpiX, canvas.dpiY = target.dpiY;
    target.CopyFrom(canvas);
}

bool CFrameCenter::UpdateShapePreview(bool fast, bool repaint)
{
    FrameCenterHost* host = g_coreHost;
    if (!open || category != kCategoryShape || !host || !host->ShownFile())
        return false;
    NImage& shown = host->ShownFile()->image;
    if (kept.valid)
        shown.CopyFrom(kept);
    NImage* copy = host->DisplayCopy();
    NImage* target = &shown;
    if (fast && copy && copy->valid && host->Zoom() != 1.0f)
    {
        if (!keptZoomed.valid || keptZoomed.width != copy->width || keptZoomed.height != copy->height)
            keptZoomed.CopyFrom(*copy);
        copy->CopyFrom(keptZoomed);
        target = copy;
    }
    else
    {
        keptZoomed.Destroy();
        host->DropDisplayCopy();
    }
    const COLORREF background = static_cast<COLORREF>(AppSettings.FrameCenterBackColor);
    MaskTarget(*target, background);
    if (repaint && parent)
    {
        InvalidateRect(parent, nullptr, FALSE);
        UpdateWindow(parent);
    }
    return true;
}

bool CFrameCenter::ResetPreview()
{
    if (!open)
        return false;
    // Only a shape is a preview on the picture: an applied frame or card is a canvas carrying the
    // photo as an object, which putting the kept picture back would tear apart at every zoom.
    if (FrameCenterHost* host = g_coreHost; host && host->ShownFile() && kept.valid && category == kCategoryShape)
        host->ShownFile()->image.CopyFrom(kept);
    keptZoomed.Destroy();
    return true;
}

void CFrameCenter::RestoreKept()
{
    if (FrameCenterHost* host = g_coreHost; host && host->ShownFile() && kept.valid)
        host->ShownFile()->image.CopyFrom(kept);
}

bool CFrameCenter::SaveResult()
{
    FrameCenterHost* host = g_coreHost;
    if (!open || !host || !host->ShownFile())
        return false;
    host->History().Clear();
    NImage& shown = host->ShownFile()->image;
    if (category == kCategoryShape)
    {
        // The preview may have masked only the zoomed copy: the full picture is masked now.
        RestoreKept();
        keptZoomed.Destroy();
        UpdateShapePreview(false, false);
        kept.Destroy();
    }
    if (shown.bitCount == 32)
        shown.ConvertBitDepth(24, 1);
    if (category != kCategoryShape)
        shown.dpiX = shown.dpiY = 150;
    std::vector<NString> styles;
    // A language without the list would report the missing key in a message box.
    if (NAppServices* app = NGetApp(); app && app->GetLanguage().HasKey(u"Dlg_FrameCenter", u"Style"))
        app->GetLanguage().GetTextList(u"Dlg_FrameCenter", u"Style", styles);
    static const WCHAR* const fallback[kCategoryCount] = {u"Frame", u"Card", u"Shape", u"Collage", u"3D"};
    const NString style = size_t(category) < styles.size() && !styles[size_t(category)].IsEmpty()
                              ? styles[size_t(category)]
                              : NString(fallback[category]);
    const NString path = host->MakeOutputName(style, u"jpg");
    bool saved = false;
    if (!path.IsEmpty())
    {
        if (parent)
            SetWindowTextW(parent, path);
        host->ShownFile()->SetFileName(path);
        saved = host->SaveShownPicture(path);
    }
    if (category != kCategoryShape)
    {
        RestoreKept();
        kept.Destroy();
        keptZoomed.Destroy();
        host->ResetObjectEditor();
    }
    if (parent)
        SendMessageW(parent, WM_COMMAND, 40813, 0);
    else
        Close();
    if (saved)
        host->ShowOutputFolder(path);
    return true;
}

bool CFrameCenter::Cancel()
{
    FrameCenterHost* host = g_coreHost;
    if (!open)
        return false;
    RestoreKept();
    kept.Destroy();
    keptZoomed.Destroy();
    if (host)
        host->DropDisplayCopy();
    if (parent)
    {
        InvalidateRect(parent, nullptr, TRUE);
        UpdateWindow(parent);
        PostMessageW(parent, WM_COMMAND, 40813, 0);
    }
    if (host)
        host->SelectMainTab(0);
    return true;
}
