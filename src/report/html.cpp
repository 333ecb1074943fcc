#include "report/html.hpp"

#include <cmath>
#include <cstdio>

#include "vorne/report.hpp"

namespace vorne {

namespace {

// Colours of the Okabe-Ito palette, told apart with any colour vision; every
// mark that a colour names also has a label or a legend entry.
constexpr const char* STYLE = R"css(
:root{--ink:#1a1a1a;--muted:#595959;--rule:#c8c8c8;--blue:#0072B2;--sky:#56B4E9;--green:#009E73;
--purple:#CC79A7;--orange:#E69F00;--vermillion:#D55E00}
*{box-sizing:border-box;-webkit-print-color-adjust:exact;print-color-adjust:exact}
body{font-family:system-ui,-apple-system,"Segoe UI",Roboto,"Helvetica Neue",Arial,sans-serif;color:var(--ink);
background:#fff;margin:0 auto;max-width:76rem;padding:1rem 1.5rem;line-height:1.4}
h1{font-size:1.45rem;margin:.2rem 0 .6rem}
h2{font-size:1.15rem;border-bottom:1px solid var(--rule);padding-bottom:.15rem;margin:1.6rem 0 .6rem}
h3{font-size:1rem;margin:0 0 .3rem}
p{margin:.3rem 0}
.muted,.more{color:var(--muted)}
.more{font-size:.85rem}
dl.facts{display:grid;grid-template-columns:max-content 1fr;gap:.1rem 1.2rem;margin:0}
dl.facts dt{font-weight:600}
dl.facts dd{margin:0}
code,.seq{font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;font-size:.92em}
svg{display:block;width:100%;height:auto;margin:.3rem 0}
figure{margin:0}
svg text{fill:var(--ink);font-size:12px}
svg .title{font-size:14px;font-weight:600}
svg .tick{fill:var(--muted);font-size:11px}
svg .letters{font-family:ui-monospace,"DejaVu Sans Mono",Menlo,Consolas,monospace;font-size:10px}
svg .axis{stroke:#444;stroke-width:1;fill:none}
svg .grid{stroke:#e2e2e2;stroke-width:1}
.deg{fill:var(--blue)}
.w{fill:var(--sky)}
.w.p{fill:var(--blue)}
.brk{stroke:var(--vermillion);stroke-width:2}
.fwd{fill:var(--green)}
.rev{fill:var(--purple)}
.product{stroke:var(--orange);stroke-width:3}
.bar{fill:var(--blue)}
.bar.any{fill:var(--orange)}
.step{fill:var(--blue)}
.line{stroke:var(--blue);stroke-width:2;fill:none}
.bound{stroke:var(--vermillion);stroke-width:1.5;stroke-dasharray:6 4}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(26rem,1fr));gap:0 1.5rem}
.charts svg{max-width:40rem}
.legend{display:flex;flex-wrap:wrap;gap:.3rem 1.2rem;font-size:.9rem;margin:.3rem 0 .6rem}
.legend span::before{content:"";display:inline-block;width:.9rem;height:.7rem;margin-right:.35rem;vertical-align:-.05rem;
background:var(--c)}
section.primer{border:1px solid var(--rule);border-radius:4px;padding:.6rem .9rem;margin:.9rem 0;break-inside:avoid}
table{border-collapse:collapse;font-size:.88rem;margin:.4rem 0}
th,td{border-bottom:1px solid var(--rule);padding:.2rem .55rem;text-align:left;vertical-align:top}
th{border-bottom-width:2px}
td.num,th.num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.table-wrap{overflow-x:auto}
details{margin:.3rem 0}
details summary{cursor:pointer}
ol.ids{columns:13rem;column-gap:1.5rem;font-size:.85rem;margin:.4rem 0;padding-left:0;list-style:none}
ol.ids li{break-inside:avoid;overflow-wrap:anywhere}
ol.ids .n{color:var(--muted);font-variant-numeric:tabular-nums;margin-right:.35rem}
footer{margin-top:2rem;font-size:.85rem;color:var(--muted)}
@media print{body{max-width:none;padding:0}h2{break-after:avoid}tr{break-inside:avoid}.table-wrap{overflow:visible}
.charts{grid-template-columns:1fr 1fr}table{font-size:.72rem}th,td{padding:.15rem .3rem}th.num{white-space:normal}td .seq{word-break:break-all}}
@page{margin:12mm}
)css";

// Continuation bytes of a UTF-8 character: how many follow `lead`, and the
// range the first of them must lie in (overlong forms and surrogates are no
// UTF-8); 0 for a byte that starts none.
int continuationBytes(unsigned char lead, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

void appendByteText(std::string& out, unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

}  // namespace

void appendEscaped(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            unsigned char low = 0, high = 0;
            const int follow = continuationBytes(byte, low, high);
            bool valid = follow > 0 && i + static_cast<size_t>(follow) < text.size();
            for (int k = 1; valid && k <= follow; ++k) {
                const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
                valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            }
            if (!valid) {
                appendByteText(out, byte);
                ++i;
                continue;
            }
            out.append(text.substr(i, static_cast<size_t>(follow) + 1));
            i += static_cast<size_t>(follow) + 1;
            continue;
        }
        switch (byte) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                if (byte < 0x20 || byte == 0x7F)
                    appendByteText(out, byte);
                else
                    out += static_cast<char>(byte);
        }
        ++i;
    }
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

std::string fixedText(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    // "-0.0" and the like: a value that rounds to zero has no sign.
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string coordinateText(double value) {
    std::string text = fixedText(value, 1);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text;
}

std::string countText(int64_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string secondsText(uint32_t milliseconds) {
    const double seconds = milliseconds / 1000.0;
    return fixedText(seconds, seconds < 1.0 ? 2 : 1) + " s";
}

void appendPageStart(std::string& out, std::string_view title) {
    // The policy lets the page fetch nothing and run no script, whatever an
    // identifier held: the browser itself keeps the page to its own bytes.
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    appendEscaped(out, title);
    out += "</title>\n<style>";
    out += STYLE;
    out += "</style>\n</head>\n<body>\n";
}

void appendPageEnd(std::string& out) { out += "</body>\n</html>\n"; }

double tickStep(double top, int ticks, double least) {
    if (!(top > 0.0) || ticks < 1) return least;
    const double raw = top / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= raw) break;
    }
    return step < least ? least : step;
}

void appendChartStart(std::string& out, std::string_view id, std::string_view className, double width, double height,
                      std::string_view title) {
    out += "<svg";
    if (!id.empty()) {
        out += " id=\"";
        out += id;
        out += '"';
    }
    out += " class=\"";
    out += className;
    out += "\" viewBox=\"0 0 " + coordinateText(width) + " " + coordinateText(height) + "\" width=\"" +
           coordinateText(width) + "\" height=\"" + coordinateText(height) + "\" role=\"img\"><title>";
    appendEscaped(out, title);
    out += "</title><text class=\"title\" x=\"" + coordinateText(CHART_LEFT) + "\" y=\"18\">";
    appendEscaped(out, title);
    out += "</text>";
}

void appendChartEnd(std::string& out) { out += "</svg>\n"; }

void appendXLabel(std::string& out, double centre, double y, std::string_view text) {
    out += "<text x=\"" + coordinateText(centre) + "\" y=\"" + coordinateText(y) + "\" text-anchor=\"middle\">";
    appendEscaped(out, text);
    out += "</text>";
}

void appendYLabel(std::string& out, double x, double centre, std::string_view text) {
    const std::string at = coordinateText(x) + " " + coordinateText(centre);
    out += "<text x=\"" + coordinateText(x) + "\" y=\"" + coordinateText(centre) + "\" text-anchor=\"middle\" transform=\"rotate(-90 " +
           at + ")\">";
    appendEscaped(out, text);
    out += "</text>";
}

}  // namespace vorne
