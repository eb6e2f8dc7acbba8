#pragma once
// The one way every help button opens the online tutorial.
#include "platform/kernel/WinTypes.h"

// Opens the tutorial at the anchor (a topic such as "TOC_65"), or its start without one.
int OpenTutorialTopic(const WCHAR* anchor);
