#pragma once

#include "music/ui/base/MVViewController.h"
#include "music/ui/kit/MVButton.h"
#include "music/ui/kit/MVLabelView.h"

#include <QtWidgets/QLabel>

class MVNoPlaylistsViewController;

class MVNoPlaylistsViewControllerDelegate {
public:
    virtual ~MVNoPlaylistsViewControllerDelegate() = default;
    virtual void addFolderRequested(MVNoPlaylistsViewController* view) = 0;
};

// The panel that takes the playlists table's place when no playlist was
// found: a picture, "No Playlists Found", a hint and "ADD FOLDER".
class MVNoPlaylistsViewController : public MVViewController {
public:
    explicit MVNoPlaylistsViewController(QWidget* parent = nullptr);
    ~MVNoPlaylistsViewController() override;

    // Not owned; may be null.
    MVNoPlaylistsViewControllerDelegate* delegate = nullptr;

    QLabel& header() { return header_; }
    MVLabelView& title() { return title_; }
    MVLabelView& text() { return text_; }
    MVButton& addFolderButton() { return addFolderButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel header_;
    MVLabelView title_;
    MVLabelView text_;
    MVButton addFolderButton_;
};
