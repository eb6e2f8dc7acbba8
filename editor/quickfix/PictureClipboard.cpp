// The least forms of the picture clipboard.
#include "editor/quickfix/PictureClipboard.h"

bool CopyToClipboard(bool, int) { return false; }
bool PasteFromClipboard(int, int) { return false; }
bool CropToSelection() { return false; }
