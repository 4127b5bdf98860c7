#include "resources/QuorvelResources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE declares a function in the global namespace, so this
// definition must stay outside any namespace.
void initQuorvelResources()
{
    Q_INIT_RESOURCE(resources);
}
