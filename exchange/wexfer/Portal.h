/*
 * Fixes the binary interface between the program and the upload library. A caller creates a portal
 * by name, sets its parameters and callback, uploads an item, and reads status and text from the
 * response object. Handles are untyped pointers, so the compiler can't tell a portal from a
 * response. The exports are defined apart from these types and are not checked against them: a
 * signature changed here must change in the library too.
 */
#pragma once
// The entry points of the upload library "wexfer64.dll", as the program binds them by name. Texts
// are UTF-16; objects and texts the library returns are released through it.
#include <cstdint>

extern "C" {
typedef void* PortalObject;
typedef void* PortalCallbackData;
// Returning -1 aborts the running upload. The data handle is valid only during the call, so its
// values have to be read before returning.
typedef int (*PortalCallback)(void* userData, PortalCallbackData data);

// Portal parameters.
enum
{
    kPortalParamEndpoint = 2,
    kPortalParamApplicationKey = 12,
};
// Callback event types.
enum
{
    kPortalCallbackProgress = 2,
};

typedef int (*PORTAL_Init_t)();
typedef PortalObject (*PORTAL_CreatePortalByName_t)(const char16_t* name);
typedef int (*PORTAL_PortalSetParam_t)(PortalObject portal, int parameter, const char16_t* value);
typedef int (*PORTAL_PortalLogin_t)(PortalObject portal);
typedef void (*PORTAL_ReleaseObject_t)(void* object);
typedef void (*PORTAL_ReleaseString_t)(const char16_t* text);
typedef int (*PORTAL_ListGetCount_t)(void* list);
typedef void* (*PORTAL_ListGetAt_t)(void* list, int index);
typedef const char16_t* (*PORTAL_AlbumGetName_t)(void* album);
typedef const char16_t* (*PORTAL_AlbumGetId_t)(void* album);
typedef int (*PORTAL_PortalSetCallback_t)(PortalObject portal, PortalCallback callback, void* userData);
typedef int (*PORTAL_HttpResponse_getHttpStatusCode_t)(void* response);
typedef const char16_t* (*PORTAL_HttpResponse_getResponseAsString_t)(void* response);
typedef int (*PORTAL_CallbackDataGetType_t)(PortalCallbackData data);
typedef const char16_t* (*PORTAL_CallbackDataGetMessage_t)(PortalCallbackData data);
typedef int64_t (*PORTAL_CallbackDataGetTotalBytes_t)(PortalCallbackData data);
typedef int64_t (*PORTAL_CallbackDataGetCurrentBytes_t)(PortalCallbackData data);
typedef int64_t (*PORTAL_CallbackDataGetCurrentSpeed_t)(PortalCallbackData data);
typedef int (*PORTAL_OrvFormPost_isOrvFormPostPortal_t)(PortalObject portal);
typedef void* (*PORTAL_OrvFormPost_uploadItem_t)(PortalObject portal, const char16_t* item);
}
