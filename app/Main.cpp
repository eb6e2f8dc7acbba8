// The program's entry: the program runs with the online-services library.
#include "app/Program.h"
#include "app/entry/OnlineLibrary.h"

int main()
{
    InstallOnlineLibrary();
    return RunProgram();
}
