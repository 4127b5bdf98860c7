// Prints how long the program takes to come up: opening the register, building
// the main window (splash included), showing it and painting its first frame;
// then the about window's first showing, and the memory in use afterwards.
// Run offscreen or on a display: ./bench_startup [runs]

#include "app/core/QuorvelApplication.h"
#include "app/core/ClassAuxiliar.h"
#include "app/uFormSobrePrograma.h"
#include "app/uPrincipal.h"
#include "data/Statements.h"
#include "data/uDM.h"
#include "resources/QuorvelResources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sorts a copy and takes the element at size/2, so for an even count it is the upper of the two
// middle values: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives 3. An empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Reads the VmRSS line of /proc/self/status, for example "VmRSS:   51234 kB", skips the
// 6-character key, and keeps the first word after trimming, here 51234. It gives -1 when the file
// cannot be opened or no such line exists.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void paintNow(QWidget *w)
{
    w->grab(); // renders the whole window once, as its first frame would
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer processClock;
    processClock.start();
    // appMs covers only the construction of the application object, timed once before the
    // resources are registered.
    QuorvelApplication app(argc, argv);
    const double appMs = processClock.nsecsElapsed() / 1e6;
    initQuorvelResources();
    // Defaults to 20 runs. atoi gives 0 for text that is not a number, and std::max raises that to
    // one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;

    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("DataBase"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-setup"));
        db.setDatabaseName(root.path() + QStringLiteral("/DataBase/BancoDeDados.db"));
        db.open();
        QSqlQuery(db).exec(QString::fromUtf8(quorvel::data::statements::kCreateTable));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-setup"));

    std::vector<double> openMs, buildMs, showMs, aboutMs;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        // Each run builds every object afresh, so the medians measure a cold build of the data
        // module and the window each time.
        auto dm = std::make_unique<TDM>(root.path());
        openMs.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        auto w = std::make_unique<TformPrincipal>();
        buildMs.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        w->showMaximized();
        paintNow(w.get());
        showMs.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        w->actSobrePrograma->trigger();
        // The action leaves the about window in FormSobrePrograma, and that window is painted the
        // same way as the main window.
        paintNow(FormSobrePrograma);
        aboutMs.push_back(t.nsecsElapsed() / 1e6);

        // Teardown runs in reverse order of construction: the windows opened by actions, then the
        // main window, then the data module. The next run then starts with nothing open.
        TAcoes::destroyWindows();
        w.reset();
        dm.reset();
    }

    std::printf("application object:             %.1f ms (once)\n", appMs);
    std::printf("open register (TDM):            median %.2f ms over %d runs\n", median(openMs), runs);
    std::printf("build main window (+splash):    median %.2f ms\n", median(buildMs));
    std::printf("show and paint main window:     median %.2f ms\n", median(showMs));
    // This adds the three medians, which is not the median of the per-run totals.
    std::printf("start-up total (median sum):    %.2f ms\n", median(openMs) + median(buildMs) + median(showMs));
    std::printf("about window, first showing:    median %.2f ms\n", median(aboutMs));
    std::printf("resident memory after the runs: %ld KB\n", residentKb());
    return 0;
}
