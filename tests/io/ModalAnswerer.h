#pragma once
// Answers the modal windows a call opens, in the order they are expected: each is recognised by
// its objectName or its class name once it is the active modal widget, and its answer runs from
// the event loop, so that an answer may itself open the next modal window.
#include <QApplication>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class ModalAnswerer : public QObject
{
public:
    using Answer = std::function<void(QWidget*)>;

    ModalAnswerer()
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        m_timer.start();
    }

    ModalAnswerer& expect(const QString& name, Answer answer)
    {
        m_queue.enqueue({name, std::move(answer)});
        return *this;
    }
    // The names of the windows that were answered, in order.
    QStringList seen() const { return m_seen; }
    bool allAnswered() const { return m_queue.isEmpty(); }

private:
    void poll()
    {
        if (m_queue.isEmpty())
            return;
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == m_last)
            return;
        const QString name = m_queue.head().first;
        if (w->objectName() != name && !w->inherits(name.toLatin1().constData()))
            return;
        Answer answer = m_queue.dequeue().second;
        m_seen << name;
        m_last = w;
        QPointer<QWidget> target(w);
        QTimer::singleShot(0, w, [target, answer] {
            if (target)
                answer(target);
        });
    }

    QTimer m_timer;
    QQueue<QPair<QString, Answer>> m_queue;
    QStringList m_seen;
    QPointer<QWidget> m_last;
};
