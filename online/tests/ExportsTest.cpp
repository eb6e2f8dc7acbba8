// The library as the program sees it: loaded with dlopen and called through its C exports only.
#include "online/tests/FakeAppService.h"
#include "online/tests/OnlineTestSupport.h"
#include "platform/winapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace
{
using text16 = const char16_t*;

// The loaded library, shared by every case; loading it builds its tables.
class Library
{
public:
    static void* Handle()
    {
        // The static runs dlopen once, on the first call, and keeps the result for the rest of the
        // program, a null from a failed load included. RTLD_NOW resolves the functions the library
        // needs at load, so a missing one fails here and not in the middle of a case. RTLD_LOCAL
        // keeps its symbols out of the global scope, so the tests reach them through dlsym.
        static void* handle = dlopen(CUBRA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        return handle;
    }
    template <typename Function>
    static Function* Get(const char* name)
    {
        // The name alone decides what is found; the template argument only says how it will be
        // called. A signature that differs from the export's still compiles, so each use has to
        // spell it correctly.
        void* symbol = dlsym(Handle(), name);
        return reinterpret_cast<Function*>(symbol);
    }
};

template <typename Function>
Function* Export(const char* name)
{
    Function* function = Library::Get<Function>(name);
    // EXPECT does not end the case: a missing export is reported by name and the null is still
    // returned.
    EXPECT_NE(function, nullptr) << name;
    return function;
}

// The constant bodies are called through one shape whatever their own arguments, as a caller of
// the C interface may: their answer does not depend on them. Clang checks the shape of every call
// through a pointer; these calls are meant.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
int CallConstantInt(const char* name)
{
    return Export<int(void*, void*)>(name)(nullptr, nullptr);
}

#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
void* CallConstantPointer(const char* name)
{
    return Export<void*(int, int)>(name)(1, 0);
}

// Takes over a text the library returned: copies it, gives the original back through the library's
// own release export and returns the copy. The copy has to come first, since the text is gone
// after the release. Null becomes "<null>", so a comparison can tell it from an empty text.
std::u16string TakeWide(char16_t* text)
{
    if (!text)
        return u"<null>";
    std::u16string copy(text);
    Export<void(char16_t*)>("cubra_FreeWideString")(text);
    return copy;
}

// Works as TakeWide does, but char texts have a release export of their own, and a text must go
// back through the one for its type.
std::string TakeNarrow(char* text)
{
    if (!text)
        return "<null>";
    std::string copy(text);
    Export<void(char*)>("cubra_FreeString")(text);
    return copy;
}

// The host is a string literal set by the build. Cases that need this text in UTF-16 widen it byte
// by byte through its iterators, which is right only while it is plain ASCII.
const std::string kBase = std::string("https://") + TVQ_LINK_REDIRECT_HOST + "/linktarget/";

// The library stays loaded between cases, so whatever one case sets is still there in the next.
// SetUp therefore empties the id, language and edition. The product name and version are not reset
// here, so a case that sets them has to think of the cases after it.
class CubraExports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The assertion leaves SetUp before SetContext would look up exports in a library that did
        // not load.
        ASSERT_NE(Library::Handle(), nullptr) << dlerror();
        SetContext(u"", u"", u"");
    }
    void TearDown() override
    {
        // A case that expects a box must check it and then clear calls.boxes, or it fails here.
        EXPECT_TRUE(calls.boxes.empty()) << "an export showed an error box";
    }
    static void SetContext(text16 id, text16 language, text16 edition)
    {
        Export<void(text16)>("cubra_SetProductID")(id);
        Export<void(text16)>("cubra_SetProductLang")(language);
        Export<void(text16)>("cubra_SetProductEdition")(edition);
    }
    // A new object for each case, as GoogleTest builds the fixture anew, so the counts of boxes
    // and opened addresses start from zero.
    CapturedCalls calls;
};

