#pragma once
// The shown picture and the clipboard: copying or cutting the picture or its selection, pasting a
// picture, cropping to the selection. Until the quick-fix region is built these are their least
// forms: they change nothing and answer false.

// Copies the shown picture, or its selection, as CF_DIB; cut also clears what was copied.
bool CopyToClipboard(bool cut, int flags);
// Pastes CF_BITMAP (else a "Clipboard.png" file) as a new picture or as a picture object.
bool PasteFromClipboard(int x, int y);
// Crops the shown picture to the selection with undo steps and drops the tool.
bool CropToSelection();
