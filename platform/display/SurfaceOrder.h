#pragma once
// The z-order of a display's surfaces, shared by both backends: bottom to top, the topmost band
// last, placed by SurfaceDesc::insertAfter as Display.h describes.
#include "platform/display/Display.h"

#include <algorithm>
#include <vector>

namespace tvq::display
{
// Places id (taken out first if present) by desc.insertAfter; isTopmost tells the band of a
// surface already in the order.
template <typename IsTopmost>
void PlaceInOrder(std::vector<SurfaceId>& order, SurfaceId id, const SurfaceDesc& desc, IsTopmost isTopmost)
{
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
    auto above = std::find(order.begin(), order.end(), desc.insertAfter);
    if (desc.insertAfter != 0 && above != order.end() && isTopmost(*above) == desc.topmost)
    {
        order.insert(above, id);
        return;
    }
    if (desc.topmost)
        order.push_back(id);
    else
        order.insert(std::find_if(order.begin(), order.end(), isTopmost), id);
}
} // namespace tvq::display
