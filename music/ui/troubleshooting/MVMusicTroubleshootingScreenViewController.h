#pragma once

#include "music/ui/base/MVViewController.h"
#include "music/ui/kit/MVButton.h"
#include "music/ui/kit/MVLabelView.h"
#include "music/ui/kit/MVTextFlags.h"

#include <QtWidgets/QLabel>

#include <functional>

class MVMusicScreenContext;

// One page of the connection tips: a picture, "Try These Tips to Connect"
// with its page counter, a title and a description on white. The pages add
// their own lines and links below.
class MVMusicTroubleshootingScreenViewController : public MVViewController {
public:
    struct Content {
        // 1 to 4.
        int number;
        const char* title;
        const char* description;
        // Resource names; the second above a DPI scale of 1.0.
        const char* picture;
        const char* picture2x;
    };

    struct Layout {
        QRect picture;
        QRect heading;
        QRect counter;
        QRect title;
        QRect description;
    };

    static constexpr int PageCount = 4;
    // The static style of the pages' one-line labels: sized to their text,
    // they must never wrap.
    static constexpr uint32_t OneLine = MVTextFlags::StaticCenterImage | MVTextFlags::StaticNoPrefix;

    // The context is kept for the page's life and not used.
    MVMusicTroubleshootingScreenViewController(MVMusicScreenContext* context, const Content& content,
                                               QWidget* parent = nullptr);

    static Layout layout(int width, int height, double scale, int headingWidth, int counterWidth);
    // The picture for the scale.
    static const char* pictureFor(const Content& content, double scale);

    MVLabelView& heading() { return heading_; }
    MVLabelView& counter() { return counter_; }
    QLabel& title() { return title_; }
    MVLabelView& description() { return description_; }
    MVButton& picture() { return picture_; }

    // Opens a help article's address; the desktop's browser by default.
    std::function<void(const QString& url)> openUrl;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Places what a page adds, after the common controls.
    virtual void layoutPageControls(int width, int height, double scale);
    // Opens the address of the string; a failure is not reported.
    void openHelpArticle(unsigned stringId);
    // Makes a label of the page's small texts.
    void setUpLabel(MVLabelView& label, const char* text, const char* color, bool underline);

    MVMusicScreenContext* context_;

private:
    MVLabelView heading_;
    MVLabelView counter_;
    QLabel title_;
    MVLabelView description_;
    MVButton picture_;
};
