/*
 * Reads a number with std::from_chars, which knows no locale, after trimming the text, and sets
 * the value only once each check has passed.
 */
#include "ChartNumber.h"

#include <QByteArray>

#include <charconv>
#include <cmath>

namespace {

// Values beyond this size are no colour, device value or spectral power of a chart.
constexpr double kLargestValue = 1e7;

} // namespace

bool chartNumber(const QString& text, double& value, QString* problem) {
    value = 0.0;
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    const char* why = nullptr;
    if (begin == end) {
        why = "is missing";
    } else {
        // std::from_chars accepts a minus sign but no plus, so "+5" is read from the 5 on.
        if (*begin == '+') {
            ++begin;
        }
        double read = 0.0;
        const auto result = std::from_chars(begin, end, read);
        if (result.ec == std::errc::result_out_of_range) {
            why = "is out of range";
        } else if (result.ec != std::errc() || result.ptr != end || !std::isfinite(read)) {
            // "12.5x" ends up here because reading stops at the x, before the end; "inf" and "nan"
            // are read but are not finite.
            why = "is not a finite number";
        } else if (std::fabs(read) > kLargestValue) {
            why = "is out of range";
        } else {
            value = read;
            return true;
        }
    }
    if (problem) {
        *problem = QLatin1String(why);
    }
    return false;
}
