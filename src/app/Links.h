#pragma once

#include <QString>

// The host of the maker's web pages.
QString LinkHost();
// The maker's product page for this version.
QString ProductPage();
