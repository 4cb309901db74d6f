#pragma once

#include <string>

struct ConfigFileReading;

// Saves a changed document over the configuration file it was read from.
//
// A path that is a symbolic link is followed, so the file it points to is
// replaced and the link stays. The document goes to a temporary file renamed
// over the target, so a reader or a crash never meets half a file; a replaced
// file keeps its permissions, a new one is the user's alone. A file read as
// Damaged or Recovered is first kept beside the target ("<name>.corrupt",
// then ".corrupt.1" and on, never over an older one), and put back when the
// save fails. The document is indented, or written without indentation when
// the indented form would be larger than ConfigFileReader::MaxFileSize; one
// larger than that even so is not written, since no later reading would take it.
class ConfigFileWriter {
public:
    struct Outcome {
        // Why nothing was saved; empty when the document was.
        std::string failure;
        // Where the earlier file was kept; empty when it was not.
        std::string keptAs;
    };

    static Outcome write(const std::string& path, const ConfigFileReading& reading);
};
