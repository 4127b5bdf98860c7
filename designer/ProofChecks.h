#pragma once

#include "platform/report/ReportDefinition.h"

#include <QList>
#include <QMap>
#include <QString>

// What may go wrong when a template prints, found before it does: each check
// names the element (side and index) it concerns, so the designer can select it.
namespace quorvel::designer {

struct ProofCheck
{
    report::CardSide side = report::CardSide::Front;
    int index = -1;          // the element; -1 for the template as a whole
    QString elementName;
    QString message;         // Portuguese, one sentence
};

struct ProofInput
{
    const report::ReportDefinition *definition = nullptr;
    // The longest stored value of each field (ProofHolder's longestValues).
    QMap<QString, QString> longest;
};

// Checks, per element of both sides:
// - outside the card, or reaching into its unprintable edge (1 mm);
// - a field text that will not fit the longest value of its field (at its
//   smallest size when it shrinks to fit);
// - a QR code whose module is under 0.25 mm at the template's resolution;
// - a picture under 300 dpi at its printed size;
// - text or QR code that is not pure black on a template whose device
//   settings print monochrome.
QList<ProofCheck> runChecks(const ProofInput &input);

inline constexpr int kUnprintableEdgeMicrometres = 1000;
inline constexpr int kMinimumModuleMicrometres = 250;
inline constexpr int kMinimumPictureDpi = 300;

} // namespace quorvel::designer
