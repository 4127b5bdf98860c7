#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QPrinter>
#include <QString>
#include <optional>

namespace quorvel::report {

// What a printer driver's settings block, stored with a template, asks of a
// print job, as far as Qt's printer can take it on every platform. A field
// the block leaves unset (or sets to a value Qt has no name for) is empty.
struct DeviceSettings
{
    QString deviceName; // the driver cuts it to 31 characters
    std::optional<int> resolution; // dots per inch
    std::optional<QPrinter::ColorMode> colorMode;
    std::optional<QPageLayout::Orientation> orientation;
    std::optional<QPrinter::DuplexMode> duplex;
    std::optional<QPrinter::PaperSource> paperSource;

    // True when the block was read; a missing or damaged block gives none.
    bool valid = false;

    // Reads the block as a template stores it: a 32-bit length, then the
    // driver's public fields and its private data.
    static DeviceSettings fromBlock(const QByteArray &block);

    // True when the block was made for this printer (its name, or the start of
    // a long one as the driver cut it).
    bool madeFor(const QString &printerName) const;
};

} // namespace quorvel::report
