#pragma once
// The shown picture and the clipboard: copying or cutting the picture or its selection, pasting a
// picture, cropping to the selection. The clipboard carries CF_BITMAP (a picture on the desktop's
// clipboard); the selection is SelectionRect in picture pixels, empty for the whole picture.

// Copies the selection (limited to the picture), or the whole picture, to the clipboard; a cut then
// fills it with white, once the clipboard holds it, with an undo step unless noUndo.
bool CopyToClipboard(bool cut, bool noUndo);
// Pastes the clipboard's picture: as the picture when none is shown or replacePicture is set ("Clipboard.png"
// when no file was shown), else as a picture object under the client point (300, 300).
bool PasteFromClipboard(bool refit, bool replacePicture);
// Makes the selection the whole picture, in memory (the clipboard stays as it was), keeping alpha and dpi,
// with undo steps; ends the quick-fix tool.
bool CropToSelection();
// The selection limited to a picture of that size as the copy takes it; empty for the whole picture.
RECT ClipboardArea(const RECT& selection, int width, int height);
