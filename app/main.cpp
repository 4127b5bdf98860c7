/*
 * Prepares the process, creates the configured application object, then runs the program on the
 * data root fixed at build time.
 */
#include "app/core/QuorvelApplication.h"
#include "app/Startup.h"
#include "platform/ProcessSetup.h"

int main(int argc, char *argv[])
{
    quorvel::prepareProcess();
    QuorvelApplication app(argc, argv);
    return quorvel::runProgram(QStringLiteral(QUORVEL_DATA_ROOT));
}
