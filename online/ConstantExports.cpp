// The exports kept for callers of the wider interface: fixed results, arguments ignored.
#include "online/CubraExports.h"

// None of the bodies here can throw, so unlike the exports in Exports.cpp they run without
// GuardedCall. Name and parameter list have to stay equal to the declaration in CubraExports.h:
// with C linkage a differing list is a compile error, not an overload.
CUBRA_API void cubra_AnalyticsManagerAddFeature(const cubra_char16*)
{
}

CUBRA_API void cubra_AnalyticsManagerAddInfo(const cubra_char16*, const cubra_char16*)
{
}

CUBRA_API void cubra_AnalyticsManagerEndFeature(const cubra_char16*)
{
}

// No state is kept, so cubra_AnalyticsManagerIsEnabled still answers 0 after a call with 1.
CUBRA_API void cubra_AnalyticsManagerSetEnabled(int)
{
}

CUBRA_API void cubra_AnalyticsManagerStartFeature(const cubra_char16*)
{
}

// The channel table in Exports.cpp is not touched: after a call with "-updates-" and 0,
// cubra_ChannelsGetEnabled still gives 1 for that channel.
CUBRA_API void cubra_ChannelsEnable(const cubra_char16*, int)
{
}

// Releases nothing. Strings handed out earlier still belong to the caller and go back through
// cubra_FreeWideString or cubra_FreeString.
CUBRA_API void cubra_Destroy(void)
{
}

CUBRA_API void cubra_Idle(void)
{
}

CUBRA_API void cubra_InitIOControllerMaster(cubra_window)
{
}

CUBRA_API void cubra_InitIOControllerSlave(cubra_window)
{
}

// The buffer is neither read nor kept, so the caller may reuse it at once, and null or a size of 0
// makes no difference.
CUBRA_API void cubra_IOControllerDataReceived(const void*, int)
{
}

// cubra_LanguageReceiveList builds no list, so there is nothing to pair this with; repeated calls
// have no effect.
CUBRA_API void cubra_LanguageFreeList(void)
{
}

CUBRA_API void cubra_SetBaseFolder(const cubra_char16*)
{
}

CUBRA_API void cubra_SetContext(const cubra_char16*)
{
}

CUBRA_API void cubra_SetFile(const cubra_char16*)
{
}

CUBRA_API void cubra_SetIO(void*)
{
}

// The pointer is dropped, so no call ever comes back through it. A program learns that it should
// close from the result of cubra_StartAllChecks.
CUBRA_API void cubra_SetOnCloseApplicationCallback(void (*)(void))
{
}

CUBRA_API void cubra_SetOption(int, int)
{
}

// Neither text is stored. Product data gets in through cubra_SetProductID and its sibling setters
// in Exports.cpp.
CUBRA_API void cubra_SetParam(const cubra_char16*, const cubra_char16*)
{
}

CUBRA_API void cubra_SetProductFile(const cubra_char16*)
{
}

CUBRA_API void cubra_SetProductLangLCID(int)
{
}

CUBRA_API void cubra_SetProductVersionState(int)
{
}

CUBRA_API void cubra_SetRegistryKey(cubra_key, const cubra_char16*)
{
}

CUBRA_API void cubra_SetSystemFile(const cubra_char16*)
{
}

CUBRA_API void cubra_SetSystemIO(void*)
{
}

CUBRA_API void cubra_SetSystemRegistryKey(cubra_key, const cubra_char16*)
{
}

// The store is not remembered, so it need not outlive the call and the caller keeps its ownership.
CUBRA_API void cubra_SetSystemValueStore(void*)
{
}

CUBRA_API void cubra_SetUserFile(const cubra_char16*)
{
}

CUBRA_API void cubra_SetUserIO(void*)
{
}

CUBRA_API void cubra_SetUserRegistryKey(cubra_key, const cubra_char16*)
{
}

CUBRA_API void cubra_SetUserValueStore(void*)
{
}

CUBRA_API void cubra_SetValueStore(void*)
{
}

