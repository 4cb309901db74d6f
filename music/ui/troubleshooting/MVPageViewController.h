#pragma once

#include "music/ui/base/MVMusicTextButton.h"
#include "music/ui/base/MVViewController.h"
#include "music/ui/kit/MVButton.h"

#include <string>
#include <vector>

class MVPageViewController;

// Gives the pager its pages by name.
class MVPageViewControllerDelegate {
public:
    virtual ~MVPageViewControllerDelegate() = default;
    virtual std::string pageName(MVPageViewController* pager, QWidget* page) = 0;
    // Null when there is no page of that name.
    virtual QWidget* pageForName(MVPageViewController* pager, const std::string& name) = 0;
};

// Shows named pages one at a time, with Back and Next buttons and a
// breadcrumb of where the shown page stands. The pages are the delegate's:
// the pager borrows each while it shows it and hands it back (without a
// parent) when it moves on or goes away.
class MVPageViewController : public MVViewController {
public:
    struct Layout {
        QRect next;
        QRect back;
        QRect breadcrumb;
    };

    // The owner shows the first page with showCurrentPage once it holds the
    // pager.
    MVPageViewController(MVPageViewControllerDelegate* delegate, std::vector<std::string> pageNames,
                         QWidget* parent = nullptr);
    ~MVPageViewController() override;

    void onBack();
    void onNext();
    void showCurrentPage();

    int currentIndex() const { return currentIndex_; }
    QWidget* currentPage() const { return currentPage_; }
    // The breadcrumb image for the page at the index.
    static const char* breadcrumbImage(int index);
    static Layout layout(int width, int height, double scale, const QSize& nextSize, const QSize& backSize);

    MVMusicTextButton& nextButton() { return nextButton_; }
    MVMusicTextButton& backButton() { return backButton_; }
    MVButton& breadcrumb() { return breadcrumb_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();
    // Above the buttons: up to 5 pixels above the Next button.
    QRect pageArea() const;

    MVMusicTextButton nextButton_;
    MVMusicTextButton backButton_;
    MVButton breadcrumb_;
    MVPageViewControllerDelegate* delegate_;
    std::vector<std::string> pageNames_;
    int currentIndex_ = 0;
    QWidget* currentPage_ = nullptr;
};
