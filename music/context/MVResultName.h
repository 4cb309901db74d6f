#pragma once

#include <memory>
#include <string>

// The name of a refresh or sync result in the log, from the pair of fields
// both results begin with: status, then error kind.
class MVResultName {
public:
    template <class Result>
    static std::string of(const std::shared_ptr<const Result>& result) {
        return result ? of(result->status, result->errorKind) : std::string();
    }

    static std::string of(int status, int errorKind) {
        switch (status) {
        case 0:
            return "SUCCESS";
        case 2:
            return "CANCELLED";
        default:
            break;
        }
        switch (errorKind) {
        case 1:
            return "COMMON ERROR";
        case 2:
            return "COMMUNICATION ERROR";
        case 3:
            return "OUT OF SPACE ERROR";
        default:
            // The screens match this text as it is written.
            return "UNKOWN ERROR";
        }
    }
};
