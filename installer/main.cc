#include "installer/dialogue.h"

// Arguments are ignored: the program always works on RB.EXE in the current folder.
int main() { kelvano::RunMainSequence(); }
