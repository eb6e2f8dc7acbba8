// featprobe: run once by the installer in the program folder; opens no window, takes no arguments.
#include "featprobe/FeatProbe.h"

int main()
{
    return SelectMainProgramBuild();
}
