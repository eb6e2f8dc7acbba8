#pragma once
// Umbrella header of the platform layer: everything the program may call of it.
#include "platform/WinTypes.h"
#include "platform/WinError.h"
#include "platform/KernelObject.h"
#include "platform/WStr.h"
#include "platform/WFormat.h"
#include "platform/CodePage.h"
#include "platform/Time.h"
#include "platform/Module.h"
#include "platform/Debug.h"
#include "platform/MessageBox.h"