// Depends on no earlier cubra_Init and may be called more than once.
CUBRA_API void cubra_Shutdown(cubra_window)
{
}

CUBRA_API void cubra_StartAnalyticsConfig(void)
{
}

CUBRA_API void cubra_addParam(const cubra_char16*, const cubra_char16*)
{
}

CUBRA_API void cubra_ex_AddContentWindowEventListener(void*, void*)
{
}

// The listener is not registered: it gets no events through this call, and the caller stays
// responsible for it.
CUBRA_API void cubra_ex_AddEventListener(void*)
{
}

CUBRA_API void cubra_ex_DownloadManagerAddDownloadA(int, const char*, const char*)
{
}

CUBRA_API void cubra_ex_DownloadManagerAddDownloadW(int, const cubra_char16*, const cubra_char16*)
{
}

CUBRA_API void cubra_ex_DownloadManagerExecuteAbort(int)
{
}

// Takes the -1 that cubra_ex_DownloadManagerInit gives just like any other number, since the value
// is not looked at.
CUBRA_API void cubra_ex_DownloadManagerFree(int)
{
}

CUBRA_API void cubra_ex_FreeContentWindow(void*)
{
}

CUBRA_API void cubra_ex_ProgressWindowFree(int)
{
}

CUBRA_API void cubra_ex_ProgressWindowSetTextA(int, const char*)
{
}

CUBRA_API void cubra_ex_ProgressWindowSetTextW(int, const cubra_char16*)
{
}

CUBRA_API void cubra_ex_UpdateContentWindow(void*)
{
}

// The message is left as it is; the caller must not count on its memory being released here.
CUBRA_API void cubra_ex_UpdateMessageFree(void*)
{
}

CUBRA_API int cubra_AnalyticsManagerIsEnabled(void)
{
    return 0;
}

CUBRA_API int cubra_ChannelsSettingsAllowed(void)
{
    return 0;
}

CUBRA_API int cubra_CrashReportSend(cubra_window)
{
    return 0;
}

// A count of 0 keeps a caller's index loop from starting, which fits the text getters below that
// give null for any index.
CUBRA_API int cubra_GetInAppMessageCount(void)
{
    return 0;
}

CUBRA_API int cubra_GetProductRevision(void)
{
    return 0;
}

CUBRA_API int cubra_InitAnalyticsManager(void)
{
    return 0;
}

// Agrees with the cubra_LanguageGet functions below, which have no entry to give for any index.
CUBRA_API int cubra_LanguageGetCount(void)
{
    return 0;
}

CUBRA_API int cubra_LanguageReceiveList(void)
{
    return 0;
}

CUBRA_API int cubra_LanguageSupportIsEnabled(void)
{
    return 0;
}

CUBRA_API int cubra_StartAllChecksNeeded(void)
{
    return 0;
}

CUBRA_API int cubra_StartInternal(cubra_window)
{
    return 0;
}

// Gives 0 where the similarly named cubra_StartManualUpdateCheck gives 3; keep the two apart when
// changing either.
CUBRA_API int cubra_StartManualUpgradeCheck(cubra_window)
{
    return 0;
}

CUBRA_API int cubra_StartManualUpgradeCheckFlags(cubra_window, int)
{
    return 0;
}

CUBRA_API int cubra_UpdateMessages(void)
{
    return 0;
}

// Nothing is transferred and no file is created, so 0 does not tell the caller that the path
// exists.
CUBRA_API int cubra_ex_DownloadFileA(const char*, const char*)
{
    return 0;
}

CUBRA_API int cubra_ex_DownloadFileW(const cubra_char16*, const cubra_char16*)
{
    return 0;
}

CUBRA_API int cubra_ex_DownloadManagerExecute(int)
{
    return 0;
}

CUBRA_API int cubra_ex_DownloadManagerGetCount(int)
{
    return 0;
}

CUBRA_API int cubra_ex_ReceiveNewVersionAvailableA(const char*)
{
    return 0;
}

