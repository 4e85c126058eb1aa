/*
 * Keeps the template rows in one open recordset and copies the current row to and from the public
 * fields. Reopen sets the type filter; FindMessage and GetMessage then search only the rows it let
 * in, and only GetMessage fills the fields from a row. Update and Delete work on the row the
 * recordset stands on, so it must be positioned first, unless EditMode asks Update for a new row.
 */
#include "mail/clsMailTemplate.h"

#include "core/Conversions.h"
#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "core/modCommonFunctions.h"
#include "platform/jet/Jet.h"

#include <QComboBox>
#include <QDateTime>
#include <QListWidget>

namespace {
const QString kModule = QStringLiteral("clsMailTemplate");

}

clsMailTemplate::clsMailTemplate()
{
    Trap t(kModule, QStringLiteral("Class_Initialize"));
    t.step(1, [&] { mMailMessagesQuery = required(gDB).QueryDefs(QStringLiteral("qryMailMessages")); });
    t.step(2, [&] { Reopen(0); });
}

clsMailTemplate::~clsMailTemplate()
{
    // Each close has its own guard, so a recordset that fails to close does not keep the query
    // open. Either pointer may be null if a constructor step failed.
    ignoreErrors([&] {
        if (rsData)
            rsData->Close();
    });
    ignoreErrors([&] {
        if (mMailMessagesQuery)
            mMailMessagesQuery->Close();
    });
    rsData.reset();
    mMailMessagesQuery.reset();
    mDAO.reset();
}

clsDAO& clsMailTemplate::dao()
{
    if (!mDAO)
        mDAO = std::make_unique<clsDAO>();
    return *mDAO;
}

// Replaces rsData, so the current row and the earlier filter are lost. The bounds sit one either
// side of the wanted type: 3 sends IDLow 2 and IDHigh 4, while 0 or less sends 0 and 999 for all
// types.
void clsMailTemplate::Reopen(qint16 iID)
{
    QueryDef& q = required(mMailMessagesQuery);
    if (iID > 0) {
        q.setParameter(QStringLiteral("IDLow"), qint16(iID - 1));
        q.setParameter(QStringLiteral("IDHigh"), qint16(iID + 1));
    } else {
        q.setParameter(QStringLiteral("IDLow"), qint16(0));
        q.setParameter(QStringLiteral("IDHigh"), qint16(999));
    }
    rsData = q.OpenRecordset(dbOpenDynaset);
}

// MessageID, TemplateType and Dirty are left as they are.
void clsMailTemplate::ClearFields()
{
    ignoreErrors([&] { EditMode.clear(); });
    ignoreErrors([&] { Template.clear(); });
    ignoreErrors([&] { Subject.clear(); });
    ignoreErrors([&] { Body.clear(); });
    ignoreErrors([&] { AttachedFile.clear(); });
    ignoreErrors([&] { LastModified = QVariant(); });
}

void clsMailTemplate::NewRecord()
{
    ClearFields();
    ignoreErrors([&] { EditMode = QStringLiteral("New"); });
    ignoreErrors([&] { Dirty = false; });
}

bool clsMailTemplate::Delete()
{
    Trap t(kModule, QStringLiteral("Delete"));
    t.step(1, [&] { required(rsData).Delete(); });
    if (t.left()) return false;
    bool remain = false;
    t.step(2, [&] { remain = rsData->RecordCount() > 0; });
    if (t.left()) return false;
    if (remain) {
        // A deleted row is no longer a usable position, so the set moves to a neighbour. After
        // deleting the first of three rows, MovePrevious runs into Bof and MoveFirst lands on the
        // former second row. The fields are not reloaded.
        t.step(3, [&] {
            rsData->MovePrevious();
            if (rsData->Bof())
                rsData->MoveFirst();
        });
        if (t.left()) return false;
    } else {
        ClearFields();
    }
    Dirty = false;
    return true;
}

// Tells whether the name is among the rows of the current filter; the field members stay as they
// were. An empty set gives false without a search.
bool clsMailTemplate::FindMessage(const QString& sName, bool KeepRecordPos)
{
    Trap t(kModule, QStringLiteral("FindMessage"));
    bool empty = true;
    t.step(1, [&] { empty = required(rsData).RecordCount() == 0; });
    if (t.left() || empty) return false;
    t.step(2, [&] {
        // The search comes back to the current row, so there must be one.
        if (rsData->Eof())
            rsData->MoveLast();
    });
    if (t.left()) return false;
    bool found = false;
    t.step(3, [&] { found = dao().Search(rsData, QStringLiteral("Template = ") + QuoteCriteria(sName), KeepRecordPos); });
    if (t.left()) return false;
    return found;
}

