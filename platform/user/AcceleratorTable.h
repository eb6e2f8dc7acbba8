#pragma once
// Inside of the window manager: accelerator tables behind HACCEL.
#include "platform/user/Resources.h"

#include <vector>

namespace tvq::user
{
HACCEL MakeAcceleratorTable(std::vector<ACCEL> entries);
// The table's entries; false for a handle that names no table.
bool AcceleratorEntries(HACCEL table, std::vector<ACCEL>& entries);
} // namespace tvq::user
