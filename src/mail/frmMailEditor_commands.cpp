// The template editor's commands that move templates to and from the store: New, Open, Save,
// Save As, Delete, Undo Since Last Save, the save question, and the print commands' dispatch.
//
// The current type and name are the selections of the open/name dialog's lists. A dialog that
// ends without saving may leave those lists (and the store, which the type list reloads) on
// another template than the one shown; the editor then puts back the type, the name and the
// store position of the template it shows, so that no later command writes or deletes another.
#include "mail/frmMailEditor.h"

#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "mail/clsMailTemplate.h"
#include "mail/frmMailEditorText.h"
#include "mail/frmTemplate.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {
const QString kModule = QStringLiteral("frmMailEditor");
const QString kProc = QStringLiteral("submenuTemplate_Click");
constexpr qint32 kPrintSetupHelpContext = 109;

// Compares without regard to case or trailing spaces. Leading blanks matter only when trimLeading
// is false: "  Default" then counts as an ordinary name, while with true it is the default one.
bool isDefaultName(QString name, bool trimLeading)
{
    name = name.toUpper();
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    if (trimLeading)
        name = name.trimmed();
    return name == QLatin1String("DEFAULT");
}
}

void frmMailEditor::submenuTemplate_Click(qint16 Index)
{
    switch (Index) {
    case TemplateNew: {
        // Stays true unless the save question was cancelled; an error in the step is caught
        // separately by left().
        bool goOn = true;
        Trap t(kModule, kProc);
        t.step(1, [&] { goOn = AskToSave(); });
        if (t.left() || !goOn) return;
        NewTemplate();
        SetMenus();
        break;
    }
    case TemplateOpen:
        OpenTemplate();
        break;
    case TemplateSave:
        SaveTemplate();
        break;
    case TemplateSaveAs:
        SaveTemplateAs();
        break;
    case TemplateDelete:
        DeleteTemplate();
        break;
    case TemplatePrint:
        PrintTemplate();
        SetMenus();
        break;
    case TemplatePrintSetup:
        PrintSetup();
        break;
    case TemplateExit:
        close();
        break;
    default:
        break;
    }
}

int frmMailEditor::AskSaveChanges()
{
    return MsgBox(QStringLiteral("Changes have been made.  Do you wish to save them?"), vbYesNoCancel | vbQuestion,
                  ProgramTitle());
}

bool frmMailEditor::AskToSave()
{
    // An unchanged template goes on without a question. The answer No also ends in true, and the
    // caller then replaces the boxes' contents.
    if (!mTemplate->Dirty)
        return true;
    const int answer = AskSaveChanges();
    if (answer == vbCancel)
        return false;
    if (answer == vbYes) {
        if (SaveNeedsAName()) {
            // Takes the same path as the menu's Save, which for such a template leads to
            // SaveTemplateAs and its dialog.
            submenuTemplate_Click(TemplateSave);
        } else {
            // Update works from the object, so the type and the boxes are copied into it first.
            // The name is left alone because this template keeps the one it has.
            QListWidgetItem* type = &required(mTemplateDialog->lstTemplateType->currentItem());
            mTemplate->TemplateType = qint16(type->data(Qt::UserRole).toInt());
            mTemplate->Subject = tSubject->text();
            mTemplate->Body = BoxText(tBody);
            mTemplate->Update();
        }
    }
    return true;
}

void frmMailEditor::NewTemplate()
{
    // Each step ignores errors on its own, so one that fails does not keep the rest from running.
    // The order still counts: NewRecord comes before ShowTemplate, which fills the boxes from the
    // object, and the labels are set before NoteShownTemplate reads them.
    ignoreErrors([&] { mTemplateIndex = -1; });
    ignoreErrors([&] {
        lblTemplateType->setText(QStringLiteral("New"));
        lblTemplateName->setText(QStringLiteral("New"));
    });
    ignoreErrors([&] { mTemplate->NewRecord(); });
    ignoreErrors([&] { ShowTemplate(); });
    // A new template has no name: no name stays selected for Delete or Undo to act on.
    ignoreErrors([&] { mTemplateDialog->lstTemplateName->setCurrentRow(-1); });
    ignoreErrors([&] { NoteShownTemplate(); });
    ignoreErrors([&] { tSubject->setFocus(); });
}

// The object's subject, body and attachment into the boxes and the panel.
void frmMailEditor::ShowTemplate()
{
    tSubject->setText(mTemplate->Subject);
    SetBoxText(tBody, mTemplate->Body);
    lblFileInfo[0]->setText(mTemplate->AttachedFile);
    GetFileInfo();
}

