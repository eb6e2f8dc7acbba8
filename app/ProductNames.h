#pragma once
// The product's names as the program shows and stores them.
#include "platform/kernel/WinTypes.h"

inline constexpr WCHAR kProductName[] = u"Orvanta Vistrel Quelt 27";
// The caption of the program's information boxes: the name with the version.
inline constexpr WCHAR kProductCaption[] = u"Orvanta Vistrel Quelt 27.0.3";
// The maker's folder above the per-user folder.
inline constexpr WCHAR kMakerFolder[] = u"Orvanta";
