// The template editor's window: layout, life, change tracking, the enabling of its commands, the
// attachment panel, spelling and help.
#include "mail/frmMailEditor.h"

#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "core/modReferenceData.h"
#include "mail/frmMailEditorText.h"
#include "mail/clsMailTemplate.h"
#include "mail/frmFieldTags.h"
#include "mail/frmTemplate.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QToolBar>
#include <QValidator>
#include <utility>

namespace {
const QString kModule = QStringLiteral("frmMailEditor");
constexpr int kHelpContext = 101;
// Applies to what the user types into the subject. SubjectLengthValidator enforces it, so text set
// by code can be longer.
constexpr int kSubjectMaxTyped = 75;
// The window's outer width and height are its client area plus these (border, title, menu).
constexpr int kFrameWidth = 120;
constexpr int kFrameHeight = 690;
// Smallest outer size in twips. Less the frame allowance this leaves a client area of 7830 - 120 =
// 7710 by 5865 - 690 = 5175, and 7710 is also the width of the toolbar strip.
constexpr int kMinWidth = 7830;
constexpr int kMinHeight = 5865;

// Set by ShowEditor once the constructor has returned, so it is still null while the first
// Form_Load runs. As a QPointer it also turns null by itself when the window is destroyed.
QPointer<frmMailEditor> g_editor;

// Typing stops at the subject's size; text set by code (an inserted tag) may run past it, and
// such a subject can still be shortened.
class SubjectLengthValidator : public QValidator
{
public:
    // The line edit becomes the validator's parent and so deletes it.
    explicit SubjectLengthValidator(QLineEdit* edit) : QValidator(edit)
    {
        // textChanged also fires for text set by code, which textEdited would not report. Without
        // that, m_length would be stale after a tag is inserted and the subject could not be
        // shortened.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_length = int(text.size()); });
    }
    // Rejects an input only when it is both over the limit and longer than the present text. With
    // 90 characters left by an inserted tag, 89 is acceptable and so is a replacement that keeps
    // 90, but 91 is Invalid; from 75 characters, 76 is Invalid.
    State validate(QString& input, int&) const override
    {
        if (input.size() > kSubjectMaxTyped && input.size() > m_length)
            return Invalid;
        return Acceptable;
    }

private:
    int m_length = 0;   // of the text as it stands, the edit being validated not yet in it
};

// Works on a copy of the label's palette, because the palette in use is read-only; setting the
// colour without naming a group changes it for the active, inactive and disabled states alike.
void setTextColor(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

// A key that types a character, Enter, Backspace or a control character (Ctrl+V, Ctrl+X, ...).
bool producesCharacter(const QKeyEvent* ke)
{
    const int key = ke->key();
    // Tab keys carry a text of their own and would pass the last test below, yet they only move
    // the focus here, so they must be ruled out first.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Backspace)
        return true;
    if ((ke->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return true;
    // Arrows and function keys have no text and end up as false. Delete may carry a control
    // character on some platforms, so it is excluded by key; the event filter tests for it
    // separately.
    return !ke->text().isEmpty() && key != Qt::Key_Delete;
}
}

// Returns the editor only if the pointer is set and the window is still registered as loaded;
// otherwise null, which tells ShowEditor to build a new one.
frmMailEditor* frmMailEditor::loaded()
{
    if (g_editor && Forms::isLoaded(g_editor))
        return g_editor;
    return nullptr;
}

// Keeps to one editor: a second call brings the existing window forward with its text untouched.
// On the first call the constructor has already loaded the window and shown it, so the calls at
// the end only restore and raise it.
void frmMailEditor::ShowEditor()
{
    frmMailEditor* w = loaded();
    if (!w) {
        w = new frmMailEditor();
        g_editor = w;
    }
    // A load that stopped on a failure leaves the window loaded and hidden.
    if (w->mLoadStopped)
        return;
    // A plain show would leave a minimized window minimized.
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
}

// The order matters: Form_Load fills and enables controls, so BuildWindow has to have created them
// all before it runs.
frmMailEditor::frmMailEditor() : QMainWindow(nullptr)
{
    setObjectName(QStringLiteral("frmMailEditor"));
    Forms::add(this);
    // Deletion on close stays off until closeEvent has agreed to the close and run Form_Unload; it
    // switches the attribute on itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    BuildWindow();
    Form_Load();
}

// Covers a window destroyed without passing through closeEvent. The flag keeps Form_Unload from
// running a second time after a normal close.
frmMailEditor::~frmMailEditor()
{
    if (!mUnloaded)
        Form_Unload();
}

void frmMailEditor::BuildWindow()
{
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setWindowIcon(QIcon(QStringLiteral(":/images/toolbar/templates.svg")));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    client->setMinimumSize(twipsToPixelsX(kMinWidth - kFrameWidth), twipsToPixelsY(kMinHeight - kFrameHeight));
    // The layout follows the client area's own resize events, which reach Form_Resize through
    // eventFilter.
    client->installEventFilter(this);

    // Menus.
    menuMail[0] = menuBar()->addMenu(QStringLiteral("Template"));
    menuMail[0]->setObjectName(QStringLiteral("menuMail_0"));
    const char* templateItems[12] = {"&New Template...", "&Open Template...", nullptr, "&Save Template",
                                     "Save Template &As...", nullptr, "&Delete Template", nullptr,
                                     "&Print", "Print &Setup...", nullptr, "E&xit"};
    // A null caption becomes a separator but keeps its place in the array, so the position of an
    // item is also the index its click sends: the separator is 2 and Save Template is 3. Inserting
    // or removing an entry shifts the later ones away from the Template constants that index this
    // array.
    for (int i = 0; i < 12; ++i) {
        QAction* a = templateItems[i] ? menuMail[0]->addAction(QString::fromLatin1(templateItems[i])) : menuMail[0]->addSeparator();
        a->setObjectName(QStringLiteral("submenuTemplate_%1").arg(i));
        submenuTemplate[i] = a;
        if (templateItems[i])
            connect(a, &QAction::triggered, this, [this, i] { submenuTemplate_Click(qint16(i)); });
    }
    menuMail[1] = menuBar()->addMenu(QStringLiteral("&Edit"));
    menuMail[1]->setObjectName(QStringLiteral("menuMail_1"));
    const char* editItems[5] = {"&Attach File...", "&Remove Attachment", nullptr, "&Undo Since Last Save", "Check &Spelling..."};
    // Same scheme as the Template menu: the separator takes index 2, so Undo is 3 and Spelling 4,
    // and the Edit constants must agree with these positions.
    for (int i = 0; i < 5; ++i) {
        QAction* a = editItems[i] ? menuMail[1]->addAction(QString::fromLatin1(editItems[i])) : menuMail[1]->addSeparator();
        a->setObjectName(QStringLiteral("submenuEdit_%1").arg(i));
        submenuEdit[i] = a;
        if (editItems[i])
            connect(a, &QAction::triggered, this, [this, i] { submenuEdit_Click(qint16(i)); });
    }
    menuHelp = menuBar()->addAction(QStringLiteral("&Help"));
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    menuHelp->setShortcut(QKeySequence(Qt::Key_F1));
    connect(menuHelp, &QAction::triggered, this, &frmMailEditor::menuHelp_Click);

    // Toolbar strip.
    TopToolbar = placeTwips(new QWidget(client), QStringLiteral("TopToolbar"), 0, 0, 7710, 420);
    // The frame starts 90 twips above the strip, so its top edge is clipped away, and its 510
    // twips of height end exactly at the strip's 420. The toolbar at 135 inside the frame
    // therefore sits 45 below the strip's top.
    TopToolbarFrame = placeTwips(new QFrame(TopToolbar), QStringLiteral("TopToolbarFrame"), 0, -90, 7710, 510);
    TopToolbarFrame->setFrameShape(QFrame::StyledPanel);
    Toolbar1 = placeTwips(new QToolBar(TopToolbarFrame), QStringLiteral("Toolbar1"), 45, 135, 4155, 330);
    Toolbar1->setIconSize(QSize(16, 16));
    Toolbar1->setFloatable(false);
    Toolbar1->setMovable(false);
    // Buttons are counted from 1, so entry 0 is an empty filler that is never turned into an
    // action; the other empty entries become separators. SetMenus addresses the buttons by these
    // positions, for example 4 for Save and 7 for Undo.
    const struct { const char* tag; const char* tip; const char* picture; } buttons[14] = {
        {}, {"New", "New Template", "editor/new"}, {"Open", "Open Template", "editor/open"}, {},
        {"Save", "Save Template", "editor/save"}, {"SaveAs", "Save Template As", "editor/save_as"}, {},
        {"Undo", "Undo to last save", "editor/undo"}, {"Delete", "Delete Template", "editor/delete"}, {},
        {"Spelling", "Check Spelling", "editor/spelling"}, {"Print", "Print", "editor/print"}, {},
        {"Help", "Help", "toolbar/help"}};
    for (int i = 1; i <= 13; ++i) {
        QAction* a;
        if (!buttons[i].tag) {
            a = Toolbar1->addSeparator();
            a->setObjectName(QStringLiteral("ToolbarButton_%1").arg(i));
        } else {
            a = Toolbar1->addAction(QIcon(QStringLiteral(":/images/%1.svg").arg(QLatin1String(buttons[i].picture))),
                                    QString::fromLatin1(buttons[i].tip));
            a->setObjectName(QStringLiteral("ToolbarButton_%1").arg(i));
            a->setToolTip(QString::fromLatin1(buttons[i].tip));
            // Toolbar1_ButtonClick chooses the command by this text, so a tag changed here has to
            // be changed there too.
            a->setData(QString::fromLatin1(buttons[i].tag));
            connect(a, &QAction::triggered, this, [this, a] { Toolbar1_ButtonClick(a); });
        }
        ToolbarButton[i] = a;
    }

    // Type, name and subject.
    Label1[0] = placeTwips(new QLabel(QStringLiteral("Template Type:"), client), QStringLiteral("Label1_0"), 150, 555, 1185, 240);
    Label1[1] = placeTwips(new QLabel(QStringLiteral("Template Name:"), client), QStringLiteral("Label1_1"), 135, 855, 1185, 240);
    for (QLabel* l : Label1) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        FitCaptionWidth(l);
    }
    lblTemplateType = placeTwips(new QLabel(QStringLiteral("New"), client), QStringLiteral("lblTemplateType"), 1440, 555, 4425, 240);
    lblTemplateName = placeTwips(new QLabel(QStringLiteral("New"), client), QStringLiteral("lblTemplateName"), 1440, 855, 4425, 240);
    setTextColor(lblTemplateType, QColor(0, 0, 192));
    setTextColor(lblTemplateName, QColor(0, 0, 192));

    FieldTagButton = placeTwips(new QPushButton(QIcon(QStringLiteral(":/images/buttons/field_tag.svg")),
                                                QStringLiteral("Insert Field Tag"), client),
                                QStringLiteral("FieldTagButton"), 6090, 810, 1485, 315);
    Label2 = placeTwips(new QLabel(QStringLiteral("Subject:"), client), QStringLiteral("Label2"), 150, 1290, 1185, 195);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tSubject = placeTwips(new QLineEdit(client), QStringLiteral("tSubject"), 1410, 1245, 6210, 285);
    tSubject->setValidator(new SubjectLengthValidator(tSubject));
    tBody = placeTwips(new QPlainTextEdit(client), QStringLiteral("tBody"), 15, 1590, 7665, 3555);
    tBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the body for the next control instead of typing a tab character, which is why
    // producesCharacter can ignore the key.
    tBody->setTabChangesFocus(true);
    // The selection stays visible while the box has no focus.
    {
        QPalette p = tBody->palette();
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
        tBody->setPalette(p);
    }
    // The filter sees a key before the box handles it. It marks the template as changed and
    // remembers which of the two boxes last lost the focus.
    for (QWidget* box : {static_cast<QWidget*>(tSubject), static_cast<QWidget*>(tBody)})
        box->installEventFilter(this);
    // Edits made with the mouse (the context menu's paste, cut and delete, drag and drop) change
    // the template as much as typing does. Text set by code does not count: a line box reports
    // only the user's edits, and setting a body's text clears its undo history, which every
    // edit of the user's leaves non-empty.
    connect(tSubject, &QLineEdit::textEdited, this, [this] { MarkChanged(); });
    // The connection belongs to the document the box has now; giving the box another document
    // would silently end the change tracking done here.
    connect(tBody->document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        const QTextDocument* doc = tBody->document();
        if (removed + added > 0 && (doc->isUndoAvailable() || doc->isRedoAvailable()))
            MarkChanged();
    });

    // Attachment.
    AttachButton = placeTwips(new QPushButton(QIcon(QStringLiteral(":/images/buttons/attach.svg")), QStringLiteral("Attach File"), client),
                              QStringLiteral("AttachButton"), 60, 5235, 1275, 315);
    RemoveAttachButton = placeTwips(new QPushButton(QIcon(QStringLiteral(":/images/buttons/remove_attach.svg")),
                                                    QStringLiteral("Remove File"), client),
                                    QStringLiteral("RemoveAttachButton"), 60, 5550, 1275, 315);
    FileAttachmentInfo = placeTwips(new QGroupBox(client), QStringLiteral("FileAttachmentInfo"), 1440, 5130, 6195, 735);
    // The date sits further left than the size's width would put it, so that a long month name
    // with the time still fits: a size takes only a few characters.
    const struct { const char* caption; int left, top, width; } labels[3] = {
        {"Name:", 60, 180, 600}, {"Size:", 60, 420, 600}, {"Date:", 2460, 420, 600}};
    const struct { int left, top, width; } infos[3] = {{720, 180, 5295}, {720, 420, 1695}, {3120, 420, 2955}};
    for (int i = 0; i < 3; ++i) {
        lblFileLabels[i] = placeTwips(new QLabel(QString::fromLatin1(labels[i].caption), FileAttachmentInfo),
                                      QStringLiteral("lblFileLabels_%1").arg(i), labels[i].left, labels[i].top, labels[i].width, 195);
        lblFileLabels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblFileLabels[i]->hide();
        lblFileInfo[i] = placeTwips(new QLabel(FileAttachmentInfo), QStringLiteral("lblFileInfo_%1").arg(i),
                                    infos[i].left, infos[i].top, infos[i].width, 195);
        lblFileInfo[i]->hide();
    }

    // With tab focus only, a mouse click on these buttons leaves the focus in the text box, so
    // FieldTagButton_Click can still find the box the user was typing in.
    for (QPushButton* b : {FieldTagButton, AttachButton, RemoveAttachButton}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
    }
    connect(FieldTagButton, &QPushButton::clicked, this, &frmMailEditor::FieldTagButton_Click);
    connect(AttachButton, &QPushButton::clicked, this, [this] { ignoreErrors([&] { submenuEdit_Click(EditAttachFile); }); });
    connect(RemoveAttachButton, &QPushButton::clicked, this, [this] { ignoreErrors([&] { submenuEdit_Click(EditRemoveAttachment); }); });

    setTabOrder(FieldTagButton, tSubject);
    setTabOrder(tSubject, tBody);
    setTabOrder(tBody, AttachButton);
    setTabOrder(AttachButton, RemoveAttachButton);

    // The design's client area, centred on the screen.
    resize(twipsToPixelsX(7710), twipsToPixelsY(5880) + menuBar()->sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->availableGeometry();
        // The origin of the available area is added because it need not be 0,0, for instance when
        // a task bar occupies the left or top edge.
        move(s.left() + (s.width() - width()) / 2, s.top() + (s.height() - height()) / 2);
    }
}

// The steps build on each other: the template comes first, then the dialog that shares it, then
// the name list, and only then SetMenus, which reads all of them. After a step that may have
// failed, t.left() decides whether the rest is skipped.
void frmMailEditor::Form_Load()
{
    Trap t(kModule, QStringLiteral("Form_Load"));
    t.step(1, [&] { setWindowTitle(QStringLiteral("E-mail Templates")); });
    t.step(2, [&] {
        mTemplate = std::make_shared<clsMailTemplate>();
        // Parented to this window, and given the same template object through cMail, so that both
        // work on one state.
        mTemplateDialog = new frmTemplate(this);
        mTemplateDialog->cMail = mTemplate;
    });
    bool listed = false;
    t.step(3, [&] { listed = mTemplate->LoadMessageNamesLB(mTemplateDialog->lstTemplateName, 1); });
    // Stops before the window is shown. The flag makes ShowEditor return instead of showing a
    // half-loaded editor.
    if (t.left() || !listed) {
        mLoadStopped = true;
        return;
    }
    t.step(4, [&] {
        mTemplateIndex = -1;
        SetMenus();
    });
    if (t.left()) return;
    t.step(5, [&] { mFieldTags = new frmFieldTags(this); });
    if (t.left()) return;
    t.step(6, [&] {
        for (int i = 1; i <= 8; ++i) {
            auto* item = new QListWidgetItem(gMessageTypeNames.value(i - 1), mTemplateDialog->lstTemplateType);
            // The stored type number counts from 1 while the name list counts from 0: the first
            // row shows name 0 and carries type 1, the last shows name 7 and carries type 8.
            item->setData(Qt::UserRole, i);
        }
    });
    if (t.left()) return;
    t.step(7, [&] { mTemplate->EditMode = QStringLiteral("New"); });
    if (t.left()) return;
    NoteShownTemplate();
    t.step(8, [&] { show(); });
    if (t.left()) return;
    t.step(9, [&] {
        // Comes after show() because the frame geometry includes the border and title bar only
        // once the window is on screen.
        const QRect f = frameGeometry();
        const QRect p = mFieldTags->frameGeometry();
        // Centres the picker across the editor and drops it 250 twips below the editor's top. With
        // an editor 800 pixels wide and a picker of 400, it starts 200 pixels in from the left.
        mFieldTags->move(f.left() + (f.width() - p.width()) / 2, f.top() + twipsToPixelsY(250));
    });
}

void frmMailEditor::Form_Resize()
{
    if (isMinimized())
        return;
    QWidget* client = centralWidget();
    // The window's minimum size is the client's minimum (BuildWindow); here only the layout.
    const int W = pixelsToTwipsX(client->width()) + kFrameWidth;
    const int H = pixelsToTwipsY(client->height()) + kFrameHeight;
    // Each control is moved in its own ignoreErrors, so one that fails does not keep the others
    // from following the new size.
    ignoreErrors([&] { tBody->resize(twipsToPixelsX(W - 165), twipsToPixelsY(H - 3105)); });
    ignoreErrors([&] { FileAttachmentInfo->move(FileAttachmentInfo->x(), twipsToPixelsY(H - 1440)); });
    ignoreErrors([&] { AttachButton->move(AttachButton->x(), twipsToPixelsY(H - 1335)); });
    ignoreErrors([&] { RemoveAttachButton->move(RemoveAttachButton->x(), twipsToPixelsY(H - 1020)); });
    ignoreErrors([&] { TopToolbar->resize(client->width(), TopToolbar->height()); });
    ignoreErrors([&] { TopToolbarFrame->resize(TopToolbar->width(), TopToolbarFrame->height()); });
}

// Only observes: the event goes on to the base class in every case, so the boxes still handle
// their keys and focus changes normally.
bool frmMailEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize) {
        Form_Resize();
    } else if (watched == tSubject || watched == tBody) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* ke = static_cast<QKeyEvent*>(event);
            if (ke->key() == Qt::Key_Delete || ke->key() == Qt::Key_Backspace || producesCharacter(ke))
                MarkChanged();
            break;
        }
        case QEvent::FocusOut:
            // ProcessTag needs this later, when the focus has gone elsewhere, to know which box
            // receives the tag.
            mLastFocus = static_cast<QWidget*>(watched);
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The common path for typing and mouse edits. The flag must be set before SetMenus, which derives
// Save and Undo from it.
void frmMailEditor::MarkChanged()
{
    ignoreErrors([&] { required(mTemplate).Dirty = true; });
    SetMenus();
}

