#pragma once
// The modal window in which the error handler shows a failure: icon, fixed message, OK, and a
// Details button that unfolds every error reported since the window was loaded.
#include "platform/ui/UnloadingDialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class frmErrorMessage : public UnloadingDialog
{
    Q_OBJECT
    Q_PROPERTY(int IconImage READ iconImage WRITE setIconImage)

public:
    // The loaded window, loading it hidden when create is true and it is not loaded.
    static frmErrorMessage* instance(bool create);

    int iconImage() const { return m_iconImage; }
    void setIconImage(int code) { m_iconImage = code; }
    static int GetIconIndex(int iconCode);

    void appendDetails(const QString& block);   // block uses CR LF line breaks
    QString detailsText() const { return m_details; }
    void setMessage(const QString& text);

    // Heights in twips, as laid out: the label's height drives the window's.
    int labelHeightTwips() const;
    int windowHeightTwips() const { return m_heightTwips; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    explicit frmErrorMessage(QWidget* parent = nullptr);
    void errorButton_Click(int index);
    void setHeightTwips(int twips);
    void placeBelowLabel();

    QLabel* lblMessage = nullptr;
    QLabel* ImageIcon[2] = {nullptr, nullptr};
    QPushButton* errorButton[2] = {nullptr, nullptr};
    QPlainTextEdit* txtDetails = nullptr;

    QString m_details;
    int m_iconImage = 0;
    bool mDetailsShown = false;
    int mSavedPointer = 0;
    int m_heightTwips = 0;
};
