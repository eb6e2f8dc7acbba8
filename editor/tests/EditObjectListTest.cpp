/*
 * Exercises an ordered list of drawing objects: adding, copying, changing, moving, removing and
 * hit testing them. An add takes a header and a payload, stores its own copy at the end of the
 * list, makes it current and writes the id it settled on back into the caller's header. Later
 * calls find an object by that id, while the tests look at the result by position through At.
 * CurrentId ties the calls together: adds set it, removal may hand it on, and the reordering calls
 * act on the object it names.
 */
#include "editor/EditObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Sets only these three fields, so the type, flags and payload keep whatever the header held. The
// default box is 40 wide and 30 high, and later tests calculate with it.
void SetHeader(EditObject& header, uint32_t id, RECT rect = {10, 10, 50, 40}, float rotation = 0)
{
    header.Id = id;
    header.Rect = rect;
    header.Rotation = rotation;
}

// The ids are requests: one already in the list would be replaced by a free one. The last id given
// ends up current. ASSERT_TRUE needs a void function and leaves only this helper on failure, so
// the calling test runs on.
void AddRectangles(EditObjectList& list, std::initializer_list<uint32_t> ids)
{
    RectangleObjectData data;
    for (uint32_t id : ids)
    {
        // A fresh header for each pass, because the add writes the final id into it.
        EditObject header;
        SetHeader(header, id);
        ASSERT_TRUE(list.AddRectangle(header, &data));
    }
}

std::vector<uint32_t> Order(const EditObjectList& list)
{
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < list.Count(); ++i)
        ids.push_back(list.At(i)->Id);
    return ids;
}

TEST(EditObjectListTest, AddsResolveIdentifierCollisionsWithTheSmallestFreeOne)
{
    EditObjectList list;
    AddRectangles(list, {1, 2, 4});
    // The object added last is current, whatever its id.
    EXPECT_EQ(list.CurrentId, 4);
    EditObject header;
    SetHeader(header, 2);
    RectangleObjectData data;
    ASSERT_TRUE(list.AddRectangle(header, &data));
    // Id 2 is taken, and with 1, 2 and 4 in use the smallest free one is 3. The caller learns it
    // from its own header.
    EXPECT_EQ(header.Id, 3u);
    EXPECT_EQ(list.CurrentId, 3);
    // The new object goes to the end; the list is not sorted by id.
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{1, 2, 4, 3}));

    EditObject free;
    SetHeader(free, 9);
    ASSERT_TRUE(list.AddRectangle(free, &data));
    // A free id is kept as it is, even though 5 would be smaller.
    EXPECT_EQ(free.Id, 9u);
    EXPECT_EQ(list.GetCurrentObject(), list.At(4));
}

TEST(EditObjectListTest, ANewListIsEmptyWithCounterOneAndNoCurrentObject)
{
    EditObjectList list;
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Counter, 1);
    EXPECT_EQ(list.CurrentId, 12345);
    EXPECT_EQ(list.Head.Type, kObjectNone);
    // The head has id 1 while Count is 0, so it is not counted as an object.
    EXPECT_EQ(list.Head.Id, 1u);
    EXPECT_EQ(list.Head.Alpha, 255);
    EXPECT_EQ(list.Head.Payload, nullptr);
    EXPECT_EQ(list.Head.Rect.right, 0);
    AddRectangles(list, {1, 2, 3});
    // The counter starts at 1 and rises by one for each add, so three adds give 4.
    EXPECT_EQ(list.Counter, 4);
}

TEST(EditObjectListTest, ClearEmptiesTheListAndForgetsTheCurrentObject)
{
    EditObjectList list;
    AddRectangles(list, {1, 2});
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Counter, 1);
    EXPECT_EQ(list.CurrentId, kNoCurrentObject);
    EXPECT_EQ(list.Head.Payload, nullptr);
    EXPECT_EQ(list.GetCurrentObject(), nullptr);
    EXPECT_EQ(list.GetObject(1), nullptr);
}

