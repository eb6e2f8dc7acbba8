#pragma once
// The shell's special folders, as this platform places them: roaming application data is
// $XDG_CONFIG_HOME (~/.config), local application data $XDG_DATA_HOME (~/.local/share), the
// documents, pictures, music, videos, desktop and downloads folders come from the XDG user-dirs
// file (each falls back to its English name in the home folder), the profile is the home folder
// and the program data of the machine is the folder "share/tvq" of the installation. The
// virtual folders (This PC, Network, Recycle Bin, Control Panel) have no file-system path.
#include "platform/kernel/WinError.h"
#include "platform/kernel/WinTypes.h"

#include <string>

#define CSIDL_DESKTOP 0x0000
#define CSIDL_CONTROLS 0x0003
#define CSIDL_PERSONAL 0x0005
#define CSIDL_BITBUCKET 0x000a
#define CSIDL_MYMUSIC 0x000d
#define CSIDL_MYVIDEO 0x000e
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_DRIVES 0x0011
#define CSIDL_NETWORK 0x0012
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028
#define CSIDL_COMMON_PICTURES 0x0036
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// The folder's path (at most MAX_PATH - 1 units, without a trailing separator) into a buffer of
// MAX_PATH units. CSIDL_FLAG_CREATE creates a missing folder with its parents; the two
// application-data folders are created (private to the user) whenever missing. E_FAIL for a
// folder that has no path here (the virtual folders, the shared pictures and the program files
// folder) or that is missing and not to be created, E_INVALIDARG for an unknown identifier.
HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// Creates the folder with every missing parent. ERROR_SUCCESS, ERROR_ALREADY_EXISTS when the
// folder exists, ERROR_FILE_EXISTS when a file holds the name, ERROR_BAD_PATHNAME for a relative
// path, else the error of the failing level.
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const void* security);

// The downloads folder of the user-dirs file (the known folder FOLDERID_Downloads).
std::u16string GetDownloadsFolderPath();
