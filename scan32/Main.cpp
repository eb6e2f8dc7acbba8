// The scanning program's entry.
#include "scan32/ScanHelper.h"

#include <cstdio>
#include <unistd.h>

// The program ends without the exit handlers: its files are written, and SANE is left loaded (see
// NTwain::CloseForExit).
int main()
{
    const int code = ScanHelperMain();
    std::fflush(nullptr);
    _exit(code);
}
