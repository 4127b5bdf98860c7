#include "platform/report/DriverBlock.h"

#include <QPrinter>
#include <QtPrintSupport/private/qprintengine_win_p.h>

#include <windows.h>
#include <winspool.h>

namespace quorvel::report {

// Qt's printer has no public way in for a DEVMODE; its Windows engine takes
// one the way its own print dialog hands it over.
bool handDriverBlock(QPrinter &printer, const QByteArray &block)
{
    auto *engine = dynamic_cast<QWin32PrintEngine *>(printer.printEngine());
    if (!engine || block.size() < 4 + int(sizeof(DEVMODEW)))
        return false;
    const auto *stored = reinterpret_cast<const DEVMODEW *>(block.constData() + 4);
    const qsizetype storedSize = qsizetype(stored->dmSize) + stored->dmDriverExtra;
    if (storedSize != block.size() - 4)
        return false;

    std::wstring name = printer.printerName().toStdWString();
    HANDLE handle = nullptr;
    if (!OpenPrinterW(name.data(), &handle, nullptr))
        return false;
    bool given = false;
    // The installed driver merges the stored block into its own current one;
    // a block from another driver version loses only what this one does not know.
    const LONG size = DocumentPropertiesW(nullptr, handle, name.data(), nullptr, nullptr, 0);
    if (size > 0) {
        HGLOBAL memory = GlobalAlloc(GHND, SIZE_T(size));
        auto *merged = memory ? static_cast<DEVMODEW *>(GlobalLock(memory)) : nullptr;
        QByteArray input(block.constData() + 4, block.size() - 4);
        if (merged
            && DocumentPropertiesW(nullptr, handle, name.data(), merged, reinterpret_cast<DEVMODEW *>(input.data()),
                                   DM_IN_BUFFER | DM_OUT_BUFFER)
                   == IDOK) {
            GlobalUnlock(memory);
            engine->setGlobalDevMode(nullptr, memory); // the engine owns it from here
            given = true;
        } else if (memory) {
            GlobalUnlock(memory);
            GlobalFree(memory);
        }
    }
    ClosePrinter(handle);
    return given;
}

} // namespace quorvel::report