TEST_F(CubraExports, ConstantBodies)
{
    const char* noEffect[] = {
        "cubra_AnalyticsManagerAddFeature", "cubra_AnalyticsManagerAddInfo", "cubra_AnalyticsManagerEndFeature",
        "cubra_AnalyticsManagerSetEnabled", "cubra_AnalyticsManagerStartFeature", "cubra_ChannelsEnable",
        "cubra_Destroy", "cubra_Idle", "cubra_InitIOControllerMaster", "cubra_InitIOControllerSlave",
        "cubra_IOControllerDataReceived", "cubra_LanguageFreeList", "cubra_SetBaseFolder", "cubra_SetContext",
        "cubra_SetFile", "cubra_SetIO", "cubra_SetOnCloseApplicationCallback", "cubra_SetOption", "cubra_SetParam",
        "cubra_SetProductFile", "cubra_SetProductLangLCID", "cubra_SetProductVersionState", "cubra_SetRegistryKey",
        "cubra_SetSystemFile", "cubra_SetSystemIO", "cubra_SetSystemRegistryKey", "cubra_SetSystemValueStore",
        "cubra_SetUserFile", "cubra_SetUserIO", "cubra_SetUserRegistryKey", "cubra_SetUserValueStore",
        "cubra_SetValueStore", "cubra_Shutdown", "cubra_StartAnalyticsConfig", "cubra_addParam",
        "cubra_ex_AddContentWindowEventListener", "cubra_ex_AddEventListener",
        "cubra_ex_DownloadManagerAddDownloadA", "cubra_ex_DownloadManagerAddDownloadW",
        "cubra_ex_DownloadManagerExecuteAbort", "cubra_ex_DownloadManagerFree", "cubra_ex_FreeContentWindow",
        "cubra_ex_ProgressWindowFree", "cubra_ex_ProgressWindowSetTextA", "cubra_ex_ProgressWindowSetTextW",
        "cubra_ex_UpdateContentWindow", "cubra_ex_UpdateMessageFree"};
    // Only the presence of these names is tested in the loop; four of them are called below. Get
    // is used instead of Export because the expectation here already prints the name.
    for (const char* name : noEffect)
        EXPECT_NE(Library::Get<void()>(name), nullptr) << name;
    // Every argument list is ignored: the calls pass nothing (zero registers).
    Export<void(void*, text16)>("cubra_SetRegistryKey")(nullptr, u"Software\\Orvanta\\x");
    Export<void(int, int)>("cubra_SetOption")(1, 1);
    Export<void(void*)>("cubra_Shutdown")(nullptr);
    Export<void(text16)>("cubra_SetBaseFolder")(nullptr);

    // One expected answer and the exports that give it.
    struct row
    {
        long result;
        std::vector<const char*> names;
    };
    const row ints[] = {
        {0, {"cubra_AnalyticsManagerIsEnabled", "cubra_ChannelsSettingsAllowed", "cubra_CrashReportSend",
             "cubra_GetInAppMessageCount", "cubra_GetProductRevision", "cubra_InitAnalyticsManager",
             "cubra_LanguageGetCount", "cubra_LanguageReceiveList", "cubra_LanguageSupportIsEnabled",
             "cubra_StartAllChecksNeeded", "cubra_StartInternal", "cubra_StartManualUpgradeCheck",
             "cubra_StartManualUpgradeCheckFlags", "cubra_UpdateMessages", "cubra_ex_DownloadFileA",
             "cubra_ex_DownloadFileW", "cubra_ex_DownloadManagerExecute", "cubra_ex_DownloadManagerGetCount",
             "cubra_ex_ReceiveNewVersionAvailableA", "cubra_ex_ReceiveNewVersionAvailableW"}},
        {3, {"cubra_LanguageAddFile", "cubra_LanguageDownload", "cubra_ProcessInAppMessage",
             "cubra_StartManualUpdateCheck", "cubra_StartManualUpdateCheckFlags",
             "cubra_StartManualUpdatePopupCheck", "cubra_ex_IsEventType"}},
        {8, {"cubra_CanContactSupport", "cubra_GetInAppMessageType"}},
        {-1, {"cubra_ex_DownloadManagerInit", "cubra_ex_ProgressWindowInitA", "cubra_ex_ProgressWindowInitW"}},
    };
    // Each export is called with two null pointers, and the int it returns is compared with the
    // row's result.
    for (const row& r : ints)
        for (const char* name : r.names)
            EXPECT_EQ(CallConstantInt(name), r.result) << name;
    const char* nulls[] = {
        "cubra_ChannelsGetDescription", "cubra_ChannelsGetHint", "cubra_ChannelsGetName",
        "cubra_GetInAppMessageButtonText", "cubra_GetInAppMessageHtml", "cubra_GetInAppMessageName",
        "cubra_GetInAppMessageText", "cubra_GetMenuItemsImage", "cubra_GetMenuItemsImageByID",
        "cubra_GetMenuItemsImagePNG", "cubra_GetMenuItemsImagePNGByID", "cubra_GetProductDisplayVersion",
        "cubra_LCIDToLangID", "cubra_LanguageGetComment", "cubra_LanguageGetISO", "cubra_LanguageGetName",
        "cubra_LanguageGetNativeName", "cubra_ResolveWebTargetURI", "cubra_ex_CreateContentWindow",
        "cubra_ex_GetEventType", "cubra_ex_InitializeContentWindow", "cubra_ex_UpdateMessageGetDownloadURLA",
        "cubra_ex_UpdateMessageGetDownloadURLW", "cubra_ex_UpdateMessageGetInstallArgsA",
        "cubra_ex_UpdateMessageGetInstallArgsW", "cubra_ex_UpdateMessageGetSignatureA",
        "cubra_ex_UpdateMessageGetSignatureW"};
    for (const char* name : nulls)
        EXPECT_EQ(CallConstantPointer(name), nullptr) << name;
    // The same export as in the table, now through its real signature and with a plausible
    // version: the answer is still null, so it does not hang on the argument.
    EXPECT_EQ(Export<char16_t*(text16)>("cubra_GetProductDisplayVersion")(u"27.0.3"), nullptr);
}

