// The geotagging wizard on the headless display: two files on page 1, a typed position resolved
// to its address by a loopback geocoding server of the test's own, the address also stored, and
// the run page writing both into the files.
#include "tools/organise/GeoTaggingPages.h"

#include "app/AppState.h"
#include "base/AppSettings.h"
#include "base/TextConversions.h"
#include "exchange/GeocodingClient.h"
#include "exchange/tests/LoopbackHttpsServer.h"
#include "platform/kernel/Utf.h"
#include "tools/wizard/WizardFileList.h"
#include "tools/wizard/tests/WizardTestSupport.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace uitest;
using namespace wizardtest;
using namespace tvqtest;

namespace
{
// Drives a whole modal wizard run from inside its own message loop: the test sets WizardStep,
// RunGeoTaggingWizard blocks, and the callback advances one numbered step at a time by typing,
// pressing buttons or waiting. SetUp points the global settings and the wizard host at objects of
// this fixture, so TearDown has to detach them before those objects go. Afterwards the test checks
// what the server was asked and, through exiftool, what ended up in the files.
class GeoTaggingWizardTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        char pattern[] = "/tmp/tvq-geowizard-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        RegisterTestClass(u"TvqGeoTagOwner", WizardOwnerProc);
        owner = MakeTopWindow(u"TvqGeoTagOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800);
        ToolWizardHost host;
        host.mainWindow = owner;
        host.files = &files;
        SetToolWizardHost(host);
        fs::create_directories(dir / "server");
        server = std::make_unique<LoopbackHttpsServer>(dir / "server");
        // Saved before the lines below change the host, certificate and key, so TearDown can put
        // back the settings that other tests share.
        saved = AppSettings;
        Utf8ToNString(server->Host(), AppSettings.GeocodingOpenCageHost);
        Utf8ToNString(server->CertificatePath(), AppSettings.GeocodingCaFile);
        AppSettings.GeocodingOpenCageKey = u"0123456789abcdef0123456789abcdef";
    }
    void TearDown() override
    {
        // FileList points at the member shown and the host at files and owner, so these globals
        // are cleared while the fixture still exists.
        WizardStep = nullptr;
        FileList = nullptr;
        FileCount = 0;
        MediaLoadState = 0;
        SetToolWizardHost(ToolWizardHost());
        DestroyWindow(owner);
        AppSettings = saved;
        // The server works in a folder below dir, so it is ended before remove_all deletes that
        // folder.
        server.reset();
        ControlTest::TearDown();
        fs::remove_all(dir);
    }

    FileEntry Entry(const std::string& name) const
    {
        FileEntry entry;
        const std::u16string path = Utf8ToUtf16((dir / name).string());
        std::copy(path.begin(), path.end(), entry.Path);
        return entry;
    }
    // The single quotes keep the path one shell word, so a name passed here must not contain a
    // single quote itself.
    std::string Q(const std::string& name) const { return "'" + (dir / name).string() + "'"; }

    fs::path dir;
    HWND owner = nullptr;
    WizardFileList files;
    FileEntry shown;
    std::unique_ptr<LoopbackHttpsServer> server;
    AppSettingsRecord saved;
};

