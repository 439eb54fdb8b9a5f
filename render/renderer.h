#pragma once

#include "render/options.h"
#include "render/progress.h"

#include <QString>
#include <QtGlobal>

#include <variant>

namespace ortix {

// What the last generation's pass did.
struct RenderSummary {
    qsizetype stringLength = 0;
    qint64 linesDrawn = 0;    // lines painted (moves of "f" paint none)
    qint64 circlesDrawn = 0;  // circles and ellipses of flowers and leaves
    qint64 milliseconds = 0;  // reading, growing, drawing and writing
};

struct RenderFailure {
    RenderStatus status;
    QString message;
};

// Reads the program file, runs every generation the options ask for on a canvas of the
// asked size, and writes the last one. progress may be null.
std::variant<RenderSummary, RenderFailure> render(const RenderOptions& options,
                                                  ProgressBar* progress);

}  // namespace ortix