// Sets an environment variable for one case and restores it.
class ScopedEnvironment
{
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a literal
    // does. The change holds for the whole process, and so for the loaded library too.
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        // An empty optional means that the variable was not set. It is then removed again, which
        // differs from restoring it as an empty text.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The exports that reach the app service, against the test's fake service in a runtime folder
// of the case's own.
class ServiceExports : public CubraExports
{
protected:
    // Builds the path the library will follow: the runtime folder leads it to the socket, the
    // socket's reply names the port, and the HTTP server answers there. The HTTP server starts
    // first because its port is needed for that reply.
    void SetUp() override
    {
        CubraExports::SetUp();
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tvq-cubra-run-XXXXXX";
        folder = mkdtemp(pattern);
        runtime.emplace("XDG_RUNTIME_DIR", folder);
        // The lambda looks up the member answer at each request, so a case can replace it after
        // the server has started. It runs on the server's thread, so the replacement has to be
        // made before the case causes a request.
        port = http.Start([this](const fakeservice::HttpRequest& r) { return answer(r); });
        ASSERT_TRUE(service.Start(folder + "/orvanta_app_service"));
        service.SetPort(port);
    }
    // Both threads are joined before anything they use goes away. Members are destroyed in reverse
    // order, so answer would go before http; stopping the server here keeps its thread from
    // calling a destroyed function. The environment is restored before the folder it named is
    // removed, and the check for leftover boxes comes last.
    void TearDown() override
    {
        http.Stop();
        service.Finish();
        runtime.reset();
        std::filesystem::remove_all(folder);
        CubraExports::TearDown();
    }
    std::string folder;
    std::optional<ScopedEnvironment> runtime;
    fakeservice::SocketService service;
    fakeservice::HttpServer http;
    int port = 0;
    // Unless a case replaces it, the answer to every request is a 200 that reports no update.
    std::function<std::string(const fakeservice::HttpRequest&)> answer = [](const fakeservice::HttpRequest&) {
        return fakeservice::Answer(200, R"({"updateInformation":null})");
    };
};

TEST_F(ServiceExports, StartChecksAndReportsThroughTheExports)
{
    EXPECT_EQ(Export<int(int)>("cubra_Init")(2), 0); // the service answers: nothing is started
    // SetUp left the product id empty, so the check returns 0 without a request; the empty request
    // list below confirms it.
    EXPECT_EQ(Export<int(void*)>("cubra_StartAllChecks")(nullptr), 0); // no product: nothing asked
    Export<void()>("cubra_StartInfoChannelsConfig")();
    ASSERT_EQ(calls.opened.size(), 1u);
    EXPECT_EQ(calls.opened[0], u"com.orvanta://settings");
    EXPECT_TRUE(http.Requests().empty());

    // The result 3 stands for a refusal: a file that does not exist, null arguments or a null
    // text. The valid text gives 0 and is kept for the report sent below.
    EXPECT_EQ(Export<int(text16)>("cubra_ProblemReportAddFile")(u"/nonexistent/x.txt"), 3);
    EXPECT_EQ(Export<int(text16, text16)>("cubra_ProblemReportAddFileWithAlias")(nullptr, nullptr), 3);
    EXPECT_EQ(Export<int(text16, text16)>("cubra_ProblemReportAddTextInMemory")(nullptr, u"n"), 3);
    EXPECT_EQ(Export<int(text16, text16)>("cubra_ProblemReportAddTextInMemory")(u"hello", u"log.txt"), 0);
    // The service answers 200 where 201 was due: not sent, and nothing shown.
    SetContext(u"2718", u"en-us", u"");
    EXPECT_EQ(Export<int(void*)>("cubra_ProblemReportSend")(nullptr), 3);
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests()[0].target, "/api/products/2718/ticket-dialog");
    // The attachment's file name is built from "attachment_", its index and the given name: index
    // 0 and "log.txt" give "attachment_0log.txt".
    EXPECT_NE(http.Requests()[0].body.find("filename=\"attachment_0log.txt\""), std::string::npos);
    EXPECT_EQ(Export<int()>("cubra_ProblemReportClearFiles")(), 0);
    // With the list cleared the report is still sent, as a second request, but without the
    // attachment.
    EXPECT_EQ(Export<int(void*)>("cubra_ProblemReportSend")(nullptr), 3);
    EXPECT_EQ(http.Requests()[1].body.find("attachment_0"), std::string::npos);
    // The release exports have to accept null.
    Export<void(char16_t*)>("cubra_FreeWideString")(nullptr);
    Export<void(char*)>("cubra_FreeString")(nullptr);
}

