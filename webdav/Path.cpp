/*
 * Keeps remote paths as normalized text and does all path arithmetic on that text. Construction
 * from text and assignment of text go through normalize, which is what lets the other methods
 * search for slashes without checking the form first. The empty text is carried through as "no
 * path", so most methods test for it, or for the root, before cutting or joining.
 */
#include "webdav/Path.h"

#include "webdav/RemoteFiles.h"

namespace WebDav {

Path::Path(const std::string& text) : text_(normalize(text)) {}

Path::Path(const char* text) : text_(normalize(text ? std::string(text) : std::string())) {}

Path& Path::operator=(const std::string& text) {
    text_ = normalize(text);
    return *this;
}

Path& Path::operator=(const char* text) {
    text_ = normalize(text ? std::string(text) : std::string());
    return *this;
}

Path Path::root() {
    return Path("/");
}

std::string Path::normalize(const std::string& text) {
    if (text.empty())
        return text;
    std::string result = text.front() == '/' ? text : "/" + text;
    // The size test stops at one character, so "//" shrinks to the root "/" and not to the empty
    // path.
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

bool Path::isRoot() const {
    return text_ == "/";
}

bool Path::isEmptyOrRoot() const {
    return text_.empty() || isRoot();
}

std::string Path::fileName() const {
    if (isEmptyOrRoot())
        return std::string();
    return text_.substr(text_.rfind('/') + 1);
}

Path Path::parent() const {
    if (isEmptyOrRoot())
        return Path();
    const std::string::size_type slash = text_.rfind('/');
    if (slash == std::string::npos)
        return Path();
    // In "/a" the only slash is at 0; cutting there would leave the empty path, which means "no
    // path", so the root is named explicitly.
    if (slash == 0)
        return root();
    return Path(text_.substr(0, slash));
}

Path Path::append(const std::string& component) const {
    if (component.empty())
        return *this;
    const Path tail(component);
    // Joining onto the root's own slash would give "//b" for "b", so the normalized component is
    // already the answer.
    if (isRoot())
        return tail;
    Path result;
    result.text_ = text_ + tail.text_;
    return result;
}

std::string Path::relativeTo(const Path& base) const {
    if (isEmptyOrRoot() || base.isEmptyOrRoot())
        return text_;
    if (text_ == base.text_)
        return std::string();
    // The separator belongs to the prefix: for base "/a", the path "/a/b" matches "/a/" and leaves
    // "b".
    const std::string prefix = base.text_ + "/";
    if (text_.compare(0, prefix.size(), prefix) == 0)
        return text_.substr(prefix.size());
    return text_;
}

bool Path::isBelow(const Path& base) const {
    if (isEmptyOrRoot() || base.isEmptyOrRoot())
        return false;
    const std::string prefix = base.text_ + "/";
    return text_.size() > prefix.size() && text_.compare(0, prefix.size(), prefix) == 0;
}

Path Path::join(const Path& base, const std::string& reference) {
    // An empty base wins even over an absolute reference.
    if (base.empty() || reference.empty())
        return base;
    if (reference.front() == '/')
        return Path(reference);
    return Music::RemoteFiles::joinPath(base, reference);
}

}  // namespace WebDav
