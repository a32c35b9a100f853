// The entry points of the program's module (see base/ProgramEntry.h).
#include "base/ProgramEntry.h"

#include <type_traits>

#include "app/Main.h"
#include "lib/Config.h"
#include "lib/Translate.h"

extern "C" __attribute__((visibility("default"))) int PictaroMain(int argc, char** argv) {
  return RunPictaro(argc, argv);
}

extern "C" __attribute__((visibility("default"))) void PictaroTranslate(const UserText& Text,
                                                                        std::string& Out) {
  // The components are translated on the first call only; a function-local static runs its
  // initialiser once, even with concurrent callers.
  static const bool chosen = [] {
    TranslateComponents(nullptr, StoredLanguage());
    return true;
  }();
  (void)chosen;
  Out = TranslatedUtf8(Text);
}

// Stops the build if either signature differs from the pointer type declared in
// base/ProgramEntry.h.
static_assert(std::is_same_v<decltype(&PictaroMain), TProgramMain>);
static_assert(std::is_same_v<decltype(&PictaroTranslate), TProgramTranslate>);
