#pragma once
// The Direct2D subset of the viewer's transitions: a single-threaded factory, a DC render target
// bound to a DC and a rectangle, premultiplied 32-bit bitmaps, Clear, SetTransform and DrawBitmap
// with opacity and linear or nearest interpolation. Pixels are composited by pixman in a 32-bit
// buffer of the bound rectangle, which BeginDraw fills from the DC and EndDraw copies back.
#include "platform/gdi/GdiTypes.h"
#include "platform/kernel/WinError.h"

#define D2DERR_WRONG_STATE ((HRESULT)0x88990001L)
#define D2DERR_NOT_INITIALIZED ((HRESULT)0x88990002L)
#define D2DERR_UNSUPPORTED_PIXEL_FORMAT ((HRESULT)0x88982F80L)
#define D2DERR_RECREATE_TARGET ((HRESULT)0x8899000CL)
#define D2DERR_MAX_TEXTURE_SIZE_EXCEEDED ((HRESULT)0x8899000FL)

enum D2D1_FACTORY_TYPE
{
    D2D1_FACTORY_TYPE_SINGLE_THREADED = 0,
    D2D1_FACTORY_TYPE_MULTI_THREADED = 1
};
enum DXGI_FORMAT
{
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87
};
enum D2D1_ALPHA_MODE
{
    D2D1_ALPHA_MODE_UNKNOWN = 0,
    D2D1_ALPHA_MODE_PREMULTIPLIED = 1,
    D2D1_ALPHA_MODE_STRAIGHT = 2,
    D2D1_ALPHA_MODE_IGNORE = 3
};
enum D2D1_RENDER_TARGET_TYPE
{
    D2D1_RENDER_TARGET_TYPE_DEFAULT = 0,
    D2D1_RENDER_TARGET_TYPE_SOFTWARE = 1,
    D2D1_RENDER_TARGET_TYPE_HARDWARE = 2
};
enum D2D1_BITMAP_INTERPOLATION_MODE
{
    D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR = 0,
    D2D1_BITMAP_INTERPOLATION_MODE_LINEAR = 1
};

struct D2D1_PIXEL_FORMAT
{
    DXGI_FORMAT format;
    D2D1_ALPHA_MODE alphaMode;
};
struct D2D1_RENDER_TARGET_PROPERTIES
{
    D2D1_RENDER_TARGET_TYPE type;
    D2D1_PIXEL_FORMAT pixelFormat;
    FLOAT dpiX;
    FLOAT dpiY;
    UINT usage;
    UINT minLevel;
};
struct D2D1_BITMAP_PROPERTIES
{
    D2D1_PIXEL_FORMAT pixelFormat;
    FLOAT dpiX;
    FLOAT dpiY;
};
struct D2D1_SIZE_U
{
    UINT width, height;
};
struct D2D1_RECT_U
{
    UINT left, top, right, bottom;
};
struct D2D1_RECT_F
{
    FLOAT left, top, right, bottom;
};
struct D2D1_COLOR_F
{
    FLOAT r, g, b, a;
};
// Row vectors as GDI+: x' = x _11 + y _21 + _31.
struct D2D1_MATRIX_3X2_F
{
    FLOAT _11, _12, _21, _22, _31, _32;
};

class ID2D1Resource
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~ID2D1Resource() = default;
};

class ID2D1Bitmap : public ID2D1Resource
{
public:
    virtual D2D1_SIZE_U GetPixelSize() const = 0;
    // Premultiplied B, G, R, A rows, pitch bytes apart, into the rectangle (null: the whole bitmap).
    virtual HRESULT CopyFromMemory(const D2D1_RECT_U* rect, const void* data, UINT pitch) = 0;
};

class ID2D1DCRenderTarget : public ID2D1Resource
{
public:
    virtual HRESULT BindDC(HDC dc, const RECT* rect) = 0;
    virtual void BeginDraw() = 0;
    // Every failure since BeginDraw, or D2DERR_RECREATE_TARGET when the DC can no longer be drawn on.
    virtual HRESULT EndDraw(ULONG_PTR* tag1 = nullptr, ULONG_PTR* tag2 = nullptr) = 0;
    virtual void Clear(const D2D1_COLOR_F* color) = 0;
    virtual void SetTransform(const D2D1_MATRIX_3X2_F* transform) = 0;
    virtual void GetTransform(D2D1_MATRIX_3X2_F* transform) const = 0;
    virtual HRESULT CreateBitmap(D2D1_SIZE_U size, const void* data, UINT pitch,
                                 const D2D1_BITMAP_PROPERTIES* properties, ID2D1Bitmap** bitmap) = 0;
    // Source rectangle null: the whole bitmap; destination null: the bitmap's size at the origin.
    virtual void DrawBitmap(ID2D1Bitmap* bitmap, const D2D1_RECT_F* destination = nullptr, FLOAT opacity = 1.0f,
                            D2D1_BITMAP_INTERPOLATION_MODE mode = D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                            const D2D1_RECT_F* source = nullptr) = 0;
    virtual UINT GetMaximumBitmapSize() const = 0;
};

class ID2D1Factory : public ID2D1Resource
{
public:
    virtual HRESULT CreateDCRenderTarget(const D2D1_RENDER_TARGET_PROPERTIES* properties,
                                         ID2D1DCRenderTarget** target) = 0;
};

HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE type, ID2D1Factory** factory);
