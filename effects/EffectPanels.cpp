// The least form of the frame centre.
#include "effects/CFrameCenter.h"

void CFrameCenter::Open(HWND, HINSTANCE) { open = true; }
bool CFrameCenter::LoadTemplates() { return true; }
void CFrameCenter::Layout() {}
void CFrameCenter::Close() { open = false; }
void CFrameCenter::UpdateShapePreview(bool, bool) {}
void CFrameCenter::ResetPreview() {}
