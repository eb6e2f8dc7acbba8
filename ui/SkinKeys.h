#pragma once
// Every colour key, integer key and picture name that the program reads from a skin.
#include "platform/winapi.h"

#include <span>

std::span<const WCHAR* const> SkinColourKeys();
std::span<const WCHAR* const> SkinIntegerKeys();
std::span<const WCHAR* const> SkinPngPictures();
std::span<const WCHAR* const> SkinJpegPictures();
