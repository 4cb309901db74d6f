#pragma once

#include <memory>
#include <string>
#include <vector>

class QWidget;

// Asks the user for audio files to open. The tracks screen runs one; tests
// put a scripted one in its place.
class MVFileOpenDialog {
public:
    virtual ~MVFileOpenDialog() = default;

    // The chosen items' paths (UTF-8), in the order chosen; empty when the
    // user cancels or the dialog fails.
    virtual std::vector<std::string> chooseFiles(QWidget* owner) = 0;

    // The desktop's dialog: several existing files of the "Audio" type
    // (mp2, mp3, ac3, aac, m4a, wav, wma, in either letter case).
    static std::unique_ptr<MVFileOpenDialog> create();
};