// Works out the enabled state afresh from the template and the dialog's name list, so it has to be
// called after any change to Dirty, the selected name or the attachment. The three flags start as
// false, and a read that fails leaves its flag that way.
void frmMailEditor::SetMenus()
{
    bool changed = false;
    bool named = false;
    bool attached = false;
    ignoreErrors([&] { changed = required(mTemplate).Dirty; });
    ignoreErrors([&] { named = !mTemplateDialog->lstTemplateName->selectedItems().isEmpty(); });
    ignoreErrors([&] { attached = !mTemplate->AttachedFile.isEmpty(); });
    // The button and the menu item are set separately, so a failure on one does not leave the
    // other in its old state.
    const auto enable = [](QAction* button, QAction* item, bool on) {
        ignoreErrors([&] { button->setEnabled(on); });
        if (item)
            ignoreErrors([&] { item->setEnabled(on); });
    };
    // Unsaved changes block New, Open and Delete until the user saves or undoes. For a selected
    // template without edits, New, Open, Delete, Spelling and Print are on while Save and Undo are
    // off; the first keystroke turns Save and Undo on and the first three off.
    enable(ToolbarButton[1], submenuTemplate[TemplateNew], !changed);
    enable(ToolbarButton[2], submenuTemplate[TemplateOpen], !changed);
    enable(ToolbarButton[4], submenuTemplate[TemplateSave], changed);
    enable(ToolbarButton[7], submenuEdit[EditUndoSinceLastSave], changed);
    enable(ToolbarButton[8], submenuTemplate[TemplateDelete], named && !changed);
    enable(ToolbarButton[10], submenuEdit[EditCheckSpelling], named || changed);
    enable(ToolbarButton[11], submenuTemplate[TemplatePrint], named || changed);
    ignoreErrors([&] { RemoveAttachButton->setEnabled(attached); });
}

