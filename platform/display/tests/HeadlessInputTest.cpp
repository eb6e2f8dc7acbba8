// Injected input reaching the window manager's sink, completed by the virtual pointer and keyboard.
#include "platform/display/tests/DisplayTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tvq::display;
using namespace tvq::display::testing;

namespace
{
class HeadlessInput : public ::testing::Test
{
protected:
    HeadlessInput()
    {
        display.SetEventSink(
            [this](const RawEvent& event)
            {
                events.push_back(event);
                threads.push_back(std::this_thread::get_id());
            });
    }

    RawEvent Key(RawEventType type, UINT vk)
    {
        RawEvent event;
        event.type = type;
        event.vk = vk;
        return event;
    }
    // Presses and releases each key in turn and returns the texts of the key downs.
    std::u16string Type(std::initializer_list<UINT> keys)
    {
        std::u16string text;
        for (UINT vk : keys)
        {
            display.InjectInput(Key(RawEventType::KeyDown, vk));
            text += events.back().text;
            display.InjectInput(Key(RawEventType::KeyUp, vk));
            EXPECT_TRUE(events.back().text.empty());
        }
        return text;
    }

    HeadlessDisplay display{ScreenSize{kScreenWidth, kScreenHeight}};
    std::vector<RawEvent> events;
    std::vector<std::thread::id> threads;
};

TEST_F(HeadlessInput, EventsArriveInOrderOnTheInjectingThreadAtThePointer)
{
    RawEvent move;
    move.type = RawEventType::PointerMove;
    move.pt = {30, 40};
    RawEvent down;
    down.type = RawEventType::ButtonDown;
    down.button = PointerButton::Right;
    down.pt = {-1000, 5}; // a button goes down where the pointer is
    down.time = 1234;
    RawEvent wheel;
    wheel.type = RawEventType::Wheel;
    wheel.wheelDelta = -120;
    std::thread other([&] { display.InjectInput(move); });
    other.join();
    display.InjectInput(down);
    display.InjectInput(wheel);

    ASSERT_EQ(events.size(), 3u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[1], std::this_thread::get_id());
    EXPECT_EQ(events[0].type, RawEventType::PointerMove);
    EXPECT_EQ(events[1].type, RawEventType::ButtonDown);
    EXPECT_EQ(events[1].button, PointerButton::Right);
    EXPECT_EQ(events[1].pt.x, 30);
    EXPECT_EQ(events[1].pt.y, 40);
    EXPECT_EQ(events[1].time, 1234u);
    EXPECT_NE(events[0].time, 0u);
    EXPECT_EQ(events[2].type, RawEventType::Wheel);
    EXPECT_EQ(events[2].wheelDelta, -120);
    EXPECT_EQ(events[2].pt.x, 30);
}

TEST_F(HeadlessInput, PointerStaysOnTheScreenAndWarpsSilently)
{
    RawEvent move;
    move.type = RawEventType::PointerMove;
    move.pt = {kScreenWidth + 50, -3};
    display.InjectInput(move);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].pt.x, kScreenWidth - 1);
    EXPECT_EQ(events[0].pt.y, 0);

    display.WarpPointer({-7, 70});
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(display.PointerPosition().x, 0);
    EXPECT_EQ(display.PointerPosition().y, 70);
}

TEST_F(HeadlessInput, KeysTypeTheTextOfTheUsLayout)
{
    constexpr UINT kShift = 0x10, kLShift = 0xA0, kControl = 0x11, kMenu = 0x12, kCaps = 0x14;
    EXPECT_EQ(Type({'A', 'B', '1', 0xBD, 0x20, 0x0D, 0x6B}), u"ab1- \r+");

    display.InjectInput(Key(RawEventType::KeyDown, kShift));
    EXPECT_EQ(Type({'A', '1', 0xBA, 0xDE}), u"A!:\"");
    display.InjectInput(Key(RawEventType::KeyUp, kShift));
    display.InjectInput(Key(RawEventType::KeyDown, kLShift));
    EXPECT_EQ(Type({'Z'}), u"Z");
    display.InjectInput(Key(RawEventType::KeyUp, kLShift));
    EXPECT_EQ(Type({'Z'}), u"z");

    EXPECT_EQ(Type({kCaps}), u"");
    EXPECT_EQ(Type({'Q', '2'}), u"Q2");
    display.InjectInput(Key(RawEventType::KeyDown, kShift));
    EXPECT_EQ(Type({'Q'}), u"q");
    display.InjectInput(Key(RawEventType::KeyUp, kShift));
    EXPECT_EQ(Type({kCaps, 'Q'}), u"q");

    display.InjectInput(Key(RawEventType::KeyDown, kControl));
    EXPECT_EQ(Type({'C', 0x08, '1'}), u"\x03\x7F");
    display.InjectInput(Key(RawEventType::KeyUp, kControl));
    display.InjectInput(Key(RawEventType::KeyDown, kMenu));
    EXPECT_EQ(Type({'X'}), u"");
    display.InjectInput(Key(RawEventType::KeyUp, kMenu));
    EXPECT_EQ(Type({0x70, 0x25}), u"");
}

TEST_F(HeadlessInput, KeysGetScanCodesButKeepWhatTheyCarry)
{
    display.InjectInput(Key(RawEventType::KeyDown, 'A'));
    EXPECT_EQ(events.back().scanCode, 0x1Eu);
    EXPECT_FALSE(events.back().extendedKey);
    display.InjectInput(Key(RawEventType::KeyDown, 0x2E)); // Delete
    EXPECT_EQ(events.back().scanCode, 0x53u);
    EXPECT_TRUE(events.back().extendedKey);

    RawEvent given = Key(RawEventType::KeyDown, 0xE7); // a packet of text
    given.text = u"\u00e9";
    given.scanCode = 0;
    display.InjectInput(given);
    EXPECT_EQ(events.back().text, u"\u00e9");
    EXPECT_EQ(events.back().scanCode, 0u);
}

TEST_F(HeadlessInput, InputWithoutSinkIsDropped)
{
    HeadlessDisplay quiet{ScreenSize{kScreenWidth, kScreenHeight}};
    RawEvent move;
    move.type = RawEventType::PointerMove;
    move.pt = {5, 6};
    quiet.InjectInput(move);
    EXPECT_EQ(quiet.PointerPosition().x, 5);
    EXPECT_EQ(quiet.EventDescriptor(), -1);
}
} // namespace
