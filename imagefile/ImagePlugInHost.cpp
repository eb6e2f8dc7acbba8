#include "imagefile/ImagePlugInHost.h"

#include "platform/WStr.h"

void ImagePlugIn::GetExtensions(std::vector<NString>& list) const
{
    list.clear();
    // The field may lack its NUL when a plug-in filled all of it.
    const size_t length = u16nlen(info.extensions, sizeof(info.extensions) / sizeof(WCHAR));
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || info.extensions[i] == u'|')
        {
            NString piece;
            piece.AssignCopy(static_cast<int>(i - start), info.extensions + start);
            list.push_back(std::move(piece));
            start = i + 1;
        }
    }
}

ImagePlugInHost& GetImagePlugInHost()
{
    static ImagePlugInHost host;
    return host;
}

ImagePlugIn* GetCurrentImagePlugIn()
{
    ImagePlugInHost& host = GetImagePlugInHost();
    const int32_t index = host.current.load();
    if (index < 0 || static_cast<size_t>(index) >= host.plugIns.size())
        return nullptr;
    return &host.plugIns[static_cast<size_t>(index)];
}
