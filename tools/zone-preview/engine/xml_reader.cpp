#include "xml_reader.h"

#include <cstdint>
#include <utility>

namespace zp {

const XmlAttribute* XmlElement::attribute(std::string_view attributeName) const {
    for (const XmlAttribute& a : attributes)
        if (a.ns == 0 && a.name == attributeName) return &a;
    return nullptr;
}

namespace {


bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

class Reader {
public:
    Reader(std::string_view text, XmlDocument& doc, size_t maxElements) : s_(text), doc_(doc), maxElements_(maxElements) {}

    void document() {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
        misc(false);
        if (failed_) return;
        if (at_ >= s_.size()) return fail("no element: the file holds no XML document");
        element();
        if (failed_) return;
        misc(true);
        if (failed_) return;
        if (at_ < s_.size()) return fail("text after the end of the root element");
    }

    // The first fault ends the reading: every step returns once failed() holds.
    void fail(std::string message) { failAt(at_, std::move(message)); }
    void failAt(size_t offset, std::string message) {
        if (failed_) return;
        failed_ = true;
        doc_.errorPos = pos(offset);
        doc_.error = std::move(message);
    }
    bool failed() const { return failed_; }

private:
    std::string_view s_;
    XmlDocument& doc_;
    size_t maxElements_;
    size_t at_ = 0;
    bool failed_ = false;
    // Positions are asked for in increasing order, so lines are counted once.
    size_t counted_ = 0, lineStart_ = 0;
    int line_ = 1;
    struct Binding {
        std::string prefix;
        int ns;
    };
    std::vector<Binding> bindings_;

    SourcePos pos(size_t offset) {
        if (offset < counted_) counted_ = lineStart_ = 0, line_ = 1;
        for (; counted_ < offset && counted_ < s_.size(); ++counted_)
            if (s_[counted_] == '\n') ++line_, lineStart_ = counted_ + 1;
        return {line_, static_cast<int>(offset - lineStart_) + 1};
    }

    bool startsWith(std::string_view what) const { return s_.substr(at_, what.size()) == what; }
    void skipSpace() {
        while (at_ < s_.size() && isSpace(s_[at_])) ++at_;
    }
    // Up to the end marker, which is skipped as well.
    void skipPast(std::string_view end, const char* what) {
        const size_t found = s_.find(end, at_);
        if (found == std::string_view::npos) return fail(std::string(what) + " without its end '" + std::string(end) + "'");
        at_ = found + end.size();
    }

    void comment() {
        const size_t start = at_;
        at_ += 4;
        const size_t found = s_.find("--", at_);
        if (found == std::string_view::npos) return failAt(start, "a comment without its end '-->'");
        if (s_.substr(found, 3) != "-->") return failAt(found, "'--' inside a comment");
        at_ = found + 3;
    }

    void processingInstruction() {
        const size_t start = at_;
        at_ += 2;
        if (at_ >= s_.size() || !isNameStart(s_[at_])) return fail("a processing instruction without a name");
        at_ = start;
        skipPast("?>", "a processing instruction");
    }

    // Comments, processing instructions and blanks, before or after the root element.
    void misc(bool afterRoot) {
        while (true) {
            skipSpace();
            if (startsWith("<!--")) comment();
            else if (startsWith("<?")) processingInstruction();
            else if (!afterRoot && startsWith("<!DOCTYPE"))
                return fail("a DOCTYPE, which this reader does not take (a GPX or KML file needs none): remove it");
            else break;
            if (failed_) return;
        }
        if (at_ < s_.size() && s_[at_] != '<') return fail(afterRoot ? "text after the end of the root element" : "text before the root element");
    }

    std::string_view name() {
        const size_t start = at_;
        if (at_ >= s_.size() || !isNameStart(s_[at_])) {
            fail("a name was expected here");
            return {};
        }
        while (at_ < s_.size() && isNameChar(s_[at_])) ++at_;
        return s_.substr(start, at_ - start);
    }

