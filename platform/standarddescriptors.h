// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Standard input, output and error as the program found them. A descriptor among 0, 1 and 2
// that was closed when the program started is opened on /dev/null, so that no file the program
// opens later takes its number and receives what was meant for the closed stream.
#pragma once

namespace ortix {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null and remembers which were.
// Call it first in main(), before the toolkit opens anything.
void openStandardDescriptors();

// True when descriptor `fd` (0, 1 or 2) was closed before openStandardDescriptors() ran.
bool standardDescriptorWasClosed(int fd);

}  // namespace ortix
