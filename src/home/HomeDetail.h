#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "home/RecentHistory.h"

namespace daduz {

// The detail line of a recent document: "58 × 40 мм · Сегодня".
struct HomeDetail {
    struct Units {
        std::string Text = "мм";
        double MmPerUnit = 1;
    };
    struct Metadata {
        std::optional<double> Width, Height;  // millimetres, known once the picture is built
        std::optional<int64_t> Opened;        // Unix milliseconds
    };

    // "5,8 × 4 см": at most three decimals, decimal comma, no trailing zeros.
    static std::string Size(double widthMm, double heightMm, const Units& units);
    // "Сегодня", "Вчера" or "5 мая", comparing calendar dates at the given UTC offset.
    static std::string RecentDate(int64_t openedMs, int64_t nowMs, int offsetMinutes);
    // The recorded open time, else the file's last write time, else none.
    static std::optional<int64_t> OpenedAt(const RecentHistory& history, const std::string& path);
    // "Файл не найден", "—" without metadata, else size part · date part.
    static std::string Detail(const std::string& path, const std::optional<Metadata>& metadata,
                              const Units& units, int64_t nowMs, int offsetMinutes);
};

}  // namespace daduz