TEST(EditObjectListTest, CopiesKeepRotationOnlyForTheTypesThatHaveIt)
{
    struct Case
    {
        uint32_t type;
        bool keeps;
    };
    const Case cases[] = {{kObjectRectangle, true},   {kObjectEllipse, true}, {kObjectText, true},
                          {kObjectCallout, true},     {kObjectBitmap, true},  {kObjectHint, false},
                          {kObjectPolyLine, false},   {kObjectPencil, false}, {kObjectArrowBezier, false},
                          {kObjectLineBezier, false}, {kObjectLine, false},   {kObjectArrow, false}};
    for (const Case& c : cases)
    {
        EditObject source;
        SetHeader(source, 1, {0, 0, 10, 10}, 33.5f);
        source.Type = c.type;
        source.Locked = 1;
        // Six bytes are copied without a terminator, so the comparison below has to give the
        // length too.
        std::memcpy(source.Tag, "TVQPIC", 6);
        EditObjectList list;
        ASSERT_TRUE(list.AddCopy(&source)) << c.type;
        const EditObject& copy = *list.At(0);
        EXPECT_EQ(copy.Rotation, c.keeps ? 33.5f : 0.0f) << c.type;
        EXPECT_EQ(copy.Type, c.type);
        EXPECT_EQ(copy.Locked, 1);
        EXPECT_EQ(std::string(copy.Tag, 6), "TVQPIC");
        // The source has no payload, and the copy still succeeds with none.
        EXPECT_EQ(copy.Payload, nullptr);
    }
    EditObject other;
    SetHeader(other, 1);
    other.Type = 5;
    EditObjectList list;
    EXPECT_FALSE(list.AddCopy(&other));
    EXPECT_FALSE(list.AddCopy(nullptr));
    // Neither refused copy became current.
    EXPECT_EQ(list.CurrentId, kNoCurrentObject);
}

TEST(EditObjectListTest, CopiesClearReservedFieldsAndTruncateFixedTexts)
{
    EditObjectList list;
    BitmapObjectData bitmap;
    // Nonzero on purpose, so that the zeros read back show the copy clearing them.
    bitmap.Reserved[0] = bitmap.Reserved[3] = 7;
    bitmap.Corners[2] = -5;
    ASSERT_TRUE(bitmap.Picture.Create(3, 2, 24, 0x123456));
    EditObject header;
    SetHeader(header, 1);
    ASSERT_TRUE(list.AddBitmap(header, &bitmap));
    auto* copy = list.At(0)->PayloadAs<BitmapObjectData>();
    EXPECT_EQ(copy->Reserved[0], 0);
    EXPECT_EQ(copy->Reserved[3], 0);
    EXPECT_EQ(copy->Corners[2], -5);
    ASSERT_TRUE(copy->Picture.valid);
    // The stored picture has its own pixels, so the caller's bitmap can change or go away without
    // touching the list.
    EXPECT_NE(copy->Picture.pixels, bitmap.Picture.pixels);

    BezierObjectData bezier;
    bezier.Reserved[1] = 9;
    bezier.End = {4, 5};
    EditObject bezierHeader;
    SetHeader(bezierHeader, 1);
    ASSERT_TRUE(list.AddLineBezier(bezierHeader, &bezier));
    EXPECT_EQ(bezierHeader.Id, 2u);
    EXPECT_EQ(list.At(1)->PayloadAs<BezierObjectData>()->Reserved[1], 0);
    EXPECT_EQ(list.At(1)->PayloadAs<BezierObjectData>()->End, (ObjectPoint{4, 5}));

    CalloutObjectData callout;
    EditObject calloutHeader;
    SetHeader(calloutHeader, 3);
    ASSERT_TRUE(list.AddCallout(calloutHeader, &callout));
    // Longer than the text buffer: 8191 characters are kept, and the element at index 8191 holds
    // the terminating zero.
    const std::u16string longText(9000, u'x');
    EXPECT_TRUE(list.SetCalloutText(3, longText.c_str()));
    const auto* stored = list.At(2)->PayloadAs<CalloutObjectData>();
    EXPECT_EQ(std::u16string(stored->Text), std::u16string(8191, u'x'));
    EXPECT_EQ(stored->Text[8191], 0);
    // Object 3 exists but is a callout, so the setter for hints refuses it.
    EXPECT_FALSE(list.SetHintText(3, u"wrong type"));
    EXPECT_TRUE(list.SetCalloutText(3, nullptr));
}

