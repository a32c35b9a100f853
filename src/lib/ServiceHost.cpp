/*
 * Returns the environment's host, or BuildHost when the variable is unset or empty.
 */
#include "lib/ServiceHost.h"

#include <QtGlobal>

QString ServiceHost(const char* Variable, const char* BuildHost) {
  const QString host = qEnvironmentVariable(Variable);
  return host.isEmpty() ? QString::fromUtf8(BuildHost) : host;
}
