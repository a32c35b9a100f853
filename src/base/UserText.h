#pragma once

#include <string>
#include <vector>

// A message for the user as the program words it (in Korean, the language the interface
// is written in), with the parts that fill its %1, %2, ... Code that must not load Qt
// (the capture command's first steps) hands these on; they are translated where they
// are shown (TranslatedUtf8).
struct UserText {
  const char* Korean = "";
  std::vector<std::string> Parts;
};
