#pragma once

#include "importing/Plan.h"

namespace quorvel::data {
class Connection;
}

namespace quorvel::importing {

// The codes stored in the register, as 64-bit whole numbers; with records,
// also each record's columns to compare an update with. Throws DatabaseError.
Stored readStored(data::Connection &connection, bool records = false);

// Reads the file and makes its plan against the register. The connection is
// used on the calling thread only.
Plan planFile(const QString &csvPath, const ImportOptions &options, data::Connection &connection,
              const PlanProgress &progress = {});

struct Outcome
{
    int inserted = 0;
    int updated = 0;
};

// Writes every row of the plan that is not refused or skipped, in one
// transaction: all of them or, on any failure or when progress says stop,
// none. An update writes only the columns the header names. The holders are
// read again from the sheet, which must be the very file checked (size, time
// of change, digest); photos are read again from their files (a PNG becomes
// JPEG as the photo box makes it). Throws quorvel::Failure naming the row's
// line, or Cancelled; the register is then as it was.
Outcome writePlan(const Plan &plan, data::Connection &connection, const Progress &progress = {});

} // namespace quorvel::importing
