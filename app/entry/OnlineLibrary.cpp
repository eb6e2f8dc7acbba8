// The binding's calls bound to the online-services library, linked at load time.
#include "app/entry/OnlineLibrary.h"

#include "online/CubraExports.h"

namespace
{
// The exports' own types: a changed signature of the library stops the build here.
const CubraInterface kOnlineLibrary{cubra_Init,
                                    cubra_SetBaseFolder,
                                    cubra_SetProductID,
                                    cubra_SetProductVersion,
                                    cubra_SetProductName,
                                    cubra_SetProductLang,
                                    cubra_SetRegistryKey,
                                    cubra_SetUserRegistryKey,
                                    cubra_SetSystemRegistryKey,
                                    cubra_StartAllChecks,
                                    cubra_SetOption,
                                    cubra_GetMenuItemsCount,
                                    cubra_GetMenuItemsID,
                                    cubra_GetMenuItemsTextByMenuID,
                                    cubra_GetMenuItemsImagePNGByID,
                                    cubra_GetMenuItemsImageByID,
                                    cubra_ProcessMenuItem,
                                    cubra_GetProductDisplayVersion,
                                    cubra_Shutdown,
                                    cubra_FreeWideString,
                                    cubra_OpenWebTargetInBrowser,
                                    cubra_OpenWebTargetInBrowser2};
} // namespace

const CubraInterface& OnlineLibraryInterface() { return kOnlineLibrary; }

void InstallOnlineLibrary() { SetProgramCubraInterface(kOnlineLibrary); }
