#include "platform/report/DriverBlock.h"

#include <QPrinter>
#include <QtPrintSupport/private/qprintengine_win_p.h>

#include <windows.h>
#include <winspool.h>

namespace quorvel::report {

namespace {

struct PrinterHandle
{
    HANDLE handle = nullptr;
    ~PrinterHandle()
    {
        if (handle)
            ClosePrinter(handle);
    }
};

} // namespace

// Qt's printer has no public way in for a DEVMODE; its Windows engine takes
// one the way its own print dialog hands it over.
std::shared_ptr<void> handDriverBlock(QPrinter &printer, const QByteArray &block)
{
    auto *engine = dynamic_cast<QWin32PrintEngine *>(printer.printEngine());
    if (!engine || block.size() < 4 + int(sizeof(DEVMODEW)))
        return {};
    QByteArray input(block.constData() + 4, block.size() - 4);
    auto *stored = reinterpret_cast<DEVMODEW *>(input.data());
    if (qsizetype(stored->dmSize) + stored->dmDriverExtra != input.size()
        || !IsValidDevmodeW(stored, size_t(input.size())))
        return {};

    std::wstring name = printer.printerName().toStdWString();
    PrinterHandle printerHandle;
    if (!OpenPrinterW(name.data(), &printerHandle.handle, nullptr))
        return {};
    const LONG size = DocumentPropertiesW(nullptr, printerHandle.handle, name.data(), nullptr, nullptr, 0);
    if (size < LONG(sizeof(DEVMODEW)))
        return {};
    // The driver's own current settings: its version says whose private part
    // the stored one is. Another version's private data would be read as this
    // one's, so only the public fields go over then.
    QByteArray current(size, '\0');
    auto *own = reinterpret_cast<DEVMODEW *>(current.data());
    if (DocumentPropertiesW(nullptr, printerHandle.handle, name.data(), own, nullptr, DM_OUT_BUFFER) != IDOK)
        return {};
    if (stored->dmDriverVersion != own->dmDriverVersion || stored->dmDriverExtra != own->dmDriverExtra) {
        stored->dmDriverExtra = 0;
        input.truncate(stored->dmSize);
    }

    HGLOBAL memory = GlobalAlloc(GHND, SIZE_T(size));
    auto *merged = memory ? static_cast<DEVMODEW *>(GlobalLock(memory)) : nullptr;
    if (!merged
        || DocumentPropertiesW(nullptr, printerHandle.handle, name.data(), merged, stored, DM_IN_BUFFER | DM_OUT_BUFFER)
               != IDOK) {
        if (memory) {
            GlobalUnlock(memory);
            GlobalFree(memory);
        }
        return {};
    }
    GlobalUnlock(memory);
    engine->setGlobalDevMode(nullptr, memory);
    // The engine locks and unlocks the memory but never frees it.
    return std::shared_ptr<void>(memory, [](void *m) { GlobalFree(static_cast<HGLOBAL>(m)); });
}

} // namespace quorvel::report
