#include "platform/display/VirtualKeyboard.h"

#include <array>

namespace tvq::display
{
namespace
{
// Virtual-key codes (the documented values) the layout treats specially.
constexpr UINT kVkBack = 0x08, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12,
               kVkCapital = 0x14, kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLControl = 0xA2, kVkRControl = 0xA3,
               kVkLMenu = 0xA4, kVkRMenu = 0xA5, kVkOem4 = 0xDB, kVkOem5 = 0xDC, kVkOem6 = 0xDD;

struct KeyInfo
{
    UINT vk;
    UINT scanCode;
    bool extended;
    char16_t plain;
    char16_t shifted;
};

// The US layout, scan code set 1.
constexpr KeyInfo kKeys[] = {
    {0x08, 0x0E, false, u'\b', u'\b'}, {0x09, 0x0F, false, u'\t', u'\t'}, {0x0D, 0x1C, false, u'\r', u'\r'},
    {0x10, 0x2A, false, 0, 0},         {0x11, 0x1D, false, 0, 0},         {0x12, 0x38, false, 0, 0},
    {0x13, 0x45, false, 0, 0},         {0x14, 0x3A, false, 0, 0},         {0x1B, 0x01, false, 0x1B, 0x1B},
    {0x20, 0x39, false, u' ', u' '},   {0x21, 0x49, true, 0, 0},          {0x22, 0x51, true, 0, 0},
    {0x23, 0x4F, true, 0, 0},          {0x24, 0x47, true, 0, 0},          {0x25, 0x4B, true, 0, 0},
    {0x26, 0x48, true, 0, 0},          {0x27, 0x4D, true, 0, 0},          {0x28, 0x50, true, 0, 0},
    {0x2C, 0x37, true, 0, 0},          {0x2D, 0x52, true, 0, 0},          {0x2E, 0x53, true, 0, 0},
    {0x30, 0x0B, false, u'0', u')'},   {0x31, 0x02, false, u'1', u'!'},   {0x32, 0x03, false, u'2', u'@'},
    {0x33, 0x04, false, u'3', u'#'},   {0x34, 0x05, false, u'4', u'$'},   {0x35, 0x06, false, u'5', u'%'},
    {0x36, 0x07, false, u'6', u'^'},   {0x37, 0x08, false, u'7', u'&'},   {0x38, 0x09, false, u'8', u'*'},
    {0x39, 0x0A, false, u'9', u'('},   {0x41, 0x1E, false, u'a', u'A'},   {0x42, 0x30, false, u'b', u'B'},
    {0x43, 0x2E, false, u'c', u'C'},   {0x44, 0x20, false, u'd', u'D'},   {0x45, 0x12, false, u'e', u'E'},
    {0x46, 0x21, false, u'f', u'F'},   {0x47, 0x22, false, u'g', u'G'},   {0x48, 0x23, false, u'h', u'H'},
    {0x49, 0x17, false, u'i', u'I'},   {0x4A, 0x24, false, u'j', u'J'},   {0x4B, 0x25, false, u'k', u'K'},
    {0x4C, 0x26, false, u'l', u'L'},   {0x4D, 0x32, false, u'm', u'M'},   {0x4E, 0x31, false, u'n', u'N'},
    {0x4F, 0x18, false, u'o', u'O'},   {0x50, 0x19, false, u'p', u'P'},   {0x51, 0x10, false, u'q', u'Q'},
    {0x52, 0x13, false, u'r', u'R'},   {0x53, 0x1F, false, u's', u'S'},   {0x54, 0x14, false, u't', u'T'},
    {0x55, 0x16, false, u'u', u'U'},   {0x56, 0x2F, false, u'v', u'V'},   {0x57, 0x11, false, u'w', u'W'},
    {0x58, 0x2D, false, u'x', u'X'},   {0x59, 0x15, false, u'y', u'Y'},   {0x5A, 0x2C, false, u'z', u'Z'},
    {0x5B, 0x5B, true, 0, 0},          {0x5C, 0x5C, true, 0, 0},          {0x5D, 0x5D, true, 0, 0},
    {0x60, 0x52, false, u'0', u'0'},   {0x61, 0x4F, false, u'1', u'1'},   {0x62, 0x50, false, u'2', u'2'},
    {0x63, 0x51, false, u'3', u'3'},   {0x64, 0x4B, false, u'4', u'4'},   {0x65, 0x4C, false, u'5', u'5'},
    {0x66, 0x4D, false, u'6', u'6'},   {0x67, 0x47, false, u'7', u'7'},   {0x68, 0x48, false, u'8', u'8'},
    {0x69, 0x49, false, u'9', u'9'},   {0x6A, 0x37, false, u'*', u'*'},   {0x6B, 0x4E, false, u'+', u'+'},
    {0x6D, 0x4A, false, u'-', u'-'},   {0x6E, 0x53, false, u'.', u'.'},   {0x6F, 0x35, true, u'/', u'/'},
    {0x70, 0x3B, false, 0, 0},         {0x71, 0x3C, false, 0, 0},         {0x72, 0x3D, false, 0, 0},
    {0x73, 0x3E, false, 0, 0},         {0x74, 0x3F, false, 0, 0},         {0x75, 0x40, false, 0, 0},
    {0x76, 0x41, false, 0, 0},         {0x77, 0x42, false, 0, 0},         {0x78, 0x43, false, 0, 0},
    {0x79, 0x44, false, 0, 0},         {0x7A, 0x57, false, 0, 0},         {0x7B, 0x58, false, 0, 0},
    {0x90, 0x45, true, 0, 0},          {0x91, 0x46, false, 0, 0},         {0xA0, 0x2A, false, 0, 0},
    {0xA1, 0x36, false, 0, 0},         {0xA2, 0x1D, false, 0, 0},         {0xA3, 0x1D, true, 0, 0},
    {0xA4, 0x38, false, 0, 0},         {0xA5, 0x38, true, 0, 0},          {0xBA, 0x27, false, u';', u':'},
    {0xBB, 0x0D, false, u'=', u'+'},   {0xBC, 0x33, false, u',', u'<'},   {0xBD, 0x0C, false, u'-', u'_'},
    {0xBE, 0x34, false, u'.', u'>'},   {0xBF, 0x35, false, u'/', u'?'},   {0xC0, 0x29, false, u'`', u'~'},
    {0xDB, 0x1A, false, u'[', u'{'},   {0xDC, 0x2B, false, u'\\', u'|'},  {0xDD, 0x1B, false, u']', u'}'},
    {0xDE, 0x28, false, u'\'', u'"'},
};

const KeyInfo* FindKey(UINT vk)
{
    for (const KeyInfo& key : kKeys)
        if (key.vk == vk)
            return &key;
    return nullptr;
}

bool IsLetter(UINT vk) { return vk >= 0x41 && vk <= 0x5A; }

// The left key of the pair behind a generic modifier code (the right one follows it), or 0: a
// modifier counts as down while either key of its pair is.
UINT LeftOfPair(UINT vk)
{
    switch (vk)
    {
    case kVkLShift:
    case kVkRShift:
        return kVkLShift;
    case kVkLControl:
    case kVkRControl:
        return kVkLControl;
    case kVkLMenu:
    case kVkRMenu:
        return kVkLMenu;
    default:
        return 0;
    }
}

UINT GenericOfPair(UINT left) { return left == kVkLShift ? kVkShift : left == kVkLControl ? kVkControl : kVkMenu; }
} // namespace

UINT UsVirtualKeyAt(UINT scanCode, bool extended)
{
    for (const KeyInfo& key : kKeys)
        if (key.scanCode == scanCode && key.extended == extended)
            return key.vk;
    return 0;
}

bool UsKeyPosition(UINT vk, UINT& scanCode, bool& extended)
{
    const KeyInfo* key = FindKey(vk & 0xFF);
    if (!key)
        return false;
    scanCode = key->scanCode;
    extended = key->extended;
    return true;
}

void VirtualKeyboard::Complete(RawEvent& event)
{
    if (event.type != RawEventType::KeyDown && event.type != RawEventType::KeyUp)
        return;
    const UINT vk = event.vk & 0xFF;
    const bool pressed = event.type == RawEventType::KeyDown;
    if (const KeyInfo* key = FindKey(vk); key && event.scanCode == 0)
    {
        event.scanCode = key->scanCode;
        event.extendedKey = key->extended;
    }
    if (pressed && event.text.empty())
        event.text = TextOf(vk);
    if (pressed && vk == kVkCapital && !Down(vk))
        capsLock_ = !capsLock_;
    down_.set(vk, pressed);
    if (const UINT left = LeftOfPair(vk))
        down_.set(GenericOfPair(left), Down(left) || Down(left + 1));
}

std::u16string VirtualKeyboard::TextOf(UINT vk) const
{
    const KeyInfo* key = FindKey(vk);
    if (!key || !key->plain || Down(kVkMenu))
        return {};
    if (Down(kVkControl))
    {
        if (IsLetter(vk))
            return std::u16string(1, static_cast<char16_t>(vk - 0x40));
        switch (vk)
        {
        case kVkBack:
            return u"\x7F";
        case kVkReturn:
            return u"\n";
        case kVkOem4:
            return u"\x1B";
        case kVkOem5:
            return u"\x1C";
        case kVkOem6:
            return u"\x1D";
        default:
            return {};
        }
    }
    bool shifted = Down(kVkShift);
    if (IsLetter(vk) && capsLock_)
        shifted = !shifted;
    return std::u16string(1, shifted ? key->shifted : key->plain);
}
} // namespace tvq::display