void frmMailEditor::Toolbar1_ButtonClick(QAction* Button)
{
    Trap t(kModule, QStringLiteral("Toolbar1_ButtonClick"));
    t.step(1, [&] {
        // The comparison is exact, case included, and a tag that matches nothing does nothing. The
        // commands run through the menu handlers, so button and menu item behave the same.
        const QString tag = Button->data().toString();
        if (tag == QLatin1String("Open"))
            submenuTemplate_Click(TemplateOpen);
        else if (tag == QLatin1String("New"))
            submenuTemplate_Click(TemplateNew);
        else if (tag == QLatin1String("SaveAs"))
            submenuTemplate_Click(TemplateSaveAs);
        else if (tag == QLatin1String("Save"))
            submenuTemplate_Click(TemplateSave);
        else if (tag == QLatin1String("Delete"))
            submenuTemplate_Click(TemplateDelete);
        else if (tag == QLatin1String("Print"))
            submenuTemplate_Click(TemplatePrint);
        else if (tag == QLatin1String("Undo"))
            submenuEdit_Click(EditUndoSinceLastSave);
        else if (tag == QLatin1String("Spelling"))
            submenuEdit_Click(EditCheckSpelling);
        else if (tag == QLatin1String("Help"))
            menuHelp_Click();
    });
}

