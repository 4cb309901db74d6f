#pragma once

#include "tests/peers/InMemoryWatch.h"

#include <map>
#include <string>

namespace librarycheck {

// The answers of a phase, request by request, that agree a file is gone:
// its own request answered 404 and a listing of its folder left it out, and
// no answer since showed it. A file the master names but the library never
// read is gone by the library's evidence on those two answers, whether they
// told the truth or not: a folder delete that then takes it took no file the
// library had a word of.
class GoneAnswers {
public:
    explicit GoneAnswers(bool foldCase) : foldCase_(foldCase) {}

    // Takes in one request, in the order the watch answered them.
    void note(const testpeers::InMemoryWatch::LoggedRequest& request);
    // Whether the answers so far agree that the file is gone.
    bool agree(const std::string& file) const;

private:
    std::string spelt(std::string path) const;

    struct Said {
        bool ownNotFound = false;
        bool leftOut = false;
    };

    bool foldCase_;
    std::map<std::string, Said> said_;
};

}  // namespace librarycheck