    // After '&': a reference, appended to out.
    void reference(std::string& out) {
        const size_t start = at_;
        const size_t semicolon = s_.find(';', at_);
        if (semicolon == std::string_view::npos || semicolon - at_ > 12) return failAt(start, "'&' that begins no reference: write '&amp;'");
        const std::string_view ref = s_.substr(at_ + 1, semicolon - at_ - 1);
        at_ = semicolon + 1;
        if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "amp") out += '&';
        else if (ref == "apos") out += '\'';
        else if (ref == "quot") out += '"';
        else if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view number = ref.substr(hex ? 2 : 1);
            uint32_t code = 0;
            bool good = !number.empty();
            for (char c : number) {
                const int digit = c >= '0' && c <= '9' ? c - '0'
                                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                : -1;
                if (digit < 0) good = false;
                else code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            }
            if (!good || code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
                return failAt(start, "'&" + std::string(ref) + ";' is no character");
            appendUtf8(out, code);
        } else {
            return failAt(start, "unknown entity '&" + std::string(ref) +
                              ";': XML without a DOCTYPE knows only &lt; &gt; &amp; &apos; &quot; and character references");
        }
    }

    int namespaceIndex(std::string_view uri) {
        for (size_t i = 0; i < doc_.namespaces.size(); ++i)
            if (doc_.namespaces[i] == uri) return static_cast<int>(i);
        doc_.namespaces.emplace_back(uri);
        return static_cast<int>(doc_.namespaces.size() - 1);
    }

    int resolve(std::string_view prefix, size_t offset) {
        for (size_t i = bindings_.size(); i-- > 0;)
            if (bindings_[i].prefix == prefix) return bindings_[i].ns;
        if (prefix.empty()) return 0;
        if (prefix == "xml") return namespaceIndex("http://www.w3.org/XML/1998/namespace");
        failAt(offset, "the prefix '" + std::string(prefix) + "' is not declared (xmlns:" + std::string(prefix) + "=\"...\")");
        return 0;
    }

    // The names as written, split at the colon.
    static std::pair<std::string_view, std::string_view> split(std::string_view qname) {
        const size_t colon = qname.find(':');
        if (colon == std::string_view::npos) return {{}, qname};
        return {qname.substr(0, colon), qname.substr(colon + 1)};
    }

    struct RawAttribute {
        std::string_view qname;
        std::string value;
        size_t offset;
    };
    struct OpenElement {
        size_t index;
        std::string_view qname;
        size_t bindings;
        size_t offset;
    };

    // An attribute's quoted value, its references resolved and its blanks made spaces.
    void attributeValue(std::string_view attributeName, size_t attributeStart, std::string& value) {
        if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) return fail("an attribute's value goes in quotes, \" or '");
        const char quote = s_[at_++];
        while (true) {
            if (at_ >= s_.size()) return failAt(attributeStart, "the value of '" + std::string(attributeName) + "' has no closing quote");
            const char c = s_[at_];
            if (c == quote) break;
            if (c == '<') return fail("'<' inside an attribute's value: write '&lt;'");
            if (c == '&') {
                reference(value);
                if (failed_) return;
                continue;
            }
            value += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
            ++at_;
        }
        ++at_;
    }

    // The attributes of a start tag up to its '>' or '/>' (empty then set).
    void attributes(size_t tagStart, std::string_view qname, std::vector<RawAttribute>& raw, bool& empty) {
        while (true) {
            const size_t before = at_;
            skipSpace();
            if (at_ >= s_.size()) return failAt(tagStart, "the tag '<" + std::string(qname) + "' has no end '>'");
            if (s_[at_] == '>') {
                ++at_;
                return;
            }
            if (startsWith("/>")) {
                at_ += 2;
                empty = true;
                return;
            }
            if (at_ == before) return fail("a blank was expected between attributes");
            const size_t attributeStart = at_;
            const std::string_view attributeName = name();
            if (failed_) return;
            skipSpace();
            if (at_ >= s_.size() || s_[at_] != '=') return fail("'=' was expected after the attribute '" + std::string(attributeName) + "'");
            ++at_;
            skipSpace();
            std::string value;
            attributeValue(attributeName, attributeStart, value);
            if (failed_) return;
            for (const RawAttribute& r : raw)
                if (r.qname == attributeName) return failAt(attributeStart, "the attribute '" + std::string(attributeName) + "' twice");
            raw.push_back({attributeName, std::move(value), attributeStart});
        }
    }

