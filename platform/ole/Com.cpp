// The apartment per thread, the layer's class table, the task allocator and GUID text.
#include "platform/ole/Com.h"

#include "platform/ole/DragDrop.h"
#include "platform/ole/DragImage.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace tvq::ole
{
namespace
{
// The COM state of one thread: how many successful initializations are still open, and the
// threading model the first of them chose. The model has meaning only while depth is above 0.
struct Apartment
{
    int depth = 0;
    DWORD model = 0;
};
thread_local Apartment apartment;

struct ClassEntry
{
    CLSID clsid;
    ClassCreator create;
};

// Allocated once and never destroyed, so it can still be used while static objects are torn down
// at exit. Hold it around any use of Classes.
std::mutex& ClassLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
// The layer's own classes; later parts of the layer add theirs with RegisterLayerClass.
std::vector<ClassEntry>& Classes()
{
    static auto* classes = new std::vector<ClassEntry>{{CLSID_DragDropHelper, CreateDragDropHelper}};
    return *classes;
}

constexpr char16_t kHex[] = u"0123456789ABCDEF";

// Returns -1 for anything but a hex digit, the terminating zero included; CLSIDFromString relies
// on that to stop at the end of the text.
int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The bytes of a GUID in the order its text shows them.
void TextBytes(const GUID& g, BYTE out[16])
{
    // Highest byte first, whatever the machine's order: 0x12345678 gives 12, 34, 56, 78.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<BYTE>(g.Data1 >> (24 - 8 * i));
    out[4] = static_cast<BYTE>(g.Data2 >> 8);
    out[5] = static_cast<BYTE>(g.Data2);
    out[6] = static_cast<BYTE>(g.Data3 >> 8);
    out[7] = static_cast<BYTE>(g.Data3);
    std::memcpy(out + 8, g.Data4, 8);
}

HRESULT StringOf(const GUID& g, LPOLESTR* text)
{
    if (!text)
        return E_INVALIDARG;
    // 32 digits, 4 dashes, 2 braces and the terminator make 39. The caller frees the text with
    // CoTaskMemFree.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(WCHAR)));
    if (!out)
    {
        *text = nullptr;
        return E_OUTOFMEMORY;
    }
    StringFromGUID2(g, out, 39);
    *text = out;
    return S_OK;
}
} // namespace

// Registering a class again replaces its creator, so the table keeps one entry per class.
void RegisterLayerClass(REFCLSID clsid, ClassCreator create)
{
    std::lock_guard guard(ClassLock());
    for (ClassEntry& e : Classes())
        if (e.clsid == clsid)
        {
            e.create = create;
            return;
        }
    Classes().push_back({clsid, create});
}

bool ComInitializedHere() { return apartment.depth > 0; }
} // namespace tvq::ole

using tvq::ole::apartment;

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit)
{
    if (reserved)
        return E_INVALIDARG;
    const DWORD model = coInit & COINIT_APARTMENTTHREADED;
    if (apartment.depth > 0)
    {
        // The depth is left as it was, so a caller that gets this error must not call
        // CoUninitialize for it.
        if (apartment.model != model)
            return RPC_E_CHANGED_MODE;
        ++apartment.depth;
        // Also a success, which needs its own CoUninitialize.
        return S_FALSE;
    }
    apartment.depth = 1;
    apartment.model = model;
    return S_OK;
}

void CoUninitialize()
{
    // An unbalanced call does nothing, as a thread without COM has nothing to end.
    if (apartment.depth > 0)
        --apartment.depth;
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid, LPVOID* object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!tvq::ole::ComInitializedHere())
        return CO_E_NOTINITIALIZED;
    tvq::ole::ClassCreator create = nullptr;
    {
        // The lock ends before the creator runs; a creator that registers a class would otherwise
        // block on it.
        std::lock_guard guard(tvq::ole::ClassLock());
        for (const auto& e : tvq::ole::Classes())
            if (e.clsid == clsid)
                create = e.create;
    }
    if (!create || !(context & CLSCTX_INPROC))
        return REGDB_E_CLASSNOTREG;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return create(riid, object);
}