void frmMailEditor::NoteShownTemplate()
{
    // Only the type's row is noted. A name's row can change when the names are reloaded, so
    // RestoreShownTemplate looks the name up by MessageID instead.
    mShownType = mTemplateDialog->lstTemplateType->currentRow();
    mShownTypeLabel = lblTemplateType->text();
    mShownNameLabel = lblTemplateName->text();
}

void frmMailEditor::RestoreShownTemplate()
{
    // Works from the outside in: labels, then the type, whose choice refills the names, then the
    // name, then the store's position. Selecting the name before the type would lose the selection
    // in the reload.
    ignoreErrors([&] {
        lblTemplateType->setText(mShownTypeLabel);
        lblTemplateName->setText(mShownNameLabel);
    });
    QListWidget* types = mTemplateDialog->lstTemplateType;
    QListWidget* names = mTemplateDialog->lstTemplateName;
    // A new template has no stored row to return to, so clearing the name is enough, and the type
    // list stays where the dialog left it.
    if (mTemplate->EditMode == QLatin1String("New")) {
        ignoreErrors([&] { names->setCurrentRow(-1); });
        return;
    }
    // Choosing the type again reloads its names and the store's rows.
    ignoreErrors([&] {
        // A noted row of -1 means that no type was selected at the time, so there is nothing to go
        // back to.
        if (mShownType >= 0 && types->currentRow() != mShownType)
            types->setCurrentRow(mShownType);
    });
    ignoreErrors([&] {
        for (int i = 0; i < names->count(); ++i) {
            // Matches the stored identifier, not the text, and brings mTemplateIndex into line
            // with the row found. With no match, the selection and the index stay as they are.
            if (names->item(i)->data(Qt::UserRole).toInt() == mTemplate->MessageID) {
                names->setCurrentRow(i);
                mTemplateIndex = qint16(i);
                break;
            }
        }
    });
    ignoreErrors([&] {
        // Moves the template's record set to the shown template's row, for example with "MessageID
        // = 42", since reloading the names may have left it elsewhere.
        clsDAO dao;
        dao.Search(mTemplate->rsData, QStringLiteral("MessageID = ") + QString::number(mTemplate->MessageID));
    });
}

void frmMailEditor::OpenTemplate()
{
    Trap t(kModule, kProc);
    bool goOn = true;
    // Asked before the dialog opens, because choosing a type there can already move the lists and
    // the store away from the template being saved.
    t.step(1, [&] { goOn = AskToSave(); });
    if (t.left() || !goOn) return;
    t.step(2, [&] {
        mTemplateDialog->sMode = QStringLiteral("Open");
        // exec returns when the dialog ends; its outcome is then read from bCancel and from the
        // current items of its two lists.
        mTemplateDialog->exec();
    });
    if (t.left()) return;
    if (mTemplateDialog->bCancel) {
        RestoreShownTemplate();
        return;
    }
    QListWidgetItem* name = nullptr;
    t.step(3, [&] {
        // The item is kept beyond this step because the next one needs the identifier stored under
        // its UserRole.
        name = &required(mTemplateDialog->lstTemplateName->currentItem());
        lblTemplateType->setText(required(mTemplateDialog->lstTemplateType->currentItem()).text());
        lblTemplateName->setText(name->text());
    });
    if (t.left()) return;
    bool found = false;
    t.step(4, [&] {
        found = mTemplate->GetMessage(name->data(Qt::UserRole));
        if (found)
            ShowTemplate();
    });
    if (t.left()) return;
    if (!found) {
        // The boxes still show the previous template: so must the labels and the lists.
        RestoreShownTemplate();
        SetMenus();
        return;
    }
    t.step(5, [&] {
        // The index and the noted state change only once the template has been read and shown, so
        // an earlier exit leaves the previous ones for RestoreShownTemplate.
        mTemplateIndex = qint16(mTemplateDialog->lstTemplateName->currentRow());
        NoteShownTemplate();
        tSubject->setFocus();
    });
    if (t.left()) return;
    SetMenus();
}

// A template never stored has no name yet, and a DEFAULT template may not be overwritten: Save
// then names a new template instead.
bool frmMailEditor::SaveNeedsAName() const
{
    // Tests the name held by the object, not the label or the list, which may differ after a
    // dialog.
    return mTemplate->EditMode == QLatin1String("New") || isDefaultName(mTemplate->Template, true);
}

void frmMailEditor::SaveTemplate()
{
    if (SaveNeedsAName()) {
        SaveTemplateAs();
        return;
    }
    Trap t(kModule, kProc);
    bool saved = false;
    t.step(1, [&] {
        // Both items must exist before any field is assigned, so a missing selection stops the
        // step with the object untouched.
        QListWidgetItem* type = &required(mTemplateDialog->lstTemplateType->currentItem());
        QListWidgetItem* name = &required(mTemplateDialog->lstTemplateName->currentItem());
        mTemplate->TemplateType = qint16(type->data(Qt::UserRole).toInt());
        mTemplate->Template = name->text();
        mTemplate->Subject = tSubject->text();
        mTemplate->Body = BoxText(tBody);
        saved = mTemplate->Update();
    });
    if (t.left()) return;
    t.step(2, [&] {
        mTemplateIndex = qint16(mTemplateDialog->lstTemplateName->currentRow());
        // A save that wrote nothing leaves the noted state alone, so it still describes the
        // template last opened or saved.
        if (saved)
            NoteShownTemplate();
    });
    if (t.left()) return;
    SetMenus();
}

