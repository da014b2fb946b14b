// A small strict reader of the XML that GPX and KML files are written in: elements, attributes in
// either quote, character data, the five predefined entities and character references,
// CDATA sections, comments, processing instructions and namespaces (default and
// prefixed). A DOCTYPE, and with it any entity of its own, is refused, and so is anything
// that is not well-formed: the first fault ends the reading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"

namespace zp {

struct XmlAttribute {
    int ns = 0;  // index into XmlDocument::namespaces; 0: none
    std::string name;  // without its prefix
    std::string value;  // with references replaced
    SourcePos pos;
};

struct XmlElement {
    int ns = 0;
    std::string name;
    SourcePos pos;  // of its '<'
    std::vector<XmlAttribute> attributes;
    std::string text;  // the character data directly inside it, CDATA included, in order
    SourcePos textPos;  // of the first character after its start tag; line 0 for an empty-element tag
    std::vector<size_t> children;  // indexes into XmlDocument::elements, in order

    const XmlAttribute* attribute(std::string_view attributeName) const;  // without a namespace
};

struct XmlDocument {
    std::vector<std::string> namespaces{""};  // each URI once; 0 is no namespace
    std::vector<XmlElement> elements;         // in document order; 0 is the root
    // The first fault; the document is empty when there is one.
    bool ok = false;
    SourcePos errorPos;
    std::string error;

    const XmlElement& root() const { return elements.front(); }
    const std::string& nsOf(const XmlElement& e) const { return namespaces[static_cast<size_t>(e.ns)]; }
};

// Elements nest at most this deep; a document holds at most this many (a track of 1.3
// million points, each with its elevation and time, and some 400 MB held in memory).
constexpr size_t kXmlMaxDepth = 256;
constexpr size_t kXmlMaxElements = 4'000'000;

XmlDocument parseXml(std::string_view content, size_t maxElements = kXmlMaxElements);

}  // namespace zp