TEST(EditObjectListTest, SetBitmapPropertiesLeavesCornersWhenAllGivenAreZero)
{
    EditObjectList list;
    BitmapObjectData bitmap;
    for (int i = 0; i < 8; ++i)
        bitmap.Corners[i] = static_cast<int16_t>(i + 1);
    EditObject header;
    SetHeader(header, 1);
    ASSERT_TRUE(list.AddBitmap(header, &bitmap));
    // Its corners must start as zeros, since that is what makes the first call below keep the
    // stored 1 to 8.
    BitmapObjectData change;
    change.nContrast = -20;
    EXPECT_TRUE(list.SetBitmapProperties(1, 1, 0xFF, 128, 12.0f, &change));
    const EditObject& object = *list.At(0);
    EXPECT_EQ(object.Alpha, 128);
    EXPECT_EQ(object.Rotation, 12.0f);
    const auto* own = object.PayloadAs<BitmapObjectData>();
    EXPECT_EQ(own->nContrast, -20);
    EXPECT_EQ(own->Corners[7], 8);
    change.Corners[0] = 100;
    EXPECT_TRUE(list.SetBitmapProperties(1, 1, 0xFF, 128, 12.0f, &change));
    // One nonzero corner is enough for all eight to be taken, so the last one drops from 8 to 0.
    // The pointer from before the call still shows this, as the payload is changed in place.
    EXPECT_EQ(own->Corners[0], 100);
    EXPECT_EQ(own->Corners[7], 0);
    EXPECT_FALSE(list.SetBitmapProperties(2, 1, 0xFF, 128, 12.0f, &change));
}

TEST(EditObjectListTest, OffsetObjectMovesPointsByTypeAndTheBox)
{
    EditObjectList list;
    BezierObjectData bezier;
    bezier.Start = {1, 1};
    bezier.End = {9, 9};
    EditObject a;
    SetHeader(a, 1);
    ASSERT_TRUE(list.AddArrowBezier(a, &bezier));
    PencilObjectData pencil;
    pencil.Points = {{0, 0}, {5, 5}};
    EditObject b;
    SetHeader(b, 2);
    ASSERT_TRUE(list.AddPencil(b, &pencil));

    // The first pair of offsets moves the start, both controls' side and the box's left top; the
    // second moves the end and the right bottom. End goes from 9, 9 to 29, 39, and the box's
    // bottom from 40 to 70.
    EXPECT_TRUE(list.OffsetObject(1, 2, 3, 20, 30));
    const auto* moved = list.At(0)->PayloadAs<BezierObjectData>();
    EXPECT_EQ(moved->Start, (ObjectPoint{3, 4}));
    EXPECT_EQ(moved->Control1, (ObjectPoint{2, 3}));
    EXPECT_EQ(moved->End, (ObjectPoint{29, 39}));
    EXPECT_EQ(list.At(0)->Rect.left, 12);
    EXPECT_EQ(list.At(0)->Rect.bottom, 70);

    EXPECT_TRUE(list.OffsetPencilPoints(2, -1, -1));
    EXPECT_EQ(list.At(1)->PayloadAs<PencilObjectData>()->Points[1], (ObjectPoint{4, 4}));
    // The test fills only Points; the stored count follows from their number.
    EXPECT_EQ(list.At(1)->PayloadAs<PencilObjectData>()->nCount, 2);
    EXPECT_FALSE(list.OffsetPencilPoints(1, 1, 1));
    EXPECT_FALSE(list.OffsetObject(7, 1, 1, 1, 1));

    BitmapObjectData bitmap;
    bitmap.Corners[0] = 32767;
    EditObject c;
    SetHeader(c, 3);
    ASSERT_TRUE(list.AddBitmap(c, &bitmap));
    const int32_t deltas[8] = {1, 0, 0, 0, 0, 0, 0, -2};
    EXPECT_TRUE(list.OffsetBitmapWarp(3, deltas, 1));
    // The sum is cut to 16 bits without clamping: 32767 + 1 wraps to -32768.
    EXPECT_EQ(list.At(2)->PayloadAs<BitmapObjectData>()->Corners[0], -32768);
    EXPECT_EQ(list.At(2)->PayloadAs<BitmapObjectData>()->Corners[7], -2);
    EXPECT_EQ(list.At(2)->PayloadAs<BitmapObjectData>()->nWarpMode, 1);
}

TEST(EditObjectListTest, ReorderSwapsWithTheNeighbourAndRefusesAtTheEnds)
{
    EditObjectList list;
    AddRectangles(list, {1, 2, 3});
    EXPECT_FALSE(list.MoveCurrentObjectUp()); // 3 is last
    // Down means towards the start of the list. Currency stays with object 3, so the next call
    // moves the same object again.
    EXPECT_TRUE(list.MoveCurrentObjectDown());
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_TRUE(list.MoveCurrentObjectDown());
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{3, 1, 2}));
    EXPECT_FALSE(list.MoveCurrentObjectDown());
    EXPECT_TRUE(list.MoveCurrentObjectUp());
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{1, 3, 2}));
    list.CurrentId = 99;
    EXPECT_FALSE(list.MoveCurrentObjectUp());
    EXPECT_FALSE(list.MoveCurrentObjectDown());
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{1, 3, 2}));
}