TEST_F(ServiceExports, ProcessingMenuItems)
{
    auto process = Export<int(void*, int)>("cubra_ProcessMenuItem");
    Export<void(text16)>("cubra_SetProductName")(u"Orvanta Vistrel Quelt 27");
    Export<void(text16)>("cubra_SetProductVersion")(u"27.0.3");
    SetContext(u"2718", u"en-us", u"");
    EXPECT_EQ(process(nullptr, 1), 0);
    EXPECT_EQ(process(nullptr, 5), 0);
    // A client left by an earlier case fails once on its stale port and is then rebuilt.
    EXPECT_EQ(process(nullptr, 11), 0);
    // The first check may or may not have shown a box, depending on the client it met, so the
    // count starts afresh.
    calls.boxes.clear();
    // The forced check finds no update and says so.
    size_t before = http.Requests().size();
    EXPECT_EQ(process(nullptr, 11), 0);
    ASSERT_EQ(calls.boxes.size(), 1u);
    EXPECT_EQ(calls.boxes[0].text, u"Your version 27.0.3 is the latest.");
    EXPECT_EQ(calls.boxes[0].caption, u"Orvanta Vistrel Quelt 27");
    EXPECT_EQ(calls.boxes[0].type, MB_ICONINFORMATION);
    calls.boxes.clear();
    ASSERT_EQ(http.Requests().size(), before + 1);
    // The menu's check adds force and the installed version to the query. The check through
    // cubra_StartAllChecks, in the case below, asks for the bare path.
    EXPECT_EQ(http.Requests().back().target, "/api/products/2718/update?force=true&version=27.0.3");
    EXPECT_EQ(process(nullptr, 17), 3);
    // Counts everything opened since the start of the case, not just by the call above. The list
    // is then cleared so that the next three items can be matched by position.
    ASSERT_EQ(calls.opened.size(), 1u);
    EXPECT_EQ(calls.opened[0], u"com.orvanta://settings");
    calls.opened.clear();
    EXPECT_EQ(process(nullptr, 9), 0);
    EXPECT_EQ(process(nullptr, 21), 0);
    EXPECT_EQ(process(nullptr, 22), 0);
    ASSERT_EQ(calls.opened.size(), 3u);
    // Items 9, 21 and 22 differ only in their target. The language and product come from the
    // context; the edition is empty and so is left out.
    EXPECT_EQ(calls.opened[0], u"" + std::u16string(kBase.begin(), kBase.end()) + u"?lang=en-us&product=2718&target=support");
    EXPECT_EQ(calls.opened[1], std::u16string(kBase.begin(), kBase.end()) + u"?lang=en-us&product=2718&target=moredownloads");
    EXPECT_EQ(calls.opened[2], std::u16string(kBase.begin(), kBase.end()) + u"?lang=en-us&product=2718&target=marketplace");
    // SetUp does not reset the name and version, so they are emptied here for the cases that
    // follow.
    Export<void(text16)>("cubra_SetProductName")(u"");
    Export<void(text16)>("cubra_SetProductVersion")(u"");
}

