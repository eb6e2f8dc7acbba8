#include "tools/creative/MetadataCaption.h"

// Until the metadata rules are read, no picture has a caption.
void GetMetadataCaption(NImageFile*, NString& caption) { caption = u""; }
