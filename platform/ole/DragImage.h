#pragma once
// The drag image helper behind CLSID_DragDropHelper, for CoCreateInstance.
#include "platform/ole/Com.h"

namespace tvq::ole
{
HRESULT CreateDragDropHelper(REFIID riid, void** object);
} // namespace tvq::ole
