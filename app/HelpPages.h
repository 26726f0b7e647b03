#pragma once

#include <QString>

// The address of the service's help page with `query` ("?menu=version", ...).
QString helpPageAddress(const QString& query = {});
