// SPDX-FileCopyrightText: 2026 The Ortix developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/pump.h"

#include <algorithm>

namespace ortix {

// Returns true only when the frame's share is spent. It returns false when the job runs out of
// work or goOn stops it. With a share of 1000 and 900 done, the next step asks for 100 units.
bool FramePacer::run(Job& job, double framesPerSecond, const std::function<bool()>& goOn) {
    while (job.pending()) {
        const qint64 share = job.unitsPerFrame(framesPerSecond);
        if (share > 0 && m_done >= share) return true;
        if (!goOn()) return false;
        const qint64 units =
            share > 0 ? std::min<qint64>(share - m_done, kUnitsPerStep) : kUnitsPerStep;
        m_done += job.step(int(units));
    }
    return false;
}

}  // namespace ortix
