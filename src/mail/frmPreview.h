#pragma once
// The mail preview window: shows one merged message of a preview run and collects the user's
// answer in the hidden reply box (1 OK, 2 Do not send, 3 Cancel; 0 while waiting).
#include <QElapsedTimer>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmPreview : public QWidget
{
    Q_OBJECT
public:
    // The one preview window, loaded (and centred) on first access.
    static frmPreview* instance();
    static bool isLoaded();
    static void unload();

    QPlainTextEdit* txtPreview = nullptr;
    QWidget* ButtonHolder = nullptr;
    QPushButton* Command1[4] = {};   // indexes 1 to 3
    QLineEdit* txtReply = nullptr;
    QPushButton* buttonHelp = nullptr;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    frmPreview();
    void Form_Load();
    void Form_Resize();
    void Command1_Click(int index);
    void buttonHelp_Click();

    QElapsedTimer mShownAt;   // since the message in view appeared
};