// A size of 0 still yields a block, so null means that memory ran out.
LPVOID CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }

LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T bytes) { return std::realloc(memory, bytes ? bytes : 1); }

void CoTaskMemFree(LPVOID memory) { std::free(memory); }

HRESULT CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    BYTE bytes[16];
    size_t got = 0;
    // getrandom can be interrupted or deliver fewer bytes than asked, so the loop continues until
    // all 16 are there.
    while (got < sizeof bytes)
    {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return E_FAIL;
        }
        got += static_cast<size_t>(n);
    }
    // Keeps the low four bits: 0xAB becomes 0x4B, and the third group of the text then starts with
    // 4.
    bytes[6] = static_cast<BYTE>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<BYTE>((bytes[8] & 0x3F) | 0x80); // the standard variant
    guid->Data1 = (DWORD{bytes[0]} << 24) | (DWORD{bytes[1]} << 16) | (DWORD{bytes[2]} << 8) | bytes[3];
    guid->Data2 = static_cast<WORD>((bytes[4] << 8) | bytes[5]);
    guid->Data3 = static_cast<WORD>((bytes[6] << 8) | bytes[7]);
    std::memcpy(guid->Data4, bytes + 8, 8);
    return S_OK;
}

int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity)
{
    // Text that doesn't fit is not cut: the call returns 0 and writes nothing. On success it
    // returns 39, the terminator counted.
    if (!text || capacity < 39)
        return 0;
    BYTE b[16];
    tvq::ole::TextBytes(guid, b);
    int at = 0;
    text[at++] = u'{';
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[at++] = u'-';
        text[at++] = tvq::ole::kHex[b[i] >> 4];
        text[at++] = tvq::ole::kHex[b[i] & 15];
    }
    text[at++] = u'}';
    text[at++] = 0;
    return at;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) { return tvq::ole::StringOf(clsid, text); }

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return tvq::ole::StringOf(iid, text); }

// Accepts just the form with braces and dashes, in either letter case. Malformed text sets the
// result to GUID_NULL.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid)
{
    if (!text || !clsid)
        return E_INVALIDARG;
    BYTE b[16];
    int at = 0;
    bool ok = text[at++] == u'{';
    for (int i = 0; ok && i < 16; ++i)
    {
        if ((i == 4 || i == 6 || i == 8 || i == 10) && text[at++] != u'-')
            ok = false;
        const int hi = ok ? tvq::ole::HexValue(text[at]) : -1;
        // The second digit is read only if the first was valid, so a text that breaks off is not
        // read past its terminator.
        const int lo = hi >= 0 ? tvq::ole::HexValue(text[at + 1]) : -1;
        if (lo < 0)
            ok = false;
        else
        {
            b[i] = static_cast<BYTE>(hi * 16 + lo);
            at += 2;
        }
    }
    // Anything after the closing brace makes the text invalid.
    ok = ok && text[at] == u'}' && text[at + 1] == 0;
    if (!ok)
    {
        *clsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    clsid->Data1 = (DWORD{b[0]} << 24) | (DWORD{b[1]} << 16) | (DWORD{b[2]} << 8) | b[3];
    clsid->Data2 = static_cast<WORD>((b[4] << 8) | b[5]);
    clsid->Data3 = static_cast<WORD>((b[6] << 8) | b[7]);
    std::memcpy(clsid->Data4, b + 8, 8);
    return S_OK;
}

// Same parser, but malformed text is reported as E_INVALIDARG; iid has been set to GUID_NULL by
// then.
HRESULT IIDFromString(LPCOLESTR text, IID* iid)
{
    const HRESULT hr = CLSIDFromString(text, iid);
    return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}