// The owner of the update dialog: the first time the dialog waits, Enter chooses Update Now.
LRESULT CALLBACK UpdateOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Counts the idle messages of one owner window. WM_CREATE sets it back, so a second window, as
    // in a repeated run, starts again with the key press.
    static int waits = 0;
    if (message == WM_CREATE)
        waits = 0;
    // Windows sends this to the owner of a modal dialog when the dialog has no messages left to
    // handle, so the dialog is up and ready for input by then. lParam holds the dialog's handle.
    if (message == WM_ENTERIDLE)
    {
        if (waits++ == 0)
        {
            // Two events make one key stroke: false sends the press, true the release.
            for (bool up : {false, true})
            {
                INPUT in{};
                in.type = INPUT_KEYBOARD;
                in.ki.wVk = VK_RETURN;
                in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
                SendInput(1, &in, sizeof(in));
            }
        }
        else
        {
            // The dialog is idle again, so Enter did not close it. Ending it from here keeps the
            // case from waiting for a user.
            EndDialog(reinterpret_cast<HWND>(lParam), -2);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(ServiceExports, AFailedUpdateRequestIsShownAndTheProgramGoesOn)
{
    // The check is a GET and is told of 28.0, which is newer than the 27.0.3 set below, so the
    // dialog appears. The request that follows the dialog uses another method and gets the empty
    // text, which makes the server close the connection.
    answer = [](const fakeservice::HttpRequest& r) {
        // The update request meets a service that closes without an answer.
        return r.method == "GET" ? fakeservice::Answer(200, R"({"updateInformation":{"version":"28.0"}})")
                                 : std::string();
    };
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = UpdateOwnerProc;
    wc.lpszClassName = u"OnlineUpdateOwner";
    RegisterClassExW(&wc);
    // WM_CREATE arrives during this call and resets the count of waits before any dialog can
    // exist.
    HWND owner = CreateWindowExW(0, u"OnlineUpdateOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 600,
                                 400, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    Export<void(text16)>("cubra_SetProductName")(u"Orvanta Vistrel Quelt 27");
    Export<void(text16)>("cubra_SetProductVersion")(u"27.0.3");
    SetContext(u"2718", u"en-us", u"");
    // A client left by an earlier case fails once; the next check reaches the service.
    int result = Export<int(void*)>("cubra_StartAllChecks")(owner);
    // An empty request list shows that the check did not get through, so it is made once more.
    if (http.Requests().empty())
        result = Export<int(void*)>("cubra_StartAllChecks")(owner);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(calls.boxes.size(), 1u);
    EXPECT_EQ(calls.boxes[0].caption, u"Exception");
    // rfind with position 0 can match only at the start, so this tests for the prefix; the rest of
    // the message is left open.
    EXPECT_EQ(calls.boxes[0].text.rfind(u"WinHttp", 0), 0u);
    calls.boxes.clear();
    // The first request is the check, the second the update request that failed. The result above
    // is still 0, so the failure reaches the user through the box and not through the return
    // value.
    ASSERT_EQ(http.Requests().size(), 2u);
    EXPECT_EQ(http.Requests()[1].target, "/api/products/2718/update");
    DestroyWindow(owner);
    Export<void(text16)>("cubra_SetProductName")(u"");
    Export<void(text16)>("cubra_SetProductVersion")(u"");
}

TEST_F(CubraExports, LogFolder)
{
    char pattern[] = "/tmp/tvq-cubra-XXXXXX";
    std::string dir = mkdtemp(pattern);
    auto logFolder = Export<char16_t*()>("cubra_GetLogFolder");
    {
        // The inner scopes end each environment change before the folder is removed.
        ScopedEnvironment data("XDG_DATA_HOME", dir + "/data");
        SetContext(u"2718", u"", u"");
        std::string expected = dir + "/data/Orvanta/Orvanta App SDK/logs/2718";
        EXPECT_EQ(TakeWide(logFolder()), std::u16string(expected.begin(), expected.end()));
        EXPECT_TRUE(std::filesystem::is_directory(expected));
        // The second call finds the folder already there and must give the same path.
        EXPECT_EQ(TakeWide(logFolder()), std::u16string(expected.begin(), expected.end()));
        // An id that would name another folder is refused, silently.
        SetContext(u"../../x", u"", u"");
        EXPECT_EQ(TakeWide(logFolder()), u"<null>");
        // A file where a folder belongs: silently null.
        std::filesystem::create_directories(dir + "/data/Orvanta/Orvanta App SDK");
        // The logs folder exists since the first call above, so only the last step, making the
        // folder "7", meets the file.
        std::ofstream(dir + "/data/Orvanta/Orvanta App SDK/logs/7") << "x";
        SetContext(u"7", u"", u"");
        EXPECT_EQ(TakeWide(logFolder()), u"<null>");
    }
    {
        // No local application-data folder: the frame's one box, shown through the host's hook.
        std::ofstream(dir + "/file") << "x";
        // The path leads through a regular file, so no folder can be created below it, whatever
        // rights the test runs with.
        ScopedEnvironment data("XDG_DATA_HOME", dir + "/file/data");
        EXPECT_EQ(TakeWide(logFolder()), u"<null>");
        ASSERT_EQ(calls.boxes.size(), 1u);
        EXPECT_EQ(calls.boxes[0].caption, u"Exception");
        EXPECT_EQ(calls.boxes[0].text, u"Failed to retrieve LocalAppData path.");
        EXPECT_EQ(calls.boxes[0].type, MB_OK | MB_ICONERROR);
        calls.boxes.clear();
    }
    std::filesystem::remove_all(dir);
}

// There is one channel, at index 0; an index on either side of it gives null. An id matches only
// as a whole and in the same case, and null counts as unknown.
TEST_F(CubraExports, Channels)
{
    auto enabled = Export<int(text16)>("cubra_ChannelsGetEnabled");
    auto id = Export<char16_t*(int)>("cubra_ChannelsGetID");
    EXPECT_EQ(Export<int()>("cubra_ChannelsGetCount")(), 1);
    EXPECT_EQ(TakeWide(id(0)), u"-updates-");
    EXPECT_EQ(TakeWide(id(1)), u"<null>");
    EXPECT_EQ(TakeWide(id(-1)), u"<null>");
    EXPECT_EQ(enabled(u"-updates-"), 1);
    EXPECT_EQ(enabled(u"-UPDATES-"), 0);
    EXPECT_EQ(enabled(u"updates"), 0);
    EXPECT_EQ(enabled(u""), 0);
    EXPECT_EQ(enabled(nullptr), 0);
    // Switching the channel off has no effect: it still reports 1.
    Export<void(text16, int)>("cubra_ChannelsEnable")(u"-updates-", 0);
    EXPECT_EQ(enabled(u"-updates-"), 1);
}

// Items are found by two numbers, and only 1 as the first has any items, at positions 0 to 2.
// Outside that range the id is 0 and the text null.
TEST_F(CubraExports, MenuItems)
{
    auto count = Export<int(int)>("cubra_GetMenuItemsCount");
    auto id = Export<int(int, int)>("cubra_GetMenuItemsID");
    auto text = Export<char16_t*(int, int)>("cubra_GetMenuItemsText");
    auto byId = Export<char16_t*(int)>("cubra_GetMenuItemsTextByMenuID");
    SetContext(u"2718", u"en-us", u"");
    EXPECT_EQ(count(1), 3);
    EXPECT_EQ(count(0), 0);
    EXPECT_EQ(count(2), 0);
    EXPECT_EQ(id(1, 0), 11);
    EXPECT_EQ(id(1, 1), 1);
    EXPECT_EQ(id(1, 2), 17);
    EXPECT_EQ(id(1, 3), 0);
    EXPECT_EQ(id(1, -1), 0);
    EXPECT_EQ(id(0, 0), 0);
    EXPECT_EQ(TakeWide(text(1, 0)), u"Check for Updates");
    EXPECT_EQ(TakeWide(text(1, 1)), u"Service Settings");
    EXPECT_EQ(TakeWide(text(1, 3)), u"<null>");
    EXPECT_EQ(TakeWide(text(1, -1)), u"<null>");
    EXPECT_EQ(TakeWide(byId(17)), u"Contact Support");
    // The lookup by id also knows items that are not in the menu list, such as 21 and 22. An
    // unknown id gives a placeholder with its signed number, never null.
    EXPECT_EQ(TakeWide(byId(21)), u"More Downloads");
    EXPECT_EQ(TakeWide(byId(22)), u"Orvanta Software Deals");
    EXPECT_EQ(TakeWide(byId(5)), u"[Missing: UNKNOWN_LOCALIZATION_ID_5]");
    EXPECT_EQ(TakeWide(byId(-3)), u"[Missing: UNKNOWN_LOCALIZATION_ID_-3]");
    EXPECT_EQ(TakeWide(byId(0)), u"[Missing: UNKNOWN_LOCALIZATION_ID_0]");
    Export<void(text16)>("cubra_SetProductLang")(u"de-de");
    EXPECT_EQ(TakeWide(text(1, 2)), u"Support kontaktieren");
    Export<void(text16)>("cubra_SetProductLang")(u"pt-br");
    // A language without texts of its own falls back to English.
    EXPECT_EQ(TakeWide(text(1, 2)), u"Contact Support");
    Export<void(text16)>("cubra_SetProductLang")(nullptr); // a null language changes nothing
    EXPECT_EQ(TakeWide(text(1, 2)), u"Contact Support");
}

TEST_F(CubraExports, WebTargetsOpened)
{
    SetContext(u"2718", u"en-us", u"");
    EXPECT_EQ(Export<int(text16, text16)>("cubra_OpenWebTargetInBrowser2")(u"tutorials", u"TOC_0"), 1);
    EXPECT_EQ(Export<int(text16)>("cubra_OpenWebTargetInBrowser")(u"feedback"), 1);
    // The arguments are target, product, one that is ignored, edition, language and extra text.
    // Those given here win over the context: product 99 and "de" replace 2718 and "en-us".
    EXPECT_EQ(Export<int(text16, text16, text16, text16, text16, text16)>("cubra_OpenLinkTargetInBrowser")(
                  u"newshtml", u"99", u"ignored", u"Pro Plus", u"de", nullptr),
              1);
    ASSERT_EQ(calls.opened.size(), 3u);
    std::u16string base(kBase.begin(), kBase.end());
    EXPECT_EQ(calls.opened[0], base + u"?lang=en-us&product=2718&target=tutorials&TOC_0");
    EXPECT_EQ(calls.opened[1], base + u"?lang=en-us&product=2718&target=feedback");
    // The target "newshtml" brings its own channel parameter, and the space in the edition becomes
    // %20.
    EXPECT_EQ(calls.opened[2], base + u"?channel=orvnews&edition=Pro%20Plus&lang=de&product=99&target=newshtml");
    EXPECT_EQ(calls.verbs[0], u"open");
    EXPECT_EQ(calls.shows[0], 1);
}

// For product, edition and language, null means the context's value and an empty text means no
// parameter. The rows run with an empty context, so both look alike there; the checks after the
// loop tell them apart. Parameters keep one order: channel, edition, lang, product, target, then
// the extra text.
TEST_F(CubraExports, LinkTargetUrls)
{
    auto make = Export<char*(text16, text16, text16, text16, text16, text16)>("cubra_MakeLinkTargetURL");
    auto fromTarget = Export<char*(text16, text16)>("cubra_MakeLinkTargetURLFromTarget");
    struct row
    {
        text16 target, product, edition, language, extra;
        std::string query;
    };
    // Values are percent-encoded as UTF-8: in "a b/ü~" the space gives %20, the slash %2F and ü
    // %C3%BC, while ~ stays. The extra text is appended as it is, after ? if it comes first and
    // after & otherwise. The target is compared exactly, so "NewsHtml" gets no channel.
    const row rows[] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, nullptr, u"x=1 & y", "?x=1 & y"},
        {u"newshtml", nullptr, nullptr, nullptr, nullptr, "?channel=orvnews&target=newshtml"},
        {u"NewsHtml", nullptr, nullptr, nullptr, nullptr, "?target=NewsHtml"},
        {u"a b/ü~", u"", u"E", u"en", u"TOC_1", "?edition=E&lang=en&target=a%20b%2F%C3%BC~&TOC_1"},
        {u"t", u"7", u"", u"", u"", "?product=7&target=t"},
        // A key with quotes and line breaks stays inside its parameter.
        {u"t", u"\"k\"\r\n&x=1", nullptr, nullptr, nullptr, "?product=%22k%22%0D%0A%26x%3D1&target=t"},
        {u"t", nullptr, nullptr, nullptr, u"", "?target=t"},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.query);
        // Each row runs with a text and with null as the third argument; the address must be the
        // same.
        EXPECT_EQ(TakeNarrow(make(r.target, r.product, u"third", r.edition, r.language, r.extra)), kBase + r.query);
        EXPECT_EQ(TakeNarrow(make(r.target, r.product, nullptr, r.edition, r.language, r.extra)), kBase + r.query);
    }
    SetContext(u"2718", u"en-us", u"Home");
    EXPECT_EQ(TakeNarrow(make(u"t", nullptr, nullptr, nullptr, nullptr, nullptr)),
              kBase + "?edition=Home&lang=en-us&product=2718&target=t");
    // The empty product and edition drop their parameters although the context has both, while the
    // null language is filled in from it.
    EXPECT_EQ(TakeNarrow(make(u"t", u"", nullptr, u"", nullptr, nullptr)), kBase + "?lang=en-us&target=t");
    EXPECT_EQ(TakeNarrow(fromTarget(u"tutorials", u"TOC_16")),
              kBase + "?edition=Home&lang=en-us&product=2718&target=tutorials&TOC_16");
    EXPECT_EQ(TakeNarrow(fromTarget(nullptr, nullptr)), kBase + "?edition=Home&lang=en-us&product=2718");
}

