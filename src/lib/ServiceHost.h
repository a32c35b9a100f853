#pragma once

#include <QString>

// The host of one of the maker's services: the environment variable Variable when it is
// set (for tests and self-hosting), else the host the build names (BuildHost).
QString ServiceHost(const char* Variable, const char* BuildHost);
