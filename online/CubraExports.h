/*
 * Declares the C functions through which a program describes its product, shows and runs menu
 * items, builds or opens web addresses, and collects and sends a problem report. The first group
 * is implemented in Exports.cpp, which passes the work on to the library's C++ code; the second is
 * answered with constants by ConstantExports.cpp. No call takes a session handle, so the product
 * data and the report's files are not kept apart per caller. Results come back as integers or as
 * newly allocated texts, which end in one of the two release calls.
 */
#pragma once
// The C interface of cubra_inet2. Texts are NUL-terminated UTF-16 (char16_t); a null text is a
// text not given. Every string the library returns is released through the library, exactly
// once: UTF-16 ones with cubra_FreeWideString, the UTF-8 addresses with cubra_FreeString.
// No call lets an exception out: a failure shows one error box and gives the call's default.
#ifdef __cplusplus
#define CUBRA_API extern "C" __attribute__((visibility("default")))
// In C++ char16_t is a built-in type, distinct from wchar_t, so u"" literals can be passed without
// a cast.
typedef char16_t cubra_char16;
#else
#include <uchar.h>
// C needs no linkage specifier, as its names are unmangled anyway. The visibility attribute keeps
// the symbols exported even when the library is built with hidden visibility by default.
#define CUBRA_API __attribute__((visibility("default")))
// In C the type comes from uchar.h as a typedef of an unsigned integer at least 16 bits wide.
typedef char16_t cubra_char16;
#endif

// An owner window of the program (HWND).
typedef void* cubra_window;
// A registry root (HKEY).
typedef void* cubra_key;

// cubra_Init does not look at the number it is given and returns 0 whatever is passed.
#define CUBRA_API_VERSION 2

// Exports with bodies of their own.
CUBRA_API int cubra_Init(int apiVersion);
// A result of 1 means an update was started and the program should close; 0 lets it go on, and is
// also the result after an exception.
CUBRA_API int cubra_StartAllChecks(cubra_window owner);
// Returns nothing, so a program learns of a failure only through the error box the user sees.
CUBRA_API void cubra_StartInfoChannelsConfig(void);
// The five product setters give no result either; a caller cannot check whether a value was
// accepted.
CUBRA_API void cubra_SetProductID(const cubra_char16* id);
CUBRA_API void cubra_SetProductVersion(const cubra_char16* version);
CUBRA_API void cubra_SetProductName(const cubra_char16* name);
CUBRA_API void cubra_SetProductLang(const cubra_char16* language);
CUBRA_API void cubra_SetProductEdition(const cubra_char16* edition);
// A failure gives 0 too, so a loop over the group then runs zero times.
CUBRA_API int cubra_GetMenuItemsCount(int group);
// 0 stands for no item, and is also the result after a failure; check for it before using the id
// in another call.
CUBRA_API int cubra_GetMenuItemsID(int group, int index);
// Null when the group and index lead to no id, or after a failure.
CUBRA_API cubra_char16* cubra_GetMenuItemsText(int group, int index);
CUBRA_API cubra_char16* cubra_GetMenuItemsTextByMenuID(int menuId);
// Unlike the calls around it, this one answers 1 when an exception was caught.
CUBRA_API int cubra_ProcessMenuItem(cubra_window owner, int menuId);
// Equal to cubra_OpenWebTargetInBrowser2 with a null extra.
CUBRA_API int cubra_OpenWebTargetInBrowser(const cubra_char16* target);
CUBRA_API int cubra_OpenWebTargetInBrowser2(const cubra_char16* target, const cubra_char16* extra);
// The third argument is ignored but holds its place: dropping it would shift edition, language and
// extra for programs already built against this interface.
CUBRA_API int cubra_OpenLinkTargetInBrowser(const cubra_char16* target, const cubra_char16* product,
                                            const cubra_char16* unused, const cubra_char16* edition,
                                            const cubra_char16* language, const cubra_char16* extra);
