#pragma once

#include <string>

// What an XmlEventReader meets in a document, in document order. A text is
// one character-data or CDATA node: its entities resolved, its line ends
// made "\n"; whitespace alone between tags is no node, and neither is
// character data outside the elements.
class XmlEventHandler {
public:
    virtual ~XmlEventHandler() = default;

    virtual void startElement(const std::string& name) = 0;
    virtual void endElement() = 0;
    virtual void text(const std::string& value) = 0;
};

// Reads an XML file from its start to its end in pieces of a fixed size and
// hands what it meets to a handler, so that a document of any size is read
// in little memory. It takes the documents that pugixml's default parse
// takes, in the same encodings (UTF-8, UTF-16, UTF-32, Latin-1), and refuses
// those it refuses; the handler may have heard part of a refused document.
class XmlEventReader {
public:
    struct Result {
        bool ok = false;
        // What was wrong, and where, in bytes of the document as UTF-8.
        std::string error;
        long long offset = 0;
    };

    static Result read(const std::string& path, XmlEventHandler& handler);
};
