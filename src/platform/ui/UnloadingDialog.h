#pragma once
// The close mechanics that the program's loaded dialogs share. Every way of closing such a
// window (its buttons, Esc, the close box, Forms::unload) ends in one unload through the
// loaded-window list, and the window's own question is asked once per close. The window keeps
// its own question and unload work in its closeEvent override, which ends by calling this
// closeEvent.
#include <QDialog>

class UnloadingDialog : public QDialog
{
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    // True once the window's close question has been answered: the close that follows (the
    // list's own close of the window, or reject() reached from it) does not ask again. A
    // question that keeps the window open leaves it unanswered, so the next close asks again.
    bool closeAnswered() const { return m_closing; }
    void setCloseAnswered() { m_closing = true; }

    // Unloads the window through Forms::unload, running its close handlers; true when it is
    // gone. When a handler kept it open, the next close starts afresh.
    bool unloadMe();
    // The same, once control is back in the event loop: for a close asked for from inside a
    // handler that must finish first.
    void unloadLater();

    // Esc (and the close box, through QDialog::closeEvent) closes the window the way every
    // other close does: with the window's question, then unloaded.
    void reject() override;
    // Marks the question answered and closes; a close that did not come through unloadMe (the
    // title bar's close box, a plain close()) is followed by the unload the buttons do.
    void closeEvent(QCloseEvent* e) override;

private:
    bool m_closing = false;     // the close question has been answered
    bool m_unloading = false;   // closing through unloadMe
};
