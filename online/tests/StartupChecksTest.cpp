// The start-up checks against the fake service: which answers offer an update, and the task
// dialog answered by keys typed through SendInput.
#include "online/tests/ServiceTestSupport.h"

#include "online/ProductContext.h"
#include "online/MenuItems.h"
#include "online/StartupChecks.h"
#include "online/tests/OnlineTestSupport.h"
#include "platform/winapi.h"

#include <functional>
#include <stdexcept>

namespace servicetest
{
namespace
{
using fakeservice::Answer;
using fakeservice::HttpRequest;

// Sends the key down and then up as two separate inputs. A failed ASSERT leaves only this
// function, not the test that called it.
void Press(WORD vk)
{
    for (bool up : {false, true})
    {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        ASSERT_EQ(SendInput(1, &in, sizeof(in)), 1u);
    }
}

std::u16string TextOf(HWND window)
{
    // Zeroed, so the result is a valid empty text even when the call writes nothing. Longer texts
    // are cut to 511 characters.
    char16_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

// The owner hears WM_ENTERIDLE whenever its dialog waits for input; each time, the test's
// next step runs, and past the steps the dialog is ended so that a wrong key fails, not hangs.
std::function<void(HWND)>& OnIdle()
{
    // One step shared by the window procedure and the fixture, since the procedure receives no
    // pointer to the test. An empty function means that no step is waiting.
    static std::function<void(HWND)> step;
    return step;
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // For a dialog, lParam carries its window handle, which the step needs to read the texts and
    // to end the dialog. With no step set, the message takes the default path.
    if (message == WM_ENTERIDLE && OnIdle())
    {
        OnIdle()(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeOwner()
{
    // The class outlives the windows made from it, and registering the same name twice fails, so
    // this runs once per process while each test gets a window of its own.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = u"OnlineTestOwner";
        return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExW(0, u"OnlineTestOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 640, 480,
                           nullptr, nullptr, nullptr, nullptr);
}

class StartupTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // The dialog is the window layer's; the library binds it when the program has it.
        ASSERT_NE(&TaskDialogIndirect, nullptr);
        // These values belong to the process, not to the fixture, which is why TearDown resets the
        // context. The requests expected below are built from them; the empty edition keeps
        // EditionId out.
        app::SetProductId(u"123");
        app::SetProductName(u"Orvanta Vistrel Quelt 27");
        app::SetProductVersion(u"27.0.3");
        app::SetProductLanguage(u"en-us");
        app::SetProductEdition(u"");
        owner = MakeOwner();
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override
    {
        // The step refers to the fixture and to locals of Run, so it goes before the window that
        // could still call it.
        OnIdle() = nullptr;
        DestroyWindow(owner);
        app::ProductContext() = {};
        ServiceTest::TearDown();
    }
    // Runs the checks with the keys given, one per wait of the dialog; records what it showed.
    int Run(std::vector<WORD> keys)
    {
        // Counts the dialog's waits. It picks the next key and, after the run, tells whether a
        // dialog appeared at all.
        size_t next = 0;
        OnIdle() = [&, keys](HWND box) {
            // The texts are read at the first wait, before any key is sent, because that key may
            // already close the dialog.
            if (next == 0)
            {
                title = TextOf(box);
                instruction = TextOf(GetDlgItem(box, 21));
                content = TextOf(GetDlgItem(box, 0xFFFF));
                first = TextOf(GetDlgItem(box, 1000));
                second = TextOf(GetDlgItem(box, 1001));
            }
            // With Tab and Enter, the first wait sends Tab and the second Enter; a third wait
            // means that the keys did not close the dialog, and it is ended with -2.
            if (next < keys.size())
                Press(keys[next]);
            else
                EndDialog(box, -2);
            ++next;
        };
        // The dialog is modal, so the step above runs from inside this call.
        int result = app::RunStartupChecks(owner);
        shown = next > 0;
        OnIdle() = nullptr;
        return result;
    }
    HWND owner = nullptr;
    CapturedCalls calls;
    bool shown = false;
    std::u16string title, instruction, content, first, second;
};

TEST_F(StartupTest, AnswersThatOfferNoUpdateShowNothing)
{
    // Each row has one reason to be refused. The 404 carries a body that would otherwise count as
    // an offer, so the status alone must decide; the version 28 fails for being a number instead
    // of a text.
    struct Case
    {
        const char* name;
        std::string answer;
    } cases[] = {
        {"no update waiting", Answer(200, R"({"updateInformation":null})")},
        {"not found", Answer(404, R"({"updateInformation":{"version":"28"}})")},
        {"no content", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"},
        {"not JSON", Answer(200, "<html>")},
        {"JSON with a comment", Answer(200, R"(/* x */ {"updateInformation":{"version":"28"}})")},
        {"top-level array", Answer(200, R"([{"updateInformation":{"version":"28"}}])")},
        {"version a number", Answer(200, R"({"updateInformation":{"version":28}})")},
        {"information a text", Answer(200, R"({"updateInformation":"28"})")},
        {"invalid UTF-8", Answer(200, "{\"updateInformation\":{\"version\":\"\xFF\"}}")},
    };
    // The handler refers to this variable, so each case changes the answer without restarting the
    // service.
    std::string answer;
    StartService([&](const HttpRequest&) { return answer; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        // No keys are needed: a dialog that did appear would be ended at its first wait and leave
        // shown set.
        EXPECT_EQ(Run({}), 0);
        EXPECT_FALSE(shown);
    }
    EXPECT_TRUE(calls.boxes.empty());
    for (const HttpRequest& r : Requests())
    {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, "/api/products/123/update?version=27.0.3");
    }
    // Exactly one request per case: a refused answer is neither asked for again nor followed by a
    // post.
    EXPECT_EQ(Requests().size(), std::size(cases));
}

TEST_F(StartupTest, TheOfferAndEachWayOfAnsweringIt)
{
    // The unknown member "other" must not stop the offer from being recognised.
    StartService([](const HttpRequest& r) {
        return r.method == "GET" ? Answer(200, R"({"other":1,"updateInformation":{"version":"27.1"}})")
                                 : Answer(200, "");
    });
    struct Case
    {
        const char* name;
        std::vector<WORD> keys;
        int result;
        const char* posted; // null: nothing posted
        const char* body;
    } cases[] = {
        {"Enter: update now", {VK_RETURN}, 1, "/api/products/123/update", ""},
        {"Tab and Enter: remind later", {VK_TAB, VK_RETURN}, 0, "/api/products/123/update/snooze", "{}"},
        {"Escape: no decision", {VK_ESCAPE}, 0, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Requests pile up over the cases, so each one is counted from here: the check adds one,
        // and a decision that is posted adds a second.
        size_t before = Requests().size();
        EXPECT_EQ(Run(c.keys), c.result);
        EXPECT_TRUE(shown);
        EXPECT_EQ(title, u"Orvanta Vistrel Quelt 27");
        EXPECT_EQ(instruction, u"Orvanta Vistrel Quelt 27");
        EXPECT_EQ(content, u"Version 27.1 is available. Do you want to update now?");
        EXPECT_EQ(first, u"Update Now");
        EXPECT_EQ(second, u"Remind Me Later");
        std::vector<HttpRequest> seen = Requests();
        // An ASSERT, since the checks below read the last request and would otherwise look at the
        // wrong one.
        ASSERT_EQ(seen.size(), before + (c.posted ? 2 : 1));
        if (c.posted)
        {
            EXPECT_EQ(seen.back().method, "POST");
            EXPECT_EQ(seen.back().target, c.posted);
            EXPECT_EQ(seen.back().body, c.body);
        }
    }
    // French has no button texts of its own: the English ones stand in.
    app::SetProductLanguage(u"fr-fr");
    EXPECT_EQ(Run({VK_ESCAPE}), 0);
    EXPECT_EQ(first, u"Update Now");
    EXPECT_EQ(second, u"Remind Me Later");
    EXPECT_TRUE(calls.boxes.empty());
}

TEST_F(StartupTest, WithoutTheServiceOrAProductNothingIsShown)
{
    EXPECT_EQ(Run({}), 0); // no socket and no service started: no wait for one
    EXPECT_FALSE(shown);
    EXPECT_TRUE(clock.sleeps.empty());
    StartService([](const HttpRequest&) { return Answer(200, R"({"updateInformation":{"version":"28"}})"); });
    app::SetProductVersion(u"");
    // Clearing the field directly leaves the version empty whatever the setter does with an empty
    // text.
    app::ProductContext().version.clear();
    // The service would offer version 28, so the missing version alone must keep the check from
    // asking; no request arrives.
    EXPECT_EQ(Run({}), 0);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(calls.boxes.empty());
}

TEST_F(StartupTest, AFailedUpdateRequestReachesTheCaller)
{
    // The offer succeeds, but the post gets an empty string in place of an HTTP answer, so the
    // exchange itself fails.
    StartService([](const HttpRequest& r) {
        return r.method == "GET" ? Answer(200, R"({"updateInformation":{"version":"28"}})") : std::string();
    });
    // The user asked for the update, so its failure may not pass silently as "no update".
    EXPECT_THROW(Run({VK_RETURN}), std::runtime_error);
    // Remind later swallows its failure.
    EXPECT_EQ(Run({VK_TAB, VK_RETURN}), 0);
}

TEST_F(StartupTest, TheMenusCheckAsksWithForceAndShowsBoxes)
{
    std::string answer = Answer(200, R"({"updateInformation":{"version":"28.0"}})");
    StartService([&](const HttpRequest& r) { return r.method == "GET" ? answer : Answer(200, ""); });
    // Records each box and answers Yes, which makes the check go on to post the update and return
    // 1. A box with just an OK button ignores that answer.
    SetMessageBoxHandler([&](HWND, std::u16string_view text, std::u16string_view caption, UINT type) {
        calls.boxes.push_back({std::u16string(caption), std::u16string(text), type});
        return IDYES;
    });
    EXPECT_EQ(app::CheckForUpdateFromMenu(owner), 1);
    ASSERT_EQ(calls.boxes.size(), 1u);
    EXPECT_EQ(calls.boxes[0].caption, u"Update Available");
    EXPECT_EQ(calls.boxes[0].text, u"Version 28.0 is available. Do you want to update now?");
    EXPECT_EQ(calls.boxes[0].type, MB_ICONINFORMATION | MB_YESNO);
    // Asked from the menu, the check sends force=true, unlike the one at start-up. The request
    // that begins the update carries neither force nor version.
    EXPECT_EQ(Requests()[0].target, "/api/products/123/update?force=true&version=27.0.3");
    EXPECT_EQ(Requests()[1].target, "/api/products/123/update");
    // A failed check is shown to the user like one that found nothing: the box names the current
    // version as the latest.
    answer = Answer(500, "");
    EXPECT_EQ(app::CheckForUpdateFromMenu(owner), 0);
    ASSERT_EQ(calls.boxes.size(), 2u);
    EXPECT_EQ(calls.boxes[1].caption, u"Orvanta Vistrel Quelt 27");
    EXPECT_EQ(calls.boxes[1].text, u"Your version 27.0.3 is the latest.");
    EXPECT_EQ(calls.boxes[1].type, MB_ICONINFORMATION);
}

TEST(UpdateTexts, TokensAreReplacedOnce)
{
    EXPECT_EQ(app::ReplaceAll(u"{Version} and {Version}", u"{Version}", u"27"), u"27 and 27");
    // The search goes on behind the inserted text. Looking at it again would find the token in its
    // own replacement and never finish.
    EXPECT_EQ(app::ReplaceAll(u"a{V}b", u"{V}", u"{V}{V}"), u"a{V}{V}b");
    // An empty token would match at every position, so the text comes back unchanged.
    EXPECT_EQ(app::ReplaceAll(u"text", u"", u"x"), u"text");
    EXPECT_EQ(app::MakeCurrentVersionTexts(u"de-de", "27.0.3"), u"Deine Version 27.0.3 ist die neueste.");
}
} // namespace
} // namespace servicetest
