// The online-services binding's least form.
#include "app/CubraNetHandler.h"

bool CubraNetHandler::Init() { return true; }

void CubraNetHandler::Start(HWND, HWND) {}

void CubraNetHandler::OnAppShutDown() {}
