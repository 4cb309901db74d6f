#include "webdav/UuidString.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace MV {

std::string generateUuidString() {
    // to_string already writes lower-case hexadecimal digits.
    return boost::uuids::to_string(boost::uuids::random_generator()());
}

}  // namespace MV
