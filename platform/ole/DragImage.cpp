// The drag image helper: the source gives a picture for its data object, and the target's
// helper shows it translucent under the pointer in a click-through layered window, so that the
// drop target under it is still found.
#include "platform/ole/DragImage.h"

#include "platform/gdi/GdiDc.h"
#include "platform/gdi/GdiDib.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ole/DragDrop.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/UserValues.h"
#include "platform/user/Window.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace tvq::ole
{
namespace
{
// Pictures wait in one process-wide store, keyed by data object pointer, until a helper's
// DragEnter looks up the same pointer. InitializeFromBitmap converts the source's bitmap and files
// it there, and InitializeFromWindow ends in that same call. DragEnter copies the picture out and
// builds a window from it, DragOver moves the window, and DragLeave, Drop or destruction remove
// it. The lock guards the map, while window, offset and visibility belong to one helper. A picture
// goes when the helper that first registered its data object is destroyed, so the source must keep
// that helper during the drag.
constexpr BYTE kImageAlpha = 160; // how opaque the image shows over what it covers
constexpr int kMaxSide = 1024;
constexpr COLORREF kNoColorKey = 0xFFFFFFFFu; // CLR_NONE
constexpr char16_t kImageClass[] = u"TvqDragImage";

LRESULT CALLBACK ImageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

const char16_t* ImageClass()
{
    // The static runs the registration once per process, and a failure is remembered too, giving
    // null on each later call.
    static const bool registered = []
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ImageProc;
        wc.lpszClassName = kImageClass;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered ? kImageClass : nullptr;
}

struct DragImage
{
    int width = 0;
    int height = 0;
    POINT offset{}; // the pointer's place in the picture
    std::vector<std::uint32_t> pixels; // premultiplied BGRA, top-down
};

struct ImageStore
{
    std::mutex lock;
    // The key is the pointer itself, so the reference held with each entry also keeps its address
    // from being reused by another object.
    std::map<IDataObject*, DragImage> byData; // each data object held while it has an image
};

ImageStore& Images()
{
    // Allocated once and not destroyed, so a helper released late in program exit still finds a
    // valid lock and map.
    static auto* store = new ImageStore;
    return *store;
}

// The bitmap's pixels as a premultiplied picture; a colour key becomes transparent.
bool ReadImage(const SHDRAGIMAGE& source, DragImage& out)
{
    BITMAP bm{};
    if (!source.hbmpDragImage || !GetObjectW(source.hbmpDragImage, sizeof bm, &bm))
        return false;
    // The limit also bounds the buffer below: 1024 by 1024 pixels at 4 bytes is 4 MiB.
    if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || bm.bmWidth > kMaxSide || bm.bmHeight > kMaxSide)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for rows from the top down, the order DragEnter's own bitmap uses, so
    // the pixels can be copied there unchanged.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    out.width = bm.bmWidth;
    out.height = bm.bmHeight;
    out.pixels.assign(static_cast<size_t>(bm.bmWidth) * bm.bmHeight, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, source.hbmpDragImage, 0, bm.bmHeight, out.pixels.data(), &info, DIB_RGB_COLORS);
    DeleteDC(dc);
    // A partial read counts as failure; the caller then discards the half-filled picture.
    if (lines != bm.bmHeight)
        return false;
    const bool hasAlpha = bm.bmBitsPixel == 32;
    // A COLORREF keeps red in its low byte, the pixels keep blue there, so the two are swapped:
    // 0x00FF0080 becomes 0x8000FF.
    const std::uint32_t key = (source.crColorKey & 0xFF) << 16 | (source.crColorKey & 0xFF00) | (source.crColorKey >> 16 & 0xFF);
    for (std::uint32_t& p : out.pixels)
    {
        // With no colour key set, key works out as 0xFFFFFF, so without the second test white
        // pixels would vanish. Pixels from shallower bitmaps get full alpha: 0x00336699 becomes
        // 0xFF336699.
        if ((p & 0xFFFFFF) == key && source.crColorKey != kNoColorKey)
            p = 0;
        else if (!hasAlpha)
            p |= 0xFF000000u;
    }
    out.offset = source.ptOffset;
    return true;
}

class DragDropHelper final : public IDragSourceHelper, public IDropTargetHelper
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Both bases derive from IUnknown, so IID_IUnknown is answered through one fixed base; COM
        // identity needs the same pointer each time.
        if (riid == IID_IUnknown || riid == IID_IDragSourceHelper)
            *object = static_cast<IDragSourceHelper*>(this);
        else if (riid == IID_IDropTargetHelper)
            *object = static_cast<IDropTargetHelper*>(this);
        else
        {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = refs_.Drop();
        if (left == 0)
            delete this;
        return left;
    }

    // IDragSourceHelper. The helper takes the bitmap, as callers expect.
    HRESULT STDMETHODCALLTYPE InitializeFromBitmap(LPSHDRAGIMAGE image, IDataObject* data) override
    {
        if (!image || !data)
            return E_INVALIDARG;
        DragImage picture;
        const bool ok = ReadImage(*image, picture);
        // The bitmap is deleted even when it could not be read, so the caller must not use it
        // after this point. Only the null argument return above leaves it untouched.
        if (image->hbmpDragImage)
            DeleteObject(image->hbmpDragImage);
        if (!ok)
            return E_FAIL;
        ImageStore& store = Images();
        std::lock_guard guard(store.lock);
        // A second picture for the same data object replaces the first. The reference is taken
        // only for a new entry, which keeps one reference per entry and one owner in given_.
        auto [it, added] = store.byData.insert_or_assign(data, std::move(picture));
        if (added)
        {
            data->AddRef();
            given_.push_back(data);
        }
        return S_OK;
    }
    // The window draws its own image when asked with DI_GETDRAGIMAGE; one that does not answer
    // leaves the drag without an image.
    HRESULT STDMETHODCALLTYPE InitializeFromWindow(HWND window, POINT*, IDataObject* data) override
    {
        if (!data)
            return E_INVALIDARG;
        static const UINT ask = RegisterWindowMessageW(DI_GETDRAGIMAGE);
        SHDRAGIMAGE image{};
        // Set before asking, because a zeroed key would mean black is transparent if the window
        // leaves the field alone.
        image.crColorKey = kNoColorKey;
        if (!window || !IsWindow(window) || !ask ||
            !SendMessageW(window, ask, 0, reinterpret_cast<LPARAM>(&image)) || !image.hbmpDragImage)
            return E_FAIL;
        return InitializeFromBitmap(&image, data);
    }

    // IDropTargetHelper.
    HRESULT STDMETHODCALLTYPE DragEnter(HWND, IDataObject* data, POINT* pt, DWORD) override
    {
        if (!data || !pt)
            return E_INVALIDARG;
        // Removes the window of an earlier DragEnter that had no DragLeave, since window_ is about
        // to be overwritten.
        Hide();
        DragImage picture;
        {
            ImageStore& store = Images();
            std::lock_guard guard(store.lock);
            auto it = store.byData.find(data);
            if (it == store.byData.end())
                return S_OK; // a drag without a picture
            // Copied so that the lock is free before the window calls below, which can run other
            // code.
            picture = it->second;
        }
        offset_ = picture.offset;
        // The pointer's place in the picture is subtracted to get the corner: a pointer at 500,300
        // with offset 20,10 puts the window at 480,290.
        window_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW,
                                  ImageClass(), nullptr, WS_POPUP, pt->x - offset_.x, pt->y - offset_.y, picture.width,
                                  picture.height, nullptr, nullptr, nullptr, nullptr);
        if (!window_)
            return S_OK;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = picture.width;
        info.bmiHeader.biHeight = -picture.height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (dib && bits)
        {
            std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * 4);
            HGDIOBJ old = SelectObject(dc, dib);
            POINT at{pt->x - offset_.x, pt->y - offset_.y};
            SIZE size{picture.width, picture.height};
            POINT origin{0, 0};
            // The constant alpha multiplies the alpha of each pixel: an opaque pixel shows at
            // 160/255, about 63 percent, and a keyed-out one stays invisible.
            BLENDFUNCTION blend{AC_SRC_OVER, 0, kImageAlpha, AC_SRC_ALPHA};
            UpdateLayeredWindow(window_, nullptr, &at, &size, dc, &origin, 0, &blend, ULW_ALPHA);
            // The bitmap must be out of the DC before it can be deleted.
            SelectObject(dc, old);
        }
        if (dib)
            DeleteObject(dib);
        DeleteDC(dc);
        if (shown_)
            ShowWindow(window_, SW_SHOWNOACTIVATE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        Hide();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(POINT* pt, DWORD) override
    {
        if (!pt)
            return E_INVALIDARG;
        if (window_)
            SetWindowPos(window_, nullptr, pt->x - offset_.x, pt->y - offset_.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, POINT*, DWORD) override
    {
        Hide();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Show(BOOL show) override
    {
        // Kept even without a window, so that the next DragEnter obeys it.
        shown_ = show != FALSE;
        if (window_)
            ShowWindow(window_, shown_ ? SW_SHOWNOACTIVATE : SW_HIDE);
        return S_OK;
    }

private:
    ~DragDropHelper()
    {
        Hide();
        std::vector<IDataObject*> release;
        {
            ImageStore& store = Images();
            std::lock_guard guard(store.lock);
            // Only entries erased here give back a reference. The releases wait until the lock is
            // free, because a last Release runs the data object's destructor, and the mutex cannot
            // be locked again by the same thread.
            for (IDataObject* data : given_)
                if (store.byData.erase(data))
                    release.push_back(data);
        }
        for (IDataObject* data : release)
            data->Release();
    }
    void Hide()
    {
        // window_ is cleared before the window is destroyed, so a call coming back in during
        // destruction finds none, and repeated calls do nothing.
        if (window_)
            DestroyWindow(std::exchange(window_, nullptr));
    }

    RefCount refs_;
    std::vector<IDataObject*> given_; // the data objects this helper gave pictures
    HWND window_ = nullptr;
    POINT offset_{};
    bool shown_ = true;
};
} // namespace

HRESULT CreateDragDropHelper(REFIID riid, void** object)
{
    auto* helper = new (std::nothrow) DragDropHelper;
    if (!helper)
        return E_OUTOFMEMORY;
    const HRESULT hr = static_cast<IDragSourceHelper*>(helper)->QueryInterface(riid, object);
    // Gives up the creating reference. The caller's one came from QueryInterface, so if that
    // refused the interface, the helper is deleted here.
    static_cast<IDragSourceHelper*>(helper)->Release();
    return hr;
}
} // namespace tvq::ole
