#pragma once

#include <string>

#include "base/UserText.h"

// The program proper is a module (PICTARO_APP_MODULE) that the `pictaro` executable loads
// into its own process for every start but the terminal switches and the capture command,
// which it answers without loading Qt or anything else of the program. These are the
// module's entry points.

// Runs the program as `pictaro Args...` would (see RunPictaro); the process's exit code.
using TProgramMain = int (*)(int argc, char** argv);
inline constexpr char kProgramMainSymbol[] = "PictaroMain";

// Writes Text in the language the user chose for the program into Out; the choice is read
// once, without writing the settings.
using TProgramTranslate = void (*)(const UserText& Text, std::string& Out);
inline constexpr char kProgramTranslateSymbol[] = "PictaroTranslate";
