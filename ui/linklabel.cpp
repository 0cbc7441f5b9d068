/*
 * Gives a plain label the click behaviour of a link through an event filter that the label owns.
 * Presses are swallowed, and the callback runs on release.
 */
#include "ui/linklabel.h"

#include <QLabel>
#include <QMouseEvent>

namespace {

class LinkClickFilter : public QObject
{
public:
    LinkClickFilter(QLabel *label, std::function<void()> onClick)
        : QObject(label), m_label(label), m_onClick(std::move(onClick))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::MouseButtonRelease: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // The label holds the mouse from press to release, so the release can come from
            // outside it. Dragging off the label before letting go therefore cancels the click.
            if (mouse->button() == Qt::LeftButton &&
                m_label->rect().contains(mouse->position().toPoint()))
                m_onClick();
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    QLabel *m_label;
    std::function<void()> m_onClick;
};

} // namespace

void MakeLinkLabel(QLabel *label, std::function<void()> onClick)
{
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(new LinkClickFilter(label, std::move(onClick)));
}