CUBRA_API int cubra_ex_ReceiveNewVersionAvailableW(const cubra_char16*)
{
    return 0;
}

// Null even for index 0, for which cubra_ChannelsGetID does return an id, so a caller listing
// channels has to cope with a missing text.
CUBRA_API cubra_char16* cubra_ChannelsGetDescription(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_ChannelsGetHint(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_ChannelsGetName(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_GetInAppMessageButtonText(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_GetInAppMessageHtml(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_GetInAppMessageName(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_GetInAppMessageText(int)
{
    return nullptr;
}

// An untyped pointer, not a text: neither of the two string release calls applies to it.
CUBRA_API void* cubra_GetMenuItemsImage(int, int)
{
    return nullptr;
}

CUBRA_API void* cubra_GetMenuItemsImageByID(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_GetMenuItemsImagePNG(int, int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_GetMenuItemsImagePNGByID(int)
{
    return nullptr;
}

// The version passed in is not echoed; a caller wanting something to display has to fall back to
// its own text.
CUBRA_API cubra_char16* cubra_GetProductDisplayVersion(const cubra_char16*)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_LCIDToLangID(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_LanguageGetComment(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_LanguageGetISO(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_LanguageGetName(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_LanguageGetNativeName(int)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_ResolveWebTargetURI(const cubra_char16*)
{
    return nullptr;
}

// The null can be passed on: cubra_ex_InitializeContentWindow answers null again, and the update
// and free calls do nothing with it.
CUBRA_API void* cubra_ex_CreateContentWindow(cubra_window)
{
    return nullptr;
}

CUBRA_API void* cubra_ex_GetEventType(void*)
{
    return nullptr;
}

CUBRA_API void* cubra_ex_InitializeContentWindow(void*)
{
    return nullptr;
}

// Null may still be given to cubra_FreeString, as delete[] on a null pointer does nothing.
CUBRA_API char* cubra_ex_UpdateMessageGetDownloadURLA(void*)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_ex_UpdateMessageGetDownloadURLW(void*)
{
    return nullptr;
}

CUBRA_API char* cubra_ex_UpdateMessageGetInstallArgsA(void*)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_ex_UpdateMessageGetInstallArgsW(void*)
{
    return nullptr;
}

CUBRA_API char* cubra_ex_UpdateMessageGetSignatureA(void*)
{
    return nullptr;
}

CUBRA_API cubra_char16* cubra_ex_UpdateMessageGetSignatureW(void*)
{
    return nullptr;
}

// The problem report exports in Exports.cpp use the same 3 for a failure and 0 for success.
CUBRA_API int cubra_LanguageAddFile(const cubra_char16*)
{
    return 3;
}

CUBRA_API int cubra_LanguageDownload(const cubra_char16*)
{
    return 3;
}

CUBRA_API int cubra_ProcessInAppMessage(cubra_window, int)
{
    return 3;
}

CUBRA_API int cubra_StartManualUpdateCheck(cubra_window)
{
    return 3;
}

CUBRA_API int cubra_StartManualUpdateCheckFlags(cubra_window, int)
{
    return 3;
}

CUBRA_API int cubra_StartManualUpdatePopupCheck(cubra_window)
{
    return 3;
}

CUBRA_API int cubra_ex_IsEventType(void*, int)
{
    return 3;
}

CUBRA_API int cubra_CanContactSupport(void)
{
    return 8;
}

// Gives 8 for any index, although cubra_GetInAppMessageCount reports no messages; the index is not
// range-checked.
CUBRA_API int cubra_GetInAppMessageType(int)
{
    return 8;
}

// The same -1 on each call, so it identifies no particular manager.
CUBRA_API int cubra_ex_DownloadManagerInit(void)
{
    return -1;
}

CUBRA_API int cubra_ex_ProgressWindowInitA(cubra_window, const char*)
{
    return -1;
}

CUBRA_API int cubra_ex_ProgressWindowInitW(cubra_window, const cubra_char16*)
{
    return -1;
}
