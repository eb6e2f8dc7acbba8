#include "tools/batch/DiscBurn.h"

#include "browser/FileEntry.h"

// No disc-burning service is bound yet: the master never initialises.
bool RunDiscBurn(BurnThreadState&, HWND, int, const WCHAR*, std::vector<FileEntry>&, const DiscBurnPreparation&,
                 ULONGLONG, ULONGLONG, bool, bool, const WCHAR*, NString& errorText)
{
    errorText = u"Failed discmaster init";
    return false;
}