void frmMailEditor::menuHelp_Click()
{
    ShowHelpContext(kHelpContext);
}

// Serves both the Edit menu and the two attachment buttons. The step numbers run on through the
// cases, so a number identifies one step in the whole method.
void frmMailEditor::submenuEdit_Click(qint16 Index)
{
    Trap t(kModule, QStringLiteral("submenuEdit_Click"));
    switch (Index) {
    case EditAttachFile: {
        t.step(1, [&] {
            CommonDialog* dlg = frmResources::shared()->Dialogs;
            dlg->setDialogTitle(QStringLiteral("Attach File"));
            dlg->setFilter(QStringLiteral("All Files (*.*)|*.*|Gif and JPEG (*.gif,*.jpg)|*.gif;*.jpg|Bitmap (*.bmp)|*.bmp|"
                                          "TIFF (*.tiff)|*.tiff|Windows Metafile (*.wmf)|*.wmf|Text File (*.txt)|*.txt"));
            // The dialog object is shared, so a name left from earlier use is cleared first; the
            // next step takes an empty name to mean that nothing was chosen.
            dlg->setFileName(QString());
            dlg->setFlags(CommonDialog::cdlOFNHideReadOnly | CommonDialog::cdlOFNFileMustExist | CommonDialog::cdlOFNNoReadOnlyReturn);
            dlg->ShowOpen();
        });
        if (t.left()) return;
        t.step(2, [&] {
            const QString path = frmResources::shared()->Dialogs->FileName();
            // This return leaves only the step, not the method: nothing is attached or marked as
            // changed, and SetMenus still runs.
            if (path.isEmpty())
                return;
            // GetFileInfo takes its path from this label, so the label must be filled before the
            // call.
            lblFileInfo[0]->setText(path);
            GetFileInfo();
            mTemplate->AttachedFile = path;
            mTemplate->Dirty = true;
        });
        if (t.left()) return;
        SetMenus();
        break;
    }
    case EditRemoveAttachment:
        t.step(3, [&] {
            // SetMenus disables the Remove File button when nothing is attached but not the menu
            // item, so this case has to be caught here; otherwise the template would be marked as
            // changed for nothing.
            if (lblFileInfo[0]->text().isEmpty())
                return;
            lblFileInfo[0]->clear();
            GetFileInfo();
            mTemplate->AttachedFile.clear();
            mTemplate->Dirty = true;
        });
        if (t.left()) return;
        SetMenus();
        break;
    case EditUndoSinceLastSave:
        UndoSinceLastSave();
        break;
    case EditCheckSpelling: {
        bool subjectChanged = false;
        bool bodyChanged = false;
        t.step(4, [&] { subjectChanged = CheckSpelling(tSubject); });
        if (t.left()) return;
        t.step(5, [&] { bodyChanged = CheckSpelling(tBody); });
        if (t.left()) return;
        t.step(6, [&] {
            // A check without corrections must not clear a flag set by earlier edits, so the
            // results count only while the template is still unchanged.
            if (!mTemplate->Dirty)
                mTemplate->Dirty = subjectChanged || bodyChanged;
        });
        if (t.left()) return;
        t.step(7, [&] { MsgBox(QStringLiteral("Spell checking complete."), vbInformation | vbOKOnly, ProgramTitle()); });
        if (t.left()) return;
        SetMenus();
        break;
    }
    default:
        break;
    }
}

