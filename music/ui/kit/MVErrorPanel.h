#pragma once

#include "music/ui/kit/MVLabelView.h"
#include "music/ui/kit/MVProgressIndicator.h"
#include "toolkit/Clock.h"

#include <QtWidgets/QWidget>

#include <functional>

// The pink strip under the music window's header that tells of an error,
// with a "Get Help" link after the message and, while the window looks for
// the watch again, "Searching..." with a spinner at its right end.
class MVErrorPanel : public QWidget {
public:
    struct Layout {
        QRect message;
        QRect helpLink;
        QRect indicator;
        QRect activity;
    };

    // Its activity indicator is timed on the clock.
    explicit MVErrorPanel(const MV::Clock& clock, QWidget* parent = nullptr);

    // Sets the message and fits the label, and the link after it, to the
    // text.
    void setMessage(const QString& text);
    // The activity indicator, its text and the help link.
    void showActivity();
    void hideActivity();
    // The help link without the activity: nothing looks for the watch.
    void showHelpOnly();

    MVLabelView& messageLabel() { return message_; }
    MVLabelView& activityLabel() { return activity_; }
    MVLabelView& helpLink() { return helpLink_; }
    MVProgressIndicator& activityIndicator() { return indicator_; }

    // Where the parts go in a panel of the given client rectangle: the
    // message keeps its width, the link follows it after the gap, the
    // spinner (a square 0.57 of the height) sits 15 pixels from the right at
    // 96 DPI with the activity text before it.
    static Layout layout(const QRect& client, double s, int messageWidth, int linkGap, const QSize& helpTextSize,
                         int activityWidth);

    // Opens the help page; the desktop's browser unless replaced.
    std::function<void(const QString& url)> openUrl;

    static uint32_t backgroundColor();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The link stands a space's width after the message, as a word after a
    // sentence does, not against its last letter.
    int linkGap() const;

    MVProgressIndicator indicator_;
    MVLabelView message_;
    MVLabelView activity_;
    MVLabelView helpLink_;
};
