// The program's entry.
#include "app/Program.h"

int main() { return RunProgram(); }