// Takes the same arguments as cubra_OpenLinkTargetInBrowser but hands the address back instead of
// opening it; null after a failure.
CUBRA_API char* cubra_MakeLinkTargetURL(const cubra_char16* target, const cubra_char16* product,
                                        const cubra_char16* unused, const cubra_char16* edition,
                                        const cubra_char16* language, const cubra_char16* extra);
// The counterpart of cubra_OpenWebTargetInBrowser2 that returns the address.
CUBRA_API char* cubra_MakeLinkTargetURLFromTarget(const cubra_char16* target, const cubra_char16* extra);
// Valid indexes for cubra_ChannelsGetID run from 0 to this count minus 1.
CUBRA_API int cubra_ChannelsGetCount(void);
// 1 or 0. A null or unknown name gives 0, the same as a channel that is switched off.
CUBRA_API int cubra_ChannelsGetEnabled(const cubra_char16* channel);
// Each call allocates a fresh copy, so asking twice for index 0 gives two texts to release. An
// index out of range gives null.
CUBRA_API cubra_char16* cubra_ChannelsGetID(int index);
// 0 means the file was added and 3 that it was not, so a plain truth test reads the result the
// wrong way round.
CUBRA_API int cubra_ProblemReportAddFile(const cubra_char16* path);
CUBRA_API int cubra_ProblemReportAddFileWithAlias(const cubra_char16* path, const cubra_char16* alias);
// The text comes first and the name second.
CUBRA_API int cubra_ProblemReportAddTextInMemory(const cubra_char16* text, const cubra_char16* name);
// 0 once the list is cleared, 3 if that threw.
CUBRA_API int cubra_ProblemReportClearFiles(void);
CUBRA_API int cubra_ProblemReportSend(cubra_window owner);
// The caller owns the returned text, and has to expect null after a failure.
CUBRA_API cubra_char16* cubra_GetLogFolder(void);
// Releases with delete[], so it must get only texts this library allocated; memory from malloc or
// from the program's own allocator does not belong here. Null does nothing.
CUBRA_API void cubra_FreeWideString(cubra_char16* text);
// For char texts only: a UTF-16 text released here would be deleted under the wrong type.
CUBRA_API void cubra_FreeString(char* text);

