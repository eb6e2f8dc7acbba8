// The photo-import dialog on the headless display: the directory camera chosen from the source
// list with the keyboard shows nine placeholder photos, the prefix typed gives the sample name,
// and Import copies the camera's photos into the base folder under their new names.
#include "tools/organise/PhotoImportDlg.h"

#include "base/AppSettings.h"
#include "base/AppSettingsStore.h"
#include "formats/BuiltInFormats.h"
#include "platform/kernel/Utf.h"
#include "ui/tests/ControlTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;
using namespace uitest;
using namespace tvqtest;

namespace
{
// Runs the import dialog modally and works it from its idle messages: the owner window receives
// WM_ENTERIDLE whenever the dialog's queue is empty and passes the dialog's handle to DialogStep.
// The test's callback types, chooses and presses in numbered steps until DoModal returns, then
// compares the copied files with the camera folder. The fixture fixes each import setting the
// result depends on and restores the whole record afterwards.
std::function<void(HWND)> DialogStep;
LRESULT CALLBACK ImportOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ENTERIDLE && DialogStep)
    {
        // Calls a copy, so a step may clear or replace DialogStep without destroying the function
        // that is running.
        const auto step = DialogStep;
        step(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A missing file reads as an empty string, so comparing with expected contents also proves that
// the file exists.
std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PhotoImportDlgTest : public ControlTest
{
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        char pattern[] = "/tmp/tvq-importdlg-XXXXXX";
        dir = mkdtemp(pattern);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        fs::create_directories(dir / "camera" / "DCIM");
        std::ofstream(dir / "camera" / "DCIM" / "IMG_0001.JPG", std::ios::binary) << "first photo";
        std::ofstream(dir / "camera" / "DCIM" / "MOV_0002.MP4", std::ios::binary) << "a clip";
        // Set before the dialog is built; this folder is the camera that the test later picks from
        // the source list.
        setenv("TVQ_CAMERA_FOLDER", (dir / "camera").c_str(), 1);
        RegisterBuiltInFormats();
        // The record is saved whole before the edits below, and TearDown assigns it back.
        saved = AppSettings;
        const std::u16string base = Utf8ToUtf16((dir / "pictures").string());
        std::copy(base.begin(), base.end(), AppSettings.ImportPhotosDstPath);
        // The copy brings no terminator, and the global buffer may still hold the end of a longer
        // path.
        AppSettings.ImportPhotosDstPath[base.size()] = 0;
        AppSettings.ImportPhotosSubFolderType = 0;
        // Scheme 1 builds prefix, underscore and four-digit number; with subfolder type 0 the
        // files land directly in the base folder.
        AppSettings.ImportPhotosFileNameType = 1;
        AppSettings.ImportPhotosFileNameCustom[0] = 0;
        AppSettings.ImportPhotosRememberImportedPhotos = 1;
        AppSettings.ImportPhotosDeleteAfterCopy = 0;
        // Rotation and optimising could rewrite a JPEG; with both off the test can compare bytes,
        // even though the photo is only a line of text.
        AppSettings.ImportPhotosAutoRotate = 0;
        AppSettings.ImportPhotosAutoOptimizeJPG = 0;
        RegisterTestClass(u"TvqImportOwner", ImportOwnerProc);
        owner = MakeTopWindow(u"TvqImportOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1200, 800);
    }
    void TearDown() override
    {
        DialogStep = nullptr;
        AppSettings = saved;
        unsetenv("TVQ_CAMERA_FOLDER");
        DestroyWindow(owner);
        ControlTest::TearDown();
        fs::remove_all(dir);
    }

    fs::path dir;
    HWND owner = nullptr;
    AppSettingsRecord saved;
};

TEST_F(PhotoImportDlgTest, TheDirectoryCameraIsImportedUnderTheTypedPrefix)
{
    PhotoImportDlg dialog(owner);
    int step = 0;
    std::u16string status, sample;
    DialogStep = [&](HWND window)
    {
        if (window != dialog.GetHwnd())
            return; // the transfer dialog runs on its own
        switch (step)
        {
        case 0:
            ++step;
            SetFocus(GetDlgItem(window, 1039));
            TypeText(u"Trip");
            break;
        case 1:
            ++step;
            SetFocus(GetDlgItem(window, 1066));
            // Sends one key fewer than there are entries: with three sources, i is 3 and then 2,
            // which moves two places from the first to the last.
            for (LRESULT i = SendDlgItemMessageW(window, 1066, CB_GETCOUNT, 0, 0); i > 1; --i)
                SendKey(VK_DOWN); // the camera is the last source
            break;
        case 2:
            // Waits without advancing until Import is enabled, so the status and sample are read
            // only after that.
            if (!IsWindowEnabled(GetDlgItem(window, IDOK)))
                break;
            ++step;
            status = TextOf(GetDlgItem(window, 1353));
            sample = TextOf(GetDlgItem(window, 1359));
            PressButton(window, IDOK);
            break;
        default: break;
        }
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The count is that of the placeholders, as the camera folder itself holds just two files.
    EXPECT_EQ(status, u"9 Photos found");
    EXPECT_EQ(sample, u"Trip_0006.jpg");
    // Numbers follow the order of the photos, and the extensions come out in lower case:
    // IMG_0001.JPG becomes Trip_0001.jpg and MOV_0002.MP4 becomes Trip_0002.mp4.
    EXPECT_EQ(Bytes(dir / "pictures" / "Trip_0001.jpg"), "first photo");
    EXPECT_EQ(Bytes(dir / "pictures" / "Trip_0002.mp4"), "a clip");
    EXPECT_TRUE(fs::exists(dir / "camera" / "DCIM" / "IMG_0001.JPG")); // kept: no delete asked
    EXPECT_TRUE(fs::exists(dir / "config" / "Orvanta" / "Orvanta Vistrel Quelt 27" / "ImportedPhotos.ini"));
}
} // namespace
