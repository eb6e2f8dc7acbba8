// The photo-backup list reader on hostile bytes: counts and lengths beyond the bytes, texts above
// the program's length; what it keeps must write back to a list that reads the same.
#include "fileops/PhotoBackUpHandler.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto entries = PhotoBackUpHandler::ParseList(data, size);
    const auto bytes = PhotoBackUpHandler::SerializeList(entries);
    if (PhotoBackUpHandler::ParseList(bytes.data(), bytes.size()).size() != entries.size())
        std::abort();
    return 0;
}