// Exports kept for callers of the wider interface: fixed results, every argument ignored.
CUBRA_API void cubra_AnalyticsManagerAddFeature(const cubra_char16* feature);
CUBRA_API void cubra_AnalyticsManagerAddInfo(const cubra_char16* name, const cubra_char16* value);
CUBRA_API void cubra_AnalyticsManagerEndFeature(const cubra_char16* feature);
CUBRA_API void cubra_AnalyticsManagerSetEnabled(int enabled);
CUBRA_API void cubra_AnalyticsManagerStartFeature(const cubra_char16* feature);
// Has no effect on what cubra_ChannelsGetEnabled reports.
CUBRA_API void cubra_ChannelsEnable(const cubra_char16* channel, int enabled);
CUBRA_API void cubra_Destroy(void);
CUBRA_API void cubra_Idle(void);
CUBRA_API void cubra_InitIOControllerMaster(cubra_window window);
CUBRA_API void cubra_InitIOControllerSlave(cubra_window window);
CUBRA_API void cubra_IOControllerDataReceived(const void* data, int size);
CUBRA_API void cubra_LanguageFreeList(void);
CUBRA_API void cubra_SetBaseFolder(const cubra_char16* folder);
CUBRA_API void cubra_SetContext(const cubra_char16* context);
CUBRA_API void cubra_SetFile(const cubra_char16* path);
CUBRA_API void cubra_SetIO(void* io);
// The callback is not kept and so is never called.
CUBRA_API void cubra_SetOnCloseApplicationCallback(void (*callback)(void));
CUBRA_API void cubra_SetOption(int option, int value);
CUBRA_API void cubra_SetParam(const cubra_char16* name, const cubra_char16* value);
CUBRA_API void cubra_SetProductFile(const cubra_char16* path);
CUBRA_API void cubra_SetProductLangLCID(int lcid);
CUBRA_API void cubra_SetProductVersionState(int state);
CUBRA_API void cubra_SetRegistryKey(cubra_key root, const cubra_char16* subKey);
CUBRA_API void cubra_SetSystemFile(const cubra_char16* path);
CUBRA_API void cubra_SetSystemIO(void* io);
CUBRA_API void cubra_SetSystemRegistryKey(cubra_key root, const cubra_char16* subKey);
CUBRA_API void cubra_SetSystemValueStore(void* store);
CUBRA_API void cubra_SetUserFile(const cubra_char16* path);
CUBRA_API void cubra_SetUserIO(void* io);
CUBRA_API void cubra_SetUserRegistryKey(cubra_key root, const cubra_char16* subKey);
CUBRA_API void cubra_SetUserValueStore(void* store);
CUBRA_API void cubra_SetValueStore(void* store);
// Needs no matching cubra_Init and releases no texts still held by the caller.
CUBRA_API void cubra_Shutdown(cubra_window mainWindow);
CUBRA_API void cubra_StartAnalyticsConfig(void);
CUBRA_API void cubra_addParam(const cubra_char16* name, const cubra_char16* value);
CUBRA_API void cubra_ex_AddContentWindowEventListener(void* window, void* listener);
CUBRA_API void cubra_ex_AddEventListener(void* listener);
// The A and W forms differ only in the character type of their texts.
CUBRA_API void cubra_ex_DownloadManagerAddDownloadA(int manager, const char* url, const char* path);
CUBRA_API void cubra_ex_DownloadManagerAddDownloadW(int manager, const cubra_char16* url, const cubra_char16* path);
CUBRA_API void cubra_ex_DownloadManagerExecuteAbort(int manager);
CUBRA_API void cubra_ex_DownloadManagerFree(int manager);
CUBRA_API void cubra_ex_FreeContentWindow(void* window);
CUBRA_API void cubra_ex_ProgressWindowFree(int window);
CUBRA_API void cubra_ex_ProgressWindowSetTextA(int window, const char* text);
CUBRA_API void cubra_ex_ProgressWindowSetTextW(int window, const cubra_char16* text);
CUBRA_API void cubra_ex_UpdateContentWindow(void* window);
CUBRA_API void cubra_ex_UpdateMessageFree(void* message);

CUBRA_API int cubra_AnalyticsManagerIsEnabled(void);
CUBRA_API int cubra_ChannelsSettingsAllowed(void);
CUBRA_API int cubra_CrashReportSend(cubra_window owner);
// Always 0, so none of the in-app message getters has a valid index.
CUBRA_API int cubra_GetInAppMessageCount(void);
CUBRA_API int cubra_GetProductRevision(void);
CUBRA_API int cubra_InitAnalyticsManager(void);
CUBRA_API int cubra_LanguageGetCount(void);
CUBRA_API int cubra_LanguageReceiveList(void);
CUBRA_API int cubra_LanguageSupportIsEnabled(void);
CUBRA_API int cubra_StartAllChecksNeeded(void);
CUBRA_API int cubra_StartInternal(cubra_window owner);
CUBRA_API int cubra_StartManualUpgradeCheck(cubra_window owner);
CUBRA_API int cubra_StartManualUpgradeCheckFlags(cubra_window owner, int flags);
CUBRA_API int cubra_UpdateMessages(void);
// 0 although nothing is downloaded: the result must not be read as a file being present at path.
CUBRA_API int cubra_ex_DownloadFileA(const char* url, const char* path);
CUBRA_API int cubra_ex_DownloadFileW(const cubra_char16* url, const cubra_char16* path);
CUBRA_API int cubra_ex_DownloadManagerExecute(int manager);
CUBRA_API int cubra_ex_DownloadManagerGetCount(int manager);
CUBRA_API int cubra_ex_ReceiveNewVersionAvailableA(const char* product);
CUBRA_API int cubra_ex_ReceiveNewVersionAvailableW(const cubra_char16* product);

