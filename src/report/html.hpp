// What the HTML pages share: escaping, numbers, the page's frame and style,
// and the axes of the charts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorne {

// htmlEscape(text) appended to `out`.
void appendEscaped(std::string& out, std::string_view text);

// A number with `decimals` decimals ("%.*f"); -0 is written 0.
std::string fixedText(double value, int decimals);

// An SVG coordinate: one decimal, without a trailing ".0".
std::string coordinateText(double value);

// "1 sequence", "2 sequences": the count and the word, singular for one.
std::string countText(int64_t count, const char* singular, const char* plural);

// Seconds from milliseconds, "0.05 s" below a second, else "12.3 s".
std::string secondsText(uint32_t milliseconds);

// The page up to and including <body>, with its title (escaped here) and the
// style sheet; and the end of the page.
void appendPageStart(std::string& out, std::string_view title);
void appendPageEnd(std::string& out);

// The step between axis ticks for values up to `top`: 1, 2 or 5 times a
// power of ten, giving at most about `ticks` ticks; at least `least`.
double tickStep(double top, int ticks, double least = 1.0);

// The frame of a chart: the <svg> start with its accessible title and a
// visible one, and its end. `id` may be empty.
void appendChartStart(std::string& out, std::string_view id, std::string_view className, double width, double height,
                      std::string_view title);
void appendChartEnd(std::string& out);

// Axis labels: below the plot, centred on it; beside it, turned.
void appendXLabel(std::string& out, double centre, double y, std::string_view text);
void appendYLabel(std::string& out, double x, double centre, std::string_view text);

// The tracks' and the wide charts' width, in SVG units, and the width of a
// chart that shares its row with another; the plot starts at CHART_LEFT and
// ends CHART_RIGHT before the edge.
inline constexpr double CHART_WIDTH = 1000.0;
inline constexpr double HALF_CHART_WIDTH = 600.0;
inline constexpr double CHART_LEFT = 72.0;
inline constexpr double CHART_RIGHT = 16.0;

}  // namespace vorne
