#include "generation/numberreader.h"

#include <QByteArray>

#include <cctype>
#include <cmath>

namespace ortix {

double ReadNumber(QByteArrayView text) {
    const qsizetype n = text.size();
    auto at = [&](qsizetype i) { return i < n ? text[i] : '\0'; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };

    qsizetype i = 0;
    while (at(i) == ' ' || at(i) == '\t') ++i;
    const qsizetype start = i;
    if (at(i) == '+' || at(i) == '-') ++i;
    bool digits = false;
    while (isDigit(at(i))) ++i, digits = true;
    if (at(i) == '.') {
        ++i;
        while (isDigit(at(i))) ++i, digits = true;
    }
    if (!digits) return 0.0;
    qsizetype end = i;
    if (at(i) == 'e' || at(i) == 'E') {
        qsizetype j = i + 1;
        if (at(j) == '+' || at(j) == '-') ++j;
        if (isDigit(at(j))) {
            while (isDigit(at(j))) ++j;
            end = j;
        }
    }
    bool ok = false;
    const double value = QByteArray(text.data() + start, end - start).toDouble(&ok);
    if (!std::isfinite(value)) return 0.0;
    // toDouble refuses underflow to zero; the value it returns is still the nearest double.
    return value;
}

}  // namespace ortix