// Of the channel texts only cubra_ChannelsGetID gives one; this and the next two are null for each
// index.
CUBRA_API cubra_char16* cubra_ChannelsGetDescription(int index);
CUBRA_API cubra_char16* cubra_ChannelsGetHint(int index);
CUBRA_API cubra_char16* cubra_ChannelsGetName(int index);
CUBRA_API cubra_char16* cubra_GetInAppMessageButtonText(int index);
CUBRA_API cubra_char16* cubra_GetInAppMessageHtml(int index);
CUBRA_API cubra_char16* cubra_GetInAppMessageName(int index);
CUBRA_API cubra_char16* cubra_GetInAppMessageText(int index);
// The four image getters give null, so menu items have to be drawn without a picture.
CUBRA_API void* cubra_GetMenuItemsImage(int group, int index);
CUBRA_API void* cubra_GetMenuItemsImageByID(int menuId);
CUBRA_API cubra_char16* cubra_GetMenuItemsImagePNG(int group, int index);
CUBRA_API cubra_char16* cubra_GetMenuItemsImagePNGByID(int menuId);
CUBRA_API cubra_char16* cubra_GetProductDisplayVersion(const cubra_char16* version);
CUBRA_API cubra_char16* cubra_LCIDToLangID(int lcid);
CUBRA_API cubra_char16* cubra_LanguageGetComment(int index);
CUBRA_API cubra_char16* cubra_LanguageGetISO(int index);
CUBRA_API cubra_char16* cubra_LanguageGetName(int index);
CUBRA_API cubra_char16* cubra_LanguageGetNativeName(int index);
CUBRA_API cubra_char16* cubra_ResolveWebTargetURI(const cubra_char16* target);
// Null, which the other content window calls accept.
CUBRA_API void* cubra_ex_CreateContentWindow(cubra_window owner);
CUBRA_API void* cubra_ex_GetEventType(void* event);
CUBRA_API void* cubra_ex_InitializeContentWindow(void* window);
CUBRA_API char* cubra_ex_UpdateMessageGetDownloadURLA(void* message);
CUBRA_API cubra_char16* cubra_ex_UpdateMessageGetDownloadURLW(void* message);
CUBRA_API char* cubra_ex_UpdateMessageGetInstallArgsA(void* message);
CUBRA_API cubra_char16* cubra_ex_UpdateMessageGetInstallArgsW(void* message);
CUBRA_API char* cubra_ex_UpdateMessageGetSignatureA(void* message);
CUBRA_API cubra_char16* cubra_ex_UpdateMessageGetSignatureW(void* message);

// This group answers 3, the value the problem report calls use for a failure.
CUBRA_API int cubra_LanguageAddFile(const cubra_char16* path);
CUBRA_API int cubra_LanguageDownload(const cubra_char16* language);
CUBRA_API int cubra_ProcessInAppMessage(cubra_window owner, int index);
CUBRA_API int cubra_StartManualUpdateCheck(cubra_window owner);
CUBRA_API int cubra_StartManualUpdateCheckFlags(cubra_window owner, int flags);
CUBRA_API int cubra_StartManualUpdatePopupCheck(cubra_window owner);
CUBRA_API int cubra_ex_IsEventType(void* event, int type);

CUBRA_API int cubra_CanContactSupport(void);
CUBRA_API int cubra_GetInAppMessageType(int index);

// The -1 may be passed to the other download manager calls, which do not look at it.
CUBRA_API int cubra_ex_DownloadManagerInit(void);
CUBRA_API int cubra_ex_ProgressWindowInitA(cubra_window owner, const char* title);
CUBRA_API int cubra_ex_ProgressWindowInitW(cubra_window owner, const cubra_char16* title);