// Rebuilds the attachment panel from the path held in the first information label. Everything is
// hidden first, so an empty path leaves the panel blank and the other cases show just the labels
// they need.
void frmMailEditor::GetFileInfo()
{
    Trap t(kModule, QStringLiteral("GetFileInfo"));
    t.step(1, [&] {
        for (int i = 0; i < 3; ++i) {
            lblFileLabels[i]->hide();
            lblFileInfo[i]->hide();
        }
    });
    if (t.left()) return;
    const QString path = lblFileInfo[0]->text();
    if (path.isEmpty())
        return;
    t.step(3, [&] {
        const QFileInfo fi(path);
        // A folder or a hidden file is reported as not found, the same as a missing one.
        if (fi.exists() && fi.isFile() && !fi.isHidden()) {
            // The size is passed on as a 32-bit number. 2147483647 bytes still fit; one more would
            // turn negative in the cast, so it is raised as an overflow while the labels are still
            // hidden.
            if (fi.size() > std::numeric_limits<qint32>::max())
                throw RuntimeError(ErrNo::Overflow, QStringLiteral("Overflow"));
            // Undoes the red left by an earlier file that was not found.
            setTextColor(lblFileInfo[1], Qt::black);
            lblFileInfo[1]->resize(twipsToPixelsX(2415), lblFileInfo[1]->height());
            lblFileInfo[1]->setText(FormatByteSize(qint32(fi.size())));
            // The fixed locale keeps the month names English whatever the system's language. The
            // time has no leading zeros: 14:05:09 reads 2:5:9 PM.
            lblFileInfo[2]->setText(QLocale(QLocale::English, QLocale::UnitedStates)
                                        .toString(fi.lastModified(), QStringLiteral("MMMM dd, yyyy h:m:s AP")));
            for (int i = 0; i < 3; ++i) {
                lblFileLabels[i]->show();
                lblFileInfo[i]->show();
            }
        } else {
            setTextColor(lblFileInfo[1], QColor(255, 0, 0));
            // The message needs more room than a size, and may run into the date's place because
            // both date labels stay hidden in this case.
            lblFileInfo[1]->resize(twipsToPixelsX(4500), lblFileInfo[1]->height());
            lblFileInfo[1]->setText(QStringLiteral("The above file was not found in the location specified."));
            lblFileInfo[2]->clear();
            lblFileLabels[0]->show();
            lblFileInfo[0]->show();
            lblFileInfo[1]->show();
        }
    });
}

