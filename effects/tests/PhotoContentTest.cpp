/*
 * Tests how a picture is put into one of the photo classes 1 to 9 by the faces and eyes found in
 * it. A table of face layouts with their expected classes goes straight to DecidePhotoContent,
 * while the fixture tests run the whole of ClassifyPhotoContent against a fake detection library.
 * In those the fake has to be given its answer before the classifier is called; afterwards the
 * tests read the class, the sorted face lists, the fake's record of the call and, in diagnostic
 * mode, the pixels drawn and the text shown. Table rows are in pixels of a 1000 x 1000 picture,
 * and the fixture scales them to the detector's pixels.
 */
#include "effects/PhotoContent.h"

#include "base/ProgramFolder.h"
#include "effects/tests/VisionTestSupport.h"
#include "image/NImage.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Utf.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

namespace
{
using effectstest::FakeVisionModule;
using effectstest::ScriptedBoxes;
using Faces = std::vector<VisionFaceRecord>;

// White in all three channels, so pixels drawn by the diagnostic stand out and the grey value of
// an untouched row is 255.
constexpr COLORREF kWhite = 0xFFFFFF;

// The empty braces leave both eye rectangles all zero, which Sorted and the classifier take as no
// eye found.
VisionFaceRecord NoEyes(int left, int top, int right, int bottom)
{
    return {{left, top, right, bottom}, {}, {}};
}

// Places the eyes by integer division of the face's size. A face of 0, 0, 100, 100 gets the eyes
// 20, 25, 40, 50 and 60, 25, 80, 50, each 5 % of the face. A face less than 3 pixels wide would
// get an empty first eye and so no longer count as a two-eye face.
VisionFaceRecord TwoEyes(int left, int top, int right, int bottom)
{
    const int w = right - left, h = bottom - top;
    return {{left, top, right, bottom},
            {left + w / 5, top + h / 4, left + 2 * w / 5, top + h / 2},
            {left + 3 * w / 5, top + h / 4, left + 4 * w / 5, top + h / 2}};
}

// A face with one eye of the given rectangle, in the first or the second eye rectangle.
VisionFaceRecord OneEye(int left, int top, int right, int bottom, VisionRect eye, bool second = false)
{
    // Both eyes start as zero rectangles and one is filled below, so the other still counts as
    // missing.
    VisionFaceRecord record = {{left, top, right, bottom}, {}, {}};
    (second ? record.secondEye : record.firstEye) = eye;
    return record;
}

// A row of count eyeless faces 100 pixels wide, 20 apart, from x = left.
std::vector<VisionFaceRecord> EyelessRow(int count, int left = 0, int top = 600)
{
    // Face i starts at left + 120 * i, so eight faces from 0 end at x = 940 and still fit a 1000
    // pixel wide picture; a ninth would end at 1060. The default top of 600 keeps the row clear of
    // TwoEyeRow at 0 to 100 and of the one-eye faces the table puts at 300 to 400.
    std::vector<VisionFaceRecord> row;
    for (int i = 0; i < count; ++i)
        row.push_back(NoEyes(left + 120 * i, top, left + 120 * i + 100, top + 100));
    return row;
}

// Same spacing as EyelessRow, so the faces don't touch; the default top puts them along the upper
// edge.
std::vector<VisionFaceRecord> TwoEyeRow(int count, int top = 0)
{
    std::vector<VisionFaceRecord> row;
    for (int i = 0; i < count; ++i)
        row.push_back(TwoEyes(120 * i, top, 120 * i + 100, top + 100));
    return row;
}

// Joins two groups of faces into one table row, those of a first. The left side is taken by value,
// so the caller's vector stays as it was. A bare braced list can't be an operand of +, which is
// why the rows spell out Faces{...}.
std::vector<VisionFaceRecord> operator+(std::vector<VisionFaceRecord> a, const std::vector<VisionFaceRecord>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The casts cut toward zero, so a coordinate comes back exactly only if its product with f is
// whole: 210 * 2.5 = 525 does, 211 * 2.5 = 527.5 becomes 527.
VisionRect Scaled(const VisionRect& r, double f)
{
    return {int32_t(r.left * f), int32_t(r.top * f), int32_t(r.right * f), int32_t(r.bottom * f)};
}

// One run of the classifier: its return value, the class it wrote and the faces it sorted. The
// return value is kept apart from the class because a failed detection returns false and still
// writes class 1.
struct Classified
{
    bool result = false;
    BYTE photoClass = 0;
    PhotoFaces faces;
};

// Googletest builds a new fixture for each TEST_F, so each test starts with its own fake member.
// The tests of the bare decision use the separate suite PhotoContentDecision, as they need no
// library.
class PhotoContent : public ::testing::Test
{
protected:
    // Classifies a white picture whose faces the stand-in reports, given here in picture pixels
    // (the stand-in answers them in the detector's, f = 2.5 for the 1000 x 1000 picture).
    Classified Classify(const std::vector<VisionFaceRecord>& faces, int width = 1000, int height = 1000,
                        int bitCount = 24, bool diagnostic = false)
    {
        // The picture is local and gone on return, so a test that wants to look at its pixels
        // calls ClassifyPicture with its own.
        NImage picture(width, height, bitCount, kWhite);
        return ClassifyPicture(picture, faces, diagnostic);
    }

    // Takes the picture by reference because the diagnostic draws into it and the caller then
    // checks the pixels.
    Classified ClassifyPicture(NImage& picture, const std::vector<VisionFaceRecord>& faces, bool diagnostic)
    {
        // The factor that makes the longer side 2500 pixels. For 400 x 300 it is the smaller of
        // 6.25 and 8.33, so 6.25. It has to agree with the classifier's own fit, or the faces
        // would come back at other places than the test gave.
        const double f = std::min(2500.0 / picture.width, 2500.0 / picture.height);
        FakeVisionAnswer answer;
        // Both counts are the same here; TrustsTheLibrarysCountOnlyUpToItsRecords sets them apart.
        answer.recordCount = answer.reportedCount = int32_t(faces.size());
        for (size_t i = 0; i < faces.size() && i < kVisionMaxFaces; ++i)
            answer.records[i] = {Scaled(faces[i].face, f), Scaled(faces[i].firstEye, f),
                                 Scaled(faces[i].secondEye, f)};
        fake.Answer(answer);
        Classified out;
        // 0 is not among the classes the tests expect, so a class that was not written shows up.
        out.photoClass = 0;
        out.result = ClassifyPhotoContent(fake.module, picture, &out.photoClass, out.faces, diagnostic);
        return out;
    }

    // A fatal failure in SetUp makes googletest skip the test body, so no test runs with a module
    // that didn't load.
    void SetUp() override { ASSERT_NE(fake.module, nullptr); }

    FakeVisionModule fake;
};

// One table row. The name appears in failure messages and is also the key by which
// ClassifiesTheFacesTheLibraryAnswers finds a row, so renaming one means changing it there too.
struct DecisionCase
{
    const char* name;
    std::vector<VisionFaceRecord> faces;
    int photoClass;
};

// Two equal faces with centres this far apart along the top edge.
std::vector<VisionFaceRecord> PairApart(int distance)
{
    // The faces are 100 wide, so the gap between them is distance - 100: 142 leaves 42, about 3 %
    // of the diagonal of 1414, and 242 leaves 142, about 10 %.
    return {TwoEyes(0, 0, 100, 100), TwoEyes(distance, 0, distance + 100, 100)};
}

// The shares in the names hold for 1000 x 1000 pixels, where an area divided by 10000 is the
// percentage: 600 x 500 is 30 %. The rows with exact shares pin down which side a limit belongs
// to: for one two-eye face, 30 % goes with 40 % into class 2, 10 % goes with 2 % into class 4, and
// 1 % already falls into class 5. Changing the size passed with the table shifts every share.
const DecisionCase kDecisions[] = {
    // One face with both eyes, by its share of the picture.
    {"one two-eye face of 40 %", {TwoEyes(0, 0, 800, 500)}, 2},
    {"one two-eye face of exactly 30 %", {TwoEyes(0, 0, 600, 500)}, 2},
    {"one two-eye face of 20 %", {TwoEyes(0, 0, 400, 500)}, 3},
    {"one two-eye face of exactly 10 %", {TwoEyes(0, 0, 200, 500)}, 4},
    {"one two-eye face of 2 %", {TwoEyes(0, 0, 200, 100)}, 4},
    {"one two-eye face of exactly 1 %", {TwoEyes(0, 0, 100, 100)}, 5},
    {"one two-eye face of 20 % and three eyeless ones", Faces{TwoEyes(0, 0, 400, 500)} + EyelessRow(3), 3},
    // Two faces with both eyes.
    {"two overlapping faces of very different sizes", {TwoEyes(0, 0, 200, 200), TwoEyes(100, 100, 800, 800)}, 6},
    {"faces sharing only an edge, nine times apart in size",
     {TwoEyes(0, 0, 100, 100), TwoEyes(100, 0, 400, 300)},
     4},
    {"two equal faces 3 % of the diagonal apart", PairApart(142), 6},
    {"two equal faces 10 % of the diagonal apart", PairApart(242), 7},
    {"two equal faces 73 % of the diagonal apart", {TwoEyes(0, 0, 100, 100), TwoEyes(800, 800, 900, 900)}, 7},
    {"two faces apart, nine times apart in size", {TwoEyes(0, 0, 100, 100), TwoEyes(600, 600, 900, 900)}, 4},
    // A face with two eyes and one with one.
    {"two-eye face and a one-eye face far apart",
     {TwoEyes(0, 0, 200, 200), OneEye(600, 600, 800, 800, {620, 620, 640, 640})},
     7},
    {"the one-eye face's eye in its second rectangle, 16 % of the face",
     {TwoEyes(0, 0, 200, 200), OneEye(600, 600, 800, 800, {620, 620, 700, 700}, true)},
     4},
    {"two-eye face and a one-eye face side by side",
     {TwoEyes(0, 0, 200, 200), OneEye(210, 0, 410, 200, {220, 20, 240, 40})},
     6},
    {"two-eye face and a one-eye face four times its size",
     {TwoEyes(0, 0, 200, 200), OneEye(600, 600, 1000, 1000, {620, 620, 640, 640})},
     4},
    // One face with one eye, by the eye's share of the face and the face's of the picture.
    {"a 15 % one-eye face whose eye is in the second rectangle",
     {OneEye(0, 0, 500, 300, {100, 100, 150, 150}, true)},
     3},
    {"a 35 % one-eye face with an eye of 2 %", {OneEye(0, 0, 700, 500, {100, 100, 170, 200})}, 2},
    {"a 15 % one-eye face with an eye of 20 %", {OneEye(0, 0, 500, 300, {0, 0, 250, 120})}, 1},
    {"a 25 % one-eye face with an eye of 20 %", {OneEye(0, 0, 500, 500, {0, 0, 250, 200})}, 3},
    {"a 35 % one-eye face with an eye of 20 %", {OneEye(0, 0, 700, 500, {0, 0, 350, 200})}, 2},
    // Two faces with one eye each.
    {"one one-eye face inside another",
     {OneEye(0, 0, 400, 400, {10, 10, 50, 50}), OneEye(100, 100, 200, 200, {110, 110, 120, 120})},
     4},
    {"two one-eye faces far apart",
     {OneEye(0, 0, 100, 100, {10, 10, 20, 20}), OneEye(800, 800, 900, 900, {810, 810, 820, 820})},
     7},
    // One face without eyes.
    {"an eyeless face of 35 %", {NoEyes(0, 0, 700, 500)}, 2},
    {"an eyeless face of 25 %", {NoEyes(0, 0, 500, 500)}, 3},
    {"an eyeless face of 15 %", {NoEyes(0, 0, 500, 300)}, 1},
    // Groups.
    {"three two-eye faces", TwoEyeRow(3), 8},
    {"seven two-eye faces", TwoEyeRow(7), 8},
    {"eight two-eye faces", TwoEyeRow(8), 9},
    {"the crowd test without one-eye faces", TwoEyeRow(1) + EyelessRow(4), 1},
    {"the crowd test with two one-eye faces",
     TwoEyeRow(1) + Faces{OneEye(0, 300, 100, 400, {10, 310, 20, 320}),
                                                  OneEye(200, 300, 300, 400, {210, 310, 220, 320})},
     8},
    {"the crowd test with two overlapping eyeless faces",
     TwoEyeRow(2) + Faces{OneEye(0, 300, 100, 400, {10, 310, 20, 320}),
                                                  NoEyes(0, 600, 100, 700), NoEyes(50, 650, 150, 750)},
     4},
    {"the crowd test with one eyeless face over a two-eye face",
     TwoEyeRow(2) + Faces{OneEye(0, 300, 100, 400, {10, 310, 20, 320}),
                                                  NoEyes(20, 50, 90, 150), NoEyes(600, 600, 700, 700)},
     8},
    {"the crowd test with eight faces, five of them eyeless",
     TwoEyeRow(2) + Faces{OneEye(0, 300, 100, 400, {10, 310, 20, 320})} + EyelessRow(5),
     9},
    {"the crowd test with eight faces apart",
     TwoEyeRow(2) + Faces{OneEye(0, 300, 100, 400, {10, 310, 20, 320}),
                                                  OneEye(200, 300, 300, 400, {210, 310, 220, 320}),
                                                  OneEye(400, 300, 500, 400, {410, 310, 420, 320}),
                                                  OneEye(600, 300, 700, 400, {610, 310, 620, 320}),
                                                  OneEye(800, 300, 900, 400, {810, 310, 820, 320}),
                                                  OneEye(0, 800, 100, 900, {10, 810, 20, 820})},
     9},
    // Faces without two eyes.
    {"five eyeless faces apart", EyelessRow(5), 8},
    {"eight eyeless faces apart", EyelessRow(8), 9},
    {"four eyeless faces", EyelessRow(4), 1},
    {"a one-eye face and three eyeless ones",
     Faces{OneEye(0, 300, 100, 400, {10, 310, 20, 320})} + EyelessRow(3),
     8},
    {"five eyeless faces, two overlapping", EyelessRow(4) + Faces{NoEyes(20, 650, 90, 750)},
     8},
    {"five eyeless faces, three overlapping each other",
     EyelessRow(3) + Faces{NoEyes(50, 650, 150, 750), NoEyes(60, 620, 160, 720)},
     1},
    {"three one-eye faces",
     {OneEye(0, 300, 100, 400, {10, 310, 20, 320}), OneEye(200, 300, 300, 400, {210, 310, 220, 320}),
      OneEye(400, 300, 500, 400, {410, 310, 420, 320})},
     1},
    {"no detection", {}, 1},
};
} // namespace

// The faces of a table row in the lists the classifier fills.
PhotoFaces Sorted(const Faces& faces)
{
    // Each face goes into exactly one list, in the order given. An eye in either rectangle makes
    // it a one-eye face, so the lists don't tell first from second; the record still does.
    PhotoFaces sorted;
    for (const VisionFaceRecord& record : faces)
    {
        const bool first = !IsEmptyVisionRect(record.firstEye);
        const bool second = !IsEmptyVisionRect(record.secondEye);
        (first && second ? sorted.twoEyes : first || second ? sorted.oneEye : sorted.noEyes).push_back(record);
    }
    return sorted;
}

TEST(PhotoContentDecision, ClassifiesByTheDecisionTable)
{
    // Goes straight to the decision, without library or scaling, so no rounding can move a face
    // across a limit. The size has to be the 1000 x 1000 the rows are written for.
    for (const DecisionCase& c : kDecisions)
        EXPECT_EQ(DecidePhotoContent(Sorted(c.faces), 1000, 1000).photoClass, c.photoClass) << c.name;
}

TEST_F(PhotoContent, ClassifiesTheFacesTheLibraryAnswers)
{
    // Rows of the table, from the library's records in the detector's pixels to the class.
    for (const char* name : {"one two-eye face of exactly 30 %", "two equal faces 73 % of the diagonal apart",
                             "a 15 % one-eye face whose eye is in the second rectangle", "eight two-eye faces"})
    {
        // The name is wrapped in a std::string so that the texts are compared and not the two
        // pointers.
        const auto row = std::find_if(std::begin(kDecisions), std::end(kDecisions),
                                      [&](const DecisionCase& c) { return std::string(c.name) == name; });
        // Has to stop the test here, since the next line reads through row and the end of the
        // table is no row.
        ASSERT_NE(row, std::end(kDecisions)) << name;
        const Classified out = Classify(row->faces);
        EXPECT_TRUE(out.result) << name;
        EXPECT_EQ(out.photoClass, row->photoClass) << name;
    }
}

TEST_F(PhotoContent, SortsTheFacesByTheirEyesInPicturePixels)
{
    // The one-eye face has its eye in the second rectangle, to show that it is sorted by the
    // number of eyes and that the eye stays in its place. Coordinates go out times 2.5 and must
    // come back divided by it: 210 becomes 525 and then 210 again, 700 becomes 1750 and then 700.
    const Classified out = Classify({TwoEyes(0, 0, 100, 100), OneEye(200, 200, 300, 300, {210, 210, 230, 230}, true),
                                     NoEyes(400, 400, 500, 500), NoEyes(600, 600, 700, 700)});
    ASSERT_EQ(out.faces.twoEyes.size(), 1u);
    ASSERT_EQ(out.faces.oneEye.size(), 1u);
    ASSERT_EQ(out.faces.noEyes.size(), 2u);
    EXPECT_EQ(out.faces.oneEye[0].secondEye.left, 210);
    EXPECT_EQ(out.faces.noEyes[1].face.right, 700);
}

TEST_F(PhotoContent, FitsThePictureIntoTheDetectionSquare)
{
    struct Case
    {
        int width, height;
        int detectedWidth, detectedHeight;
    } cases[] = {{250, 250, 2500, 2500}, {1000, 500, 2500, 1250}, {5000, 2000, 2500, 1000}, {250, 4000, 156, 2500}};
    for (const Case& c : cases)
    {
        FakeVisionAnswer answer;
        answer.recordCount = answer.reportedCount = 1;
        // Given in the detector's pixels, without Scaled, so the way back is tested by itself. For
        // 250 x 4000 the left edge 100 becomes 160 and the bottom 1200 becomes 1920.
        answer.records[0] = {{100, 200, 1100, 1200}, {}, {}};
        fake.Answer(answer);
        NImage picture(c.width, c.height, 24, kWhite);
        BYTE photoClass = 0;
        PhotoFaces faces;
        EXPECT_TRUE(ClassifyPhotoContent(fake.module, picture, &photoClass, faces, false));
        const FakeVisionCall& call = fake.LastCall();
        EXPECT_EQ(call.width, c.detectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(call.height, c.detectedHeight) << c.width << " x " << c.height;
        const float f = std::min(2500.0f / c.width, 2500.0f / c.height);
        ASSERT_EQ(faces.noEyes.size(), 1u);
        EXPECT_EQ(faces.noEyes[0].face.left, int(100 / f));
        EXPECT_EQ(faces.noEyes[0].face.bottom, int(1200 / f));
    }
    // The detector's settings and file paths are checked once, on the call of the last case.
    const FakeVisionCall& call = fake.LastCall();
    EXPECT_EQ(call.minimumSize, 70);
    EXPECT_EQ(call.maximumSize, 2000);
    EXPECT_EQ(call.scaleStep, 1.1f);
    EXPECT_EQ(call.neighbours, 5);
    NString folder(u"");
    GetProgramFolder(folder);
    const std::string programFolder = Utf16ToUtf8(std::u16string(folder));
    EXPECT_EQ(call.paths[0], programFolder + "/OpenCVData/haarcascade_frontalface_alt.xml");
    EXPECT_EQ(call.paths[1], programFolder + "/OpenCVData/haarcascade_eye_tree_eyeglasses.xml");
}

// The picture's rows are stored bottom first. With the lower half black, the first byte handed
// over has to be 0 and the first byte of the last row 255; turning the picture on the way would
// swap the two.
TEST_F(PhotoContent, HandsTheGreyRowsOverAsStoredBottomRowFirst)
{
    NImage picture(400, 300, 24, kWhite);
    picture.FillRect(0, 150, 400, 150, 0); // the lower half black
    ASSERT_EQ(ClassifyPicture(picture, {}, false).photoClass, 1);
    EXPECT_EQ(fake.LastCall().firstByte, 0);
    EXPECT_EQ(fake.LastCall().lastRowFirstByte, 255);
}

// Both sides need at least 250 pixels and the picture at least 8 bits per pixel. 249 fails on
// either side however long the other is, while 2500 x 250 and 250 x 2500 pass.
TEST_F(PhotoContent, LeavesSmallAndLowDepthPicturesUnanalysed)
{
    struct Case
    {
        int width, height, bitCount;
        bool analysed;
    } cases[] = {{249, 4000, 24, false}, {4000, 249, 24, false}, {1, 1, 24, false},  {300, 300, 1, false},
                 {300, 300, 4, false},   {2500, 250, 8, true},    {250, 2500, 32, true}, {2500, 250, 16, true}};
    for (const Case& c : cases)
    {
        NImage picture;
        if (c.bitCount == 8)
            effectstest::MakeGrey(picture, c.width, c.height, 255);
        else
        {
            // Three bytes per entry: bytes 3 to 5 make entry 1 white and the rest stay black, so
            // the pictures of 1 and 4 bits have a white to be filled with.
            BYTE palette[256 * 3] = {};
            palette[3] = palette[4] = palette[5] = 255;
            ASSERT_TRUE(picture.Create(c.width, c.height, c.bitCount, kWhite, palette));
        }
        // Makes sure the picture really has the depth under test before the result is put down to
        // it.
        ASSERT_EQ(picture.bitCount, c.bitCount);
        const int before = fake.LastCall().calls;
        // A picture that is not analysed must leave the caller's class alone, so 77 has to
        // survive. This differs from a failed detection, which writes 1.
        BYTE photoClass = 77;
        PhotoFaces faces;
        EXPECT_EQ(ClassifyPhotoContent(fake.module, picture, &photoClass, faces, false), c.analysed)
            << c.width << " x " << c.height << " x " << c.bitCount;
        EXPECT_EQ(photoClass, c.analysed ? 1 : 77) << c.width << " x " << c.height << " x " << c.bitCount;
        // The count of calls shows that a refused picture never reaches the library, which the
        // return value alone would not prove.
        EXPECT_EQ(fake.LastCall().calls, before + (c.analysed ? 1 : 0));
    }
}

// The fake fills all its records and only the reported count varies. 1000 is cut to the 40 records
// there are, and -5 counts as none instead of turning into a huge unsigned number.
TEST_F(PhotoContent, TrustsTheLibrarysCountOnlyUpToItsRecords)
{
    struct Case
    {
        int32_t reported;
        size_t read;
    } cases[] = {{1000, 40}, {40, 40}, {3, 3}, {-5, 0}};
    for (const Case& c : cases)
    {
        FakeVisionAnswer answer;
        answer.recordCount = kVisionMaxFaces;
        answer.reportedCount = c.reported;
        // At 2500 x 250 the factor is 1, so these are picture pixels too. The fortieth face, i =
        // 39, spans 2340 to 2390 and still lies inside the picture.
        for (int i = 0; i < kVisionMaxFaces; ++i)
            answer.records[i] = {{i * 60, 0, i * 60 + 50, 50}, {}, {}};
        fake.Answer(answer);
        NImage picture(2500, 250, 24, kWhite);
        BYTE photoClass = 0;
        PhotoFaces faces;
        EXPECT_TRUE(ClassifyPhotoContent(fake.module, picture, &photoClass, faces, false));
        EXPECT_EQ(faces.noEyes.size(), c.read) << c.reported;
    }
}

// A rectangle without positive width and height is dropped, so no face is left and the class is 1.
// One outside the picture is kept if its edges are in order. From INT_MIN to INT_MAX the width no
// longer fits an int, yet the face must count as a large one, class 2. With huge eyes the face
// alone decides: 500 x 250 of 2500 x 250 is 20 %, class 3.
TEST_F(PhotoContent, TakesRectanglesTheLibraryShouldNotHaveAnswered)
{
    struct Case
    {
        const char* name;
        VisionFaceRecord record;
        int photoClass;
        size_t kept;
    } cases[] = {
        {"reversed", {{500, 500, 100, 100}, {}, {}}, 1, 0},
        {"flat", {{100, 100, 900, 100}, {}, {}}, 1, 0},
        {"negative but whole", {{-300, -200, -100, -100}, {}, {}}, 1, 1},
        {"as large as can be", {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN, 0, INT_MAX, 10}, {}}, 2, 1},
        {"huge eyes", {{0, 0, 500, 250}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, INT_MAX, INT_MAX}}, 3, 1},
    };
    for (const Case& c : cases)
        for (bool diagnostic : {false, true})
        {
            // Needed for the diagnostic runs, which draw these rectangles and show the decision in
            // a message box.
            ScriptedBoxes boxes;
            FakeVisionAnswer answer;
            answer.recordCount = answer.reportedCount = 1;
            // The record is passed on as it stands; the picture's size makes the factor 1, so the
            // extreme values reach the classifier's arithmetic unscaled.
            answer.records[0] = c.record;
            fake.Answer(answer);
            NImage picture(2500, 250, 24, kWhite);
            BYTE photoClass = 0;
            PhotoFaces faces;
            EXPECT_TRUE(ClassifyPhotoContent(fake.module, picture, &photoClass, faces, diagnostic)) << c.name;
            EXPECT_EQ(photoClass, c.photoClass) << c.name;
            EXPECT_EQ(faces.twoEyes.size() + faces.oneEye.size() + faces.noEyes.size(), c.kept) << c.name;
        }
}

