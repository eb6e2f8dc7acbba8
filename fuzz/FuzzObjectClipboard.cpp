// The drawing-object block of the clipboard from hostile bytes: any program may put a block under
// the object format, so a short, oversized or malformed one gives no object, never a crash. What
// is read must be whole enough to be put on the clipboard again.
#include "editor/objects/ObjectClipboardBlock.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EditObjectList objects;
    if (ReadObjectClipboardBlock(data, size, objects) && objects.Count() == 1)
        BuildObjectClipboardBlock(*objects.At(0));
    return 0;
}