// Asks for a type and name in the dialog, repeats the name question until the name is free or may
// be replaced, then fills the object, adjusts the name list and calls Update. EditMode carries the
// kind of save: "New" for a template never stored, "Copy" for one made from a stored template,
// "Replace" once the user agrees to overwrite.
void frmMailEditor::SaveTemplateAs()
{
    Trap t(kModule, kProc);
    const QString previousMode = mTemplate->EditMode;
    const qint16 previousIndex = mTemplateIndex;
    if (previousMode != QLatin1String("New"))
        mTemplate->EditMode = QStringLiteral("Copy");
    // Ends the command without saving: the template keeps its mode, and the editor its template.
    const auto giveUp = [&](bool setMenus) {
        // The mode goes back first because RestoreShownTemplate branches on "New". The index
        // follows before the call too, since the restore may replace it with the row where the
        // name is found.
        mTemplate->EditMode = previousMode;
        mTemplateIndex = previousIndex;
        RestoreShownTemplate();
        if (setMenus)
            SetMenus();
    };

    t.step(2, [&] {
        mTemplateDialog->sMode = QStringLiteral("Add");
        mTemplateDialog->exec();
    });
    if (t.left()) return;
    if (mTemplateDialog->bCancel) {
        giveUp(false);
        return;
    }
    QString name;
    t.step(4, [&] {
        lblTemplateType->setText(required(mTemplateDialog->lstTemplateType->currentItem()).text());
        name = mTemplateDialog->txtTemplateName->text();
        lblTemplateName->setText(name);
    });
    if (t.left()) return;
    // A template that is already stored has a position worth keeping while names are merely being
    // checked; a new one has none.
    const bool keepPosition = previousMode != QLatin1String("New");

    bool fromInputBox = false;
    // Each round tests one name. If "Welcome" exists and the user answers No, the input box offers
    // "Welcome" again; "Welcome 2" then goes through the same tests and, if free, ends the loop.
    // An empty name, such as a cancelled input box gives, ends the command.
    for (;;) {
        if (name.isEmpty()) {
            giveUp(true);
            return;
        }
        bool askAgain = false;
        if (fromInputBox && isDefaultName(name, true)) {
            t.step(61, [&] { MsgBox(QStringLiteral("You cannot overwrite the Default template."), vbCritical | vbOKOnly, ProgramTitle()); });
            if (t.left()) return;
            askAgain = true;
        }
        if (!askAgain) {
            bool exists = false;
            t.step(62, [&] { exists = mTemplate->FindMessage(name, keepPosition); });
            if (t.left()) return;
            if (exists) {
                // Starts as No, so a message box that fails is never taken as consent to
                // overwrite.
                int answer = vbNo;
                t.step(63, [&] {
                    answer = MsgBox(QStringLiteral("This template name already exists.\r\nDo you want to replace it?"),
                                    vbYesNo | vbQuestion, ProgramTitle());
                });
                if (t.left()) return;
                if (answer == vbYes)
                    mTemplate->EditMode = QStringLiteral("Replace");
                else
                    askAgain = true;
            }
        }
        if (!askAgain)
            break;
        t.step(67, [&] {
            name = InputBox(QStringLiteral("Enter a name for this new template:"), QStringLiteral("Save E-Mail Template As"), name);
        });
        if (t.left()) return;
        fromInputBox = true;
    }

    const bool replacing = mTemplate->EditMode == QLatin1String("Replace");
    if (replacing) {
        // Looks the name up again without asking to keep the position, so that the save is aimed
        // at the template being replaced.
        t.step(64, [&] { mTemplate->FindMessage(name); });
        if (t.left()) return;
    }
    t.step(65, [&] {
        // The fields are assigned only now that the name is settled; a command that ended in the
        // loop has assigned none of them.
        QListWidgetItem* type = &required(mTemplateDialog->lstTemplateType->currentItem());
        mTemplate->TemplateType = qint16(type->data(Qt::UserRole).toInt());
        mTemplate->Template = name;
        mTemplate->Subject = tSubject->text();
        mTemplate->Body = BoxText(tBody);
    });
    if (t.left()) return;

    QListWidget* names = mTemplateDialog->lstTemplateName;
    QListWidgetItem* added = nullptr;
    bool saved = false;
    t.step(66, [&] {
        if (!replacing) {
            // Constructing the item with the list as parent also inserts it there. Its row is
            // asked for afterwards because a sorting list may place it anywhere.
            added = new QListWidgetItem(name, names);
            names->setCurrentItem(added);
            mTemplateIndex = qint16(names->row(added));
        } else {
            for (int i = 0; i < names->count(); ++i) {
                // The comparison ignores case, so "welcome" selects the existing "Welcome" instead
                // of adding a second row.
                if (names->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
                    names->setCurrentRow(i);
                    mTemplateIndex = qint16(i);
                }
            }
        }
        saved = mTemplate->Update();
    });
    if (t.left()) return;
    if (!saved) {
        // The store wrote nothing: take back the name that stands for no template.
        ignoreErrors([&] { delete added; });
        // Comes after the added item is deleted, so that the restored index is counted without it.
        // When replacing, added is null and the delete does nothing.
        giveUp(true);
        return;
    }
    t.step(68, [&] {
        // A row added above has no identifier until Update has run. Open, Undo and
        // RestoreShownTemplate all find a template through this value, so it must be set before
        // the command ends.
        if (QListWidgetItem* item = names->item(mTemplateIndex))
            item->setData(Qt::UserRole, mTemplate->MessageID);
        lblTemplateName->setText(name);
        NoteShownTemplate();
    });
    if (t.left()) return;
    SetMenus();
}

