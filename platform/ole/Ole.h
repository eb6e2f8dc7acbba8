#pragma once
// OLE on a thread, and the clipboard at the OLE level. OleSetClipboard renders every format of
// the data object onto the classic clipboard at once, so that the classic calls (and other
// programs) read what it put, and OleGetClipboard reads whatever the classic calls put.
#include "platform/ole/DataObject.h"

#define CLIPBRD_E_CANT_OPEN ((HRESULT)0x800401D0L)
#define CLIPBRD_E_CANT_EMPTY ((HRESULT)0x800401D1L)
#define CLIPBRD_E_CANT_SET ((HRESULT)0x800401D2L)
#define CLIPBRD_E_BAD_DATA ((HRESULT)0x800401D3L)
#define CLIPBRD_E_CANT_CLOSE ((HRESULT)0x800401D4L)

// The names of the shell's registered formats.
#define CFSTR_PREFERREDDROPEFFECT u"Preferred DropEffect"
#define CFSTR_SHELLIDLIST u"Shell IDList Array"

// COM in the single-threaded model plus OLE; S_FALSE for a further call on the thread,
// RPC_E_CHANGED_MODE when the thread has the multithreaded model.
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();

// The object's formats (TYMED_HGLOBAL, and CF_BITMAP on TYMED_GDI) go onto the clipboard and
// the object is kept as the current one; null empties the clipboard. CO_E_NOTINITIALIZED
// without OleInitialize, CLIPBRD_E_CANT_OPEN when another thread has the clipboard open, the
// object's own error when it cannot enumerate its formats.
HRESULT OleSetClipboard(IDataObject* data);
// The current object when the program's is still on the clipboard, else an object over what
// the clipboard holds now.
HRESULT OleGetClipboard(IDataObject** data);
// Lets go of the current object; what it put stays readable, and is handed to the desktop's
// clipboard manager so that it stays after the program ends.
HRESULT OleFlushClipboard();
// S_OK while this object is the clipboard's, else S_FALSE.
HRESULT OleIsCurrentClipboard(IDataObject* data);

namespace tvq::ole
{
bool OleInitializedHere();
} // namespace tvq::ole
