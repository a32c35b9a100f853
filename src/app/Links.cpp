/*
 * Builds the product page address on LinkHost's host, tagging it with this version as four dotted
 * numbers.
 */
#include "app/Links.h"

#include "lib/ServiceHost.h"
#include "lib/Version.h"

QString LinkHost() { return ServiceHost("PICTARO_LINK_HOST", PICTARO_LINK_HOST); }

QString ProductPage() {
  return QStringLiteral("https://") + LinkHost() + QStringLiteral("/pictaro?v=") +
         GetAppVersion(QStringLiteral("%d.%d.%d.%d"));
}
