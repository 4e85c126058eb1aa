#pragma once
// Answers the modal windows a test expects, in three ways:
//  - answerNextModal: one answer for the window that the next blocking call shows, run from
//    inside that call (the window's activation has run by then);
//  - ModalWatcher: answers every modal window that shows while it lives;
//  - ModalAnswerer: answers the windows in the order they are expected, each recognised by its
//    objectName or class name, from the event loop, so that an answer may open the next one.
// The watchers poll for the active modal widget and answer each window once; seen lists the
// windows answered, in order (by objectName, or by the name they were expected under).
#include <QApplication>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

using ModalAnswer = std::function<void(QWidget*)>;

// What an answer armed with answerNextModal found.
struct ModalSeen
{
    bool seen = false;
    QString name;   // its objectName
};

// tries: how many more passes of the event loop to look for the window when it is not up yet.
inline std::shared_ptr<ModalSeen> answerNextModal(ModalAnswer answer, int tries = 0,
                                                  std::shared_ptr<ModalSeen> seen = std::make_shared<ModalSeen>())
{
    QTimer::singleShot(0, [=] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m && tries > 0) {
            answerNextModal(answer, tries - 1, seen);
            return;
        }
        if (!m)
            return;
        seen->seen = true;
        seen->name = m->objectName();
        answer(m);
    });
    return seen;
}

class ModalPoller : public QObject
{
public:
    QStringList seen;

protected:
    ModalPoller()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || w == m_last || !accepts(w))
                return;
            m_last = w;
            answer(w);
        });
        m_timer.start(5);
    }
    virtual bool accepts(QWidget*) const { return true; }
    virtual void answer(QWidget* w) = 0;

private:
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

class ModalWatcher : public ModalPoller
{
public:
    explicit ModalWatcher(ModalAnswer onModal) : m_onModal(std::move(onModal)) {}

private:
    void answer(QWidget* w) override
    {
        seen.append(w->objectName());
        m_onModal(w);
    }
    ModalAnswer m_onModal;
};

class ModalAnswerer : public ModalPoller
{
public:
    ModalAnswerer& expect(const QString& name, ModalAnswer answer)
    {
        m_queue.enqueue({name, std::move(answer)});
        return *this;
    }
    bool allAnswered() const { return m_queue.isEmpty(); }

private:
    bool accepts(QWidget* w) const override
    {
        if (m_queue.isEmpty())
            return false;
        const QString& name = m_queue.head().first;
        return w->objectName() == name || w->inherits(name.toLatin1().constData());
    }
    void answer(QWidget* w) override
    {
        auto [name, answer] = m_queue.dequeue();
        seen.append(name);
        QPointer<QWidget> target(w);
        QTimer::singleShot(0, w, [target, answer] {
            if (target)
                answer(target);
        });
    }
    QQueue<QPair<QString, ModalAnswer>> m_queue;
};
