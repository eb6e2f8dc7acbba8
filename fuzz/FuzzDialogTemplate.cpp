// Dialog templates come from resources and from memory the program builds: any bytes either read
// as a template within their size or are refused, and what is read lays out without overflow.
#include "platform/user/DialogState.h"

#include <cstdint>
#include <vector>

namespace
{
void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tvq::user;
    // A copy of exactly the input's size, so that a read past it is caught.
    std::vector<uint8_t> bytes(data, data + size);
    std::optional<DialogTemplate> t = ReadDialogTemplate(bytes.data(), bytes.size());
    if (!t)
        return 0;
    Require(t->items.size() <= 0xFFFF);
    for (const DialogItemTemplate& item : t->items)
        Require(item.creationData.empty() || item.creationData.size() >= 2);
    // The units of an 8-point face at 96 and of a large font at 288 DPI.
    for (SIZE units : {SIZE{6, 13}, SIZE{40, 90}})
    {
        const DialogLayout layout = LayOutDialog(*t, units);
        Require(layout.items.size() == t->items.size());
    }
    return 0;
}
