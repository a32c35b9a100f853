#pragma once

// The program's entry for every start but the terminal switches and the capture command
// (the executable answers those itself, see launcher/Launcher.cpp): decides from the first argument
// and from what already runs in the user's session whether this start becomes the
// running instance or only passes a request to it. Returns the process's exit code.
int RunPictaro(int argc, char** argv);
