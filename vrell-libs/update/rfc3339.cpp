/*
 * Checks a date-time by fixed character positions and turns it into Unix seconds by day
 * arithmetic, without the C library's calendar functions or the local time zone. parse_rfc3339
 * reads date, time, optional fraction and offset from left to right, and gives up at the first
 * part that breaks the form.
 */
#include "vrell-libs/update/rfc3339.hpp"

namespace vrell::update {

namespace {

// The value of `n` decimal digits at s[i], or -1.
int rfc_digits(std::string_view s, std::size_t i, std::size_t n) {
  // Text that is too short gives -1 like a non-digit does, so the parser may ask for a field
  // before it has checked the length.
  if (i + n > s.size()) return -1;
  int v = 0;
  for (std::size_t k = i; k < i + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return -1;
    v = v * 10 + (s[k] - '0');
  }
  return v;
}

bool rfc_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t rfc_days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last. For 2024-05-01, era is 5, yoe 24,
  // doy 61 and doe 8827, so the result is 5 * 146097 + 8827 - 719468 = 19844.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::optional<std::int64_t> parse_rfc3339(std::string_view s) {
  // YYYY-MM-DD
  int year = rfc_digits(s, 0, 4), month = rfc_digits(s, 5, 2), day = rfc_digits(s, 8, 2);
  if (year < 0 || month < 0 || day < 0 || s.size() < 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it indexes kMonthDays.
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  int month_days = kMonthDays[month - 1] + (month == 2 && rfc_leap_year(year) ? 1 : 0);
  if (day > month_days) return std::nullopt;
  if (s.size() < 11 || (s[10] != 'T' && s[10] != 't' && s[10] != ' ')) return std::nullopt;
  // hh:mm:ss
  int hour = rfc_digits(s, 11, 2), minute = rfc_digits(s, 14, 2), second = rfc_digits(s, 17, 2);
  if (hour < 0 || minute < 0 || second < 0 || s.size() < 19 || s[13] != ':' || s[16] != ':') return std::nullopt;
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  if (second == 60) second = 59;
  std::size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    std::size_t start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return std::nullopt;
  }
  if (i >= s.size()) return std::nullopt;
  std::int64_t offset = 0;
  if (s[i] == 'Z' || s[i] == 'z') {
    ++i;
  } else if (s[i] == '+' || s[i] == '-') {
    int oh = rfc_digits(s, i + 1, 2), om = rfc_digits(s, i + 4, 2);
    // om is only non-negative when s reaches i + 5, so reading s[i + 3] stays in bounds.
    if (oh < 0 || om < 0 || s[i + 3] != ':' || oh > 23 || om > 59) return std::nullopt;
    offset = (oh * 60 + om) * 60;
    if (s[i] == '-') offset = -offset;
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::int64_t days = rfc_days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Local time is ahead of UTC by the offset, hence the subtraction: 12:34:56+02:00 becomes
  // 10:34:56 UTC.
  return days * 86400 + hour * 3600 + minute * 60 + second - offset;
}

}  // namespace vrell::update