TEST(EditObjectListTest, MoveCurrentToBottomPutsTheCurrentObjectFirstAndLeavesAMissAlone)
{
    EditObjectList list;
    AddRectangles(list, {1, 2, 3, 4});
    // The object jumps over all the others, which keep their order among themselves; it is not a
    // swap with the first.
    EXPECT_TRUE(list.MoveCurrentToBottom(4));
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{4, 1, 2, 3}));
    EXPECT_TRUE(list.MoveCurrentToBottom(4)); // already first
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{4, 1, 2, 3}));
    list.CurrentId = 99;
    EXPECT_FALSE(list.MoveCurrentToBottom(99));
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{4, 1, 2, 3}));
}

TEST(EditObjectListTest, RemoveObjectUnlinksItAndHandsCurrencyToTheOneBefore)
{
    EditObjectList list;
    AddRectangles(list, {1, 2, 3});
    EXPECT_TRUE(list.RemoveObject(3)); // the current one
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{1, 2}));
    // Currency passes to the object before the removed one, here 2.
    EXPECT_EQ(list.CurrentId, 2);
    EXPECT_TRUE(list.RemoveObject(1)); // not current: currency stays
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{2}));
    EXPECT_EQ(list.CurrentId, 2);
    EXPECT_FALSE(list.RemoveObject(7));
    EXPECT_EQ(list.Count(), 1u);
}

TEST(EditObjectListTest, HitTestPicksTheLowestOrTheNestedCandidate)
{
    struct Box
    {
        RECT rect;
        BYTE locked = 0;
        BYTE hidden = 0;
    };
    struct Case
    {
        const char* name;
        std::vector<Box> boxes;
        POINT point;
        bool hit;
        uint32_t id;
    };
    // Where two boxes contain the point, the first in the list wins unless one box lies inside the
    // other; then the inner one wins in either order. A box of no height is hit at y 20 + 4 but
    // not at 20 + 5.
    const Case cases[] = {
        {"flat line within five pixels", {{{10, 20, 60, 20}}}, {30, 24}, true, 1},
        {"flat line below five pixels", {{{10, 20, 60, 20}}}, {30, 25}, false, 0},
        {"overlap picks the first", {{{0, 0, 50, 50}}, {{25, 25, 80, 80}}}, {30, 30}, true, 1},
        {"nested small above", {{{0, 0, 100, 100}}, {{20, 20, 40, 40}}}, {30, 30}, true, 2},
        {"nested small below", {{{20, 20, 40, 40}}, {{0, 0, 100, 100}}}, {30, 30}, true, 1},
        {"locked and hidden never", {{{0, 0, 100, 100}, 1}, {{0, 0, 90, 90}, 0, 1}}, {30, 30}, false, 0},
        {"right edge outside", {{{0, 0, 10, 10}}}, {10, 5}, false, 0},
    };
    for (const Case& c : cases)
    {
        EditObjectList list;
        RectangleObjectData data;
        for (const Box& box : c.boxes)
        {
            EditObject header;
            // Ids run from 1 in list order, so the expected id is also the position of the box in
            // its case.
            SetHeader(header, static_cast<uint32_t>(list.Count() + 1), box.rect);
            header.Locked = box.locked;
            header.Hidden = box.hidden;
            ASSERT_TRUE(list.AddRectangle(header, &data));
        }
        RECT screen{};
        uint32_t id = 0;
        EXPECT_EQ(list.HitTest(&screen, &id, &c.point, 0, 0, 1.0f), c.hit) << c.name;
        // A miss says nothing about the id, so it is compared only after a hit.
        if (c.hit)
        {
            EXPECT_EQ(id, c.id) << c.name;
        }
    }
    EditObjectList list;
    AddRectangles(list, {1});
    RECT screen{};
    uint32_t id = 0;
    POINT point{45, 45};
    ASSERT_TRUE(list.HitTest(&screen, &id, &point, 5, 5, 2.0f));
    // The zoom applies before the offset: 10 * 2 + 5 = 25 and 50 * 2 + 5 = 105. Adding the offset
    // first would give 30.
    EXPECT_EQ(screen.left, 25);
    EXPECT_EQ(screen.right, 105);
    EXPECT_FALSE(list.HitTest(nullptr, &id, &point, 0, 0, 1.0f));
}

} // namespace
