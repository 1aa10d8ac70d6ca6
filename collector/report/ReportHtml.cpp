/*
 * Renders a Report as one HTML string, with the style sheet and the SVG plots written into it.
 * RenderHtml adds the header and cards, then a TestSection per test and the acquisition plots. The
 * plots share Frame, which maps data to pixels: a plot sets its size and ranges first, then calls
 * the helpers that draw with them. Helpers return finished markup, so plain text is escaped where
 * it is inserted and markup is passed on as it is. Numbers that are not finite show as a dash or a
 * blank.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "collector/report/Report.h"

// GCC 12 in Release warns falsely about overlapping copies in string concatenation (its bug
// 105329); the page is built from such concatenations.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace collector::report {
namespace {

// A series and its legend entry get the same colour by having the same index, so both lists must
// be in the same order. After eight the colours repeat: index 8 is drawn like index 0.
const char* const kPalette[] = {"#3b6fb6", "#e07b28", "#3f9a4a", "#c94450", "#7b5cb0", "#2a9d9a", "#9a7452", "#8a8f99"};
const char* Colour(size_t i) { return kPalette[i % std::size(kPalette)]; }

// Works byte by byte, which leaves UTF-8 intact, as the bytes of its longer sequences never equal
// these ASCII characters. Single quotes pass unchanged, so attributes holding such text must use
// double quotes. Escape once: a second pass would turn "&lt;" into "&amp;lt;".
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The arguments go straight to snprintf and must match the format, so a std::string has to be
// passed as c_str().
template <class... Args>
std::string Format(const char* format, Args... args) {
  std::string out(160, '\0');
  // snprintf returns the length it needs, even when it had to cut the text. Over 160 characters,
  // the buffer grows to that length and the text is written again. The extra one in the size is
  // the string's own terminator.
  const int n = std::snprintf(out.data(), out.size() + 1, format, args...);
  if (n > int(out.size())) {
    out.resize(size_t(n));
    std::snprintf(out.data(), out.size() + 1, format, args...);
  }
  // Cuts the unused rest of the buffer; a negative result, an encoding error, gives an empty
  // string.
  out.resize(size_t(std::max(n, 0)));
  return out;
}

std::string Thousands(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5. The test on i prevents a leading comma for 123456.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string Date(int64_t ms) {
  const std::time_t t = std::time_t(ms / 1000);
  std::tm tm{};
  // The UTC form matches the UTC day numbers of the report, and gmtime_r writes to the caller's
  // struct rather than a shared one.
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
  return buffer;
}

// Formats for reading, by unit: a percent value of 0.1234 shows as 12.3 %, and 125 seconds as 2:05
// min.
std::string Value(double v, Metric::Unit unit) {
  if (!std::isfinite(v)) return "–";
  switch (unit) {
    case Metric::Unit::Percent: return Format("%.1f %%", v * 100);
    case Metric::Unit::Seconds: return v >= 60 ? Format("%d:%02d min", int(v) / 60, int(v) % 60) : Format("%.1f s", v);
    case Metric::Unit::Count: break;
  }
  const double a = std::fabs(v);
  if (a == 0) return "0";
  // Fewer decimals as the number grows: 1.234 gives 1.23, 12.34 gives 12.3, 123.4 gives 123 and
  // 12345.6 gives 12,346. The size is judged without the sign, so negative numbers get the same
  // precision.
  return a >= 1000  ? Thousands(int64_t(std::llround(v)))
         : a >= 100 ? Format("%.0f", v)
                    : Format(a >= 10 ? "%.1f" : "%.2f", v);
}

// Takes a fraction and always writes the sign: 0.052 becomes +5.2 %.
std::string Signed(double v) { return Format("%+.1f %%", v * 100); }

// The result already holds an HTML entity, so it goes into the page without Escape.
std::string PValue(double p) {
  if (!std::isfinite(p)) return "";
  return p < 0.001 ? "p &lt; 0.001" : Format("p = %.3f", p);
}

// ----- plots -----

struct Frame {
  // Pixel sizes of the picture and its margins; what is left inside is the plot area.
  double width = 540, height = 300, left = 52, right = 16, top = 16, bottom = 44;
  // These have no defaults: set x0 and x1 before calling X, and y0 and y1 before calling Y, with
  // the two ends different because both methods divide by the distance.
  double x0, x1, y0, y1;  // data ranges
  double X(double x) const { return left + (x - x0) / (x1 - x0) * (width - left - right); }
  // SVG counts y downwards, so the value is subtracted from the lower edge. With the default sizes
  // y0 lands at 256 and y1 at 16.
  double Y(double y) const { return height - bottom - (y - y0) / (y1 - y0) * (height - top - bottom); }
};

// The range must be above zero for the logarithm, so callers give their top value a floor. A range
// of 0.37 in 5 ticks gives raw 0.074 and magnitude 0.01, and the step becomes 0.1.
double NiceStep(double range, int ticks) {
  const double raw = range / ticks, magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (raw <= m * magnitude) return m * magnitude;
  // Reached when rounding in the logarithm leaves raw just above ten magnitudes.
  return 10 * magnitude;
}

// Leaves the svg element open; the caller appends the content and the closing tag. The size is
// read here, so a plot that changes width or height must do so before.
std::string Open(const Frame& f, const std::string& label) {
  return Format(
             "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %.0f %.0f\" width=\"%.0f\" height=\"%.0f\" "
             "role=\"img\" aria-label=\"",
             f.width, f.height, f.width, f.height) +
         Escape(label) + "\">";
}

// Horizontal grid lines with labels on the left, and the x axis line.
std::string YAxis(const Frame& f, bool percent) {
  std::string out;
  const double step = NiceStep(f.y1 - f.y0, 5);
  // Adding the step repeatedly gathers rounding errors: 0.1 three times is slightly more than 0.3.
  // The small tolerance keeps the top line from being dropped.
  for (double y = f.y0; y <= f.y1 + step * 1e-9; y += step) {
    out += Format("<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%.1f\" y2=\"%.1f\" class=\"grid\"/>", f.left, f.width - f.right,
                  f.Y(y), f.Y(y));
    const std::string label = percent ? Format("%.0f%%", y * 100) : Value(y, Metric::Unit::Count);
    // The 4 pixels lower the text's baseline so that the label looks centred on its line.
    out += Format("<text x=\"%.1f\" y=\"%.1f\" class=\"tick\" text-anchor=\"end\">", f.left - 6, f.Y(y) + 4) + label +
           "</text>";
  }
  out += Format("<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%.1f\" y2=\"%.1f\" class=\"axis\"/>", f.left, f.width - f.right,
                f.Y(f.y0), f.Y(f.y0));
  return out;
}

// The text is escaped but the anchor is inserted as it is, so it has to be a valid text-anchor
// keyword.
std::string XLabel(const Frame& f, double x, const std::string& text, const char* anchor = "middle") {
  return Format("<text x=\"%.1f\" y=\"%.1f\" class=\"tick\" text-anchor=\"%s\">", f.X(x), f.height - f.bottom + 16,
                anchor) +
         Escape(text) + "</text>";
}

std::string AxisTitle(const Frame& f, const std::string& text) {
  // The middle of the plot area rather than of the picture: with the default sizes, (52 + 540 -
  // 16) / 2 = 288.
  return Format("<text x=\"%.1f\" y=\"%.1f\" class=\"axis-title\" text-anchor=\"middle\">",
                (f.left + f.width - f.right) / 2, f.height - 6) +
         Escape(text) + "</text>";
}

// Colours follow the position in the list, so names must come in the order in which the series
// were drawn.
std::string Legend(const std::vector<std::string>& names) {
  std::string out = "<div class=\"legend\">";
  for (size_t i = 0; i < names.size(); ++i)
    out += std::string("<span><i style=\"background:") + Colour(i) + "\"></i>" + Escape(names[i]) + "</span>";
  return out + "</div>";
}

// The title and the note are plain text and are escaped here; svg and legend are markup and go in
// unchanged.
std::string Figure(const std::string& title, const std::string& svg, const std::string& legend,
                   const std::string& note = "") {
  return "<figure><figcaption>" + Escape(title) + "</figcaption>" + svg + legend +
         (note.empty() ? "" : "<p class=\"note\">" + Escape(note) + "</p>") + "</figure>";
}

std::string RetentionPlot(const TestReport& t) {
  Frame f;
  f.x0 = 1;
  f.x1 = kRetentionDays;
  f.y0 = 0;
  double top = 0;
  // The loop starts at day 1 like the curves, so that day 0 does not set the scale.
  for (const auto& curve : t.retention)
    for (size_t d = 1; d < curve.size(); ++d)
      if (std::isfinite(curve[d])) top = std::max(top, curve[d]);
  // Rounds up to a tenth after adding half a tenth of headroom: 0.42 gives 0.5, 0.48 gives 0.6,
  // and no data gives 0.1, which keeps the range above zero.
  f.y1 = std::max(0.1, std::ceil(top * 10 + 0.5) / 10);
  std::string svg = Open(f, "Retention by day since install") + YAxis(f, true);
  // These ticks are fixed while the axis ends at kRetentionDays, so change both together.
  for (int d : {1, 7, 14, 21, 30}) svg += XLabel(f, d, "D" + std::to_string(d));
  svg += AxisTitle(f, "days since install");
  for (size_t g = 0; g < t.retention.size(); ++g) {
    // Days that are not finite are left out. A device old enough for one day is old enough for the
    // days before it, so the gap is at the end and a young group's curve just stops early.
    std::string points;
    // Day 0 is 100 % by definition and would flatten the curves: they start at day 1.
    for (size_t d = 1; d < t.retention[g].size(); ++d)
      if (std::isfinite(t.retention[g][d]))
        points += Format("%.1f,%.1f ", f.X(double(d)), f.Y(std::min(f.y1, t.retention[g][d])));
    // A group with no points draws nothing but keeps its legend entry, so the colours of the
    // others do not shift.
    if (!points.empty())
      svg += std::string("<polyline fill=\"none\" stroke-width=\"2\" stroke=\"") + Colour(g) + "\" points=\"" + points +
             "\"/>";
  }
  svg += "</svg>";
  std::vector<std::string> names;
  for (size_t g = 0; g < t.retention.size(); ++g) names.push_back("Group " + std::to_string(g + 1));
  return Figure("Retention by day since install", svg, Legend(names),
                "Each day counts only devices installed long enough ago to have lived it.");
}

// Horizontal bars, three steps per row: the share of installs reaching each step.
std::string FunnelPlot(const std::string& title, const std::vector<Funnel>& rows, bool named) {
  Frame f;
  f.left = 150;
  f.right = 60;
  f.top = 8;
  f.bottom = 34;
  const double rowHeight = 44;
  // The height grows with the rows: three give 8 + 34 + 3 * 44 = 174 pixels. An empty list still
  // gets the room of one row.
  f.height = f.top + f.bottom + rowHeight * double(std::max<size_t>(rows.size(), 1));
  f.x0 = 0;
  f.x1 = 1;
  std::string svg = Open(f, title);
  // Five vertical lines from 0 to 100 %. This plot sets no y range and places its rows in pixels,
  // so it must not call Y or YAxis.
  for (double x = 0; x <= 1.0001; x += 0.25) {
    svg += Format("<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%.1f\" y2=\"%.1f\" class=\"grid\"/>", f.X(x), f.X(x), f.top,
                  f.height - f.bottom);
    svg += XLabel(f, x, Format("%.0f%%", x * 100));
  }
  // The order ties together the counts below, the colours and the legend at the end; a new step
  // has to be added to each.
  const char* steps[] = {"installed", "played a game", "passed the intro tutorial"};
  for (size_t r = 0; r < rows.size(); ++r) {
    const Funnel& row = rows[r];
    const double y = f.top + rowHeight * double(r);
    // In the campaign plot an empty label means an organic install; with named false the label is
    // shown as given.
    const std::string label = named ? (row.label.empty() ? "organic" : row.label) : row.label;
    svg += Format("<text x=\"%.1f\" y=\"%.1f\" class=\"label\" text-anchor=\"end\">", f.left - 8, y + 18) +
           Escape(label) + "</text>";
    svg += Format("<text x=\"%.1f\" y=\"%.1f\" class=\"tick\" text-anchor=\"end\">", f.left - 8, y + 32) +
           Thousands(row.installs) + " devices</text>";
    const int64_t counts[] = {row.installs, row.played, row.introPassed};
    for (int s = 0; s < 3; ++s) {
      // Each step is a share of the installs, not of the step before it; a row without installs
      // gets 0 instead of a division by zero.
      const double share = row.installs ? double(counts[s]) / double(row.installs) : 0;
      // Bars are 9 pixels high and start every 11, at 6, 17 and 28, so the third ends at 37 of the
      // row's 44 pixels.
      const double by = y + 6 + s * 11;
      svg += Format(
          "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"9\" rx=\"1.5\" fill=\"%s\"><title>%s: %s</title></rect>",
          f.X(0), by, std::max(0.0, f.X(share) - f.X(0)), Colour(size_t(s)), steps[s], Thousands(counts[s]).c_str());
      // The installed bar is the reference for the others and gets no figure. The wide right
      // margin leaves room for the text of a bar at 100 %.
      if (s > 0)
        svg +=
            Format("<text x=\"%.1f\" y=\"%.1f\" class=\"value\">%.0f%%</text>", f.X(share) + 4, by + 8.5, share * 100);
    }
  }
  svg += "</svg>";
  return Figure(title, svg, Legend({"installed", "played a game", "passed the intro tutorial"}));
}

std::string DailyInstallsPlot(const DailyInstalls& daily) {
  Frame f;
  f.width = 1100;
  f.height = 300;
  const size_t days = daily.days.size();
  f.x0 = 0;
  // Day d fills the slot from d to d + 1, so the axis ends at the number of days; at least 1 keeps
  // the range valid without data.
  f.x1 = double(std::max<size_t>(days, 1));
  f.y0 = 0;
  // The scale follows the highest stack, the sum over all series of a day. Starting at 1 gives
  // NiceStep a positive range when there are no installs.
  int64_t top = 1;
  for (size_t d = 0; d < days; ++d) {
    int64_t sum = 0;
    for (const auto& series : daily.installs) sum += series[d];
    top = std::max(top, sum);
  }
  const double step = NiceStep(double(top), 5);
  // Ends the axis on a whole step: a top of 37 has step 10 and ends at 40.
  f.y1 = std::ceil(double(top) / step) * step;
  std::string svg = Open(f, "Daily installs by campaign") + YAxis(f, false);
  // Thirty days share 1032 pixels, so a slot is 34.4 wide and its bar about 27.5. The floor of 1
  // pixel keeps bars visible over very long periods.
  const double slot = f.X(1) - f.X(0), bar = std::max(1.0, slot * 0.8);
  // Rounds up so that at most ten days are labelled: 30 days give 3, a label on every third day.
  const size_t labelEvery = std::max<size_t>(1, (days + 9) / 10);
  for (size_t d = 0; d < days; ++d) {
    // The height already stacked, in installs. Series are drawn in order, so the first one, the
    // largest campaign, lies at the bottom.
    double base = 0;
    for (size_t c = 0; c < daily.installs.size(); ++c) {
      const double n = double(daily.installs[c][d]);
      if (n <= 0) continue;
      svg += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>",
                    f.X(double(d)) + (slot - bar) / 2, f.Y(base + n), bar, f.Y(base) - f.Y(base + n), Colour(c));
      base += n;
    }
    // The half places the label under the middle of the slot, and substr(5) drops the year and its
    // dash.
    if (d % labelEvery == 0) svg += XLabel(f, double(d) + 0.5, Date(int64_t(daily.days[d]) * kDayMs).substr(5));
  }
  svg += AxisTitle(f, "install day (UTC)") + "</svg>";
  std::vector<std::string> names;
  for (const auto& c : daily.campaigns) names.push_back(c.empty() ? "organic" : c);
  return Figure("Daily installs by campaign", svg, Legend(names), "Campaign of the device's first attribution.");
}

std::string ScorePlot(const std::string& title, const Histogram& h, const std::vector<std::string>& names) {
  Frame f;
  // Needs at least two edges, or the subtraction wraps or leaves no range; ScoreEdges provides
  // them. The x axis counts bins rather than scores, and the labels translate back.
  const size_t bins = h.edges.size() - 1;
  f.x0 = 0;
  f.x1 = double(bins);
  f.y0 = 0;
  // Shares per series, so groups of different sizes compare.
  std::vector<std::vector<double>> shares;
  // The floor keeps the axis range above zero when no series has a score.
  double top = 0.01;
  for (const auto& counts : h.counts) {
    double total = 0;
    for (int64_t c : counts) total += double(c);
    std::vector<double> s;
    // A series without games becomes a row of zeros, so it keeps its index and with it its colour.
    for (int64_t c : counts) s.push_back(total > 0 ? double(c) / total : 0);
    for (double v : s) top = std::max(top, v);
    shares.push_back(std::move(s));
  }
  const double step = NiceStep(top, 5);
  // A highest share of 0.23 has step 0.05, so the axis ends at 0.25.
  f.y1 = std::ceil(top / step) * step;
  std::string svg = Open(f, title) + YAxis(f, true);
  // Twenty bins give a label at every fourth edge, from 0 to 20. The loop may include bins itself
  // because there is one edge more than bins.
  const size_t labelEvery = std::max<size_t>(1, (bins + 5) / 6);
  for (size_t b = 0; b <= bins; b += labelEvery) svg += XLabel(f, double(b), Value(h.edges[b], Metric::Unit::Count));
  svg += AxisTitle(f, "score of a finished game (last bin: and above)");
  // A single series is drawn as filled bars, a pixel in from each side of its bin.
  if (shares.size() == 1) {
    for (size_t b = 0; b < bins; ++b)
      svg += Format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>", f.X(double(b)) + 1,
                    f.Y(shares[0][b]), std::max(0.5, f.X(1) - f.X(0) - 2), f.Y(0) - f.Y(shares[0][b]), Colour(0));
  } else {
    // Several series are drawn as outlines, since filled bars would hide one another.
    for (size_t s = 0; s < shares.size(); ++s) {
      // Starts on the base line, adds the left and right end of each bin at the same height, which
      // makes the steps, and comes back down after the last bin.
      std::string points = Format("%.1f,%.1f ", f.X(0), f.Y(0));
      for (size_t b = 0; b < bins; ++b)
        points +=
            Format("%.1f,%.1f %.1f,%.1f ", f.X(double(b)), f.Y(shares[s][b]), f.X(double(b + 1)), f.Y(shares[s][b]));
      points += Format("%.1f,%.1f", f.X(double(bins)), f.Y(0));
      svg += std::string("<polyline fill=\"none\" stroke-width=\"1.8\" stroke=\"") + Colour(s) + "\" points=\"" +
             points + "\"/>";
    }
  }
  svg += "</svg>";
  return Figure(title, svg, names.size() > 1 ? Legend(names) : "");
}

// ----- tables -----

std::string LiftCell(const Lift& l) {
  // Without a p-value there is nothing to compare; the blank line keeps the cell as high as its
  // neighbours.
  if (!std::isfinite(l.p)) return "<div class=\"lift\">&nbsp;</div>";
  // The tone shows the direction of a significant change, not whether it is welcome: a rise in
  // interstitials is coloured like a rise in retention.
  const char* tone = !l.significant ? "flat" : l.value > 0 ? "up" : "down";
  std::string text = std::isfinite(l.value) ? Signed(l.value) + " <span class=\"ci\">[" + Signed(l.low) + ", " +
                                                  Signed(l.high) + "]</span>"
                                            : std::string("–");
  // Shows the p-value after the correction across groups, not the raw one tested above.
  return std::string("<div class=\"lift ") + tone + "\">" + text + "<br><span class=\"p\">" + PValue(l.adjusted) +
         "</span></div>";
}

std::string TestSection(const TestReport& t, const Report& r) {
  std::string out = "<section class=\"test\"><h2>A/B test <code>" + Escape(t.name) + "</code> <span class=\"sub\">" +
                    std::to_string(t.groupCount) + " groups</span></h2>";
  // The sample-ratio check first: when it is red, the comparisons below are not to be trusted.
  if (!t.srmChecked)
    out += "<p class=\"badge wait\">Sample ratio: not checked until every group has " + std::to_string(kMinSrmDevices) +
           " devices</p>";
  else if (t.srmRed)
    out += "<p class=\"badge red\">Sample ratio mismatch: the groups are not equal shares (χ² = " +
           Format("%.1f", t.srmStatistic) + ", " + PValue(t.srmP) + "). Find the cause before reading the results.</p>";
  else
    out += "<p class=\"badge ok\">Sample ratio as expected (χ² = " + Format("%.2f", t.srmStatistic) + ", " +
           PValue(t.srmP) + ")</p>";
  out += "<p class=\"meta\">" + Thousands(t.mixed) + " devices seen in two groups (left out) · " +
         Thousands(t.outside) + " devices outside the test (group 0 or no member)</p>";

  // Counts the devices placed in a group, without the mixed and outside ones, so the shares in
  // this row add up to 100 % apart from rounding.
  int64_t inTest = 0;
  for (int64_t n : t.devices) inTest += n;
  out += "<table><thead><tr><th>Metric</th>";
  // Headers run over groupCount and the cells below over the vectors, so these need the same
  // length, as CompareTest makes them.
  for (int g = 1; g <= t.groupCount; ++g)
    out += "<th>Group " + std::to_string(g) + (g == 1 ? " <span class=\"sub\">control</span>" : "") + "</th>";
  out += "</tr></thead><tbody><tr><td>Devices</td>";
  for (int64_t n : t.devices)
    out += "<td><div class=\"v\">" + Thousands(n) + "</div><div class=\"ci\">" +
           (inTest ? Format("%.1f %% of the test", 100.0 * double(n) / double(inTest)) : std::string("&nbsp;")) +
           "</div></td>";
  out += "</tr>";
  for (const auto& m : t.metrics) {
    out += "<tr><td>" + Escape(m.name) + "</td>";
    for (size_t g = 0; g < m.groups.size(); ++g) {
      const Estimate& e = m.groups[g];
      out += "<td><div class=\"v\">" + Value(e.value, m.unit) + "</div><div class=\"ci\">" +
             (std::isfinite(e.low) ? "[" + Value(e.low, m.unit) + ", " + Value(e.high, m.unit) + "]"
                                   : std::string("&nbsp;")) +
             " <span class=\"n\">n = " + Thousands(e.units) + "</span></div>";
      // Group 1 is the control and has no lift of its own.
      if (g > 0) out += LiftCell(m.lifts[g]);
      out += "</td>";
    }
    out += "</tr>";
  }
  out += "</tbody></table>";
  // The std::string around the first literal is needed, as two plain character pointers cannot be
  // added. The Holm sentence appears from three groups on, because with two there is a single
  // comparison and nothing to correct.
  out += std::string(
             "<p class=\"note\">Intervals are 95 %. Lifts are relative to group 1; ratios per game or session are "
             "estimated per device (delta method).") +
         (t.groupCount > 2 ? " p-values are Holm-corrected across the groups." : "") +
         " Green or red: significant at 5 %. Retention counts devices installed at least that many whole days before " +
         Date(r.lastTime) + ".</p>";

  // Numbered from 1 in the order of the score series, so that the legend's colours fit the
  // outlines.
  std::vector<std::string> names;
  for (int g = 1; g <= t.groupCount; ++g) names.push_back("Group " + std::to_string(g));
  out +=
      "<div class=\"plots\">" + RetentionPlot(t) + ScorePlot("Score distribution by group", t.scores, names) + "</div>";
  out += "<div class=\"plots\">" + FunnelPlot("Funnel by group", t.funnels, false) + "</div>";
  return out + "</section>";
}

// The class names must match those written by the functions above. "flat" has no rule of its own
// and takes the grey of .lift. The svg rule lets a plot shrink with its column, scaled through the
// viewBox.
constexpr const char* kStyle = R"(
*{box-sizing:border-box}
body{margin:0;background:#f4f5f7;color:#1d2330;font:14px/1.45 -apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif}
main{max-width:1160px;margin:0 auto;padding:28px 24px 48px}
header h1{margin:0;font-size:26px;font-weight:650}
header p{margin:4px 0 0;color:#5b6372}
.cards{display:flex;gap:12px;margin:18px 0 8px;flex-wrap:wrap}
.card{background:#fff;border:1px solid #e2e5ea;border-radius:8px;padding:12px 16px;min-width:160px}
.card b{display:block;font-size:22px;font-weight:650}
.card span{color:#5b6372;font-size:12px;text-transform:uppercase;letter-spacing:.04em}
section{background:#fff;border:1px solid #e2e5ea;border-radius:10px;padding:20px 22px;margin-top:22px}
h2{margin:0 0 10px;font-size:20px;font-weight:650}
h2 code{font:600 19px ui-monospace,Menlo,Consolas,monospace;background:#eef1f6;padding:1px 6px;border-radius:4px}
.sub{color:#6b7383;font-weight:400;font-size:13px}
.badge{display:inline-block;margin:2px 0 6px;padding:6px 12px;border-radius:6px;font-weight:600}
.badge.ok{background:#e5f4e8;color:#1f6b32}
.badge.red{background:#fbe3e4;color:#a3121f;border:1px solid #e9a3a8}
.badge.wait{background:#eef0f3;color:#4d5564}
.meta{margin:0 0 12px;color:#5b6372}
table{width:100%;border-collapse:collapse;font-variant-numeric:tabular-nums}
th,td{text-align:left;padding:8px 10px;border-bottom:1px solid #eceef2;vertical-align:top}
th{font-size:12px;text-transform:uppercase;letter-spacing:.04em;color:#5b6372;border-bottom:2px solid #d9dde4}
td:first-child{font-weight:550;width:22%}
.v{font-size:15px;font-weight:600}
.ci{color:#6b7383;font-size:12px}
.n{color:#9aa1ad}
.lift{margin-top:3px;font-size:12px;color:#6b7383}
.lift.up{color:#1f7a3a;font-weight:600}
.lift.down{color:#b3202d;font-weight:600}
.lift .ci{font-weight:400}
.p{font-size:11px}
.plots{display:flex;gap:18px;flex-wrap:wrap;margin-top:16px}
figure{margin:0;flex:1 1 520px}
figcaption{font-weight:600;margin-bottom:4px}
svg{max-width:100%;height:auto;display:block}
svg .grid{stroke:#e6e8ec;stroke-width:1}
svg .axis{stroke:#9aa1ad;stroke-width:1}
svg text{font:11px -apple-system,"Segoe UI",Roboto,Arial,sans-serif;fill:#5b6372}
svg .label{font-size:12px;font-weight:600;fill:#1d2330}
svg .value{font-size:11px;fill:#1d2330}
svg .axis-title{font-size:11px;fill:#7a8190}
.legend{display:flex;gap:14px;flex-wrap:wrap;font-size:12px;color:#3c4452;margin-top:4px}
.legend i{display:inline-block;width:11px;height:11px;border-radius:2px;margin-right:5px;vertical-align:-1px}
.note{color:#6b7383;font-size:12px;margin:8px 0 0}
footer{color:#8a909c;font-size:12px;margin-top:22px}
)";

}  // namespace

std::string RenderHtml(const Report& r) {
  std::string out =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"><title>Orbvane A/B test report</title><style>";
  out += kStyle;
  out += "</style></head><body><main><header><h1>Orbvane A/B test report</h1><p>";
  // Without devices the times are still 0 and would print as the first day of 1970, so a sentence
  // stands in their place.
  out += r.devices ? "Records from " + Date(r.firstTime) + " to " + Date(r.lastTime) + " (device time, UTC)"
                   : std::string("No records yet");
  out += "</p></header><div class=\"cards\">";
  // Inserts both arguments unescaped, which suits the formatted numbers and fixed labels passed
  // below; other text would need Escape first.
  auto card = [&](const std::string& value, const char* label) {
    out += "<div class=\"card\"><b>" + value + "</b><span>" + label + "</span></div>";
  };
  card(Thousands(r.devices), "devices");
  card(Thousands(r.records), "records");
  // Binned puts each score into exactly one bin, outliers included, so the sum over the bins is
  // the number of finished games.
  int64_t games = 0;
  for (const auto& c : r.scores.counts)
    for (int64_t n : c) games += n;
  card(Thousands(games), "finished games");
  card(Thousands(r.flagged), "records left out (device clock)");
  // Shown just when there are such records, while the card for the device clock is there even at
  // zero.
  if (r.unreadable) card(Thousands(r.unreadable), "records left out (unreadable)");
  out += "</div>";
  for (const auto& t : r.tests) out += TestSection(t, r);
  // The score plot has one series and gets no names, so it is drawn as bars without a legend. In
  // the campaign funnel, true turns an empty label into "organic".
  out += "<section><h2>Acquisition</h2>" + DailyInstallsPlot(r.daily) + "<div class=\"plots\">" +
         FunnelPlot("Funnel by campaign", r.campaignFunnels, true) +
         ScorePlot("Score distribution, all games", r.scores, {}) + "</div></section>";
  out +=
      "<footer>Generated by orbvane-collector from the distinct records it holds. Device time is as each device "
      "sent it; records more than a day ahead of the server or a month behind are left out.</footer>";
  return out + "</main></body></html>";
}

}  // namespace collector::report
