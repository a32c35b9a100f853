/*
 * Accepts only strict-mode http or https URLs with a host, and opens an accepted link in its fully
 * encoded form through ShellOpen.
 */
#include "lib/WebLink.h"

#include <QUrl>

#include "lib/ShellOpen.h"

bool IsWebLink(const QString& Link) {
  const QUrl url(Link, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         !url.host().isEmpty();
}

bool OpenWebLink(const QString& Link) {
  if (!IsWebLink(Link)) return false;
  ShellOpen(QUrl(Link, QUrl::StrictMode).toString(QUrl::FullyEncoded));
  return true;
}
