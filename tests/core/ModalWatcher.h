#pragma once
// Answers modal windows that a test expects: polls for the active modal window, records it and
// lets the test's callback close it.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class ModalWatcher : public QObject
{
public:
    explicit ModalWatcher(std::function<void(QWidget*)> onModal) : m_onModal(std::move(onModal))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (w && w != m_last) {
                m_last = w;
                seen.append(w->objectName());
                m_onModal(w);
            }
        });
        m_timer.start(5);
    }
    QStringList seen;

private:
    std::function<void(QWidget*)> m_onModal;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};