void frmMailEditor::FieldTagButton_Click()
{
    ignoreErrors([&] {
        if (!mFieldTags)
            ObjectNotSet();
        // The picker takes the focus from the box the user was typing in; not every platform
        // tells the box so when a modal window opens, so the box is noted here as well.
        if (QWidget* f = focusWidget(); f == tSubject || f == tBody)
            mLastFocus = f;
        // The picker is modal, so the next lines run only after it has closed; its outcome is then
        // read from bSelected and CurrentTag.
        mFieldTags->exec();
    });
    // Runs after Close as well as after Insert, because ProcessTag also forgets the remembered
    // box.
    ignoreErrors([&] { ProcessTag(); });
}

void frmMailEditor::ProcessTag()
{
    Trap t(kModule, QStringLiteral("ProcessTag"));
    t.step(1, [&] {
        // If neither box was noted, the tag goes into the body.
        if (!mLastFocus)
            mLastFocus = tBody;
    });
    MailEditorText::Box box;
    t.step(2, [&] { box = MailEditorText::read(mLastFocus); });
    if (t.left()) return;
    bool insert = false;
    QString tag;
    t.step(3, [&] { insert = mFieldTags->bSelected; });
    if (t.left()) return;
    if (insert) {
        t.step(4, [&] { tag = mFieldTags->CurrentTag(); });
        if (t.left()) return;
        if (!tag.isEmpty()) {
            MailEditorText::Insertion ins;
            // The new text and caret are worked out apart from the box, from the caret position
            // and selection length read above; the box changes only in the next step.
            t.step(5, [&] { ins = MailEditorText::insertTag(box.text, box.pos, box.selLength, tag); });
            if (t.left()) return;
            t.step(6, [&] { MailEditorText::write(mLastFocus, ins.text, ins.caret); });
            if (t.left()) return;
            t.step(7, [&] { mLastFocus->setFocus(); });
            if (t.left()) return;
            t.step(8, [&] {
                // The write above is made by code and does not count as a user's edit, so the
                // change has to be recorded here.
                mTemplate->Dirty = true;
                SetMenus();
            });
            if (t.left()) return;
        }
    }
    // The note serves one use of the picker. Left in place, it could send a later tag to a box the
    // user had not been in since.
    t.step(9, [&] { mLastFocus = nullptr; });
}