    // The element of a start tag, its namespaces declared first (they apply to its own name
    // and attributes), added to the document as its parent's child.
    void addElement(size_t tagStart, std::string_view qname, std::vector<RawAttribute>& raw, bool empty, std::vector<OpenElement>& open) {
        const auto [prefix, local] = split(qname);
        if (open.size() >= kXmlMaxDepth) return failAt(tagStart, "elements nested more than " + std::to_string(kXmlMaxDepth) + " deep");
        if (doc_.elements.size() >= maxElements_)
            return failAt(tagStart, "more than " + std::to_string(maxElements_) + " elements, more than the preview holds: split the file");
        const size_t scope = bindings_.size();
        for (const RawAttribute& r : raw) {
            if (r.qname == "xmlns") bindings_.push_back({"", namespaceIndex(r.value)});
            else if (r.qname.substr(0, 6) == "xmlns:") {
                if (r.value.empty()) return failAt(r.offset, "the prefix '" + std::string(r.qname.substr(6)) + "' is bound to no namespace");
                bindings_.push_back({std::string(r.qname.substr(6)), namespaceIndex(r.value)});
            }
        }
        XmlElement e;
        e.ns = resolve(prefix, tagStart + 1);
        if (failed_) return;
        e.name = local;
        e.pos = pos(tagStart);
        for (RawAttribute& r : raw) {
            if (r.qname == "xmlns" || r.qname.substr(0, 6) == "xmlns:") continue;
            const auto [p, n] = split(r.qname);
            const int ns = p.empty() ? 0 : resolve(p, r.offset);
            if (failed_) return;
            e.attributes.push_back({ns, std::string(n), std::move(r.value), pos(r.offset)});
        }
        const size_t index = doc_.elements.size();
        if (!open.empty()) doc_.elements[open.back().index].children.push_back(index);
        doc_.elements.push_back(std::move(e));
        if (empty) {
            bindings_.resize(scope);
        } else {
            doc_.elements[index].textPos = pos(at_);
            open.push_back({index, qname, scope, tagStart});
        }
    }

    // At '</': the end tag of the innermost open element, which it closes.
    void endTag(std::vector<OpenElement>& open) {
        const size_t endStart = at_;
        at_ += 2;
        const std::string_view endName = name();
        if (failed_) return;
        skipSpace();
        if (at_ >= s_.size() || s_[at_] != '>') return fail("'>' was expected to end the tag '</" + std::string(endName) + "'");
        ++at_;
        if (endName != open.back().qname)
            return failAt(endStart, "'</" + std::string(endName) + ">' ends the element '" + std::string(open.back().qname) +
                                        "' opened at line " + std::to_string(doc_.elements[open.back().index].pos.line));
        bindings_.resize(open.back().bindings);
        open.pop_back();
    }

    // Content up to the next start tag, or end tags until the root closes (open is then empty).
    void content(std::vector<OpenElement>& open) {
        while (!failed_ && !open.empty()) {
            std::string& text = doc_.elements[open.back().index].text;
            while (at_ < s_.size() && s_[at_] != '<') {
                if (s_[at_] == '&') {
                    reference(text);
                    if (failed_) return;
                } else {
                    text += s_[at_++];
                }
            }
            if (at_ >= s_.size()) return failAt(open.back().offset, "the element '" + std::string(open.back().qname) + "' is not closed");
            if (startsWith("<!--")) {
                comment();
            } else if (startsWith("<![CDATA[")) {
                const size_t start = at_;
                const size_t end = s_.find("]]>", at_ + 9);
                if (end == std::string_view::npos) return failAt(start, "a CDATA section without its end ']]>'");
                text.append(s_.substr(at_ + 9, end - at_ - 9));
                at_ = end + 3;
            } else if (startsWith("<?")) {
                processingInstruction();
            } else if (startsWith("<!")) {
                return fail("'<!' begins no comment or CDATA section here");
            } else if (startsWith("</")) {
                endTag(open);
            } else {
                return;  // a child's start tag
            }
        }
    }

    // The root element and all within it, from its '<'.
    void element() {
        std::vector<OpenElement> open;
        while (true) {
            // At '<' of a start tag.
            const size_t tagStart = at_;
            ++at_;
            const std::string_view qname = name();
            if (failed_) return;
            const auto [prefix, local] = split(qname);
            if (local.empty() || local.find(':') != std::string_view::npos) return failAt(tagStart + 1, "'" + std::string(qname) + "' is no name");
            std::vector<RawAttribute> raw;
            bool empty = false;
            attributes(tagStart, qname, raw, empty);
            if (failed_) return;
            addElement(tagStart, qname, raw, empty, open);
            if (failed_ || open.empty()) return;
            content(open);
            if (failed_ || open.empty()) return;
        }
    }
};

}  // namespace

XmlDocument parseXml(std::string_view content, size_t maxElements) {
    XmlDocument doc;
    Reader reader(content, doc, maxElements);
    reader.document();
    doc.ok = !reader.failed();
    if (!doc.ok) doc.elements.clear();
    return doc;
}

}  // namespace zp
