// The scanning program's entry.
#include "scan32/ScanHelper.h"

int main() { return ScanHelperMain(); }
