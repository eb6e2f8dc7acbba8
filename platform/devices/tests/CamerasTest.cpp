// The directory camera of the layer setting on a folder made in the test: found, its files
// listed depth first with their sizes, read whole and deleted.
#include "platform/devices/Cameras.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using tvq::devices::CameraFile;
using tvq::devices::CameraSession;

class DirectoryCamera : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("tvq_camera_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "DCIM" / "100CAM");
        Write(root / "DCIM" / "100CAM" / "IMG_0001.JPG", "first picture");
        Write(root / "DCIM" / "IMG_0002.JPG", "second");
        ::setenv("TVQ_CAMERA_FOLDER", root.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("TVQ_CAMERA_FOLDER");
        fs::remove_all(root);
    }
    static void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    fs::path root;
};

TEST_F(DirectoryCamera, IsFoundListedReadAndDeleted)
{
    bool found = false;
    for (const auto& camera : tvq::devices::ListCameras())
        found = found || (camera.name == u"Directory Browse" && camera.port == "disk:" + root.string());
    ASSERT_TRUE(found);
    EXPECT_EQ(CameraSession::Open(u"No Such Camera"), nullptr);

    std::unique_ptr<CameraSession> camera = CameraSession::Open(u"Directory Browse");
    ASSERT_NE(camera, nullptr);
    std::vector<CameraFile> files;
    ASSERT_TRUE(camera->ListFiles(files, nullptr));
    std::vector<std::string> names;
    for (const CameraFile& file : files)
        names.push_back(file.folder + "|" + file.name + "|" + std::to_string(file.size));
    EXPECT_EQ(names, (std::vector<std::string>{"/DCIM|IMG_0002.JPG|6", "/DCIM/100CAM|IMG_0001.JPG|13"}));

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(camera->ReadFile(files[1], bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "first picture");
    // A file whose delivery is not the size the camera announced is not taken as whole.
    CameraFile wrong = files[1];
    wrong.size = 99;
    EXPECT_FALSE(camera->ReadFile(wrong, bytes));

    ASSERT_TRUE(camera->DeleteFile(files[0]));
    EXPECT_FALSE(fs::exists(root / "DCIM" / "IMG_0002.JPG"));
    // A cancel set before the listing leaves it empty.
    std::atomic<bool> cancel{true};
    ASSERT_TRUE(camera->ListFiles(files, &cancel));
    EXPECT_TRUE(files.empty());
}
TEST_F(DirectoryCamera, AFolderListsItsOwnFoldersAndFiles)
{
    std::unique_ptr<CameraSession> camera = CameraSession::Open(u"Directory Browse");
    ASSERT_NE(camera, nullptr);
    std::vector<std::string> folders;
    std::vector<CameraFile> files;
    ASSERT_TRUE(camera->ListFolder("/", folders, files));
    EXPECT_EQ(folders, std::vector<std::string>{"DCIM"});
    EXPECT_TRUE(files.empty());
    ASSERT_TRUE(camera->ListFolder("/DCIM", folders, files));
    EXPECT_EQ(folders, std::vector<std::string>{"100CAM"});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].folder + "|" + files[0].name + "|" + std::to_string(files[0].size), "/DCIM|IMG_0002.JPG|6");
    EXPECT_TRUE(files[0].sizeKnown);
    // The camera's own description of one file, and a folder it does not have.
    const CameraFile described = camera->Describe("/DCIM/100CAM", "IMG_0001.JPG");
    EXPECT_TRUE(described.sizeKnown);
    EXPECT_EQ(described.size, 13u);
    EXPECT_FALSE(camera->Describe("/DCIM", "NONE.JPG").sizeKnown);
    EXPECT_FALSE(camera->ListFolder("/NONE", folders, files));
    // The whole listing still walks every folder.
    ASSERT_TRUE(camera->ListFiles(files, nullptr));
    EXPECT_EQ(files.size(), 2u);
}
} // namespace
