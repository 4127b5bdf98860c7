#pragma once

namespace quorvel::data {

// Whether the function `name`, resolved through the shared object that holds
// the address `inDriver` (a database driver Qt has loaded), is the very
// function at `ours`: one library, not two copies of it. False when it
// cannot be told, and always where shared objects cannot be asked. On
// Windows both the driver and the module holding `ours` must import it by
// name.
bool sameFunctionAs(const void *inDriver, const char *name, const void *ours);

} // namespace quorvel::data
