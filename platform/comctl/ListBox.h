#pragma once
// What a combo box and its list ("ComboLBox") say to each other besides the LB_ messages.
#include "platform/user/UserTypes.h"

namespace tvq::comctl
{
// To the list: wParam is the combo box it serves; its notifications and owner drawing then go
// through the combo box.
constexpr UINT kListAttachCombo = 0x01E0;
// To the list: follow the mouse for the combo box while it is dropped (wParam TRUE) or stop.
constexpr UINT kListTrack = 0x01E1;
// To the combo box from its list: the user chose (wParam TRUE) or dismissed (FALSE) the list.
constexpr UINT kComboListDone = 0x01E2;
// To the combo box from its list: the list's selection moved under the mouse or keys.
constexpr UINT kComboListSelected = 0x01E3;
} // namespace tvq::comctl
