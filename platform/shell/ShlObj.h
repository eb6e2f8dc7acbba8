#pragma once
// The shell namespace: item-ID lists in the published byte format (16-bit counted items ended by
// a 16-bit zero), the desktop folder and the folders below it. The desktop holds the home folder,
// This PC, Network, the Recycle Bin, the Control Panel and the files of the desktop folder; This
// PC holds the user's known folders and the mounted volumes (the root, the home folder and the
// mounts under /media, /mnt and /run/media). The bytes inside an item are ours: a kind byte and
// either a GUID or the item's name as the file system spells it, so that names that are not valid
// UTF-8 still name their file.
#include "platform/ole/Com.h"
#include "platform/shell/KnownFolders.h"

#pragma pack(push, 1)
struct SHITEMID
{
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST
{
    SHITEMID mkid;
};
#pragma pack(pop)
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;
typedef ITEMIDLIST* PIDLIST_RELATIVE;
typedef const ITEMIDLIST* PCUIDLIST_RELATIVE;
typedef ITEMIDLIST* PITEMID_CHILD;
typedef const ITEMIDLIST* PCUITEMID_CHILD;
typedef const ITEMIDLIST* PCUITEMID_CHILD_ARRAY;

typedef ULONG SFGAOF;
typedef DWORD SHCONTF;
typedef DWORD SHGDNF;

// EnumObjects.
#define SHCONTF_CHECKING_FOR_CHILDREN 0x0010u
#define SHCONTF_FOLDERS 0x0020u
#define SHCONTF_NONFOLDERS 0x0040u
#define SHCONTF_INCLUDEHIDDEN 0x0080u
#define SHCONTF_INIT_ON_FIRST_NEXT 0x0100u
#define SHCONTF_NETPRINTERSRCH 0x0200u
#define SHCONTF_SHAREABLE 0x0400u
#define SHCONTF_STORAGE 0x0800u
#define SHCONTF_FASTITEMS 0x2000u
#define SHCONTF_FLATLIST 0x4000u
#define SHCONTF_ENABLE_ASYNC 0x8000u

// GetDisplayNameOf.
#define SHGDN_NORMAL 0x0000u
#define SHGDN_INFOLDER 0x0001u
#define SHGDN_FOREDITING 0x1000u
#define SHGDN_FORADDRESSBAR 0x4000u
#define SHGDN_FORPARSING 0x8000u

// GetAttributesOf.
#define SFGAO_CANCOPY 0x00000001u
#define SFGAO_CANMOVE 0x00000002u
#define SFGAO_CANLINK 0x00000004u
#define SFGAO_STORAGE 0x00000008u
#define SFGAO_CANRENAME 0x00000010u
#define SFGAO_CANDELETE 0x00000020u
#define SFGAO_HASPROPSHEET 0x00000040u
#define SFGAO_DROPTARGET 0x00000100u
#define SFGAO_ENCRYPTED 0x00002000u
#define SFGAO_ISSLOW 0x00004000u
#define SFGAO_GHOSTED 0x00008000u
#define SFGAO_LINK 0x00010000u
#define SFGAO_SHARE 0x00020000u
#define SFGAO_READONLY 0x00040000u
#define SFGAO_HIDDEN 0x00080000u
#define SFGAO_FILESYSANCESTOR 0x10000000u
#define SFGAO_FOLDER 0x20000000u
#define SFGAO_FILESYSTEM 0x40000000u
#define SFGAO_HASSUBFOLDER 0x80000000u
#define SFGAO_CONTENTSMASK 0x80000000u
#define SFGAO_VALIDATE 0x01000000u
#define SFGAO_REMOVABLE 0x02000000u
#define SFGAO_COMPRESSED 0x04000000u
#define SFGAO_BROWSABLE 0x08000000u
#define SFGAO_NONENUMERATED 0x00100000u
#define SFGAO_NEWCONTENT 0x00200000u
#define SFGAO_STREAM 0x00400000u
#define SFGAO_STORAGEANCESTOR 0x00800000u

// The text of GetDisplayNameOf.
#define STRRET_WSTR 0x0000u
#define STRRET_OFFSET 0x0001u
#define STRRET_CSTR 0x0002u
struct STRRET
{
    UINT uType;
    union
    {
        LPWSTR pOleStr;
        UINT uOffset;
        char cStr[MAX_PATH];
    };
};

struct IBindCtx;
struct IEnumIDList : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, PITEMID_CHILD* items, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumIDList** copy) = 0;
};
TVQ_INTERFACE_ID(IEnumIDList, 0x000214F2, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

struct IShellFolder : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND owner, IBindCtx* bindContext, LPWSTR displayName,
                                                       ULONG* eaten, PIDLIST_RELATIVE* list, ULONG* attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumObjects(HWND owner, SHCONTF flags, IEnumIDList** items) = 0;
    virtual HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE list, IBindCtx* bindContext, REFIID riid,
                                                   void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE list, IBindCtx* bindContext, REFIID riid,
                                                    void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM column, PCUIDLIST_RELATIVE first,
                                                 PCUIDLIST_RELATIVE second) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateViewObject(HWND owner, REFIID riid, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY* items,
                                                      SFGAOF* attributes) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD_ARRAY* items,
                                                    REFIID riid, UINT* reserved, void** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD item, SHGDNF flags, STRRET* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNameOf(HWND owner, PCUITEMID_CHILD item, LPCWSTR name, SHGDNF flags,
                                                PITEMID_CHILD* renamed) = 0;
};
typedef IShellFolder* LPSHELLFOLDER;
TVQ_INTERFACE_ID(IShellFolder, 0x000214E6, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

// Info tips of items (GetUIObjectOf).
#define QITIPF_DEFAULT 0x0000u
#define QITIPF_USENAME 0x0001u
#define QITIPF_LINKNOTARGET 0x0002u
#define QITIPF_LINKUSETARGET 0x0004u
#define QITIPF_USESLOWTIP 0x0008u
#define QITIPF_SINGLELINE 0x0010u
struct IQueryInfo : IUnknown
{
    // The tip in CoTaskMemAlloc memory the caller frees.
    virtual HRESULT STDMETHODCALLTYPE GetInfoTip(DWORD flags, LPWSTR* tip) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInfoFlags(DWORD* flags) = 0;
};
TVQ_INTERFACE_ID(IQueryInfo, 0x00021500, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

// The namespace's own folders, by their published class identifiers.
inline constexpr CLSID CLSID_MyComputer{0x20D04FE0, 0x3AEA, 0x1069, {0xA2, 0xD8, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D}};
inline constexpr CLSID CLSID_NetworkPlaces{0x208D2C60, 0x3AEA, 0x1069, {0xA2, 0xD7, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D}};
inline constexpr CLSID CLSID_RecycleBin{0x645FF040, 0x5081, 0x101B, {0x9F, 0x08, 0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E}};
inline constexpr CLSID CLSID_ControlPanel{0x21EC2020, 0x3AEA, 0x1069, {0xA2, 0xDD, 0x08, 0x00, 0x2B, 0x30, 0x30, 0x9D}};
inline constexpr CLSID CLSID_UsersFiles{0x59031A47, 0x3F72, 0x44A7, {0x89, 0xC5, 0x55, 0x95, 0xFE, 0x6B, 0x30, 0xEE}};

typedef GUID KNOWNFOLDERID;
typedef const KNOWNFOLDERID& REFKNOWNFOLDERID;
inline constexpr KNOWNFOLDERID FOLDERID_Desktop{0xB4BFCC3A, 0xDB2C, 0x424C, {0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41}};
inline constexpr KNOWNFOLDERID FOLDERID_Documents{0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
inline constexpr KNOWNFOLDERID FOLDERID_Downloads{0x374DE290, 0x123F, 0x4565, {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}};
inline constexpr KNOWNFOLDERID FOLDERID_Music{0x4BD8D571, 0x6D19, 0x48D3, {0xBE, 0x97, 0x42, 0x22, 0x20, 0x08, 0x0E, 0x43}};
inline constexpr KNOWNFOLDERID FOLDERID_Pictures{0x33E28130, 0x4E1E, 0x4676, {0x83, 0x5A, 0x98, 0x39, 0x5C, 0x3B, 0xC3, 0xBB}};
inline constexpr KNOWNFOLDERID FOLDERID_Videos{0x18989B1D, 0x99B5, 0x455B, {0x84, 0x1C, 0xAB, 0x7C, 0x74, 0xE4, 0xDD, 0xFC}};
inline constexpr KNOWNFOLDERID FOLDERID_Profile{0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
inline constexpr KNOWNFOLDERID FOLDERID_RoamingAppData{0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData{0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
inline constexpr KNOWNFOLDERID FOLDERID_ComputerFolder{0x0AC0837C, 0xBBF8, 0x452A, {0x85, 0x0D, 0x79, 0xD0, 0x8E, 0x66, 0x7C, 0xA7}};
inline constexpr KNOWNFOLDERID FOLDERID_NetworkFolder{0xD20BEEC4, 0x5CA8, 0x4905, {0xAE, 0x3B, 0xBF, 0x25, 0x1E, 0xA0, 0x9B, 0x53}};
inline constexpr KNOWNFOLDERID FOLDERID_RecycleBinFolder{0xB7534046, 0x3ECB, 0x4C18, {0xBE, 0x4E, 0x64, 0xCD, 0x4C, 0xB7, 0xD6, 0xAC}};
inline constexpr KNOWNFOLDERID FOLDERID_ControlPanelFolder{0x82A74AEB, 0xAEB4, 0x465C, {0xA0, 0x14, 0xD0, 0x97, 0xEE, 0x34, 0x6D, 0x63}};

#define KF_FLAG_DEFAULT 0x00000000u
#define KF_FLAG_CREATE 0x00008000u
#define KF_FLAG_DONT_VERIFY 0x00004000u

HRESULT SHGetDesktopFolder(IShellFolder** folder);
// The desktop folder's ParseDisplayName of a path or of "::{CLSID}" names; the attributes asked
// in `askFor` are answered in `attributes` when given.
HRESULT SHParseDisplayName(LPCWSTR name, IBindCtx* bindContext, PIDLIST_ABSOLUTE* list, SFGAOF askFor,
                           SFGAOF* attributes);
// TRUE with the item's path (MAX_PATH units) when it has one in the file system.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);
HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE* list);
HRESULT SHGetKnownFolderIDList(REFKNOWNFOLDERID folder, DWORD flags, HANDLE token, PIDLIST_ABSOLUTE* list);
// The path in CoTaskMemAlloc memory; E_FAIL for a folder without one.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID folder, DWORD flags, HANDLE token, LPWSTR* path);
// The folder holding the item and the item's last part inside the list (not a copy).
HRESULT SHBindToParent(PCIDLIST_ABSOLUTE list, REFIID riid, void** folder, PCUITEMID_CHILD* last);
// The text of a STRRET into a buffer; a STRRET_WSTR text is freed.
HRESULT StrRetToBufW(STRRET* text, PCUITEMID_CHILD item, LPWSTR buffer, UINT capacity);
HRESULT StrRetToStrW(STRRET* text, PCUITEMID_CHILD item, LPWSTR* result);

// Lists in CoTaskMemAlloc memory.
UINT ILGetSize(PCUIDLIST_RELATIVE list);
PIDLIST_RELATIVE ILClone(PCUIDLIST_RELATIVE list);
PITEMID_CHILD ILCloneFirst(PCUIDLIST_RELATIVE list);
PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE first, PCUIDLIST_RELATIVE second);
PCUITEMID_CHILD ILFindLastID(PCUIDLIST_RELATIVE list);
PCUIDLIST_RELATIVE ILGetNext(PCUIDLIST_RELATIVE item);
BOOL ILRemoveLastID(PIDLIST_RELATIVE list);
BOOL ILIsEmpty(PCUIDLIST_RELATIVE list);
BOOL ILIsEqual(PCIDLIST_ABSOLUTE first, PCIDLIST_ABSOLUTE second);
void ILFree(PIDLIST_RELATIVE list);

namespace tvq::shell
{
// The size of a list held in a block of `available` bytes, terminator included; 0 when an item
// runs past the block, an item is shorter than its count field or no terminator comes in time.
UINT BoundedItemIdListSize(const void* list, size_t available);
} // namespace tvq::shell