bool clsMailTemplate::GetMessage(const QVariant& vData)
{
    if (vData.isNull() || (vData.typeId() == QMetaType::QString && vData.toString().isEmpty()))
        return false;
    Trap t(kModule, QStringLiteral("GetMessage"));
    bool found = false;
    t.step(2, [&] {
        // The id may also come as text, so "12" and 12 find the same row.
        const qint32 id = vData.typeId() == QMetaType::QString ? CLng(vData.toString()) : vData.toInt();
        found = dao().Search(rsData, QStringLiteral("MessageID = ") + QString::number(id));
    });
    if (t.left() || !found) return false;
    t.step(3, [&] {
        // Clearing first also empties EditMode, so an Update after a load rewrites this row
        // instead of adding one.
        ClearFields();
        MessageID = rsData->Value(QStringLiteral("MessageID")).toInt();
        TemplateType = qint16(rsData->Value(QStringLiteral("Type")).toInt());
        Template = TextOf(rsData->Value(QStringLiteral("Template")));
        Subject = TextOf(rsData->Value(QStringLiteral("Subject")));
        Body = TextOf(rsData->Value(QStringLiteral("Body")));
        AttachedFile = TextOf(rsData->Value(QStringLiteral("AttachedFile")));
        const QVariant modified = rsData->Value(QStringLiteral("LastModified"));
        LastModified = modified.isNull() ? QVariant(QString()) : modified;
    });
    if (t.left()) return false;
    Dirty = false;
    return true;
}

bool clsMailTemplate::BuildNewQuery(qint16 iID)
{
    Trap t(kModule, QStringLiteral("BuildNewQuery"));
    t.step(1, [&] { Reopen(iID); });
    return !t.left();
}

// Does the work of both public loaders; procName gives the trap the name of the one called. The
// new filter stays in force afterwards, and a full pass leaves the set at Eof, a position
// FindMessage corrects before it searches.
bool clsMailTemplate::LoadMessageNames(const QString& procName, qint16 iID,
                                       const std::function<void(const QString&, qint32)>& add)
{
    Trap t(kModule, procName);
    t.step(1, [&] { Reopen(iID); });
    if (t.left()) return false;
    bool any = false;
    t.step(2, [&] { any = rsData->RecordCount() > 0; });
    if (t.left()) return false;
    if (!any) return true;
    // Going to the end makes the dynaset visit all its rows, which completes RecordCount; the loop
    // then has to start from the first row again.
    t.step(3, [&] {
        rsData->MoveLast();
        rsData->MoveFirst();
    });
    if (t.left()) return false;
    t.step(4, [&] {
        while (!rsData->Eof()) {
            add(TextOf(rsData->Value(QStringLiteral("Template"))), rsData->Value(QStringLiteral("MessageID")).toInt());
            rsData->MoveNext();
        }
    });
    return !t.left();
}

bool clsMailTemplate::LoadMessageNamesCB(QComboBox* vData, qint16 iID)
{
    return LoadMessageNames(QStringLiteral("LoadMessageNamesCB"), iID, [vData](const QString& name, qint32 id) {
        if (!vData)
            ObjectNotSet();
        vData->addItem(name, id);
    });
}

bool clsMailTemplate::LoadMessageNamesLB(QListWidget* vData, qint16 iID)
{
    return LoadMessageNames(QStringLiteral("LoadMessageNamesLB"), iID, [vData](const QString& name, qint32 id) {
        if (!vData)
            ObjectNotSet();
        // Giving the list as parent appends the item and hands its ownership to the list.
        auto* item = new QListWidgetItem(name, vData);
        item->setData(Qt::UserRole, id);
    });
}

bool clsMailTemplate::Update()
{
    Trap t(kModule, QStringLiteral("Update"));
    const bool adding = EditMode == QLatin1String("New") || EditMode == QLatin1String("Copy");
    Recordset* rs = nullptr;
    t.step(1, [&] {
        rs = &required(rsData);
        if (adding)
            rs->AddNew();
        else
            rs->Edit();
    });
    if (t.left()) return false;
    // A failure after the row was opened for writing leaves nothing written.
    const auto cancel = [&] {
        ignoreErrors([&] { rs->CancelUpdate(); });
        return false;
    };
    t.step(2, [&] { rs->setValue(QStringLiteral("Type"), TemplateType); });
    if (t.left()) return cancel();
    t.step(3, [&] {
        // Cut to the size of the column: with a Size of 50, a 60-character name is stored as its
        // first 50 characters. The members keep the full text.
        rs->setValue(QStringLiteral("Template"), Template.left(rs->Fields(QStringLiteral("Template")).Size()));
        rs->setValue(QStringLiteral("Subject"), Subject.left(rs->Fields(QStringLiteral("Subject")).Size()));
    });
    if (t.left()) return cancel();
    t.step(4, [&] {
        rs->setValue(QStringLiteral("Body"), Body);
        rs->setValue(QStringLiteral("AttachedFile"), AttachedFile);
        rs->setValue(QStringLiteral("LastModified"), QDateTime::currentDateTime());
    });
    if (t.left()) return cancel();
    t.step(5, [&] { rs->Update(); });
    if (t.left()) return cancel();
    qint32 id = MessageID;
    // AddNew followed by Update leaves the set on its earlier row, so the bookmark of the row last
    // written is used to go there and read its MessageID. The row is already saved by now, so a
    // failure has nothing left to cancel.
    t.step(6, [&] {
        rs->setBookmark(rs->LastModified());
        id = rs->Value(QStringLiteral("MessageID")).toInt();
    });
    if (t.left()) return false;
    MessageID = id;
    Dirty = false;
    EditMode.clear();
    return true;
}
