#pragma once
// COM at the level the program uses it: IUnknown and its result codes, GUIDs and their text,
// the per-thread apartment, CoCreateInstance over the layer's own classes and the task allocator.
// Interfaces are abstract classes whose virtual functions follow the published vtable order.
#include "platform/kernel/WinError.h"
#include "platform/kernel/WinTypes.h"

#include <atomic>
#include <tuple>
#include <type_traits>

// GUID itself is the kernel's (WinTypes.h).
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef CLSID* LPCLSID;
typedef WCHAR* LPOLESTR;
typedef const WCHAR* LPCOLESTR;

#define STDMETHODCALLTYPE
#define STDAPI HRESULT

#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)

#define FACILITY_WIN32 7
inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD code)
{
    return static_cast<LONG>(code) <= 0 ? static_cast<HRESULT>(code)
                                        : static_cast<HRESULT>((code & 0x0000FFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}
#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)

// CoInitializeEx.
#define COINIT_MULTITHREADED 0x0u
#define COINIT_APARTMENTTHREADED 0x2u
#define COINIT_DISABLE_OLE1DDE 0x4u
#define COINIT_SPEED_OVER_MEMORY 0x8u

// CoCreateInstance.
#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_INPROC_HANDLER 0x2u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_REMOTE_SERVER 0x10u
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

inline bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           __builtin_memcmp(a.Data4, b.Data4, 8) == 0;
}
inline BOOL IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline BOOL IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline BOOL IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// The interface identifier of an interface type, as __uuidof gives it elsewhere.
template <class T> const IID& tvq_iid_of();
#define TVQ_INTERFACE_ID(type, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)                    \
    inline constexpr IID IID_##type{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};              \
    template <> inline const IID& tvq_iid_of<type>() { return IID_##type; }
#define IID_PPV_ARGS(pp) tvq_iid_of<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(), \
                         reinterpret_cast<void**>(pp)

struct IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;
TVQ_INTERFACE_ID(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

struct IClassFactory : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};
TVQ_INTERFACE_ID(IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

HRESULT CoInitialize(LPVOID reserved);
// S_OK for the thread's first call, S_FALSE for each further one of the same model (each needs
// its CoUninitialize), RPC_E_CHANGED_MODE for another model (which needs none).
HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();

// Only the layer's own in-process classes; REGDB_E_CLASSNOTREG for any other class,
// CLASS_E_NOAGGREGATION for an outer object, CO_E_NOTINITIALIZED on a thread without COM.
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object);

LPVOID CoTaskMemAlloc(SIZE_T bytes);
LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T bytes);
void CoTaskMemFree(LPVOID memory);

// A random (version 4) GUID.
HRESULT CoCreateGuid(GUID* guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in CoTaskMemAlloc memory the caller frees.
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// The characters written with the terminating zero (39), 0 when the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity);
// The braced form only; CO_E_CLASSSTRING for anything else.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT IIDFromString(LPCOLESTR text, IID* iid);

namespace tvq::ole
{
// A class the layer provides through CoCreateInstance: its creator answers riid of a new object.
using ClassCreator = HRESULT (*)(REFIID riid, void** object);
void RegisterLayerClass(REFCLSID clsid, ClassCreator create);

// True while the calling thread has COM (or OLE) initialised.
bool ComInitializedHere();

// The reference count shared by the layer's own objects.
class RefCount
{
public:
    ULONG Add() { return ++count_; }
    ULONG Drop() { return --count_; }

private:
    std::atomic<ULONG> count_{1};
};

// The IUnknown of the layer's own small objects: each names the interfaces it derives from,
// first the one its IUnknown comes from; the interfaces those derive from are answered by
// Inherited. Counted, and deleted at the last Release.
template <class... Interfaces> class ComObject : public Interfaces...
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
        if (riid == IID_IUnknown)
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        else
            (void)((Answer<Interfaces>(riid, object)) || ... || (*object = Inherited(riid)));
        if (!*object)
            return E_NOINTERFACE;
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

    // The new object's interface riid, the creator's reference handed over.
    HRESULT Hand(REFIID riid, void** object)
    {
        const HRESULT hr = QueryInterface(riid, object);
        Release();
        return hr;
    }

protected:
    virtual ~ComObject() = default;
    virtual void* Inherited(REFIID) { return nullptr; }

private:
    template <class I> bool Answer(REFIID riid, void** object)
    {
        if (riid != tvq_iid_of<I>())
            return false;
        *object = static_cast<I*>(this);
        return true;
    }
    RefCount refs_;
};
} // namespace tvq::ole