// When there is no detection the call returns false but still writes class 1, the class of a
// picture without faces, so a caller that ignores the return value gets a usable class.
TEST_F(PhotoContent, AFailedOrMissingDetectionClassifiesAsNoFaces)
{
    NImage picture(400, 400, 24, kWhite);
    PhotoFaces faces;
    FakeVisionAnswer answer;
    answer.result = 0;
    fake.Answer(answer);
    BYTE photoClass = 0;
    EXPECT_FALSE(ClassifyPhotoContent(fake.module, picture, &photoClass, faces, false));
    EXPECT_EQ(photoClass, 1);

    FakeVisionModule bare(false);
    // Keeps the two cases of the loop apart: a module that is loaded but can't detect, and no
    // module at all.
    ASSERT_NE(bare.module, nullptr);
    for (HMODULE module : {bare.module, HMODULE(nullptr)})
    {
        // Reset on each round, or the 1 of the round before would hide a class that was not
        // written.
        photoClass = 0;
        EXPECT_FALSE(ClassifyPhotoContent(module, picture, &photoClass, faces, false));
        EXPECT_EQ(photoClass, 1);
    }
}

namespace
{
// The colour at x from the left and y from the top of a 24-bit picture.
COLORREF PixelAt(const NImage& picture, int x, int y)
{
    // Rows count from the bottom, so y = 0 of a 400 pixel high picture is Row(399). A pixel's
    // bytes are blue, green, red, hence the reversed order in RGB.
    const BYTE* p = picture.Row(picture.height - 1 - y) + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

// The library log beside the program; the other suites of this executable write it at the same time, so a
// line is looked for anywhere in it, not as its last.
std::string LogText()
{
    WCHAR module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // n is the length without the closing zero, so the string takes exactly the path.
    std::string path = Utf16ToUtf8(std::u16string(module, n));
    path = path.substr(0, path.rfind('/')) + "/_NLogMsg.txt";
    std::ifstream log(path, std::ios::binary);
    std::stringstream text;
    // If the log can't be opened, nothing is copied and the text stays empty, so the search in the
    // test fails instead of crashing.
    text << log.rdbuf();
    return text.str();
}
} // namespace

// The picture is square, so the diagonal runs through the points with x = y, tested near both ends
// and in the middle. The white pixel at 150, 146, four above the line, limits its thickness.
// Without a face no message is shown.
TEST_F(PhotoContent, TheDiagnosticOfABlankPictureIsARedDiagonal)
{
    ScriptedBoxes boxes;
    NImage picture(300, 300, 24, kWhite);
    EXPECT_EQ(ClassifyPicture(picture, {}, true).photoClass, 1);
    for (int i : {2, 100, 150, 297})
        EXPECT_EQ(PixelAt(picture, i, i), RGB(255, 0, 0)) << i;
    EXPECT_EQ(PixelAt(picture, 150, 20), kWhite);
    EXPECT_EQ(PixelAt(picture, 150, 146), kWhite);
    EXPECT_TRUE(ScriptedBoxes::Shown().empty());
}

TEST_F(PhotoContent, TheDiagnosticOutlinesFacesAndEyesAndShowsTheDecision)
{
    ScriptedBoxes boxes;
    NImage picture(400, 400, 24, kWhite);
    // A face of 40 % of the picture: a near selfie.
    const VisionFaceRecord face = {{0, 40, 320, 240}, {60, 80, 120, 120}, {200, 80, 260, 120}};
    EXPECT_EQ(ClassifyPicture(picture, {face}, true).photoClass, 2);
    EXPECT_EQ(PixelAt(picture, 100, 40), RGB(0, 255, 0));  // the face's top edge
    // Right edges are exclusive: the face ends at 320, so its last column is 319, and the second
    // eye's, ending at 260, is 259.
    EXPECT_EQ(PixelAt(picture, 319, 100), RGB(0, 255, 0)); // its right edge
    EXPECT_EQ(PixelAt(picture, 40, 140), RGB(0xC8, 0x64, 0)); // the horizontal centre bar at y = 140
    EXPECT_EQ(PixelAt(picture, 160, 200), RGB(0xC8, 0x64, 0)); // the vertical one at x = 160
    EXPECT_EQ(PixelAt(picture, 90, 80), RGB(255, 0, 0));     // the first eye's top edge
    EXPECT_EQ(PixelAt(picture, 259, 100), RGB(255, 0, 0));   // the second eye's right edge
    // Inside the face but off the bars and the eyes, so it proves that the face is outlined and
    // not filled; the next point lies outside it.
    EXPECT_EQ(PixelAt(picture, 100, 180), kWhite);
    EXPECT_EQ(PixelAt(picture, 380, 380), kWhite);
    ASSERT_EQ(ScriptedBoxes::Shown().size(), 1u);
    const std::string shown = Utf16ToUtf8(ScriptedBoxes::Shown()[0]);
    // 320 x 200 of 400 x 400 is 64000 of 160000 pixels, 40 %.
    EXPECT_EQ(shown, "Portrait, 1 Face, Selfie Near, 40.000000");
    EXPECT_NE(LogText().find(shown), std::string::npos);
}

// The figures follow from the rectangles. 10.042433 is 142 / 1414 in percent: 242 between the
// centres less two half widths of 50, over the diagonal cut to a whole number. One face inside
// another gives a negative distance: 70 less 200 and 50 is -180, over 1414 -12.729844, with areas
// 160000 to 10000, 16 times apart. The eye ratio 1.666667 is 2500 of 150000. In the last group the
// added face overlaps the first of the row, so two rectangles count as intersecting.
TEST(PhotoContentDecision, EachDecisionTellsItsLine)
{
    struct Case
    {
        std::vector<VisionFaceRecord> faces;
        const char* line;
    } cases[] = {
        {{TwoEyes(0, 0, 200, 500)}, "Portrait, 1 Face, Far, 10.000000"},
        {PairApart(242), "Pair of People, 2 Faces, Scale Distance 10.042433, Scale Faces: 1.000000"},
        {{OneEye(0, 0, 500, 300, {100, 100, 150, 150}, true)},
         "Portrait, 1 Face, one eye, Selfie Far, 15.000000, Eye/Face Ratio: 1.666667"},
        {{OneEye(0, 0, 400, 400, {10, 10, 50, 50}), OneEye(100, 100, 200, 200, {110, 110, 120, 120})},
         "Pair of People, 2 Faces, one eye, Scale Distance -12.729844, Scale Faces: 16.000000, invalid rects: 1"},
        {{NoEyes(0, 0, 500, 300)}, "Portrait, 1 Face, no eye, rejected, 15.000000"},
        {TwoEyeRow(3), "Group of People, num rects: 3"},
        {EyelessRow(4) + Faces{NoEyes(20, 650, 90, 750)},
         "Group of People, only faces, num rects: 5, intersection rects: 2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16ToUtf8(DecidePhotoContent(Sorted(c.faces), 1000, 1000).line), c.line);
}
