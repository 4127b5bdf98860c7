#include "app/core/QuorvelApplication.h"
#include "app/Startup.h"

int main(int argc, char *argv[])
{
    QuorvelApplication app(argc, argv);
    return quorvel::runProgram(QStringLiteral(QUORVEL_DATA_ROOT));
}
