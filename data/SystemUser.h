#pragma once

#include <QString>

namespace quorvel::data {

// Who works at this desk, as the system knows them (the login name), and the
// desk's own name: what the print history records beside each card.
QString systemUserName();
QString deskName();

} // namespace quorvel::data
