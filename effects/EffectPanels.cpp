// The least forms of the adjustment panel and the frame centre.
#include "effects/CFrameCenter.h"
#include "effects/CImageAdjust.h"

void CImageAdjust::Open(HWND, HINSTANCE) { open = true; }
void CImageAdjust::Layout() {}
void CImageAdjust::Close() { open = false; }
void CImageAdjust::OnHScroll(void*, int) {}
void CImageAdjust::UpdatePreview(bool, bool) {}
void CImageAdjust::ResetPreview() {}
bool CImageAdjust::OnControlNotify(HWND) { return false; }
bool CImageAdjust::OnEditChange(HWND) { return false; }
bool CImageAdjust::OnButton(HWND) { return false; }

void CFrameCenter::Open(HWND, HINSTANCE) { open = true; }
bool CFrameCenter::LoadTemplates() { return true; }
void CFrameCenter::Layout() {}
void CFrameCenter::Close() { open = false; }
void CFrameCenter::UpdateShapePreview(bool, bool) {}
void CFrameCenter::ResetPreview() {}