TEST_F(GeoTaggingWizardTest, TypedPositionIsResolvedAndWrittenIntoBothFiles)
{
    // The Make tag is put in first so that the check at the end can show that writing the position
    // leaves other metadata alone.
    Shell("convert -size 16x16 gradient:red-blue -quality 90 " + Q("a.jpg") + " && exiftool -q -overwrite_original "
          "-Make=Testcam " + Q("a.jpg") + " && convert -size 16x16 gradient:red-blue PNG24:" + Q("b.png"));
    for (const char* name : {"a.jpg", "b.png"})
    {
        // The first value is the access time and the second the modification time; the differing
        // numbers make a mix-up of the two show in the st_mtime check.
        const timespec times[2] = {{1500000000, 0}, {1600000000, 0}};
        ::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
    }
    server->SetAnswer("<response><results><result><components><city>Sydney</city><state>New South Wales</state>"
                      "<country>Australia</country><road>George Street</road></components></result></results>"
                      "</response>");

    // a.jpg reaches the wizard only as the currently shown file, through these globals; b.png is
    // added to the host's list in step 0. The two files thus come in by different ways and both
    // must be written.
    shown = Entry("a.jpg");
    FileList = &shown;
    FileCount = 1;
    CurrentFileIndex = 0;
    MediaLoadState = kMediaLoaded;
    int step = 0;
    bool finished = false;
    std::u16string city;
    WizardStep = [&](HWND wizard)
    {
        // Each case raises step before it acts, so a callback arriving while the action is still
        // being handled does not repeat it.
        switch (step)
        {
        case 0:
            ++step;
            files.Add(Entry("b.png"));
            SendKey(VK_RETURN); // to page 2
            break;
        case 1:
        {
            ++step;
            HWND next = GetDlgItem(wizard, IDOK);
            EXPECT_FALSE(IsWindowEnabled(next)); // a position first
            SetFocus(FindControl(wizard, 1053));
            TypeText(u"-33.8688");
            break;
        }
        case 2:
            ++step;
            SetFocus(FindControl(wizard, 1054));
            // Typed with a decimal comma on purpose, while the latitude has a point; the request
            // checked below must carry 151.209300.
            TypeText(u"151,2093");
            break;
        case 3:
            ++step;
            PressButton(GetParent(FindControl(wizard, 1056)), 1056);
            break;
        case 4:
            // Leaves step unchanged while Next is disabled, so the city is read only once the
            // button is enabled again.
            if (!IsWindowEnabled(GetDlgItem(wizard, IDOK)))
                break;
            ++step;
            city = TextOf(FindControl(wizard, 1048));
            PressButton(GetParent(FindControl(wizard, 1041)), 1041); // the address into IPTC too
            break;
        case 5:
            ++step;
            SetFocus(FindControl(wizard, 1048));
            SendKey(VK_RETURN); // to the run page, which writes the files
            break;
        default:
            // Step is 6 on the first arrival here and becomes 7, which fails the test for more
            // than 7, so the buttons are first looked at on the second call. OK enabled together
            // with Cancel disabled is the state a run page sets when its job has returned.
            if (++step > 7 && IsWindowEnabled(GetDlgItem(wizard, IDOK)) &&
                !IsWindowEnabled(GetDlgItem(wizard, IDCANCEL)))
            {
                finished = true;
                SendKey(VK_RETURN); // Finish
                WizardStep = nullptr;
            }
            break;
        }
    };
    EXPECT_TRUE(RunGeoTaggingWizard());
    EXPECT_TRUE(finished);
    EXPECT_EQ(city, u"Sydney");
    const auto requests = server->Requests();
    // One request for two files: the address is looked up once for the typed position, not once
    // per file.
    ASSERT_EQ(requests.size(), 1u);
    // Searching backwards from position 0 makes this a test of the beginning only, so the
    // parameters after pretty=1 stay unchecked. %2C is the encoded comma between the two
    // coordinates.
    EXPECT_EQ(requests[0].rfind("GET /geocode/v1/xml?query=-33.868800%2C151.209300&pretty=1&", 0), 0u)
        << requests[0];

    for (const char* name : {"a.jpg", "b.png"})
    {
        struct stat info{};
        ::stat((dir / name).c_str(), &info);
        // Writing the tags must leave the modification time set before the run.
        EXPECT_EQ(info.st_mtime, 1600000000) << name;
    }
    // With -n exiftool prints plain numbers, so the latitude appears signed beside its S
    // reference.
    EXPECT_EQ(Shell("exiftool -s3 -n -GPSLatitudeRef -GPSLatitude -GPSLongitudeRef -GPSLongitude -Make " + Q("a.jpg")),
              "S\n-33.8688\nE\n151.2093\nTestcam\n");
    EXPECT_EQ(Shell("exiftool -s3 -IPTC:City -IPTC:Province-State -IPTC:Country-PrimaryLocationName " + Q("a.jpg")),
              "Sydney\nNew South Wales\nAustralia\n");
    EXPECT_EQ(Shell("exiftool -s3 -n -GPSLatitudeRef -GPSLatitude " + Q("b.png")), "S\n-33.8688\n");
}
} // namespace
