// The program's binding to the online-services library: the calls it makes are the library's, and
// its start-up checks ask the user's own service, here a private one of the test.
#include "app/CubraNetHandler.h"
#include "app/entry/OnlineLibrary.h"
#include "app/tests/AppTestSupport.h"
#include "online/CubraExports.h"
#include "online/tests/FakeAppService.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The least interface back after a case that installed the library.
class OnlineLibrary : public ::testing::Test
{
protected:
    void TearDown() override { SetProgramCubraInterface(least); }
    const CubraInterface& least = ProgramCubraInterface();
};
} // namespace

TEST_F(OnlineLibrary, TheBindingsCallsAreTheLibrarysExports)
{
    const CubraInterface& library = OnlineLibraryInterface();
    EXPECT_EQ(library.Init, cubra_Init);
    EXPECT_EQ(library.SetBaseFolder, cubra_SetBaseFolder);
    EXPECT_EQ(library.SetProductID, cubra_SetProductID);
    EXPECT_EQ(library.SetProductVersion, cubra_SetProductVersion);
    EXPECT_EQ(library.SetProductName, cubra_SetProductName);
    EXPECT_EQ(library.SetProductLang, cubra_SetProductLang);
    EXPECT_EQ(library.SetRegistryKey, cubra_SetRegistryKey);
    EXPECT_EQ(library.SetUserRegistryKey, cubra_SetUserRegistryKey);
    EXPECT_EQ(library.SetSystemRegistryKey, cubra_SetSystemRegistryKey);
    EXPECT_EQ(library.StartAllChecks, cubra_StartAllChecks);
    EXPECT_EQ(library.SetOption, cubra_SetOption);
    EXPECT_EQ(library.GetMenuItemsCount, cubra_GetMenuItemsCount);
    EXPECT_EQ(library.GetMenuItemsID, cubra_GetMenuItemsID);
    EXPECT_EQ(library.GetMenuItemsTextByMenuID, cubra_GetMenuItemsTextByMenuID);
    EXPECT_EQ(library.GetMenuItemsImagePNGByID, cubra_GetMenuItemsImagePNGByID);
    EXPECT_EQ(library.GetMenuItemsImageByID, cubra_GetMenuItemsImageByID);
    EXPECT_EQ(library.ProcessMenuItem, cubra_ProcessMenuItem);
    EXPECT_EQ(library.GetProductDisplayVersion, cubra_GetProductDisplayVersion);
    EXPECT_EQ(library.Shutdown, cubra_Shutdown);
    EXPECT_EQ(library.FreeWideString, cubra_FreeWideString);
    EXPECT_EQ(library.OpenWebTargetInBrowser, cubra_OpenWebTargetInBrowser);
    EXPECT_EQ(library.OpenWebTargetInBrowser2, cubra_OpenWebTargetInBrowser2);
}

TEST_F(OnlineLibrary, TheProgramsEntryInstallsItForTheBinding)
{
    // Before: the least interface, without online items.
    EXPECT_NE(ProgramCubraInterface().GetMenuItemsCount, cubra_GetMenuItemsCount);
    EXPECT_EQ(ProgramCubraInterface().GetMenuItemsCount(1), 0);
    InstallOnlineLibrary();
    EXPECT_EQ(&ProgramCubraInterface(), &OnlineLibraryInterface());
    // The library's "Internet" group: updates, the service's settings, support.
    const CubraInterface& library = ProgramCubraInterface();
    ASSERT_EQ(library.GetMenuItemsCount(1), 3);
    EXPECT_EQ(library.GetMenuItemsID(1, 0), 11);
    EXPECT_EQ(library.GetMenuItemsID(1, 1), 1);
    EXPECT_EQ(library.GetMenuItemsID(1, 2), 17);
    // A binding made without an interface takes the installed one.
    CubraNetHandler online;
    EXPECT_EQ(CurrentCubraNetHandler(), &online);
    EXPECT_TRUE(online.Init());
}

TEST_F(OnlineLibrary, TheStartUpChecksAskTheUsersOwnServiceOnly)
{
    // The service of the user's session, in the runtime folder the tests made for themselves.
    fakeservice::HttpServer http;
    const int port = http.Start([](const fakeservice::HttpRequest&)
                                { return fakeservice::Answer(200, R"({"updateInformation":null})"); });
    ASSERT_NE(port, 0);
    fakeservice::SocketService service;
    ASSERT_TRUE(service.Start(apptest::TestRuntimeFolder() + "/orvanta_app_service"));
    service.SetPort(port);

    const CubraInterface& library = OnlineLibraryInterface();
    // The service answers: nothing is started.
    EXPECT_EQ(library.Init(2), 0);
    library.SetProductID(u"2718");
    library.SetProductVersion(u"27.0.3");
    library.SetProductName(u"Orvanta Vistrel Quelt 27");
    library.SetProductLang(u"en-us");
    // No update waits: the program goes on.
    EXPECT_EQ(library.StartAllChecks(nullptr), 0);
    const std::vector<fakeservice::HttpRequest> requests = http.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_NE(requests[0].target.find("/update"), std::string::npos) << requests[0].target;
    EXPECT_NE(requests[0].target.find("version=27.0.3"), std::string::npos) << requests[0].target;
    EXPECT_FALSE(service.Requests().empty());
    http.Stop();
    service.Finish();
}
