#pragma once
// The App SDK's log folder of the product, below the user's local application data.

namespace orvanta::app
{
// A new copy of the folder's path, made when missing; null when it cannot be made. Throws
// std::runtime_error when there is no local application-data folder.
char16_t* MakeLogFolder();
} // namespace orvanta::app
