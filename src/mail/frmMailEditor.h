#pragma once
// The e-mail template editor: a modeless window beside the main window that edits one template at
// a time (subject, body with field tags, one attached file) and moves it to and from the template
// store. Its two dialogs, the open/name dialog and the field-tag picker, are loaded with it and
// stay hidden between uses; the open/name dialog's lists hold the editor's current type and name.
#include "platform/ui/Forms.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class clsMailTemplate;
class frmFieldTags;
class frmTemplate;
class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolBar;

class frmMailEditor : public QMainWindow, public Forms::AsksBeforeUnload
{
    Q_OBJECT
public:
    // Loads the editor when it is not loaded, shows it and brings it forward.
    static void ShowEditor();
    // The loaded editor, or null.
    static frmMailEditor* loaded();

    ~frmMailEditor() override;

    // Controls (objectName = name; arrays as name_index).
    QWidget* TopToolbar = nullptr;
    QFrame* TopToolbarFrame = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QAction* ToolbarButton[14] = {};   // 1 to 13; 3, 6, 9 and 12 are separators
    QLabel* Label1[2] = {};
    QLabel* lblTemplateType = nullptr;
    QLabel* lblTemplateName = nullptr;
    QPushButton* FieldTagButton = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* tSubject = nullptr;
    QPlainTextEdit* tBody = nullptr;
    QPushButton* AttachButton = nullptr;
    QPushButton* RemoveAttachButton = nullptr;
    QGroupBox* FileAttachmentInfo = nullptr;
    QLabel* lblFileLabels[3] = {};
    QLabel* lblFileInfo[3] = {};
    QMenu* menuMail[2] = {};
    QAction* submenuTemplate[12] = {};
    QAction* submenuEdit[5] = {};
    QAction* menuHelp = nullptr;

    // The editor's state.
    std::shared_ptr<clsMailTemplate> mTemplate;
    qint16 mTemplateIndex = -1;
    QPointer<QWidget> mLastFocus;
    frmTemplate* templateDialog() const { return mTemplateDialog; }
    frmFieldTags* fieldTagPicker() const { return mFieldTags; }

    // The items of the Template and Edit menus, by their place (separators hold a place too).
    enum TemplateItem : qint16 {
        TemplateNew = 0, TemplateOpen = 1, TemplateSave = 3, TemplateSaveAs = 4, TemplateDelete = 6, TemplatePrint = 8,
        TemplatePrintSetup = 9, TemplateExit = 11
    };
    enum EditItem : qint16 { EditAttachFile = 0, EditRemoveAttachment = 1, EditUndoSinceLastSave = 3, EditCheckSpelling = 4 };

    // Commands (public so that they can be driven directly).
    void submenuTemplate_Click(qint16 Index);
    void submenuEdit_Click(qint16 Index);
    void Toolbar1_ButtonClick(QAction* Button);
    void menuHelp_Click();
    void FieldTagButton_Click();
    void GetFileInfo();
    void ProcessTag();
    void PrintTemplate();

    // The save question of a closing program, asked before any window is unloaded.
    bool queryUnload() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmMailEditor();
    void BuildWindow();
    void Form_Load();
    void Form_Resize();
    bool Form_QueryUnload();
    void Form_Unload();
    void SetMenus();
    void MarkChanged();

    // Template commands.
    void NewTemplate();
    void OpenTemplate();
    void SaveTemplate();
    void SaveTemplateAs();
    void DeleteTemplate();
    void UndoSinceLastSave();
    int AskSaveChanges();   // the save question: Yes, No or Cancel
    bool AskToSave();       // the save question of New and Open; false when the user cancelled
    bool SaveNeedsAName() const;
    void ShowTemplate();
    void NoteShownTemplate();
    void RestoreShownTemplate();
    void PrintSetup();

    frmTemplate* mTemplateDialog = nullptr;
    frmFieldTags* mFieldTags = nullptr;
    bool mLoadStopped = false;
    bool mUnloaded = false;
    bool mUnloadAgreed = false;   // the save question was answered for the close under way
    // The type row, labels and identifier of the template the editor shows, noted whenever it
    // opens or saves one, so that a dialog that ends without saving can put them back.
    int mShownType = -1;
    QString mShownTypeLabel;
    QString mShownNameLabel;
};
