// Linked into every test program: the process is set up as the programs set
// theirs, before QTEST_MAIN's application object exists.
#include "platform/ProcessSetup.h"

namespace {

const bool prepared = [] {
    quorvel::prepareProcess();
    return true;
}();

} // namespace
