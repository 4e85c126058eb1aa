#pragma once
// The tip of the day: one tip from Tips.mdb with a heading, a text and, when the tip names a
// help topic, a button that opens it.
#include "platform/ui/UnloadingDialog.h"

#include <QByteArray>
#include <memory>

class Database;
class Recordset;
class clsDAO;
class QCheckBox;
class QLabel;
class QPushButton;

class frmTips : public UnloadingDialog
{
    Q_OBJECT
public:
    explicit frmTips(QWidget* owner = nullptr);
    ~frmTips() override;

    // Loads the tips window and shows it modally over the main window, when it could load.
    static void ShowTipOfTheDay(QWidget* mainWindow);
    // Whether Tips.mdb could be opened; false after the one warning naming the file.
    bool loadedTips() const { return m_ok; }
    // Makes every later loading draw its first tip from this seed instead of the clock.
    static void SetRandomSeed(quint32 seed);

    std::shared_ptr<Database> dbTips;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void buttonTips_Click(int index);
    void ShowRecord();
    bool FindTip();
    Recordset& tips();   // the open tips, or error 91
    void Form_Unload();

    std::unique_ptr<clsDAO> mDAO;
    std::shared_ptr<Recordset> mTips;
    qint16 mTipID = 0;
    QByteArray mBookmark;
    bool m_ok = false;
    bool m_unloaded = false;

    QLabel* Header = nullptr;
    QLabel* Body = nullptr;
    QLabel* HelpIndex = nullptr;
    QCheckBox* TipOption = nullptr;
    QPushButton* buttonTips[3] = {};
};
