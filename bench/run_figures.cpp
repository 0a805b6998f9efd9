/*
 * Reduces repeated timings to their count, median and range, and formats them as text for the
 * benchmark's printed tables.
 */
#include "run_figures.h"

#include <algorithm>
#include <cstdio>

RunFigures figuresOf(std::vector<double> samples) {
    RunFigures figures;
    figures.count = samples.size();
    if (samples.empty())
        return figures;
    std::sort(samples.begin(), samples.end());
    const size_t middle = samples.size() / 2;
    // An even count takes the mean of the two middle samples: {1, 2, 4, 9} gives middle 2 and
    // median (2 + 4) / 2 = 3.
    figures.median = samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
    figures.lowest = samples.front();
    figures.highest = samples.back();
    return figures;
}

std::string secondsText(const RunFigures& figures) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s [%.2f-%.2f]", figures.median, figures.lowest, figures.highest);
    return text;
}

std::string goalText(bool met, const char* goal) {
    return std::string(met ? "goal met (" : "goal missed (") + goal + ")";
}
