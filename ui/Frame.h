#pragma once

#include <QGroupBox>
#include <QList>

class QRadioButton;

namespace quorvel
{

// A frame as the windows draw it: an etched line (grey, with white inside it at the top
// and left and outside it at the right and bottom) whose top runs through the middle of
// the caption. The controls it holds sit inside the line, below the caption.
class Frame : public QGroupBox
{
    Q_OBJECT
public:
    explicit Frame(const QString &caption, QWidget *parent = nullptr);
    // Where the caption is drawn, over the top line; empty without a caption.
    QRect captionRect() const;
    // Inside the line and below the caption: where the controls it holds belong.
    QRect innerRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int lineTop() const;
};

// The option buttons of one group, in tab order, are one stop for the keyboard: Tab lands
// on the checked one (on the first while none is checked) and the arrow keys move the
// choice within the group.
void makeOptionGroup(const QList<QRadioButton *> &options);

} // namespace quorvel
