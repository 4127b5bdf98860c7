#pragma once

// Registers the pictures packed into the quorvel_resources library.
// A static library's resources are dropped by the linker unless something
// references them, so call this once before the first ":/..." lookup.
void initQuorvelResources();
