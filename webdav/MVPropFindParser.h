#pragma once

#include "webdav/PropFindEntry.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

// Turns the body of a PROPFIND reply (a WebDAV multistatus document) into one
// entry per response, in reply order. Made for one reply, used once.
class MVPropFindParser : public pugi::xml_tree_walker {
public:
    // basePath is cut from the front of each href: the URL-unescaped base URL
    // of the request.
    MVPropFindParser(const std::vector<char>& body, const std::string& basePath);

    // Never fails: whatever the body holds, the answer is a list, possibly
    // empty; a document cut short yields what was read before the cut.
    std::vector<WebDav::PropFindEntry> parse();

    bool for_each(pugi::xml_node& node) override;
    bool end(pugi::xml_node& node) override;

private:
    void storeCurrent();
    void leaveResourceType(const pugi::xml_node& node);
    void readProperty(WebDav::Property property, const pugi::xml_node& node);

    std::string basePath;
    pugi::xml_document document;
    std::string text;
    std::vector<WebDav::PropFindEntry> entries;
    WebDav::PropFindEntry current;
    bool inResourceType = false;
    pugi::xml_node resourceTypeNode;
};