TEST_F(CubraExports, HostileTexts)
{
    auto make = Export<char*(text16, text16, text16, text16, text16, text16)>("cubra_MakeLinkTargetURL");
    // Each ü takes two bytes in UTF-8 and so six characters when encoded: the 100000 here make
    // 600000 in the address.
    std::u16string huge(100000, u'\u00FC');
    std::string hugeEncoded;
    for (int i = 0; i < 100000; ++i)
        hugeEncoded += "%C3%BC";
    EXPECT_EQ(TakeNarrow(make(huge.c_str(), u"", nullptr, u"", u"", nullptr)), kBase + "?target=" + hugeEncoded);
    // A high surrogate with no low one after it, and a low one with no high one before it. Each
    // becomes the replacement character U+FFFD, encoded as %EF%BF%BD, and the letter between them
    // survives.
    const char16_t lone[] = {0xD800, u'a', 0xDC00, 0};
    EXPECT_EQ(TakeNarrow(make(lone, u"", nullptr, u"", u"", nullptr)),
              kBase + "?target=%EF%BF%BDa%EF%BF%BD");
    // The same texts now come in through the context, which has to store them at full length and
    // encode them just as it does arguments.
    SetContext(huge.c_str(), lone, u"\"Pro\"\r\n");
    EXPECT_EQ(TakeNarrow(make(u"t", nullptr, nullptr, nullptr, nullptr, nullptr)),
              kBase + "?edition=%22Pro%22%0D%0A&lang=%EF%BF%BDa%EF%BF%BD&product=" + hugeEncoded + "&target=t");
    Export<void(text16)>("cubra_SetProductName")(huge.c_str());
    Export<void(text16)>("cubra_SetProductVersion")(lone);
    // An unknown language of any size gives the English texts.
    EXPECT_EQ(TakeWide(Export<char16_t*(int)>("cubra_GetMenuItemsTextByMenuID")(17)), u"Contact Support");
    EXPECT_EQ(Export<int(text16)>("cubra_ChannelsGetEnabled")(huge.c_str()), 0);
    EXPECT_EQ(Export<int(text16)>("cubra_OpenWebTargetInBrowser")(huge.c_str()), 1);
    ASSERT_EQ(calls.opened.size(), 1u);
    // Only the start is compared, since the address holds the whole encoded text.
    EXPECT_TRUE(calls.opened[0].starts_with(u"https://"));
    Export<void(text16)>("cubra_SetProductName")(u"");
}
} // namespace
