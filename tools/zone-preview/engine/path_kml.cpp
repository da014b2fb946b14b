#include "path_kml.h"

#include <cmath>
#include <vector>

#include "numbers.h"
#include "path_points.h"
#include "xml_reader.h"

namespace zp {

namespace {

constexpr std::string_view kGxNamespace = "http://www.google.com/kml/ext/2.2";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The words of a text split at blanks.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    for (size_t at = 0; at < s.size();) {
        if (isBlank(s[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < s.size() && !isBlank(s[end])) ++end;
        out.push_back(s.substr(at, end - at));
        at = end;
    }
    return out;
}

struct Track {
    const XmlElement* placemark;
    std::vector<const XmlElement*> segments;  // gx:Track and LineString, in file order
};

struct KmlReader {
    const XmlDocument& doc;
    const std::string& file;
    FlightPath& path;
    int kmlNs = 0, gxNs = -1;
    size_t total = 0, withoutAlt = 0;  // points, and those without an altitude
    size_t timed = 0, untimed = 0;     // points read of a gx:Track, of a LineString
    SourcePos firstWithoutAlt{}, firstUntimed{};

    void error(SourcePos pos, std::string message) { path.diagnostics.push_back({file, pos, Severity::Error, std::move(message)}); }

    bool ours(const XmlElement& e) const { return e.ns == kmlNs || e.ns == gxNs; }
    const XmlElement* child(const XmlElement& e, std::string_view name) const {
        for (size_t c : e.children)
            if (ours(doc.elements[c]) && doc.elements[c].name == name) return &doc.elements[c];
        return nullptr;
    }

    // The lines and timed tracks under a Placemark's geometry, in file order.
    void geometry(const XmlElement& e, std::vector<const XmlElement*>& out) const {
        for (size_t c : e.children) {
            const XmlElement& g = doc.elements[c];
            if (!ours(g)) continue;
            if (g.name == "LineString" || g.name == "Track")
                out.push_back(&g);
            else if (g.name == "MultiTrack" || g.name == "MultiGeometry")
                geometry(g, out);
        }
    }

    std::vector<Track> tracks() const {
        std::vector<Track> out;
        for (const XmlElement& e : doc.elements) {
            if (!ours(e) || e.name != "Placemark") continue;
            Track t{&e, {}};
            geometry(e, t.segments);
            if (!t.segments.empty()) out.push_back(std::move(t));
        }
        return out;
    }

    bool hasPoints(const Track& t) const {
        for (const XmlElement* s : t.segments) {
            const XmlElement* c = s->name == "Track" ? child(*s, "coord") : child(*s, "coordinates");
            if (c && (s->name == "Track" || !trimmed(c->text).empty())) return true;
        }
        return false;
    }

    std::string describe(const Track& t, size_t number) const {
        const XmlElement* name = child(*t.placemark, "name");
        const std::string_view text = name ? trimmed(name->text) : std::string_view();
        return std::to_string(number) + (text.empty() ? "" : " '" + std::string(text) + "'") + " (line " +
               std::to_string(t.placemark->pos.line) + ")";
    }

    // A position from its numbers as text: false, with an error at POS, when they are not one.
    bool position(const std::vector<std::string_view>& n, SourcePos pos, const std::string& what, RawPoint& p) {
        std::optional<double> v[3];
        for (size_t i = 0; i < n.size() && i < 3; ++i) v[i] = parseDecimal(n[i]);
        if (n.size() < 2 || n.size() > 3 || !v[0] || !v[1] || (n.size() == 3 && !v[2])) {
            error(pos, what);
            return false;
        }
        if (*v[1] < -90 || *v[1] > 90 || *v[0] < -180 || *v[0] > 180) {
            error(pos, *v[1] < -90 || *v[1] > 90 ? "latitude is outside -90..90" : "longitude is outside -180..180");
            return false;
        }
        p.line = pos.line;
        p.column = pos.column;
        p.user = {*v[1], *v[0], v[2].value_or(0) / kMetresPerFoot};
        if (!std::isfinite(p.user.altFt)) {
            error(pos, "the altitude " + std::string(n[2]) + " is too large to count in feet");
            return false;
        }
        if (!v[2] && withoutAlt++ == 0) firstWithoutAlt = pos;
        return true;
    }

    // A LineString's coordinates: tuples lon,lat[,alt] between blanks, each at its place in the text.
    void line(const XmlElement& e, std::vector<RawPoint>& points) {
        const XmlElement* c = child(e, "coordinates");
        if (!c) return error(e.pos, "the LineString has no coordinates");
        const std::string& text = c->text;
        SourcePos at = c->textPos;
        for (size_t i = 0; i < text.size();) {
            if (isBlank(text[i])) {
                if (text[i++] == '\n')
                    at = {at.line + 1, 1};
                else
                    ++at.column;
                continue;
            }
            size_t end = i;
            while (end < text.size() && !isBlank(text[end])) ++end;
            const std::string_view tuple(text.data() + i, end - i);
            std::vector<std::string_view> numbers;
            for (size_t a = 0; a <= tuple.size();) {
                const size_t comma = std::min(tuple.find(',', a), tuple.size());
                numbers.push_back(tuple.substr(a, comma - a));
                a = comma + 1;
            }
            ++total;
            RawPoint p;
            if (position(numbers, at,
                         "bad coordinates '" + std::string(tuple) + "': lon,lat or lon,lat,alt (degrees, metres), no blank inside", p)) {
                if (untimed++ == 0) firstUntimed = at;
                points.push_back(std::move(p));
            }
            at.column += static_cast<int>(end - i);
            i = end;
        }
    }

    // A gx:Track: its when and gx:coord elements, the Nth of each one point.
    void timedTrack(const XmlElement& e, std::vector<RawPoint>& points) {
        std::vector<const XmlElement*> whens, coords;
        for (size_t c : e.children) {
            const XmlElement& w = doc.elements[c];
            if (ours(w) && w.name == "when")
                whens.push_back(&w);
            else if (ours(w) && w.name == "coord")
                coords.push_back(&w);
        }
        if (whens.size() != coords.size())
            return error(e.pos, "the gx:Track has " + std::to_string(whens.size()) + " when and " + std::to_string(coords.size()) +
                                    " gx:coord; it takes one of each per point");
        for (size_t k = 0; k < coords.size(); ++k) {
            ++total;
            RawPoint p;
            const std::string_view coord = trimmed(coords[k]->text);
            if (!position(words(coord), coords[k]->pos,
                          "bad gx:coord '" + std::string(coord) + "': longitude latitude altitude (degrees, metres)", p))
                continue;
            p.timeText = trimmed(whens[k]->text);
            const auto t = parseIsoTime(p.timeText);
            if (!t) {
                error(whens[k]->pos, "bad time '" + p.timeText + "': KML times are ISO 8601 date-times such as 2024-06-01T10:15:30Z");
                continue;
            }
            p.hasTime = true;
            p.time = *t;
            ++timed;
            points.push_back(std::move(p));
        }
    }

    // The track to read: the one --track picks, else the first with points; nullptr, with an
    // error, for none.
    const Track* pick(const std::vector<Track>& all, const PathOptions& options) {
        const XmlElement& root = doc.root();
        if (all.empty()) {
            error(root.pos, "the file holds no track: no Placemark with a gx:Track or a LineString");
            return nullptr;
        }
        if (options.track > 0 && static_cast<size_t>(options.track) > all.size()) {
            error(root.pos, "--track " + std::to_string(options.track) + ", but the file holds " + std::to_string(all.size()) +
                                (all.size() == 1 ? " track" : " tracks"));
            return nullptr;
        }
        size_t k = options.track > 0 ? static_cast<size_t>(options.track) - 1 : 0;
        while (options.track == 0 && k + 1 < all.size() && !hasPoints(all[k])) ++k;
        if (all.size() > 1 && options.track == 0) {
            std::string others;
            size_t named = 0;
            for (size_t i = 0; i < all.size(); ++i) {
                if (i == k) continue;
                if (named++ < 10) others += (named == 1 ? "" : ", ") + describe(all[i], i + 1);
            }
            if (named > 10) others += " and " + std::to_string(named - 10) + " more";
            path.diagnostics.push_back({file, all[k].placemark->pos, Severity::Note,
                                        "the file holds " + std::to_string(all.size()) + " tracks; the first" +
                                            (k == 0 ? "" : " with points") + ", " + describe(all[k], k + 1) + ", is read; the other" +
                                            (all.size() == 2 ? " is " : "s are ") + others + ": --track N reads another",
                                        FindingKind::SeveralTracks});
        }
        return &all[k];
    }

    void read(const PathOptions& options);
};

void KmlReader::read(const PathOptions& options) {
    const XmlElement& root = doc.root();
    if (root.name != "kml") {
        const std::string& ns = doc.nsOf(root);
        return error(root.pos,
                     "the root element is '" + root.name + "'" + (ns.empty() ? std::string() : " of " + ns) + ", not KML's 'kml'");
    }
    kmlNs = root.ns;
    for (size_t i = 0; i < doc.namespaces.size(); ++i)
        if (doc.namespaces[i] == kGxNamespace) gxNs = static_cast<int>(i);
    const std::vector<Track> all = tracks();
    const Track* chosen = pick(all, options);
    if (!chosen) return;
    std::vector<RawPoint> points;
    for (const XmlElement* s : chosen->segments) {
        if (s->name == "Track")
            timedTrack(*s, points);
        else
            line(*s, points);
    }
    if (total == 0 && countOf(path.diagnostics, Severity::Error) == 0)
        return error(chosen->placemark->pos, "the track has no points (gx:coord or coordinates)");
    if (withoutAlt > 0)
        path.diagnostics.push_back({file, firstWithoutAlt, Severity::Warning,
                                    std::to_string(withoutAlt) + (withoutAlt == 1 ? " point" : " points") + " of " + std::to_string(total) +
                                        (withoutAlt == 1 ? " has no altitude; it is" : " have no altitude, from this one on; they are") +
                                        " taken at 0 ft",
                                    FindingKind::NoElevation});
    if (options.speedKt > 0) {
        if (timed > 0)
            path.diagnostics.push_back(
                {file, chosen->placemark->pos, Severity::Warning,
                 "the points' own times are not used: --speed " + fixed(options.speedKt, 1) + " kt times them by their ground distance",
                 FindingKind::TimesNotUsed});
    } else if (untimed > 0) {
        return error(firstUntimed, std::to_string(untimed) + (untimed == 1 ? " point" : " points") + " of " + std::to_string(total) +
                                       (untimed == 1 ? " has" : " have") +
                                       " no time (a LineString's coordinates are untimed), from this one on: give --speed KNOTS to "
                                       "time the points by their ground distance");
    }
    if (options.speedKt <= 0 && !points.empty()) path.startUtc = isoTime(points.front().time);
    timePoints(points, {"point", options.speedKt}, file, path);
}

}  // namespace

FlightPath parsePathKml(std::string_view content, const std::string& file, const PathOptions& options) {
    return readXmlPath(content, file, [&](const XmlDocument& doc, FlightPath& path) { KmlReader{doc, file, path}.read(options); });
}

}  // namespace zp