void frmMailEditor::DeleteTemplate()
{
    Trap t(kModule, kProc);
    bool refused = false;
    t.step(1, [&] {
        QListWidgetItem* name = mTemplateDialog->lstTemplateName->currentItem();
        // With no name selected, as for a new template, the refusal does not apply and the
        // question below is asked.
        if (name && isDefaultName(name->text(), false)) {
            MsgBox(QStringLiteral("You cannot delete the Default template."), vbCritical | vbOKOnly, ProgramTitle());
            refused = true;
        }
    });
    if (t.left()) return;
    if (!refused) {
        int answer = vbNo;
        t.step(2, [&] {
            answer = MsgBox(QStringLiteral("Are you sure you wish to delete this e-mail template?"), vbYesNo | vbQuestion,
                            ProgramTitle());
        });
        if (t.left()) return;
        bool deleted = false;
        if (answer == vbYes) {
            t.step(3, [&] { deleted = mTemplate->Delete(); });
            if (t.left()) return;
        }
        if (deleted) {
            t.step(4, [&] {
                // takeItem hands the item over without freeing it, hence the delete. This must
                // precede NewTemplate, which sets mTemplateIndex to -1 and would lose the row to
                // remove.
                delete mTemplateDialog->lstTemplateName->takeItem(mTemplateIndex);
                NewTemplate();
            });
            if (t.left()) return;
        }
    }
    // Also reached after a refusal, the answer No or a delete that removed nothing; in those cases
    // the list and the boxes are unchanged.
    SetMenus();
}

void frmMailEditor::UndoSinceLastSave()
{
    // Names the Edit menu's handler, since this command belongs to that menu and not to the
    // Template menu like the others here.
    Trap t(kModule, QStringLiteral("submenuEdit_Click"));
    int answer = vbNo;
    t.step(1, [&] {
        answer = MsgBox(QStringLiteral("This will Undo all changes since your last save.\r\n\r\n Do you wish to Undo all changes?"),
                        vbYesNo | vbQuestion, ProgramTitle());
    });
    if (t.left()) return;
    if (answer == vbYes) {
        t.step(2, [&] {
            QListWidgetItem* name = mTemplateDialog->lstTemplateName->currentItem();
            // A selected name means there is a stored version: it is read again by its identifier
            // and shown over the edits. NewTemplate clears the selection, so undoing in a template
            // never stored starts an empty one again.
            if (name && name->isSelected()) {
                if (mTemplate->GetMessage(name->data(Qt::UserRole)))
                    ShowTemplate();
            } else {
                NewTemplate();
            }
        });
        if (t.left()) return;
    }
    SetMenus();
}

void frmMailEditor::PrintSetup()
{
    Trap t(kModule, kProc);
    t.step(1, [&] {
        // The dialog object is shared with the rest of the program, so the flags and help settings
        // are all set here, before the action, and do not depend on what an earlier use left
        // behind.
        CommonDialog* dlg = frmResources::shared()->Dialogs;
        dlg->setFlags(CommonDialog::cdlPDPrintSetup | CommonDialog::cdlPDHelpButton);
        dlg->setHelpCommand(CommonDialog::cdlHelpContext);
        dlg->setHelpContext(kPrintSetupHelpContext);
        dlg->setAction(5);
    });
    if (t.left()) return;
    SetMenus();
}
