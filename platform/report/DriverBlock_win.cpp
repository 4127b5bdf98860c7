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

// The driver merges `asked` into its own current settings; the result
// becomes the engine's DEVMODE.
std::shared_ptr<void> handMerged(QWin32PrintEngine &engine, HANDLE handle, std::wstring &name, DEVMODEW *asked,
                                 LONG size)
{
    HGLOBAL memory = GlobalAlloc(GHND, SIZE_T(size));
    auto *merged = memory ? static_cast<DEVMODEW *>(GlobalLock(memory)) : nullptr;
    if (!merged
        || DocumentPropertiesW(nullptr, handle, name.data(), merged, asked, DM_IN_BUFFER | DM_OUT_BUFFER) != IDOK) {
        if (memory) {
            GlobalUnlock(memory);
            GlobalFree(memory);
        }
        return {};
    }
    GlobalUnlock(memory);
    engine.setGlobalDevMode(nullptr, memory);
    // The engine locks and unlocks the memory but never frees it.
    return std::shared_ptr<void>(memory, [](void *m) { GlobalFree(static_cast<HGLOBAL>(m)); });
}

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

    return handMerged(*engine, printerHandle.handle, name, stored, size);
}

// Qt's engine writes dmDuplex but not DM_DUPLEX in dmFields, and a driver
// may ignore a field not flagged. DMDUP_ values name the sheet's edge as
// fed, whatever the print's orientation: VERTICAL turns the sheet on its
// long edge (the card's 85 mm one, landscape or not), HORIZONTAL on its short.
std::shared_ptr<void> askBothSides(QPrinter &printer, QPrinter::DuplexMode mode)
{
    printer.setDuplex(mode);
    auto *engine = dynamic_cast<QWin32PrintEngine *>(printer.printEngine());
    // A queue of one side keeps its own; without a DEVMODE of its own the
    // engine's stays as Qt wrote it.
    if (!engine || printer.duplex() != mode || !engine->globalDevMode())
        return {};
    const auto *held = static_cast<const DEVMODEW *>(GlobalLock(engine->globalDevMode()));
    if (!held)
        return {};
    QByteArray copy(reinterpret_cast<const char *>(held), held->dmSize + held->dmDriverExtra);
    GlobalUnlock(engine->globalDevMode());
    auto *asked = reinterpret_cast<DEVMODEW *>(copy.data());
    asked->dmFields |= DM_DUPLEX;
    asked->dmDuplex = mode == QPrinter::DuplexShortSide ? DMDUP_HORIZONTAL : DMDUP_VERTICAL;

    std::wstring name = printer.printerName().toStdWString();
    PrinterHandle printerHandle;
    if (!OpenPrinterW(name.data(), &printerHandle.handle, nullptr))
        return {};
    const LONG size = DocumentPropertiesW(nullptr, printerHandle.handle, name.data(), nullptr, nullptr, 0);
    if (size < LONG(sizeof(DEVMODEW)))
        return {};
    return handMerged(*engine, printerHandle.handle, name, asked, size);
}

} // namespace quorvel::report
