/*
 * Fills the global lists of status names and message types, turns the sort setting into a field
 * name, checks the spelling of an edit control and clears the current site's results. The
 * functions do not call one another but work through shared globals: GetSortField needs
 * gSortColumn loaded, while LoadMessageTypes and ClearResults need gDB open. Work that can fail
 * runs in numbered Trap steps, with left() checked before going on. A failed step need not leave
 * the function, so later steps test what earlier ones produced.
 */
#include "core/modReferenceData.h"

#include "core/MainWindowInterface.h"
#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "platform/dialogs/SpellChecker.h"
#include "platform/jet/Jet.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

void LoadStatusNames()
{
    gStatusNames = {QStringLiteral("Offer"), QStringLiteral("In-Process"), QStringLiteral("Active"),
                    QStringLiteral("Broken"), QStringLiteral("Inactive"), QStringLiteral("Declined")};
}

QString GetSortField()
{
    // The cases have gaps: 12, 13 and 15 to 19, like any other unlisted number, give an empty
    // name, which the caller must allow for. The default setting, 14, gives ID.
    switch (gSortColumn) {
    case 0: return QStringLiteral("EmailQueue");
    case 1: return QStringLiteral("TestQueue");
    case 2: return QStringLiteral("Title");
    case 3: return QStringLiteral("Description");
    case 4: return QStringLiteral("HomePage");
    case 5: return QStringLiteral("LinkPage");
    case 6: return QStringLiteral("ImageFile");
    case 7: return QStringLiteral("FullName");
    case 8: return QStringLiteral("Email");
    case 9: return QStringLiteral("Offers");
    case 10: return QStringLiteral("Status");
    case 11: return QStringLiteral("Results");
    case 14: return QStringLiteral("ID");
    case 20: return QStringLiteral("Category");
    default: return QString();
    }
}

// Returns true only when the check ran through and changed the text; a step that leaves the trap
// gives false.
bool CheckSpelling(QWidget* ctl)
{
    bool changed = false;
    Trap t(QStringLiteral("modHarbinvale Zel"), QStringLiteral("CheckSpelling"));
    SpellChecker* spell = nullptr;
    t.step(1, [&] { spell = frmResources::shared()->WSpell; });
    if (t.left()) return false;
    t.step(2, [&] { spell->setAlwaysSuggest(true); });
    if (t.left()) return false;
    bool checkedOk = false;
    // The flag is set after Check returns, so step 5 does not ask TextChanged about a check that
    // failed.
    t.step(4, [&] { spell->Check(ctl); checkedOk = true; });
    if (t.left()) return false;
    t.step(5, [&] { changed = checkedOk && spell->TextChanged(); });
    if (t.left()) return false;
    // Puts the cursor back at the start with nothing selected. A control of another kind is left
    // as it is.
    t.step(6, [&] {
        if (auto* line = qobject_cast<QLineEdit*>(ctl)) {
            line->deselect();
            line->setCursorPosition(0);
        } else if (auto* pte = qobject_cast<QPlainTextEdit*>(ctl)) {
            QTextCursor c = pte->textCursor();
            c.setPosition(0);
            pte->setTextCursor(c);
        } else if (auto* te = qobject_cast<QTextEdit*>(ctl)) {
            QTextCursor c = te->textCursor();
            c.setPosition(0);
            te->setTextCursor(c);
        }
    });
    return changed;
}

void LoadMessageTypes()
{
    // Both lists are brought to eight entries before the table is opened, so indexes 0 to 7 exist
    // even if the load stops early.
    Trap t(QStringLiteral("modHarbinvale Zel"), QStringLiteral("LoadMessageTypes"));
    while (gMessageTypeNames.size() < 8) gMessageTypeNames.append(QString());
    while (gMessageTypeIsOffer.size() < 8) gMessageTypeIsOffer.append(false);
    clsDAO dao;
    RecordsetPtr rs;
    t.step(1, [&] { rs = dao.OpenTable(gDB, QStringLiteral("tblMailType")); });
    if (t.left()) return;
    bool any = false;
    t.step(2, [&] {
        // Stays false for a missing or empty recordset, which keeps the loop below from touching
        // rs.
        any = rs && rs->RecordCount() > 0;
        if (any) {
            rs->MoveLast();
            rs->MoveFirst();
        }
    });
    if (t.left()) return;
    while (any && !rs->Eof()) {
        int id = 0;
        t.step(3, [&] {
            id = rs->Value(QStringLiteral("id")).toInt();
            // Ids run from 1 to 8 and the lists from 0, so id 3 fills entry 2. Any other id raises
            // an error before a list is touched.
            if (id < 1 || id > 8)
                throw RuntimeError(9, QStringLiteral("Subscript out of range"));
            const QVariant title = rs->Value(QStringLiteral("MessageType"));
            if (!title.isValid())
                throw RuntimeError(ErrNo::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
            gMessageTypeNames[id - 1] = title.toString();
        });
        if (t.left()) return;
        t.step(4, [&] {
            // Step 3 may have failed on this id without ending the load, so the range is tested
            // again before it is used as an index.
            if (id < 1 || id > 8)
                return;
            const QVariant offer = rs->Value(QStringLiteral("Offer"));
            if (!offer.isValid())
                throw RuntimeError(ErrNo::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
            gMessageTypeIsOffer[id - 1] = offer.toBool();
        });
        if (t.left()) return;
        t.step(5, [&] { rs->MoveNext(); });
        if (t.left()) return;
    }
    ignoreErrors([&] { if (rs) rs->Close(); });
}

void ClearResults()
{
    Trap t(QStringLiteral("modHarbinvale Zel"), QStringLiteral("ClearResults"));
    QueryDefPtr qd;
    t.step(1, [&] {
        qd = required(gDB).QueryDefs(QStringLiteral("qryClearResults"));
    });
    if (t.left()) return;
    // The parameter must be set before Execute, as it limits the query to the current site.
    t.step(2, [&] { qd->setParameter(QStringLiteral("SiteID"), gCurrentSite); });
    if (t.left()) return;
    t.step(3, [&] { qd->Execute(); });
    if (t.left()) return;
    t.step(4, [&] { qd->Close(); });
    if (t.left()) return;
    // Comes after the query has run, so that the grid shows the cleared results; without a main
    // window there is nothing to refresh.
    t.step(5, [&] {
        if (IMainWindow* w = MainWindow())
            w->RefreshLinkGrid();
    });
}
