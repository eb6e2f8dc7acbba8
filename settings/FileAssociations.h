#pragma once
// The program's desktop integration: its file associations, the "Browse with" verbs of folders and
// drives and the slideshow list type, written as freedesktop files (settings/DesktopIntegration.h).
// The files themselves are the state: nothing of it is kept in the settings.
#include "platform/winapi.h"
#include "settings/FileAssociationCatalogue.h"

// Applies or removes the integration: the association page and its image, video and audio lists
// (null from the command line), then the flags allImages, allVideos, allAudio, removeUnchecked and
// registerExtras (1 = on). "-i" registers (the first and last flags), "-u" removes (removeUnchecked).
void ApplyFileAssociations(HWND page, HWND imageList, HWND videoList, HWND audioList, BYTE allImages,
                           BYTE allVideos, BYTE allAudio, BYTE removeUnchecked, BYTE registerExtras);
// The same with the page's context. A row is wanted when its "all" flag is set (FAX excepted) or
// its list row is checked; an unwanted row is removed only with removeUnchecked and only when the
// program owns it. The page's folder, drive, list and AutoPlay boxes (or registerExtras) decide the
// extras; the verbs go whenever their boxes are clear.
void RegisterFileAssociations(const FileAssociationTables& context, HWND page, HWND imageList, HWND videoList,
                              HWND audioList, BYTE allImages, BYTE allVideos, BYTE allAudio, BYTE removeUnchecked,
                              BYTE registerExtras);

// The extension (with its dot) opens with the program when the ProgID is one of the program's
// ("TVQ."), else it is handed back to the system's own default.
void SetExtensionProgId(const WCHAR* extension, const WCHAR* progId);
// The program's entry, which every ProgID of the program shares; the icon names a file in "Icons".
void RegisterProgId(const WCHAR* progId, const WCHAR* icon);
void RegisterFolderVerb();
void RegisterDriveVerb();
// True when the extension's type opens with the program's entry and that entry starts the program
// that runs now.
bool IsExtensionOwned(const WCHAR* progId, const WCHAR* extension);
// Deletes what the name stands for: an extension's association (".jpg"), a verb (the context's key
// names) or the AutoPlay handler ("TVQ.AUTOPLAY"); a ProgID of a row has nothing of its own. Only
// the user's own files are touched, under either root.
void DeleteClassesKey(HKEY root, const WCHAR* name);