void frmMailEditor::closeEvent(QCloseEvent* e)
{
    // A close that arrives after the unload is accepted without asking again.
    if (mUnloaded) {
        e->accept();
        return;
    }
    // Takes the agreement given to queryUnload and clears it in one move, so the user is not asked
    // twice for one close and a later close cannot use the old answer.
    const bool agreed = std::exchange(mUnloadAgreed, false);
    if (!agreed && !Form_QueryUnload()) {
        e->ignore();
        return;
    }
    Form_Unload();
    e->accept();
    // Closed by its close box or Exit: the window is unloaded, not only hidden.
    setAttribute(Qt::WA_DeleteOnClose, true);
}

// Asks about unsaved changes without closing. A window that is already unloaded agrees at once.
bool frmMailEditor::queryUnload()
{
    mUnloadAgreed = mUnloaded || Form_QueryUnload();
    // The answer holds for the close that asked, which unloads at once; a close that another
    // window cancelled leaves the question to be asked again next time.
    if (mUnloadAgreed)
        QTimer::singleShot(0, this, [this] { mUnloadAgreed = false; });
    return mUnloadAgreed;
}

bool frmMailEditor::Form_QueryUnload()
{
    Trap t(kModule, QStringLiteral("Form_QueryUnload"));
    bool cancel = false;
    t.step(1, [&] {
        if (!mTemplate || !mTemplate->Dirty)
            return;
        const int answer = AskSaveChanges();
        // Yes saves and then looks at Dirty to see whether the save took place, Cancel keeps the
        // window open, and No falls through both branches and lets it close without saving.
        if (answer == vbYes) {
            submenuTemplate_Click(TemplateSave);
            // A name dialog cancelled, or a store that wrote nothing: closing would lose the text.
            cancel = mTemplate && mTemplate->Dirty;
        } else if (answer == vbCancel) {
            cancel = true;
        }
    });
    return !cancel;
}

void frmMailEditor::Form_Unload()
{
    // Set first, so that a further close or the destructor finds the work already done.
    mUnloaded = true;
    ignoreErrors([&] {
        if (mTemplateDialog)
            Forms::unload(mTemplateDialog);
    });
    // Cleared outside the guarded call, so the pointer is dropped even if the unload failed.
    mTemplateDialog = nullptr;
    ignoreErrors([&] {
        if (mFieldTags)
            Forms::unload(mFieldTags);
    });
    mFieldTags = nullptr;
    mLastFocus = nullptr;
    mTemplate.reset();
    // Deletion follows only after the close, so the pointer is cleared now; ShowEditor can then
    // build a new window at once. The comparison protects an editor other than this one.
    if (g_editor == this)
        g_editor = nullptr;
}
