#pragma once
// Drag and drop of file lists: the data object that carries a file list (for drags and for the
// clipboard), its format enumerator, the drag source, the record of the drag in progress, the
// start of a drag and the question whether a drop copies or moves. Everything runs on the UI
// thread, inside OLE's modal drag loop; the counts need no locking.
#include "platform/ole/DragDrop.h"
#include "platform/ole/DropFiles.h"
#include "platform/winapi.h"

#include <string>
#include <vector>

class NImage;

// A data object over the formats it was given, each with its medium, which it owns.
class CDataObject final : public IDataObject
{
public:
    CDataObject() = default;
    CDataObject(const CDataObject&) = delete;
    CDataObject& operator=(const CDataObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advises) override;

    ULONG Count() const { return count; }

private:
    ~CDataObject();

    ULONG refs = 1;
    FORMATETC* formats = nullptr;
    STGMEDIUM* media = nullptr;
    ULONG count = 0;
};

// An enumerator over its own copy of a format array (the target-device pointers are shared).
class CEnumFormatEtc final : public IEnumFORMATETC
{
public:
    // With no room for the copy the enumerator holds no entries.
    CEnumFormatEtc(const FORMATETC* formats, ULONG count, ULONG position = 0);
    CEnumFormatEtc(const CEnumFormatEtc&) = delete;
    CEnumFormatEtc& operator=(const CEnumFormatEtc&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Next(ULONG wanted, FORMATETC* out, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG skipped) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumFORMATETC** copy) override;

private:
    ~CEnumFormatEtc();

    ULONG refs = 1;
    FORMATETC* formats = nullptr;
    ULONG position = 0;
    ULONG count = 0;
};

class CDragSource final : public IDropSource
{
public:
    CDragSource() = default;
    CDragSource(const CDragSource&) = delete;
    CDragSource& operator=(const CDragSource&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

private:
    ~CDragSource() = default;

    ULONG refs = 1;
};

// The drag in progress: the window the program's own drag started from (null for a drag from
// another program), whether a drag is over one of the program's windows, and the item it
// started from as its starter counts items.
struct DragStateRecord
{
    HWND SourceWindow = nullptr;
    BOOL Active = 0;
    LONGLONG SourceItem = 0;
};
extern DragStateRecord DragState;

// The CF_HDROP block of a drag: the header (names at 20, the point, the flags), then the paths,
// each with its NUL, and one more NUL, zero-filled up to the smallest multiple of 32 bytes above
// 22 + 2 x the characters of the path list. paths holds length characters, the path terminators
// counted (the closing NUL may be left out).
std::vector<BYTE> MakeDropFilesBlock(const WCHAR* paths, size_t length, POINT point, BOOL nonClient);
// The paths of a CF_HDROP block; empty for a malformed one.
std::vector<std::u16string> DroppedPaths(HDROP drop);
// The sequence of NUL-terminated paths closed by one more NUL that StartFileDrag takes.
std::u16string JoinDragPaths(const std::vector<std::u16string>& paths);

// Runs the modal drag of the path list with the allowed effects; the picture, when given, shows
// under the cursor. The caller keeps its strings and picture.
void StartFileDrag(HWND window, const WCHAR* paths, size_t length, DWORD allowedEffects, const NImage* picture);
// 1 copy, 2 move or 0 cancel, asked at the screen point; the window is not used.
int ChooseDropAction(HWND window, POINT point);
// The action within the effects a drop allows: a move the drop does not allow becomes a copy when
// that is allowed, else a cancel; a copy likewise.
int NarrowDropAction(int action, DWORD allowed);
